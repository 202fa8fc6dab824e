// Times the window: its start to the first painted frame, its resident memory when idle, and how
// long a large body takes from text to a painted view that answers input again. Runs the same
// windows the program shows (QT_QPA_PLATFORM=offscreen works).
//   bench_view start          exits once the main window has painted its first frame
//   bench_view idle           prints idle_rss_mib after a second of idling
//   bench_view show FILE      shows FILE (a UTF-8 page) in the response view, prints show_ms
#include "Application.h"
#include "ByteView.h"
#include "CodePage.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QEvent>
#include <QTimer>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// How long the window is watched for pauses after a body has been shown.
constexpr int ResponsivenessWindowMs = 3000;

double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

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

void ShowBody(const std::string& local) {
    auto start = Clock::now();
    frmMain->View().Write(local);
    frmMain->syndtHtml->repaint();
    // The window answers input again once a freshly posted event gets through; then, while the
    // view finishes its work in the background, the longest gap between ticks of a 20 ms timer
    // tells how long input would wait.
    QTimer::singleShot(0, qApp, [start] {
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("show_ms=%.1f\n", ms);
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_view start | idle | show FILE\n");
        return 2;
    }
    const std::string mode = argv[1];
    std::string body;
    if (mode == "show") {
        if (argc < 3) return 2;
        body = Utf8ToLocal(ReadFile(argv[2]));
    }
    TApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    frmMain = new TfrmMain;
    frmHttpHeaders = new TfrmHttpHeaders;
    FirstPaint firstPaint(frmMain, [&] {
        if (mode == "start") {
            QCoreApplication::exit(0);
        } else if (mode == "idle") {
            QTimer::singleShot(1000, qApp, [] {
                std::printf("idle_rss_mib=%.1f\n", ResidentMiB());
                QCoreApplication::exit(0);
            });
        } else {
            ShowBody(body);
        }
    });
    frmMain->show();
    int status = app.exec();
    delete frmHttpHeaders;
    delete frmMain;
    return status;
}
