// Runs the window's submissions one at a time on a worker thread, so that the window keeps
// painting, moving and resizing while a request runs, and no nested event loop queues up input to
// replay later. The result comes back on the window thread.
//
// Each submission has a thread of its own that is joined when it ends. A pooled thread would be
// reported finished before it has run its thread-exit handlers; a program quitting right after a
// submission could then tear the TLS library down under that thread, and its per-thread state
// would be lost instead of freed.
#pragma once

#include "core/Submission.h"

#include <QElapsedTimer>
#include <QObject>

#include <exception>
#include <memory>
#include <thread>

class THTTP;

class SubmissionRunner : public QObject {
    Q_OBJECT

  public:
    // `current` points at the running submission's session while it runs (the worker sets it).
    SubmissionRunner(THTTP** current, QObject* parent);
    // A submission still running is stopped and waited for: the worker must not outlive us.
    ~SubmissionRunner() override;

    bool Running() const { return running_; }
    // Starts a submission with `settings`; false, and nothing started, while one runs.
    bool Start(SubmissionSettings settings);
    // Stops the running submission: it ends promptly as cancelled (12017), keeping what came.
    // Nothing happens when none runs.
    void Stop();
    // Milliseconds since the running submission started.
    qint64 ElapsedMs() const { return clock_.elapsed(); }
    // How far the running (or last) submission has come, for any thread to read; null before the
    // first. It lives until the next Start.
    const TransferProgress* Progress() const { return progress_.get(); }

  signals:
    // The submission has ended, on the window thread: its result with its body already turned
    // into the response view's text (ViewTextOf, done on the worker so that the window is not
    // held up by it; `result.body` is then empty and the bytes received are in `receivedBytes`),
    // or the error it threw (`failure` set, the rest empty). Running() is false again by then.
    // The receiver may take (move) what it keeps: the two are the runner's no longer, and a body
    // of tens of megabytes is best not copied. Connect directly, on the window thread.
    void Finished(SubmissionResult& result, std::string& viewText, std::exception_ptr failure);

  private:
    struct Outcome {
        SubmissionResult result;
        std::string viewText;
        std::exception_ptr failure;
    };

    static Outcome Run(const SubmissionSettings& settings, THTTP** current, StopSwitch* stop,
                       TransferProgress* progress);
    void OnWorkerDone();

    THTTP** current_;
    bool running_ = false;
    // Made anew for each submission: a stopped switch stays stopped.
    std::unique_ptr<StopSwitch> stop_;
    std::unique_ptr<TransferProgress> progress_; // likewise, so that a reader never sees an old one
    // Written by the worker before it hands over; read on the window thread after the join.
    Outcome outcome_;
    std::thread worker_;
    QElapsedTimer clock_;
};
