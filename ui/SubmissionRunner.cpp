#include "ui/SubmissionRunner.h"

#include "ui/ByteView.h"

#include <QtConcurrent/QtConcurrentRun>

SubmissionRunner::SubmissionRunner(THTTP** current, QObject* parent) : QObject(parent), current_(current) {
    connect(&watcher_, &QFutureWatcher<Outcome>::finished, this, &SubmissionRunner::OnWorkerDone);
}

SubmissionRunner::~SubmissionRunner() {
    if (!running_) return;
    stop_->Stop();
    watcher_.waitForFinished();
}

bool SubmissionRunner::Start(SubmissionSettings settings) {
    if (running_) return false;
    running_ = true;
    stop_ = std::make_shared<StopSwitch>();
    clock_.start();
    watcher_.setFuture(QtConcurrent::run([settings = std::move(settings), stop = stop_, current = current_] {
        Outcome outcome;
        try {
            outcome.result = RunSubmission(settings, current, stop.get());
            outcome.viewText = ByteView::ViewTextOf(outcome.result.body);
            // The window shows the view's text only: a body of tens of MiB need not stay alive
            // next to it while the view takes its own copy.
            outcome.result.body = std::string();
        } catch (...) {
            // Carried to the window thread: an exception must not end the worker.
            outcome.failure = std::current_exception();
        }
        return outcome;
    }));
    return true;
}

void SubmissionRunner::Stop() {
    if (running_) stop_->Stop();
}

void SubmissionRunner::OnWorkerDone() {
    // Taken, not copied: the body may be tens of megabytes.
    Outcome outcome = watcher_.future().takeResult();
    running_ = false;
    emit Finished(outcome.result, outcome.viewText, outcome.failure);
}
