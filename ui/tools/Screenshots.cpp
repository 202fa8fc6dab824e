// Takes the README's pictures of the windows, as a user sees them: the main window at start, the
// same window after fetching a page through a redirect from a loopback server, the exchange
// record of that fetch, the page's bytes as received in the hex view, the history after two more
// submissions, the first two pages compared, and an https server's self-signed certificate refused
// (the window with its retry, and the record with the certificate), and a large download under
// way. Run it on a display
// (scripts/screenshot.sh uses a virtual X server).
//   wendrop_screenshots DIR
#include "support/Processes.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "support/TlsServer.h"
#include "ui/Application.h"
#include "ui/CompareWindow.h"
#include "ui/ExchangeWindow.h"
#include "ui/HeaderEditor.h"
#include "ui/HexView.h"
#include "ui/HistoryService.h"
#include "ui/HistoryTableModel.h"
#include "ui/HistoryWindow.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;

namespace {

// Long enough for a frame to be drawn and the view's word wrap to settle.
constexpr int SettleMs = 700;
// How long a large download runs before its picture is taken: a fifth of the way.
constexpr int ProgressShotMs = 5000;

const char* const Page = R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
  <meta charset="utf-8">
  <title>示例页面 - Wendrop</title>
  <!-- 一个本地服务器返回的页面 -->
</head>
<body>
  <h1>你好，世界</h1>
  <p>Wendrop 把响应体按服务器声明的字符集解码后显示在这里。</p>
  <ul>
    <li><a href="/a?q=%E4%B8%AD%E6%96%87">中文链接</a></li>
    <li><a href="/b">繁體字：資訊、網路</a></li>
  </ul>
</body>
</html>
)";

std::string HttpDateNow() {
    std::time_t now = std::time(nullptr);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&now));
    return text;
}

// The page as it reads a moment later: a changed greeting and one line more.
std::string ChangedPage() {
    std::string page = Page;
    page.replace(page.find("你好，世界"), std::string("你好，世界").size(), "你好，Wendrop");
    page.replace(page.find("  </ul>"), 0, "    <li><a href=\"/c\">新的一项</a></li>\n");
    return page;
}

// A server that thinks before it answers and sends the page in two pieces, so that the record's
// picture shows a wait and a body being received.
constexpr std::chrono::milliseconds ThinkingTime{300}, SecondPieceAfter{40};

Reply Slowly(Reply reply) {
    std::string bytes = std::move(reply.steps.front().bytes);
    const size_t half = bytes.size() / 2;
    reply.steps = {{bytes.substr(0, half), ThinkingTime, {}}, {bytes.substr(half), SecondPieceAfter, {}}};
    return reply;
}

Reply Answer(const ReceivedRequest& request) {
    if (request.target == "/page?v=2")
        return Reply::Http(
            "200 OK", {"Content-Type: text/html; charset=utf-8", "Server: demo/2", "Date: " + HttpDateNow()},
            ChangedPage());
    if (request.target == "/")
        return Reply::Http("302 Found", {"Location: /page", "Server: demo", "Set-Cookie: visit=1; Path=/"},
                           "");
    return Slowly(Reply::Http("200 OK",
                              {"Content-Type: text/html; charset=utf-8", "Server: demo",
                               "Date: " + HttpDateNow(), "Set-Cookie: sid=8f2c; Path=/; HttpOnly"},
                              Page));
}

bool Save(QWidget* window, const QString& file) {
    bool saved = window->grab().save(file);
    std::printf("%s %s\n", saved ? "saved" : "could not save", file.toLocal8Bit().constData());
    return saved;
}

// The history window after two more submissions (the changed page and one that fails), then
// the first two pages compared; `done` runs once both are saved.
void HistoryShots(const QString& dir, const ScriptedServer& server, bool& ok, std::function<void()> done) {
    auto submit = [](const std::string& url) {
        frmMain->edtUrl->setText(QString::fromStdString(url));
        frmMain->btnSubmit->click();
    };
    auto step = std::make_shared<int>(0);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(frmMain, &TfrmMain::SubmissionFinished, frmMain, [=, &ok] {
        if (++*step == 1) return submit("127.0.0.1:1/");
        QObject::disconnect(*connection);
        QTimer::singleShot(SettleMs, frmMain, [=, &ok] {
            frmMain->btnHistoryClick();
            HistoryWindow* history = frmMain->frmHistory;
            history->lstEntries->selectRow(1);
            QTimer::singleShot(SettleMs, frmMain, [=, &ok] {
                ok = Save(history, QDir(dir).filePath("screenshot-history.png")) && ok;
                history->lstEntries->selectionModel()->select(
                    history->Model->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
                history->btnCompareClick();
                CompareWindow* compare = history->LastCompare();
                QObject::connect(compare, &CompareWindow::Compared, frmMain, [=, &ok] {
                    QTimer::singleShot(SettleMs, frmMain, [=, &ok] {
                        ok = Save(compare, QDir(dir).filePath("screenshot-compare.png")) && ok;
                        done();
                    });
                });
            });
        });
    });
    submit(server.Url("/page?v=2"));
}

// A self-signed certificate refused: the main window with the retry beside the outcome, and the
// record with the certificate presented; `done` runs once both are saved.
void TlsShots(const QString& dir, bool& ok, std::function<void()> done) {
    const std::filesystem::path certs = testing_process::MakeTempDir("wendrop-shots-tls");
    std::string error =
        certs.empty() ? "mkdtemp failed" : testing_certificates::MakeCaAndServerRequest(certs, "Demo CA", 2);
    if (error.empty()) error = testing_certificates::MakeFailingServerCertificates(certs, "IP:127.0.0.1");
    auto server = std::make_shared<testing_tls::TlsServer>(certs, "selfsigned.pem", "server.key");
    if (!error.empty() || !server->Error().empty()) {
        std::fprintf(stderr, "no TLS server: %s%s\n", error.c_str(), server->Error().c_str());
        ok = false;
        return done();
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(frmMain, &TfrmMain::SubmissionFinished, frmMain, [=, &ok] {
        QObject::disconnect(*connection);
        QTimer::singleShot(SettleMs, frmMain, [=, &ok] {
            ok = Save(frmMain, QDir(dir).filePath("screenshot-tls.png")) && ok;
            frmMain->frmExchanges->ShowAndRaise();
            QTimer::singleShot(SettleMs, frmMain, [=, &ok] {
                ok = Save(frmMain->frmExchanges, QDir(dir).filePath("screenshot-tls-record.png")) && ok;
                std::error_code ignored;
                std::filesystem::remove_all(certs, ignored);
                (void)server; // serves until both are saved
                done();
            });
        });
    });
    frmMain->edtUrl->setText(QString::fromStdString(server->Url()));
    frmMain->btnSubmit->click();
}

// A 500 MiB download under way from a server sending 20 MiB a second: the status bar with the
// bytes of the total, the bar, the rate and the seconds; then it is stopped, and `done` runs.
void ProgressShot(const QString& dir, bool& ok, std::function<void()> done) {
    Reply reply = Reply::Endless(500ull << 20);
    reply.streamBytesPerSecond = 20ull << 20;
    reply.streamText = std::string(99, 'x') + "\n";
    auto server = std::make_shared<ScriptedServer>(reply);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(frmMain, &TfrmMain::SubmissionFinished, frmMain, [=] {
        QObject::disconnect(*connection);
        (void)server; // serves until the submission has ended
        done();
    });
    frmMain->edtUrl->setText(QString::fromStdString(server->Url("/download.bin")));
    frmMain->btnSubmit->click();
    QTimer::singleShot(ProgressShotMs, frmMain, [=, &ok] {
        ok = Save(frmMain, QDir(dir).filePath("screenshot-progress.png")) && ok;
        frmMain->StopSubmission();
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wendrop_screenshots DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    ScriptedServer server(Answer);
    TApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // A history of its own, gone with the run.
    QTemporaryDir historyDir;
    HistoryService history(historyDir.filePath(QStringLiteral("wendrop")).toStdString());
    frmMain = new TfrmMain;
    frmHttpHeaders = new TfrmHttpHeaders;
    frmMain->AttachHistory(&history);
    frmMain->show();

    bool ok = true;
    // The first submission only; the history's pictures submit more.
    QMetaObject::Connection first;
    first = QObject::connect(frmMain, &TfrmMain::SubmissionFinished, &app, [&] {
        QObject::disconnect(first);
        QTimer::singleShot(SettleMs, &app, [&] {
            ok = Save(frmMain, QDir(dir).filePath("screenshot-response.png")) && ok;
            frmMain->frmExchanges->ShowAndRaise();
            frmMain->frmExchanges->lstHops->setCurrentRow(1);
            QTimer::singleShot(SettleMs, &app, [&] {
                ok = Save(frmMain->frmExchanges, QDir(dir).filePath("screenshot-exchanges.png")) && ok;
                frmMain->frmExchanges->hide();
                frmMain->mniHexView->trigger();
                QTimer::singleShot(SettleMs, &app, [&] {
                    ok = Save(frmMain, QDir(dir).filePath("screenshot-hex.png")) && ok;
                    frmMain->mniHexView->trigger();
                    HistoryShots(dir, server, ok, [&] {
                        TlsShots(dir, ok,
                                 [&] { ProgressShot(dir, ok, [&] { QCoreApplication::exit(ok ? 0 : 1); }); });
                    });
                });
            });
        });
    });
    QTimer::singleShot(SettleMs, &app, [&] {
        ok = Save(frmMain, QDir(dir).filePath("screenshot.png"));
        frmMain->edtUrl->setText(QString::fromStdString(server.Url("/")));
        frmMain->btnSubmit->click();
    });
    const int status = app.exec();
    delete frmHttpHeaders;
    delete frmMain;
    return status;
}
