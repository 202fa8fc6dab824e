#include "ui/SubmissionRunner.h"

#include "core/ViewText.h"

#include <stdexcept>
#include <system_error>

SubmissionRunner::SubmissionRunner(THTTP** current, QObject* parent) : QObject(parent), current_(current) {}

SubmissionRunner::~SubmissionRunner() {
    if (!worker_.joinable()) return;
    stop_->Stop();
    // The hand-over the worker may have posted dies with this object, unseen.
    worker_.join();
}

bool SubmissionRunner::Start(SubmissionSettings settings) {
    if (running_) return false;
    running_ = true;
    stop_ = std::make_unique<StopSwitch>();
    progress_ = std::make_unique<TransferProgress>();
    clock_.start();
    const auto handOver = [this] {
        QMetaObject::invokeMethod(this, &SubmissionRunner::OnWorkerDone, Qt::QueuedConnection);
    };
    try {
        worker_ = std::thread([this, handOver, settings = std::move(settings)] {
            outcome_ = Run(settings, current_, stop_.get(), progress_.get());
            handOver();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the submission ends as one that failed, and the error box says why.
        outcome_.failure = std::current_exception();
        handOver();
    }
    return true;
}

SubmissionRunner::Outcome SubmissionRunner::Run(const SubmissionSettings& settings, THTTP** current,
                                                StopSwitch* stop, TransferProgress* progress) {
    Outcome outcome;
    try {
        outcome.result = RunSubmission(settings, current, stop, progress);
        // The window shows a session that could not be opened in its error box, as any error
        // that ends a handler.
        if (!outcome.result.sessionOpenFailure.empty())
            throw std::runtime_error(outcome.result.sessionOpenFailure);
        outcome.viewText = ViewTextOf(outcome.result.body);
        // The window shows the view's text, made from the body; the body itself is kept only
        // as the bytes received.
        if (!outcome.result.receivedBytes) outcome.result.receivedBytes = std::move(outcome.result.body);
        outcome.result.body = std::string();
    } catch (...) {
        // Carried to the window thread: an exception must not end the worker.
        outcome.failure = std::current_exception();
    }
    return outcome;
}

void SubmissionRunner::Stop() {
    if (running_) stop_->Stop();
}

void SubmissionRunner::OnWorkerDone() {
    // The worker has nothing left to do but end; joining it makes its result ours to read.
    if (worker_.joinable()) worker_.join();
    // Taken, not copied: the body may be tens of megabytes.
    Outcome outcome = std::move(outcome_);
    outcome_ = Outcome();
    running_ = false;
    emit Finished(outcome.result, outcome.viewText, outcome.failure);
}
