/*
 * Runs openssl s_server as a child process and polls its output file until the port appears, the
 * process ends or time runs out. The constructor reports these failures through error_, so check
 * Error() before using Url().
 */
#include "support/TlsServer.h"

#include "support/Processes.h"

#include <chrono>
#include <regex>
#include <thread>

namespace testing_tls {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// s_server starts in well under a second; a busy machine may take longer.
constexpr auto ListenLimit = 5s;

TlsServer::TlsServer(const std::filesystem::path& dir, const std::string& cert, const std::string& key) {
    const std::filesystem::path out = dir / ("s_server-" + cert + ".out");
    // Port 0 lets the system pick a free port, so the real number is known only from the output.
    pid_ = testing_process::SpawnLogged({"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert",
                                         (dir / cert).string(), "-key", (dir / key).string(), "-www"},
                                        out, false);
    if (pid_ < 0) {
        error_ = "cannot start openssl s_server";
        return;
    }
    // It prints "ACCEPT 127.0.0.1:PORT" once it listens.
    const std::regex accept("ACCEPT 127\\.0\\.0\\.1:([0-9]+)");
    for (const auto deadline = Clock::now() + ListenLimit; Clock::now() < deadline;) {
        std::smatch m;
        const std::string text = testing_process::ReadFile(out);
        if (std::regex_search(text, m, accept)) {
            port_ = static_cast<uint16_t>(std::stoi(m[1]));
            return;
        }
        if (testing_process::Ended(pid_)) {
            // The process is gone: forget its id, so the destructor does not act on it.
            pid_ = -1;
            error_ = "openssl s_server exited:\n" + text;
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    // pid_ is kept here, as the process still runs and the destructor has to stop it.
    error_ = "openssl s_server did not listen within 5 s:\n" + testing_process::ReadFile(out);
}

TlsServer::~TlsServer() {
    testing_process::StopProcess(pid_, 3s);
}

} // namespace testing_tls
