// Runs the window's submissions one at a time on a worker thread (QtConcurrent), so that the
// window keeps painting, moving and resizing while a request runs, and no nested event loop
// queues up input to replay later. The result comes back on the window thread.
#pragma once

#include "core/Submission.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>

#include <exception>
#include <memory>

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

  signals:
    // The submission has ended, on the window thread: its result with its body already turned
    // into the response view's text (ByteView::ViewTextOf, done on the worker so that the window
    // is not held up by it; `result.body` is then empty), or the error it threw (`failure` set,
    // the rest empty). Running() is false again by then.
    void Finished(const SubmissionResult& result, const std::string& viewText, std::exception_ptr failure);

  private:
    struct Outcome {
        SubmissionResult result;
        std::string viewText;
        std::exception_ptr failure;
    };

    void OnWorkerDone();

    THTTP** current_;
    bool running_ = false;
    // Shared with the worker, which may still hold it when a new submission starts.
    std::shared_ptr<StopSwitch> stop_;
    QFutureWatcher<Outcome> watcher_;
    QElapsedTimer clock_;
};
