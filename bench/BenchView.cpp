// Times the window: its start to the first painted frame, its resident memory when idle, how
// long a large body takes from text to a painted view that answers input again, a submission
// from the click on 提交 to its body painted, and 停止 to the controls enabled again. Runs the same
// windows the program shows (QT_QPA_PLATFORM=offscreen works).
//   bench_view start          exits once the main window has painted its first frame
//   bench_view idle           prints idle_rss_mib after a second of idling
//   bench_view show FILE      shows FILE (a UTF-8 page) in the response view, prints show_ms
//   bench_view submit URL     submits URL, prints submit_ms once the body is painted
//   bench_view stop           submits to a server that never answers, stops, prints stop_ms
//   bench_view jump FILE WHAT shows FILE (a UTF-8 page) with 自动换行 ticked, then finds a text at
//                             its end, presses Ctrl+End, drags the scroll bar to the end or
//                             resizes the window (WHAT: find, end, drag, resize); prints shown_ms
//                             and jump_input_wait_ms (bench/ViewJumps.h)
//   bench_view hex FILE       shows FILE's bytes in the hex view and scrolls to the end; prints
//                             hex_input_wait_ms
//   bench_view repeat URL N   submits URL N times; prints rss_mib_after_K after each
#include "bench/ViewJumps.h"
#include "core/ViewText.h"
#include "text/CodePage.h"
#include "ui/Application.h"
#include "ui/ByteView.h"
#include "ui/HeaderEditor.h"
#include "ui/MainWindow.h"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <Qsci/qsciscintilla.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

using view_bench::Clock;
using view_bench::MsSince;
using view_bench::ResidentMiB;

// How long the window is watched for pauses after a body has been shown.
constexpr int ResponsivenessWindowMs = 3000;
// How long a request to the silent server runs before 停止: its connection is up by then.
constexpr int RunBeforeStopMs = 500;

// Runs `then` once, right after the first paint of `widget`.
class FirstPaint : public QObject {
  public:
    FirstPaint(QWidget* widget, std::function<void()> then) : then_(std::move(then)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [f = std::move(then_)] { f(); });
            then_ = nullptr;
        }
        return false;
    }

  private:
    std::function<void()> then_;
};

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// As a submission shows a body: its view text made (on the worker, in the window), then shown.
void ShowBody(const std::string& local) {
    auto start = Clock::now();
    frmMain->ShowBody(ViewTextOf(local));
    frmMain->syndtHtml->repaint();
    // The window answers input again once a freshly posted event gets through; then, while the
    // view finishes its work in the background, the longest gap between ticks of a 20 ms timer
    // tells how long input would wait.
    QTimer::singleShot(0, qApp, [start] {
        std::printf("show_ms=%.1f\n", MsSince(start));
        auto* ticker = new QTimer(qApp);
        auto last = std::make_shared<Clock::time_point>(Clock::now());
        auto longest = std::make_shared<double>(0);
        QObject::connect(ticker, &QTimer::timeout, qApp, [last, longest] {
            auto now = Clock::now();
            *longest = std::max(*longest, std::chrono::duration<double, std::milli>(now - *last).count());
            *last = now;
        });
        ticker->start(20);
        QTimer::singleShot(ResponsivenessWindowMs, qApp, [longest] {
            std::printf("longest_input_wait_ms=%.1f\n", *longest);
            QCoreApplication::exit(0);
        });
    });
}

// From the click on 提交 to the body painted in the view.
void TimeSubmission(const std::string& url) {
    auto start = std::make_shared<Clock::time_point>();
    QObject::connect(frmMain, &TfrmMain::SubmissionFinished, qApp, [start] {
        frmMain->syndtHtml->repaint();
        std::printf("submit_ms=%.1f\n", MsSince(*start));
        QCoreApplication::exit(frmMain->View().Read().empty() ? 1 : 0);
    });
    frmMain->edtUrl->setText(QString::fromStdString(url));
    *start = Clock::now();
    frmMain->btnSubmit->click();
}

// A loopback port that takes connections (the kernel completes them) and never answers; -1 when
// none could be had.
int SilentPort(int& listener) {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return ntohs(address.sin_port);
}

// From the click on 停止 to the request controls enabled again.
void TimeStop(int port) {
    auto start = std::make_shared<Clock::time_point>();
    QObject::connect(frmMain, &TfrmMain::SubmissionFinished, qApp, [start] {
        std::printf("stop_ms=%.1f\n", MsSince(*start));
        QCoreApplication::exit(frmMain->edtUrl->isEnabled() ? 0 : 1);
    });
    frmMain->edtUrl->setText(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    frmMain->btnSubmit->click();
    QTimer::singleShot(RunBeforeStopMs, qApp, [start] {
        *start = Clock::now();
        frmMain->btnSubmit->click();
    });
}

// What a mode reads before the window starts; `ok` false for missing arguments.
struct ModeInput {
    std::string data;
    bool ok = true;
};

ModeInput ReadModeInput(const std::string& mode, int argc, char** argv) {
    const int needed = mode == "jump" || mode == "repeat"                    ? 4
                       : mode == "show" || mode == "submit" || mode == "hex" ? 3
                                                                             : 2;
    if (argc < needed) return {{}, false};
    if (mode == "show") return {Utf8ToLocal(ReadFile(argv[2]))};
    // The text as the submission's worker hands it to the window, with the mark Find looks for.
    if (mode == "jump")
        return {ViewTextOf(Utf8ToLocal(ReadFile(argv[2])) + "\n" + view_bench::EndMark + "\n")};
    if (mode == "hex") return {ReadFile(argv[2])};
    return {};
}

// Runs `mode` once the window has painted its first frame.
void StartMode(const std::string& mode, char** argv, const std::string& input, int silentPort) {
    if (mode == "start") {
        QCoreApplication::exit(0);
    } else if (mode == "idle") {
        QTimer::singleShot(1000, qApp, [] {
            std::printf("idle_rss_mib=%.1f\n", ResidentMiB());
            QCoreApplication::exit(0);
        });
    } else if (mode == "submit") {
        TimeSubmission(argv[2]);
    } else if (mode == "stop") {
        TimeStop(silentPort);
    } else if (mode == "jump") {
        view_bench::TimeJump(input, argv[3]);
    } else if (mode == "hex") {
        view_bench::TimeHexScroll(input);
    } else if (mode == "repeat") {
        view_bench::MeasureRepeatedSubmissions(argv[2], std::atoi(argv[3]));
    } else {
        ShowBody(input);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const ModeInput input = ReadModeInput(mode, argc, argv);
    if (mode.empty() || !input.ok) {
        std::fprintf(stderr,
                     "usage: bench_view start | idle | show FILE | submit URL | stop | jump FILE WHAT | "
                     "hex FILE | repeat URL N\n");
        return 2;
    }
    int listener = -1;
    const int silentPort = mode == "stop" ? SilentPort(listener) : 0;
    if (silentPort < 0) return 1;
    TApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    frmMain = new TfrmMain;
    frmHttpHeaders = new TfrmHttpHeaders;
    FirstPaint firstPaint(frmMain, [&] { StartMode(mode, argv, input.data, silentPort); });
    frmMain->show();
    int status = app.exec();
    delete frmHttpHeaders;
    delete frmMain;
    if (listener >= 0) close(listener);
    return status;
}
