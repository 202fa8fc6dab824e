// The built wendrop-cli run as a user runs it, for end-to-end tests: its own environment (no proxy
// variables from ours, plus what the test adds), both output streams collected, and a signal sent
// to it once the test says so. Every run is bounded.
#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace testing_cli {

struct CliRun {
    int status = -1; // the exit status, -1 when it ended by a signal or did not end in time
    int signal = 0;  // the signal that ended it, 0 when none did
    std::string out, err;
    long long milliseconds = 0; // from the start to its end
};

struct CliCall {
    std::vector<std::string> args;
    // "NAME=value" entries set for the program, on top of our environment without its proxy
    // variables ("NAME=" entries are set empty).
    std::vector<std::string> environment;
    // Looked at every few milliseconds while the program runs; once true, `signal` is sent once.
    std::function<bool()> signalWhen;
    int signal = SIGINT;
    // Standard output and standard error each a terminal of its own (a pseudo-terminal in raw
    // mode, `columns` wide, so that the bytes read are the bytes written) instead of a pipe.
    bool stdoutTerminal = false;
    bool stderrTerminal = false;
    unsigned short columns = 120;
    // Called with what came on standard error so far each time more came.
    std::function<void(const std::string& err)> watchErr;
};

// Runs `program` as `call` says; killed after 20 s. `out` and `err` hold what it wrote to either
// stream, whether a pipe or a terminal.
CliRun RunCli(const std::string& program, const CliCall& call);

} // namespace testing_cli
