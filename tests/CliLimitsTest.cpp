// wendrop-cli's limits from the outside: SIGINT and SIGTERM stop a submission as the window's 停止
// does, neither a signal nor -m nor --connect-timeout waits for a slow name lookup (slowed by a
// getaddrinfo preloaded into the program), and a spent redirect budget is said.
#include "support/CliProcess.h"
#include "support/Processes.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

using testing_cli::CliCall;
using testing_cli::CliRun;
using testing_server::Reply;
using testing_server::ScriptedServer;

namespace {

// The slow lookup takes this long; a run that waits for it takes far longer than EndsWithinMs.
constexpr const char* LookupMs = "15000";
constexpr long long EndsWithinMs = 8000;

CliRun RunProgram(const CliCall& call) {
    return testing_cli::RunCli(WENDROP_CLI_PATH, call);
}

// True once `file` exists.
std::function<bool()> Exists(const std::filesystem::path& file) {
    return [file] { return std::filesystem::exists(file); };
}

TEST(CliLimits, SigintAndSigtermStopTheSubmissionAsCancelled) {
    ScriptedServer server{Reply::Silent()}; // only a stop ends the wait before 30 s of silence
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const size_t before = server.Requests().size();
        CliCall call;
        call.args = {"--json", server.Url("/")};
        call.signal = signal;
        call.signalWhen = [&] { return server.Requests().size() > before; };
        const CliRun run = RunProgram(call);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_LT(run.milliseconds, EndsWithinMs);
        EXPECT_NE(run.out.find(R"("trace":["RecvReponse Fail! error:12017"])"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(R"("error":{"code":12017,"text":"cancelled")"), std::string::npos) << run.out;
    }
}

TEST(CliLimits, NeitherAStopNorALimitWaitsForASlowNameLookup) {
    ScriptedServer server{Reply::Http("200 OK", {}, "never asked for")};
    const std::string url = "http://slow.test:" + std::to_string(server.Port()) + "/";
    const struct {
        std::vector<std::string> options;
        bool stop;
        const char* failure;
    } cases[] = {
        {{"-m", "1"}, false, "wendrop-cli: timed out (error 12002)\n"},
        {{"--connect-timeout", "1"}, false, "wendrop-cli: timed out (error 12002)\n"},
        {{}, true, "wendrop-cli: cancelled (error 12017)\n"},
    };
    const std::filesystem::path dir = testing_process::MakeTempDir("wendrop-slow-lookup");
    ASSERT_FALSE(dir.empty());
    const std::filesystem::path started = dir / "started";
    for (const auto& c : cases) {
        std::filesystem::remove(started);
        CliCall call;
        call.args = c.options;
        call.args.push_back(url);
        call.environment = {"LD_PRELOAD=" WENDROP_SLOW_RESOLVER,
                            std::string("WENDROP_SLOW_RESOLVER_MS=") + LookupMs,
                            "WENDROP_SLOW_RESOLVER_STARTED=" + started.string()};
        // Stopped once the lookup is under way, and so once the program is past its start.
        if (c.stop) call.signalWhen = Exists(started);
        const CliRun run = RunProgram(call);
        EXPECT_EQ(run.status, 1) << c.failure << run.err;
        EXPECT_LT(run.milliseconds, EndsWithinMs) << c.failure;
        EXPECT_TRUE(run.err.ends_with(c.failure)) << run.err;
    }
    EXPECT_TRUE(server.Requests().empty());
    std::filesystem::remove_all(dir);
}

// The ninth redirect is the final response, as the window has it: a whole response (exit 0), and
// a word that the budget ran out.
TEST(CliLimits, ASpentRedirectBudgetIsSaidButIsNoFailure) {
    ScriptedServer server{[](const testing_server::ReceivedRequest& r) {
        if (r.target == "/end") return Reply::Http("200 OK", {}, "end");
        return Reply::Http("302 Found", {"Location: /again"}, "");
    }};
    CliCall call;
    call.args = {"--json", server.Url("/start")};
    CliRun run = RunProgram(call);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "wendrop-cli: stopped after 8 redirects\n");
    EXPECT_TRUE(run.out.ends_with(R"(,"redirect_limit_reached":true})"
                                  "\n"))
        << run.out;
    EXPECT_NE(run.out.find(R"("error":null)"), std::string::npos) << run.out;
    EXPECT_EQ(server.Requests().size(), 9u);

    call.args = {server.Url("/end")};
    run = RunProgram(call);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("redirects"), std::string::npos) << run.err;
}

} // namespace
