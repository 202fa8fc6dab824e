// Submissions from the window against scripted loopback servers: what goes out, what the window
// shows, and how it stays live while a request runs.
#include "WindowFixture.h"

#include "core/ViewText.h"
#include "support/Bytes.h"
#include "support/ScriptedServer.h"
#include "text/CodePage.h"

#include <Qsci/qsciscintilla.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLocale>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using testing_bytes::FromHex;
using testing_bytes::ToHex;
using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;

namespace window_testing {
namespace {

// Controls a submission reads; they take no input while one runs.
const char* const RequestControls[] = {
    "edtUrl",          "ComboBox1",       "btnClear",        "edtReferer", "chkCustomCookie",
    "chkCustomHeader", "chkAutoRedirect", "chkAutoCodePage", "mmoData",    "mmoCookie"};

// The seconds the second status panel shows while a request runs ("请求中 1.3 s"), or -1.
double ShownSeconds(const QString& text) {
    QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^请求中 (\\d+\\.\\d) s$")).match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

TEST_F(WindowTest, GetSubmissionFillsEveryOutputControl) {
    const std::string body = "<p>中文</p>\nline2\n";
    ScriptedServer server(
        Reply::Http("200 OK",
                    {"Content-Type: text/html; charset=utf-8", "Server: demo",
                     "Date: Sun, 06 Nov 1994 08:49:37 GMT", "Set-Cookie: sid=abc; Path=/", "Location: /next"},
                    body));
    Start();
    Main<QLineEdit>("edtReferer")->setText("http://ref.example/");
    Main<QCheckBox>("chkAutoRedirect")->setChecked(false);
    Submit(server.Url("/page"));

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET /page HTTP/1.1");
    EXPECT_EQ(requests[0].Header("Referer"), "http://ref.example/");

    const std::string local = Utf8ToLocal("<p>中文</p>\r\nline2");
    EXPECT_EQ(View().Read(), local);
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML-cpUTF8"));
    const QString sizeText = "0" + QLocale::system().decimalPoint() + "02"; // the view's 18 bytes
    QRegularExpression status(QStringLiteral("^ %1KB / \\d+ms /  demo / 1994-11-06 16:49:37$")
                                  .arg(QRegularExpression::escape(sizeText)));
    EXPECT_TRUE(status.match(Status()).hasMatch()) << Status().toStdString();
    EXPECT_EQ(Memo("mmoCookie"), QStringLiteral("sid=abc"));
    QString headers = Memo("mmoHeader");
    EXPECT_TRUE(headers.startsWith("HTTP/1.1 200 OK\nContent-Type: text/html; charset=utf-8\nServer: demo\n"))
        << headers.toStdString();
    EXPECT_TRUE(headers.contains("Set-Cookie: sid=abc; Path=/\n"));
    EXPECT_EQ(Edit("edtReferer"), QStringLiteral("/next"));
    EXPECT_EQ(CurrentHttp, nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(WindowTest, PostSubmissionSendsTheWindowsSettings) {
    ScriptedServer server(Reply::Http("200 OK", {"Content-Type: text/plain"}, "ok"));
    Start();
    Main<QComboBox>("ComboBox1")->setCurrentIndex(1);
    Main<QPlainTextEdit>("mmoData")->setPlainText(Q("a=1\nb=中"));
    Main<QCheckBox>("chkCustomCookie")->setChecked(true);
    Main<QPlainTextEdit>("mmoCookie")->setPlainText("k=v");
    Main<QCheckBox>("chkCustomHeader")->click(); // the built-in line sets the user agent
    Submit(server.Url("/form"));

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(ToHex(requests[0].body), ToHex("a=1\r\nb=" + FromHex("D6 D0"))); // CR LF lines, local bytes
    EXPECT_EQ(requests[0].Header("Cookie"), "k=v");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Baiduspider");
    EXPECT_EQ(Memo("mmoCookie"), QStringLiteral("k=v")); // custom cookies keep the user's text
    EXPECT_EQ(View().Read(), "ok");
}

TEST_F(WindowTest, EnterSubmitsFromTheUrlAndRefererFieldsOnly) {
    ScriptedServer server(Reply::Http("200 OK", {}, "x"));
    Start();
    Main<QLineEdit>("edtUrl")->setText(Q(server.Url("/")));
    QTest::keyClick(Main<QComboBox>("ComboBox1")->lineEdit(), Qt::Key_Return);
    QTest::keyClick(Main<QPlainTextEdit>("mmoData"), Qt::Key_Return);
    QTest::keyClick(Main<QPlainTextEdit>("mmoCookie"), Qt::Key_Return);
    EXPECT_FALSE(frmMain->Submitting());
    EXPECT_FALSE(server.WaitForRequests(1, 300ms));
    EXPECT_EQ(Main<QComboBox>("ComboBox1")->count(), 2); // Enter added no item

    QTest::keyClick(Main<QLineEdit>("edtUrl"), Qt::Key_Return);
    WaitForSubmission();
    EXPECT_EQ(server.Requests().size(), 1u);
    QTest::keyClick(Main<QLineEdit>("edtReferer"), Qt::Key_Return);
    WaitForSubmission();
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(View().Read(), "x");
}

TEST_F(WindowTest, BinaryBodyReachesTheViewWhole) {
    std::string body;
    for (int b = 255; b >= 0; --b)
        body.push_back(static_cast<char>(b));
    ScriptedServer server(Reply::Http("200 OK", {"Content-Type: application/octet-stream"}, body));
    Start();
    Main<QCheckBox>("chkAutoCodePage")->setChecked(false);
    Submit(server.Url("/bin"));
    EXPECT_EQ(ToHex(View().Read()), ToHex(ViewReadBack(body)));
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML-cpNone"));
}

TEST_F(WindowTest, Utf8DecodeOfAnUndecodedBodyGivesWhatAutoDecodingGives) {
    const std::string body = "<title>网页 標題 😀</title>\r\n<p>€ ü</p>";
    ScriptedServer server(Reply::Http("200 OK", {"Content-Type: text/html; charset=UTF-8"}, body));
    Start();
    Submit(server.Url("/"));
    const std::string decoded = View().Read();
    ASSERT_EQ(decoded, Utf8ToLocal(body));

    Main<QCheckBox>("chkAutoCodePage")->setChecked(false);
    Submit(server.Url("/"));
    EXPECT_EQ(View().Read(), body);
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML-cpNone"));
    Trigger("UTF8Decode1");
    EXPECT_EQ(View().Read(), decoded);
    EXPECT_TRUE(messages.empty());
}

TEST_F(WindowTest, SessionThatCannotOpenReachesTheErrorBoxAndWritesNothing) {
    ScriptedServer server(Reply::Http("200 OK", {}, "x"));
    Start();
    // A user agent holding a line break makes the session refuse to open.
    QAbstractItemModel* grid = Editor<QTableView>("ValueListEditor1")->model();
    grid->setData(grid->index(0, 1), QStringLiteral("bad\nagent"));
    Main<QCheckBox>("chkCustomHeader")->click();
    View().Write("before");
    Submit(server.Url("/"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("InternetOpen Error!"));
    EXPECT_EQ(messages[0].caption, QStringLiteral("Wendrop"));
    EXPECT_EQ(messages[0].owner, frmMain);
    EXPECT_EQ(View().Read(), "before");
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML"));
    EXPECT_EQ(Status(), QString());
    EXPECT_EQ(CurrentHttp, nullptr);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(Main<QLineEdit>("edtUrl")->isEnabled());
}

// While a request runs the window stays live: the request controls take no input (nothing is
// queued to replay afterwards), 提交 reads 停止, and the status bar counts the seconds.
TEST_F(WindowTest, WhileARequestRunsInputIsDroppedAndTheSecondsCount) {
    Reply slow;
    slow.Then("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone", 1500ms);
    // The reply waits until the test has seen the seconds count, so an end cannot stand in for it.
    std::atomic<bool> release{false};
    ScriptedServer server([&](const ReceivedRequest&) {
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (!release && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(10ms);
        return slow;
    });
    Start();
    auto* url = Main<QLineEdit>("edtUrl");
    url->setText(Q(server.Url("/slow")));
    url->setFocus();
    QTest::keyClick(url, Qt::Key_Return);
    ASSERT_TRUE(frmMain->Submitting());
    ASSERT_TRUE(server.WaitForRequests(1, SubmissionLimit));

    EXPECT_EQ(Main<QPushButton>("btnSubmit")->text(), QStringLiteral("停止"));
    EXPECT_TRUE(Main<QPushButton>("btnSubmit")->isEnabled());
    for (const char* name : RequestControls)
        EXPECT_FALSE(Main<QWidget>(name)->isEnabled()) << name;
    const double firstSeconds = ShownSeconds(Outcome());
    EXPECT_GE(firstSeconds, 0) << Outcome().toStdString();

    // What a user does meanwhile: types into the URL field, presses Enter there and in the
    // Referer field, clicks into the URL field, through the window as well as at the widgets.
    QTest::keyClicks(url, "typed");
    QTest::keyClick(url, Qt::Key_Return);
    QTest::keyClick(Main<QLineEdit>("edtReferer"), Qt::Key_Return);
    QWindow* window = frmMain->windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, url->mapTo(frmMain, QPoint(5, 5)));
    for (char c : std::string("more"))
        QTest::keyClick(window, c);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(frmMain->Submitting());
    EXPECT_TRUE(WaitUntil([&] { return ShownSeconds(Outcome()) > firstSeconds; }, 10s))
        << Outcome().toStdString();
    release = true;

    WaitForSubmission();
    EXPECT_EQ(View().Read(), "done");
    EXPECT_EQ(Edit("edtUrl"), Q(server.Url("/slow")));
    // Events keep flowing meanwhile, so input the window had queued could start a second request.
    EXPECT_FALSE(WaitUntil([&] { return frmMain->Submitting() || server.Requests().size() > 1; }, 500ms));
    EXPECT_EQ(Main<QPushButton>("btnSubmit")->text(), QStringLiteral("提交"));
    for (const char* name : RequestControls)
        EXPECT_TRUE(Main<QWidget>(name)->isEnabled()) << name;
    EXPECT_EQ(QApplication::focusWidget(), url); // the focus is back where it was
}

// 停止 ends a request at once however long the server stays silent: by the button, by Esc, and by
// Esc while the response view has the focus.
TEST_F(WindowTest, StopDuringASilentServerEndsTheSubmissionAndFreesTheControls) {
    const std::function<void()> ways[] = {
        [this] { Main<QPushButton>("btnSubmit")->click(); },
        [] { QTest::keyClick(frmMain, Qt::Key_Escape); },
        [this] { // the view would take Esc for itself
            Main<QsciScintilla>("syndtHtml")->setFocus();
            QTest::keyClick(Main<QsciScintilla>("syndtHtml"), Qt::Key_Escape);
        },
    };
    ScriptedServer server(Reply::Silent());
    Start();
    View().Write("previous");
    size_t sent = 0;
    for (const auto& stop : ways) {
        StartSubmit(server.Url("/silent"));
        ASSERT_TRUE(server.WaitForRequests(++sent, SubmissionLimit));
        stop();
        ASSERT_TRUE(WaitUntil([] { return !frmMain->Submitting(); }, 10s)) << "stop #" << sent;
        EXPECT_EQ(Outcome(), QStringLiteral("已取消 (12017)"));
        EXPECT_EQ(Main<QPushButton>("btnSubmit")->text(), QStringLiteral("提交"));
        EXPECT_TRUE(Main<QLineEdit>("edtUrl")->isEnabled());
        EXPECT_EQ(View().Read(), ""); // the results of a failed request, as for any failure
        EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML-cpNone"));
        EXPECT_EQ(CurrentHttp, nullptr);
    }
    EXPECT_TRUE(messages.empty());
}

// The second status panel says what happened in words: the final status and the hops followed (and
// that the redirect budget ran out), or why the request failed (for TLS, which check refused it).
TEST_F(WindowTest, OutcomePanelSaysWhatHappened) {
    ScriptedServer server([](const ReceivedRequest& request) {
        if (request.target == "/a") return Reply::Http("302 Found", {"Location: /b"}, "");
        if (request.target == "/b") return Reply::Http("301 Moved Permanently", {"Location: /ok"}, "");
        if (request.target == "/loop") return Reply::Http("302 Found", {"Location: /loop"}, "");
        return Reply::Http("200 OK", {}, "fine");
    });
    uint16_t refusedPort = 0;
    {
        ScriptedServer gone(Reply::Http("200 OK", {}, ""));
        refusedPort = gone.Port(); // nothing listens there once it is gone
    }
    Reply plainText = Reply::Http("200 OK", {}, "no TLS here");
    plainText.skipRequest = true; // answers a TLS handshake with plain HTTP
    ScriptedServer plain(plainText);
    struct Case {
        std::string url;
        QString outcome;
    } cases[] = {
        {"https://127.0.0.1:" + std::to_string(plain.Port()) + "/",
         QStringLiteral("安全连接失败 (12175)：TLS 握手失败")},
        {server.Url("/ok"), QStringLiteral("200 OK")},
        {server.Url("/a"), QStringLiteral("200 OK → 2 跳")},
        {server.Url("/loop"), QStringLiteral("302 Found → 8 跳，已达上限")},
        {"127.0.0.1:" + std::to_string(refusedPort) + "/", QStringLiteral("无法连接 (12029)")},
    };
    Start();
    for (const Case& c : cases) {
        Submit(c.url);
        EXPECT_EQ(Outcome(), c.outcome) << c.url;
    }
    Main<QCheckBox>("chkAutoRedirect")->setChecked(false);
    Submit(server.Url("/a"));
    EXPECT_EQ(Outcome(), QStringLiteral("302 Found"));
}

// A custom header line the transport refuses is left out of the request, and the outcome panel
// says so beside the status; its tool tip lists every such line. The next submission starts clean.
TEST_F(WindowTest, AHeaderLineLeftOutIsNamedBesideTheStatus) {
    ScriptedServer server(Reply::Http("200 OK", {}, "fine"));
    std::ofstream(CustomHeadFile, std::ios::binary) << "X D=e\r\nX-Ok=1\r\nX-Bad\x01=2\r\n";
    Start();
    Main<QCheckBox>("chkCustomHeader")->click();
    Submit(server.Url("/"));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("X-Ok"), "1");
    EXPECT_EQ(server.Requests()[0].head.find("X D"), std::string::npos);
    EXPECT_EQ(Outcome(), QStringLiteral("200 OK ⚠ 请求头未发送: X D: e 等 2 行"));
    const QString tip = Main<QLabel>("stat1Panel1")->toolTip();
    EXPECT_TRUE(tip.endsWith(QStringLiteral(":\nX D: e\nX-Bad\\x01: 2"))) << tip.toStdString();

    Main<QCheckBox>("chkCustomHeader")->click(); // custom headers off
    Submit(server.Url("/"));
    EXPECT_EQ(Outcome(), QStringLiteral("200 OK"));
    EXPECT_EQ(Main<QLabel>("stat1Panel1")->toolTip(), QString());
}

} // namespace
} // namespace window_testing
