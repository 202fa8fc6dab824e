#include "support/CliProcess.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string_view>

extern char** environ;

namespace testing_cli {

namespace {

using Clock = std::chrono::steady_clock;

// A run that passes this is killed: the cases end within seconds.
constexpr auto RunLimit = std::chrono::seconds(20);
// How often the signal condition is looked at.
constexpr int PollMs = 10;

constexpr std::string_view ProxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                               "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

std::string_view NameOf(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

// Our environment without proxy variables and without the names `added` sets, then `added`. A
// sanitizer build's program may have a library preloaded before its runtime.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& added) {
    std::vector<std::string> entries;
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    for (char** e = environ; *e; ++e) {
        const std::string_view entry = *e, name = NameOf(entry);
        bool dropped = name == "ASAN_OPTIONS";
        for (std::string_view proxy : ProxyVariables)
            dropped = dropped || name == proxy;
        for (const std::string& a : added)
            dropped = dropped || name == NameOf(a);
        if (name == "ASAN_OPTIONS") asan = std::string(entry) + ":verify_asan_link_order=0";
        if (!dropped) entries.emplace_back(entry);
    }
    entries.push_back(asan);
    entries.insert(entries.end(), added.begin(), added.end());
    return entries;
}

// A pipe, or a terminal when asked: [0] is read here, [1] is the child's end.
bool OpenStream(bool terminal, unsigned short columns, int ends[2]) {
    if (!terminal) return pipe(ends) == 0;
    termios raw{};
    cfmakeraw(&raw);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    return openpty(&ends[0], &ends[1], nullptr, &raw, &size) == 0;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Reads both streams of the child until they close (or the run limit passes, and the child is
// killed), sending the call's signal once its condition holds.
void Collect(pid_t pid, int outFd, int errFd, const CliCall& call, Clock::time_point start, CliRun& run) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    bool signalled = !call.signalWhen;
    while (open > 0 && Clock::now() - start < RunLimit) {
        if (!signalled && call.signalWhen()) {
            kill(pid, call.signal);
            signalled = true;
        }
        if (poll(fds, 2, PollMs) <= 0) continue;
        for (pollfd& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            const ssize_t n = read(f.fd, buffer, sizeof buffer);
            if (n > 0) {
                (&f == &fds[0] ? run.out : run.err).append(buffer, static_cast<size_t>(n));
                if (&f == &fds[1] && call.watchErr) call.watchErr(run.err);
            } else {
                close(f.fd);
                f.fd = -1;
                --open;
            }
        }
    }
    if (open > 0) kill(pid, SIGKILL);
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
}

} // namespace

CliRun RunCli(const std::string& program, const CliCall& call) {
    std::vector<std::string> args{program};
    args.insert(args.end(), call.args.begin(), call.args.end());
    std::vector<std::string> environment = ChildEnvironment(call.environment);
    std::vector<char*> argv = Pointers(args), envp = Pointers(environment);
    int outPipe[2], errPipe[2];
    if (!OpenStream(call.stdoutTerminal, call.columns, outPipe) ||
        !OpenStream(call.stderrTerminal, call.columns, errPipe))
        return {};
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec. An ignored signal would stay
        // ignored across exec, and the program leaves an ignored SIGINT alone.
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigaction(SIGINT, &byDefault, nullptr);
        sigaction(SIGTERM, &byDefault, nullptr);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    CliRun run;
    Collect(pid, outPipe[0], errPipe[0], call, start, run);
    int status = 0;
    waitpid(pid, &status, 0);
    run.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

} // namespace testing_cli
