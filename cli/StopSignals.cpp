#include "cli/StopSignals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>

namespace {

bool StartedIgnored(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Ends the program by `signal`'s default action, as if we had never taken it.
[[noreturn]] void DieBy(int signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal); // not reached: the default action of both signals ends the process
}

} // namespace

StopOnSignals::StopOnSignals(StopSwitch& stop, std::function<void()> beforeEach)
    : stop_(stop), beforeEach_(std::move(beforeEach)) {
    sigemptyset(&taken_);
    for (int signal : {SIGINT, SIGTERM})
        if (!StartedIgnored(signal)) sigaddset(&taken_, signal);
    if (sigisemptyset(&taken_)) return;
    pthread_sigmask(SIG_BLOCK, &taken_, &previousMask_);
    signalFd_ = signalfd(-1, &taken_, SFD_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    // Without either descriptor the signals keep their default action.
    if (signalFd_ < 0 || wakeFd_ < 0) {
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        return;
    }
    watcher_ = std::thread([this] { Watch(); });
}

StopOnSignals::~StopOnSignals() {
    if (watcher_.joinable()) {
        // An eventfd takes a write until its count would overflow, which one write never does.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
        watcher_.join();
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    }
    for (int fd : {signalFd_, wakeFd_})
        if (fd >= 0) close(fd);
}

void StopOnSignals::Watch() {
    bool stopped = false;
    for (;;) {
        pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue; // EINTR
        if (fds[1].revents != 0) return;
        signalfd_siginfo info{};
        if (read(signalFd_, &info, sizeof info) != sizeof info) continue;
        if (beforeEach_) beforeEach_();
        if (stopped) DieBy(static_cast<int>(info.ssi_signo));
        stopped = true;
        stop_.Stop();
    }
}
