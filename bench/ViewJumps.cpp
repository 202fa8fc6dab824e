#include "bench/ViewJumps.h"

#include "ui/ByteView.h"
#include "ui/FindBar.h"
#include "ui/HexView.h"
#include "ui/MainWindow.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace view_bench {

namespace {

// How long the window is watched for pauses after a jump.
constexpr int WatchMs = 3000;
// The ticks by which the window's input wait is read: each gap beyond this is time input waited.
constexpr int TickMs = 20;
// A user's pause between seeing the body and the next key: the view's background work has begun.
constexpr int PauseBeforeJumpMs = 300;
// A scroll bar drag: positions the thumb passes through on its way to the end, one per tick.
constexpr int DragSteps = 10;
// Memory is read once the window has been idle this long after a body is shown.
constexpr int SettleMs = 500;

void Key(QWidget* to, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(to, &release);
}

// Drags `bar` to its end in steps, one per tick, as a mouse would.
void Drag(QScrollBar* bar) {
    bar->setSliderDown(true);
    for (int step = 1; step <= DragSteps; ++step)
        QTimer::singleShot(step * TickMs, qApp, [bar, step] {
            // The range may change while the view lays out: each step aims at the end as it is then.
            bar->setSliderPosition(bar->minimum() + (bar->maximum() - bar->minimum()) * step / DragSteps);
            if (step == DragSteps) bar->setSliderDown(false);
        });
}

// One user action on the shown body, as the window receives it.
bool Jump(const std::string& what) {
    QsciScintilla* editor = frmMain->syndtHtml;
    if (what == "find") {
        Key(frmMain, Qt::Key_F, Qt::ControlModifier);
        frmMain->findBar->edtFind->setText(QString::fromLatin1(EndMark));
        Key(frmMain->findBar->edtFind, Qt::Key_Return, Qt::NoModifier);
    } else if (what == "end") {
        editor->setFocus();
        Key(editor, Qt::Key_End, Qt::ControlModifier);
    } else if (what == "drag") {
        Drag(editor->verticalScrollBar());
    } else if (what == "resize") {
        frmMain->resize(frmMain->width() * 2 / 3, frmMain->height());
    } else {
        return false;
    }
    return true;
}

// Whether the jump got where the user wanted to go: no measure counts for a jump that failed.
bool Reached(const std::string& what) {
    QsciScintilla* editor = frmMain->syndtHtml;
    if (what == "find") return editor->selectedText() == QString::fromLatin1(EndMark);
    if (what == "end")
        return editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS) ==
               editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    if (what == "drag") return editor->verticalScrollBar()->value() == editor->verticalScrollBar()->maximum();
    return true;
}

} // namespace

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

void WatchInputWait(int forMs, std::function<void(double)> then) {
    auto* ticker = new QTimer(qApp);
    auto last = std::make_shared<Clock::time_point>(Clock::now());
    auto longest = std::make_shared<double>(0);
    QObject::connect(ticker, &QTimer::timeout, qApp, [last, longest] {
        auto now = Clock::now();
        *longest = std::max(*longest, std::chrono::duration<double, std::milli>(now - *last).count());
        *last = now;
    });
    ticker->start(TickMs);
    QTimer::singleShot(forMs, qApp, [ticker, longest, then = std::move(then)] {
        ticker->deleteLater();
        then(*longest);
    });
}

void TimeJump(const std::string& viewText, const std::string& what) {
    const auto start = Clock::now();
    frmMain->ShowBody(viewText);
    frmMain->syndtHtml->repaint();
    // Shown once a freshly posted event gets through: the window answers input again.
    QTimer::singleShot(0, qApp, [start, what] {
        std::printf("shown_ms=%.1f\n", MsSince(start));
        QTimer::singleShot(PauseBeforeJumpMs, qApp, [what] {
            WatchInputWait(WatchMs, [what](double longest) {
                std::printf("jump_input_wait_ms=%.1f\n", longest);
                QCoreApplication::exit(Reached(what) ? 0 : 1);
            });
            QTimer::singleShot(0, qApp, [what] {
                if (!Jump(what)) QCoreApplication::exit(2);
            });
        });
    });
}

void TimeHexScroll(const std::string& bytes) {
    frmMain->hexView->SetBytes(bytes);
    frmMain->mniHexView->trigger();
    QTimer::singleShot(PauseBeforeJumpMs, qApp, [] {
        HexView* hex = frmMain->hexView;
        WatchInputWait(WatchMs, [hex](double longest) {
            std::printf("hex_input_wait_ms=%.1f\n", longest);
            const bool atEnd = hex->FirstVisibleRow() + hex->VisibleRows() >= hex->RowCount();
            QCoreApplication::exit(atEnd && hex->isVisible() ? 0 : 1);
        });
        Drag(hex->verticalScrollBar());
        QTimer::singleShot((DragSteps + 2) * TickMs, qApp,
                           [hex] { Key(hex, Qt::Key_End, Qt::ControlModifier); });
    });
}

void MeasureRepeatedSubmissions(const std::string& url, int count) {
    auto done = std::make_shared<int>(0);
    QObject::connect(frmMain, &TfrmMain::SubmissionFinished, qApp, [done, count] {
        if (frmMain->View().Read().empty()) QCoreApplication::exit(1);
        QTimer::singleShot(SettleMs, qApp, [done, count] {
            std::printf("rss_mib_after_%d=%.1f\n", ++*done, ResidentMiB());
            if (*done == count)
                QCoreApplication::exit(0);
            else
                frmMain->btnSubmit->click();
        });
    });
    frmMain->edtUrl->setText(QString::fromStdString(url));
    frmMain->btnSubmit->click();
}

} // namespace view_bench
