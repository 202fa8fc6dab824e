// SIGINT and SIGTERM stop wendrop-cli's submission the way the window's 停止 stops one: the
// request ends at once as cancelled, and what came so far is still reported (exit status 1). A
// second signal ends the program at once, as it would without us.
#pragma once

#include "core/Submission.h"

#include <signal.h>

#include <functional>
#include <thread>

class StopOnSignals {
  public:
    // Blocks SIGINT and SIGTERM in the calling thread, which every thread started later inherits,
    // and takes them from a thread of its own: no handler runs in signal context, so nothing that
    // is unsafe there can. Construct it before any other thread starts. A signal that the program
    // was started with ignored (a background job's SIGINT) stays ignored. `beforeEach`, when
    // given, runs on that thread before a signal acts, so that the terminal is left tidy (the
    // progress meter cleared) whether the program goes on or ends.
    explicit StopOnSignals(StopSwitch& stop, std::function<void()> beforeEach = {});
    // Stops taking the signals: one that comes from now on acts as it would without us.
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

  private:
    void Watch();

    StopSwitch& stop_;
    std::function<void()> beforeEach_;
    sigset_t taken_;
    sigset_t previousMask_;
    int signalFd_ = -1;
    int wakeFd_ = -1; // written once to end the watching thread
    std::thread watcher_;
};
