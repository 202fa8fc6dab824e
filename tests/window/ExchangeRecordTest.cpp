// The exchange record window: each hop of the last submission, and the first request copied as
// a curl or wendrop-cli command line that sends the same bytes again.
#include "WindowFixture.h"

#include "support/Bytes.h"
#include "support/Processes.h"
#include "support/ScriptedServer.h"
#include "text/CodePage.h"
#include "ui/ExchangeWindow.h"
#include "ui/TimingView.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <thread>

using testing_bytes::ToHex;
using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;
namespace fs = std::filesystem;

namespace window_testing {
namespace {

constexpr int CommandLimitSeconds = 30;

class ExchangeRecordTest : public WindowTest {
  protected:
    ExchangeWindow* Record() { return frmMain->frmExchanges; }
    void OpenRecord() {
        Main<QToolButton>("btnExchanges")->click();
        ASSERT_TRUE(Record()->isVisible());
    }
    QString Clipboard() { return QGuiApplication::clipboard()->text(); }
    std::vector<TimingPhase> PhasesDrawn(size_t row) {
        std::vector<TimingPhase> phases;
        for (const PhaseBar& bar : Record()->pnlTimings->Bars().at(row))
            phases.push_back(bar.span.phase);
        return phases;
    }

    // Runs the clipboard's command as a script under sh, with wendrop-cli on the PATH.
    void RunClipboardUnderSh() {
        const fs::path dir = testing_process::MakeTempDir("wendrop-copied");
        ASSERT_FALSE(dir.empty());
        const fs::path script = dir / "copied.sh";
        ASSERT_TRUE(testing_process::WriteFile(script, Clipboard().toStdString() + "\n"));
        const std::string error = testing_process::RunCommand(
            "PATH='" WENDROP_CLI_DIR "':\"$PATH\" timeout " + std::to_string(CommandLimitSeconds) + " sh " +
            script.string() + " >/dev/null");
        fs::remove_all(dir);
        EXPECT_EQ(error, "");
    }
};

HttpExchange Hop(std::string head, int status, std::string responseHead) {
    HttpExchange hop;
    hop.requestHead = std::move(head);
    hop.remote = "127.0.0.1:8080";
    hop.status = status;
    hop.responseHead = std::move(responseHead);
    hop.timings = {0, 400, -1, 9'949, 12'000}; // microseconds
    return hop;
}

TEST_F(ExchangeRecordTest, ShowsEachHopAsSentAndReceived) {
    Start();
    OpenRecord();
    EXPECT_EQ(Record()->windowTitle(), QStringLiteral("请求记录"));
    EXPECT_FALSE(Record()->btnCopyCurl->isEnabled()); // nothing submitted yet
    EXPECT_FALSE(Record()->btnCopyCli->isEnabled());

    SubmissionSettings settings;
    settings.url = "127.0.0.1:8080/start";
    settings.method = "POST";
    settings.postData = "a=1";
    std::vector<HttpExchange> hops = {
        Hop("POST /start HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nCookie: n=" + Utf8ToLocal("中") +
                "\r\nContent-Length: 3\r\n\r\n",
            302, "HTTP/1.1 302 Found\r\nLocation: https://secure.example/next\r\n\r\n"),
        Hop("GET /next HTTP/1.1\r\nHost: secure.example\r\n\r\n", 200,
            "HTTP/1.1 200 OK\r\nServer: demo\r\n\r\n"),
    };
    hops[0].requestBodyBytes = 3;
    hops[1].remote = "[::1]:443";
    hops[0].proxy = "http://127.0.0.1:3128";
    hops[1].tls = TlsFacts{"TLSv1.3",    "TLS_AES_256_GCM_SHA384", "CN=secure.example",
                           "CN=Test CA", "2030-01-02 03:04:05",    "2029-01-02 03:04:05",
                           true};
    hops[1].bodyBytes = 1234;
    Record()->SetRecord(settings, hops);

    QListWidget* list = Record()->lstHops;
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("1  POST /start  → 302"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("2  GET /next  → 200"));
    EXPECT_EQ(list->currentRow(), 0);
    const QString first = Record()->mmoExchange->toPlainText();
    for (const char* shown :
         {"远程地址: 127.0.0.1:8080", "代理: http://127.0.0.1:3128", "TLS: 无",
          "DNS 0 ms · 连接 0.4 ms · TLS — · 首字节 9.9 ms · 总计 12 ms",
          "> POST /start HTTP/1.1\n> Host: 127.0.0.1:8080\n> Cookie: n=中\n", "> (请求体 3 字节)",
          "< HTTP/1.1 302 Found\n< Location: https://secure.example/next\n"})
        EXPECT_TRUE(first.contains(Q(shown))) << shown << "\n" << first.toStdString();

    list->setCurrentRow(1);
    const QString second = Record()->mmoExchange->toPlainText();
    for (const char* shown : {"远程地址: [::1]:443", "代理: 无", "TLS: TLSv1.3, TLS_AES_256_GCM_SHA384",
                              "证书: CN=secure.example", "颁发者: CN=Test CA",
                              "有效期: 2029-01-02 03:04:05 至 2030-01-02 03:04:05 UTC",
                              "> GET /next HTTP/1.1", "< Server: demo", "(响应体 1234 字节)"})
        EXPECT_TRUE(second.contains(Q(shown))) << shown << "\n" << second.toStdString();
    EXPECT_FALSE(second.contains(QStringLiteral("未验证"))) << second.toStdString();

    // The copies are of the first request, whichever hop is shown.
    Record()->btnCopyCurl->click();
    EXPECT_TRUE(Clipboard().startsWith("curl ")) << Clipboard().toStdString();
    EXPECT_TRUE(Clipboard().contains("http://127.0.0.1:8080/start")) << Clipboard().toStdString();
    EXPECT_FALSE(Clipboard().contains("/next"));
    Record()->btnCopyCli->click();
    EXPECT_EQ(Clipboard(), QStringLiteral("wendrop-cli -d a=1 127.0.0.1:8080/start"));
}

// A plain request redirected to an https one that waited 300 ms for its answer: both drawn on one
// scale, the second starting where the first ended, the long wait taking most of the width, the
// short phases still seen, and each phase's time under the pointer.
TEST_F(ExchangeRecordTest, ThePictureDrawsEveryHopsPhasesToOneScale) {
    Start();
    OpenRecord();
    EXPECT_FALSE(Record()->pnlTimings->isVisible()); // nothing to draw yet
    std::vector<HttpExchange> hops = {
        Hop("GET / HTTP/1.1\r\n\r\n", 302, "HTTP/1.1 302 Found\r\n\r\n"),
        Hop("GET /next HTTP/1.1\r\n\r\n", 200, "HTTP/1.1 200 OK\r\n\r\n"),
    };
    hops[0].timings = {100, 300, 0, 2'300, 2'400};
    hops[1].tls =
        TlsFacts{"TLSv1.3", "TLS_AES_256_GCM_SHA384", "CN=a", "CN=a", "2030-01-01 00:00:00", "", true};
    hops[1].timings = {200, 500, 4'500, 304'500, 364'500};
    Record()->resize(900, 500);
    Record()->SetRecord({}, hops);
    QCoreApplication::processEvents();
    TimingView* picture = Record()->pnlTimings;
    ASSERT_TRUE(picture->isVisible());
    EXPECT_EQ(PhasesDrawn(0), (std::vector<TimingPhase>{TimingPhase::Dns, TimingPhase::Connect,
                                                        TimingPhase::Wait, TimingPhase::Receive}));
    ASSERT_EQ(PhasesDrawn(1),
              (std::vector<TimingPhase>{TimingPhase::Dns, TimingPhase::Connect, TimingPhase::Tls,
                                        TimingPhase::Wait, TimingPhase::Receive}));
    const std::vector<PhaseBar>&first = picture->Bars()[0], &second = picture->Bars()[1];
    // A waterfall: the second request starts where the first ended.
    EXPECT_EQ(second.front().x, first.back().x + first.back().width);
    // The 300 ms wait and the 60 ms body keep their proportion; every short phase is a sliver.
    const int wait = second[3].width, receive = second[4].width;
    EXPECT_GT(wait, picture->width() / 2);
    EXPECT_NEAR(double(wait) / receive, 5.0, 0.2);
    for (const PhaseBar& bar : first)
        EXPECT_GE(bar.width, 3);

    // What is painted is what was laid out: the wait's colour across the middle of its bar, and
    // the row's background outside the bars.
    const QImage image = picture->grab().toImage();
    const QRect waitBar = picture->BarRect(1, 3), receiveBar = picture->BarRect(1, 4);
    EXPECT_EQ(image.pixelColor(waitBar.center()), PhaseColour(TimingPhase::Wait));
    EXPECT_EQ(image.pixelColor(receiveBar.center()), PhaseColour(TimingPhase::Receive));
    EXPECT_EQ(image.pixelColor(waitBar.left() + 1, waitBar.center().y()), PhaseColour(TimingPhase::Wait));
    EXPECT_NE(image.pixelColor(receiveBar.right() + 2, receiveBar.center().y()),
              PhaseColour(TimingPhase::Receive));

    EXPECT_EQ(picture->ToolTipAt(waitBar.center()),
              QStringLiteral("请求 2 · 等待首字节: 300 ms\n从 4.5 ms 到 305 ms"));
    const QRect dnsBar = picture->BarRect(0, 0);
    EXPECT_EQ(picture->ToolTipAt(dnsBar.center()), QStringLiteral("请求 1 · DNS: 0.1 ms\n从 0 ms 到 0.1 ms"));

    // A click on a row shows that request.
    QTest::mouseClick(picture, Qt::LeftButton, {}, dnsBar.center());
    EXPECT_EQ(Record()->lstHops->currentRow(), 0);
    QTest::mouseClick(picture, Qt::LeftButton, {}, waitBar.center());
    EXPECT_EQ(Record()->lstHops->currentRow(), 1);
    EXPECT_TRUE(Record()->mmoExchange->toPlainText().contains(
        QStringLiteral("耗时: DNS 0.2 ms · 连接 0.5 ms · TLS 4.5 ms · 首字节 305 ms · 总计 365 ms")))
        << Record()->mmoExchange->toPlainText().toStdString();
}

// Nothing went out: there is no request to copy as curl, while the same submission can still be
// run again from the command line.
TEST_F(ExchangeRecordTest, RecordOfASubmissionThatSentNothingSaysSo) {
    uint16_t refusedPort = 0;
    {
        ScriptedServer gone(Reply::Http("200 OK", {}, ""));
        refusedPort = gone.Port(); // nothing listens there once it is gone
    }
    Start();
    for (const std::string& url :
         {std::string("http://bad host/"), "127.0.0.1:" + std::to_string(refusedPort)}) {
        Submit(url);
        OpenRecord();
        EXPECT_TRUE(Record()->mmoExchange->toPlainText().contains(QStringLiteral("没有发出"))) << url;
        EXPECT_FALSE(Record()->btnCopyCurl->isEnabled()) << url;
        EXPECT_TRUE(Record()->btnCopyCli->isEnabled()) << url;
    }

    Record()->SetRecord({}, {HttpExchange{}}); // a hop that failed before its request went out
    EXPECT_EQ(Record()->lstHops->item(0)->text(), QStringLiteral("1  (请求没有发出)"));
    EXPECT_TRUE(Record()->mmoExchange->toPlainText().contains(QStringLiteral("> (请求没有发出)")));
    EXPECT_FALSE(Record()->btnCopyCurl->isEnabled());

    // A TLS connection that was refused: the certificate presented, and the check that refused it.
    HttpExchange refused;
    refused.tls =
        TlsFacts{"", "", "CN=127.0.0.1", "CN=127.0.0.1", "2030-01-01 00:00:00", "2020-01-01 00:00:00", false};
    refused.tlsFailure = {TlsCheck::SelfSigned, "SSL certificate problem: self-signed certificate"};
    Record()->SetRecord({}, {refused});
    const QString shown = Record()->mmoExchange->toPlainText();
    for (const char* line :
         {"证书: CN=127.0.0.1\n颁发者: CN=127.0.0.1\n有效期: 2020-01-01 00:00:00 至 2030-01-01 "
          "00:00:00 UTC\nTLS 失败: 自签名证书 (SSL certificate problem: self-signed certificate)\n"})
        EXPECT_TRUE(shown.contains(Q(line))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("TLS: "))) << shown.toStdString(); // no handshake to tell of
}

// While a request runs the record says that it still shows the previous submission; once the
// request ends it shows this one.
TEST_F(ExchangeRecordTest, WhileARequestRunsTheRecordSaysItIsThePreviousOne) {
    std::atomic<bool> release{false};
    ScriptedServer server([&](const ReceivedRequest& request) {
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (request.target == "/slow" && !release && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(10ms);
        return Reply::Http("200 OK", {}, "x");
    });
    Start();
    OpenRecord();
    StartSubmit(server.Url("/first"));
    EXPECT_TRUE(Record()->lblState->isVisible());
    EXPECT_TRUE(Record()->lblState->text().startsWith(QStringLiteral("请求中")))
        << Record()->lblState->text().toStdString();
    WaitForSubmission();
    EXPECT_FALSE(Record()->lblState->isVisible());

    StartSubmit(server.Url("/slow"));
    ASSERT_TRUE(server.WaitForRequests(2, SubmissionLimit));
    EXPECT_TRUE(Record()->lblState->isVisible());
    EXPECT_TRUE(Record()->lblState->text().contains(QStringLiteral("上一次提交")))
        << Record()->lblState->text().toStdString();
    EXPECT_EQ(Record()->lstHops->item(0)->text(), QStringLiteral("1  GET /first  → 200"));
    release = true;
    WaitForSubmission();
    EXPECT_FALSE(Record()->lblState->isVisible());
    EXPECT_EQ(Record()->lstHops->item(0)->text(), QStringLiteral("1  GET /slow  → 200"));
}

// A failed request says why in words with its code, on the request that failed; a phase that never
// happened shows "—", the TLS handshake of plain http among them.
TEST_F(ExchangeRecordTest, FailedRequestShowsItsReasonAndMissingPhasesShowADash) {
    uint16_t refusedPort = 0;
    {
        ScriptedServer gone(Reply::Http("200 OK", {}, ""));
        refusedPort = gone.Port(); // nothing listens there once it is gone
    }
    ScriptedServer server([](const ReceivedRequest& request) {
        if (request.target == "/cut") return Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd");
        if (request.target == "/moved") return Reply::Http("302 Found", {"Location: /cut"}, "");
        return Reply::Http("200 OK", {}, "fine");
    });
    Start();
    OpenRecord();
    Submit(server.Url("/ok"));
    EXPECT_EQ(Record()->lstHops->item(0)->text(), QStringLiteral("1  GET /ok  → 200"));
    QString text = Record()->mmoExchange->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("· TLS — ·"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("失败")));
    // Plain http: every phase but the handshake is drawn.
    EXPECT_EQ(PhasesDrawn(0), (std::vector<TimingPhase>{TimingPhase::Dns, TimingPhase::Connect,
                                                        TimingPhase::Wait, TimingPhase::Receive}));

    Submit("127.0.0.1:" + std::to_string(refusedPort) + "/");
    ASSERT_EQ(Record()->lstHops->count(), 1);
    EXPECT_TRUE(Record()->lstHops->item(0)->text().endsWith(QStringLiteral("失败")));
    text = Record()->mmoExchange->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("失败: 无法连接 (12029)\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("连接 — · TLS — · 首字节 —"))) << text.toStdString();
    // The picture ends with the attempt to connect; nothing after it is drawn.
    EXPECT_EQ(PhasesDrawn(0), (std::vector<TimingPhase>{TimingPhase::Dns, TimingPhase::Connect}));

    Submit(server.Url("/moved"));
    ASSERT_EQ(Record()->lstHops->count(), 2);
    EXPECT_EQ(Record()->lstHops->item(0)->text(), QStringLiteral("1  GET /moved  → 302"));
    EXPECT_FALSE(Record()->mmoExchange->toPlainText().contains(QStringLiteral("失败")));
    EXPECT_EQ(Record()->lstHops->item(1)->text(), QStringLiteral("2  GET /cut  → 200  失败"));
    Record()->lstHops->setCurrentRow(1);
    text = Record()->mmoExchange->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("失败: 响应不完整 (12030)\n"))) << text.toStdString();
}

// A POST with a cookie and a custom header that is redirected: the record has both hops, and each
// copied command, run under sh, sends the first request's bytes again.
TEST_F(ExchangeRecordTest, CopiedCommandsSendTheFirstRequestAgain) {
    ScriptedServer server([](const ReceivedRequest& request) {
        if (request.target == "/next") return Reply::Http("200 OK", {"Content-Type: text/plain"}, "done");
        return Reply::Http("302 Found", {"Location: /next"}, "");
    });
    Start();
    Main<QComboBox>("ComboBox1")->setCurrentIndex(1);
    Main<QPlainTextEdit>("mmoData")->setPlainText(Q("q=中文&x='$HOME'\nline 2"));
    Main<QCheckBox>("chkCustomCookie")->setChecked(true);
    Main<QPlainTextEdit>("mmoCookie")->setPlainText(Q("sid=abc; name=值"));
    nextInput = QStringLiteral("X-Custom=it's \"here\"");
    Editor<QAction>("N1")->trigger();
    // A line the transport refuses went nowhere, so the copies leave it out too.
    nextInput = QStringLiteral("X Refused=1");
    Editor<QAction>("N1")->trigger();
    Main<QCheckBox>("chkCustomHeader")->click();
    Submit(server.Url("/form?a=1"));
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string firstRequest = requests[0].raw;
    ASSERT_EQ(requests[0].Header("X-Custom"), "it's \"here\"");

    OpenRecord();
    ASSERT_EQ(Record()->lstHops->count(), 2);
    EXPECT_TRUE(Record()->mmoExchange->toPlainText().contains("> POST /form?a=1 HTTP/1.1"));
    Record()->btnCopyCurl->click();
    RunClipboardUnderSh();
    requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u); // curl does not follow the redirect
    EXPECT_EQ(ToHex(requests[2].raw), ToHex(firstRequest)) << Clipboard().toStdString();

    Record()->btnCopyCli->click();
    RunClipboardUnderSh();
    requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u); // wendrop-cli follows it, as the window did
    EXPECT_EQ(ToHex(requests[3].raw), ToHex(firstRequest)) << Clipboard().toStdString();
}

} // namespace
} // namespace window_testing
