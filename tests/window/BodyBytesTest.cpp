// The body as received, beside the text the view shows: the hex view and 保存响应体....
#include "WindowFixture.h"

#include "support/Bytes.h"
#include "support/Processes.h"
#include "support/ScriptedServer.h"
#include "text/HexDump.h"
#include "ui/FindBar.h"
#include "ui/HexView.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QScrollBar>
#include <QTest>

using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;
namespace fs = std::filesystem;

namespace window_testing {
namespace {

// A UTF-8 page with a byte that is no UTF-8: the view shows it decoded (the byte as "?"), the
// bytes as received keep it.
std::string Page() {
    std::string page = "<p>\xE4\xB8\xAD\xFF</p>\r\n";
    for (int b = 0; page.size() < 5000; ++b)
        page.push_back(static_cast<char>(b));
    return page;
}

class BodyBytesTest : public WindowTest {
  protected:
    HexView* Hex() { return frmMain->hexView; }
    QString RowOf(const std::string& bytes, uint64_t row) {
        return QString::fromLatin1(
            HexDumpRow(std::string_view(bytes).substr(row * HexRowBytes, HexRowBytes), row * HexRowBytes, 8));
    }
};

TEST_F(BodyBytesTest, HexViewShowsTheBodyAsReceivedAndScrollsToItsEnd) {
    const std::string page = Page();
    ScriptedServer server(Reply::Http("200 OK", {"Content-Type: text/html; charset=utf-8"}, page));
    Start();
    Submit(server.Url("/"));
    ASSERT_EQ(HtmlTitle(), QStringLiteral("HTML-cpUTF8")); // the view holds other bytes than these
    auto* editor = Main<QsciScintilla>("syndtHtml");

    Trigger("mniHexView");
    EXPECT_TRUE(Hex()->isVisible());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(Main<QAction>("mniHexView")->isChecked());
    const auto rows = static_cast<qint64>(HexRowCount(page.size()));
    ASSERT_EQ(Hex()->RowCount(), rows);
    EXPECT_EQ(Hex()->RowText(0), RowOf(page, 0));
    EXPECT_TRUE(Hex()->RowText(0).startsWith(QStringLiteral("00000000  3C 70 3E E4 B8 AD FF 3C")));
    EXPECT_FALSE(Hex()->grab().isNull());

    // The last row, short, at the bottom after End; painted as it is shown.
    Hex()->setFocus();
    QTest::keyClick(Hex(), Qt::Key_End);
    EXPECT_EQ(Hex()->FirstVisibleRow(), Hex()->verticalScrollBar()->maximum());
    EXPECT_GE(Hex()->FirstVisibleRow() + Hex()->VisibleRows(), rows);
    EXPECT_EQ(Hex()->RowText(rows - 1), RowOf(page, static_cast<uint64_t>(rows - 1)));
    EXPECT_FALSE(Hex()->grab().isNull());
    QTest::keyClick(Hex(), Qt::Key_Home);
    EXPECT_EQ(Hex()->FirstVisibleRow(), 0);

    // Find works in the text: Ctrl+F goes back to it. So does the menu item.
    QTest::keyClick(Hex(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(Hex()->isVisible());
    EXPECT_TRUE(frmMain->findBar->isVisible());
    Trigger("mniHexView");
    Trigger("mniHexView");
    EXPECT_TRUE(editor->isVisible());

    // The next body shows in the view chosen; 清除 empties it.
    Trigger("mniHexView");
    Submit(server.Url("/"));
    EXPECT_TRUE(Hex()->isVisible());
    EXPECT_EQ(Hex()->RowCount(), rows);
    Main<QPushButton>("btnClear")->click();
    EXPECT_EQ(Hex()->RowCount(), 0);
    EXPECT_FALSE(Main<QAction>("mniSaveBody")->isEnabled());
    EXPECT_TRUE(messages.empty());
}

TEST_F(BodyBytesTest, SaveBodyWritesTheBytesAsReceived) {
    const std::string page = Page();
    ScriptedServer server(Reply::Http("200 OK", {"Content-Type: text/html; charset=utf-8"}, page));
    Start();
    EXPECT_FALSE(Main<QAction>("mniSaveBody")->isEnabled()); // nothing received yet
    Submit(server.Url("/files/page.html?v=2"));
    ASSERT_TRUE(Main<QAction>("mniSaveBody")->isEnabled());

    const fs::path dir = testing_process::MakeTempDir("wendrop-save");
    ASSERT_FALSE(dir.empty());
    const fs::path file = dir / "saved.html";
    nextSaveFile = std::nullopt; // cancelled: nothing written
    Trigger("mniSaveBody");
    ASSERT_EQ(saveRequests.size(), 1u);
    EXPECT_EQ(saveRequests[0].suggested, QStringLiteral("page.html"));
    EXPECT_EQ(saveRequests[0].owner, frmMain);
    EXPECT_TRUE(fs::is_empty(dir));

    nextSaveFile = QString::fromStdString(file.string());
    Trigger("mniSaveBody");
    EXPECT_EQ(testing_bytes::ToHex(testing_process::ReadFile(file)), testing_bytes::ToHex(page));
    EXPECT_TRUE(Main<QLabel>("stat1ViewNote")->text().startsWith(QStringLiteral("已保存")));
    EXPECT_TRUE(messages.empty());

    nextSaveFile = QString::fromStdString(dir.string()); // a folder cannot be replaced
    Trigger("mniSaveBody");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Cannot create file \"")))
        << messages[0].text.toStdString();
    EXPECT_EQ(messages[0].icon, Dialogs::Icon::Error);
    fs::remove_all(dir);
}

} // namespace
} // namespace window_testing
