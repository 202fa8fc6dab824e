// wendrop-cli through proxies, from the outside: a scripted server stands in for the proxy and
// logs what reaches it. The request line is in absolute form exactly when the request goes
// through the proxy, every view names the proxy, and none shows its password.
#include "support/CliProcess.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

using testing_cli::CliCall;
using testing_cli::CliRun;
using testing_server::Reply;
using testing_server::ScriptedServer;

namespace {

CliRun RunProgram(const CliCall& call) {
    return testing_cli::RunCli(WENDROP_CLI_PATH, call);
}

TEST(CliProxy, ANamedProxyGetsTheAbsoluteUrlAndItsPasswordIsShownNowhere) {
    ScriptedServer proxy{Reply::Http("200 OK", {}, "via proxy")};
    const std::string shown = "http://127.0.0.1:" + std::to_string(proxy.Port());
    CliCall call;
    call.args = {"-v", "--json", "-x", "http://me:s3cret@127.0.0.1:" + std::to_string(proxy.Port()),
                 "http://origin.example/x?y=1"};
    const CliRun run = RunProgram(call);
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].requestLine, "GET http://origin.example/x?y=1 HTTP/1.1");
    EXPECT_EQ(proxy.Requests()[0].Header("Proxy-Authorization"), "Basic bWU6czNjcmV0");
    EXPECT_NE(run.err.find("* Via proxy " + shown + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("> Proxy-Authorization: Basic (hidden)\n"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(R"("proxy":")" + shown + R"(")"), std::string::npos) << run.out;
    for (const char* secret : {"s3cret", "bWU6czNjcmV0"}) {
        EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    }
}

// http_proxy names a proxy, and the origin is in no_proxy (or in --noproxy, which replaces it): the
// request goes direct with the target alone, as a plain server expects it.
TEST(CliProxy, AHostThatBypassesTheProxyGetsTheOriginForm) {
    ScriptedServer proxy{Reply::Http("502 Bad Gateway", {}, "proxy")};
    ScriptedServer origin{Reply::Http("200 OK", {}, "origin")};
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
    const struct {
        std::vector<std::string> environment;
        std::vector<std::string> options;
    } cases[] = {
        {{"http_proxy=" + proxyUrl, "no_proxy=localhost,127.0.0.1"}, {}},
        {{"http_proxy=" + proxyUrl, "NO_PROXY=127.0.0.0/8"}, {}},
        {{"http_proxy=" + proxyUrl, "no_proxy=other.example"}, {"--noproxy", "127.0.0.1"}},
        {{}, {"-x", proxyUrl, "--noproxy", "*"}},
    };
    for (const auto& c : cases) {
        CliCall call;
        call.environment = c.environment;
        call.args = c.options;
        call.args.push_back("--json");
        call.args.push_back(origin.Url("/a.txt"));
        const CliRun run = RunProgram(call);
        EXPECT_EQ(run.status, 0) << testing::PrintToString(call.args) << run.err;
        EXPECT_NE(run.out.find(R"("proxy":null)"), std::string::npos) << run.out;
    }
    ASSERT_EQ(origin.Requests().size(), std::size(cases));
    for (const auto& request : origin.Requests())
        EXPECT_EQ(request.requestLine, "GET /a.txt HTTP/1.1");
    EXPECT_TRUE(proxy.Requests().empty());
}

} // namespace
