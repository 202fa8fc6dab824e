// Compressed bodies and character sets in the window: a browser's pasted Accept-Encoding brings a
// compressed body that is shown decoded, and "编码查看" reads the body again in another set
// without sending the request again.
#include "WindowFixture.h"

#include "support/Bytes.h"
#include "support/Compress.h"
#include "support/ScriptedServer.h"
#include "text/CodePage.h"
#include "ui/ExchangeWindow.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

using testing_bytes::FromHex;
using testing_bytes::ToHex;
using testing_server::Reply;
using testing_server::ScriptedServer;
namespace tc = testing_compress;

namespace window_testing {
namespace {

TEST_F(WindowTest, APastedAcceptEncodingBringsACompressedBodyShownDecoded) {
    const std::string page = "<p>\xE4\xB8\xAD\xE6\x96\x87</p>"; // 中文
    const std::string wire = tc::Gzip(page);
    ScriptedServer server(
        Reply::Http("200 OK", {"Content-Type: text/html; charset=utf-8", "Content-Encoding: gzip"}, wire));
    Start();
    nextInput = QStringLiteral("Accept-Encoding=gzip, deflate, br, zstd");
    Editor<QAction>("N1")->trigger();
    Main<QCheckBox>("chkCustomHeader")->click();
    Submit(server.Url("/"));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("Accept-Encoding"), "gzip, deflate, br, zstd");
    EXPECT_EQ(ToHex(View().Read()), ToHex(Utf8ToLocal(page)));
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML-cpUTF8"));
    EXPECT_EQ(Outcome(), QStringLiteral("200 OK · gzip"));
    Main<QToolButton>("btnExchanges")->click();
    const QString record = frmMain->frmExchanges->mmoExchange->toPlainText();
    EXPECT_TRUE(
        record.contains(QStringLiteral("gzip: %1 bytes → %2 bytes").arg(wire.size()).arg(page.size())))
        << record.toStdString();
}

TEST_F(WindowTest, DecodeAsReadsTheBodyAgainInTheChosenSetWithoutSending) {
    const std::string shiftJis = FromHex("3C 70 3E 93 FA 96 7B 3C 2F 70 3E"); // <p>日本</p>
    ScriptedServer server(Reply::Http("200 OK", {"Content-Type: text/html"}, shiftJis));
    Start();
    Submit(server.Url("/"));
    EXPECT_EQ(View().Read(), shiftJis); // no set named: shown as it came
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML-cpNone"));

    // Every set the menu offers is there, Auto first.
    QStringList offered;
    for (QAction* a : Main<QMenu>("mniDecodeAs")->actions())
        offered << a->text();
    EXPECT_EQ(offered,
              (QStringList{"Auto", "GB18030", "GBK", "Big5", "Big5-HKSCS", "UTF-8", "UTF-16LE", "UTF-16BE",
                           "Shift_JIS", "EUC-JP", "EUC-KR", "windows-1252", "ISO-8859-1", "KOI8-R"}));

    Trigger("mniDecodeAsShift_JIS");
    const std::string japanese = "<p>" + FromHex("C8 D5 B1 BE") + "</p>"; // 日本 in the local code page
    EXPECT_EQ(ToHex(View().Read()), ToHex(japanese));
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML-Shift_JIS"));
    // The text commands work on the result as on any text.
    Trigger("mniUTF8Encode1");
    EXPECT_EQ(View().Read(), "<p>\xE6\x97\xA5\xE6\x9C\xAC</p>");
    // The view was edited meanwhile; the body as received is read again all the same.
    Trigger("mniDecodeAsEUC-JP");
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML-EUC-JP"));
    Trigger("mniDecodeAsUTF-8");
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML-cpUTF8"));
    EXPECT_EQ(View().Read(), DecodeText(shiftJis, cpUTF8));
    Trigger("mniDecodeAsAuto");
    EXPECT_EQ(View().Read(), shiftJis);
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML-cpNone"));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(messages.empty());
}

} // namespace
} // namespace window_testing
