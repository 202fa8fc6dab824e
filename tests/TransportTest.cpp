// Failures, timeouts and proxies: where the transport reports what, and that no wait is unbounded.
#include "support/EngineTest.h"
#include "support/ScriptedServer.h"

#include <chrono>
#include <thread>

using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// A silence timeout short enough for a test, and many times the gaps of a server paced at DripMs,
// so that a loaded machine does not make a steady server look silent.
constexpr int SilenceMs = 1000;
constexpr auto DripMs = 50ms;
// A reader of a full-speed stream pauses after this many bytes.
constexpr uint64_t ReaderPauseEvery = 256 * 1024;
// Far beyond what any of the cases takes to end.
constexpr auto Slack = 10s;

class TransportTest : public EngineTest {
  protected:
    static void ShortTimeouts(THTTP& http) { WinHttpSetTimeouts(http.FSession, 10000, SilenceMs); }
};

TEST_F(TransportTest, ResponseFailuresAreTracedWithTheirErrorCodes) {
    struct {
        const char* name;
        Reply reply;
        const char* traceLine;
    } const cases[] = {
        {"silent server", Reply::Silent(), "RecvReponse Fail! error:12002"},
        {"closed without a reply", Reply::Raw(""), "RecvReponse Fail! error:12152"},
        {"no status line", Reply::Raw("hello there\r\n\r\n"), "RecvReponse Fail! error:12152"},
        {"headers cut short", Reply::Raw("HTTP/1.1 200 OK\r\nServer: x\r\n"),
         "RecvReponse Fail! error:12030"},
    };
    for (const auto& c : cases) {
        ScriptedServer s{c.reply};
        THTTP http;
        ShortTimeouts(http);
        trace.clear();
        auto start = Clock::now();
        EXPECT_EQ(http.Get(s.Url("/"), cpAuto), "") << c.name;
        EXPECT_LT(Clock::now() - start, Slack) << c.name;
        EXPECT_EQ(trace, std::vector<std::string>{c.traceLine}) << c.name;
        EXPECT_EQ(http.FResponseHeaders, "") << c.name;
    }
}

TEST_F(TransportTest, StalledBodyEndsAfterTheSilenceTimeoutWithWhatCame) {
    Reply reply = Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part");
    reply.end = Reply::End::Hold;
    ScriptedServer s{reply};
    THTTP http;
    ShortTimeouts(http);
    auto start = Clock::now();
    EXPECT_EQ(http.Get(s.Url("/"), cpNone), "first part");
    EXPECT_LT(Clock::now() - start, Slack);
    EXPECT_EQ(trace, std::vector<std::string>{"ReadData Fail! error:12002"});
    EXPECT_FALSE(http.FBodyComplete);
}

// The whole body takes twice the silence timeout, and no gap comes near it.
TEST_F(TransportTest, SlowButSteadyServerIsNotCutOff) {
    const std::string body(2 * SilenceMs / DripMs.count(), 'd');
    Reply reply =
        Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    for (char c : body)
        reply.Then(std::string(1, c), DripMs);
    ScriptedServer s{reply};
    THTTP http;
    ShortTimeouts(http);
    EXPECT_EQ(http.Get(s.Url("/"), cpNone), body);
    EXPECT_TRUE(trace.empty());
}

TEST_F(TransportTest, ResetInTheMiddleOfTheBodyKeepsWhatCame) {
    Reply reply = Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
    reply.end = Reply::End::Reset;
    ScriptedServer s{reply};
    THTTP http;
    EXPECT_EQ(http.Get(s.Url("/"), cpNone), "partial");
    EXPECT_EQ(trace, std::vector<std::string>{"ReadData Fail! error:12030"});
    EXPECT_FALSE(http.FBodyComplete);
}

TEST_F(TransportTest, HttpsToAPlainServerFailsAsATlsFailureAtSend) {
    // The server answers in plain HTTP at once; over TLS that is no handshake, while plain HTTP
    // to the same port succeeds.
    Reply reply = Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    reply.skipRequest = true;
    ScriptedServer s{reply};
    THTTP http;
    ShortTimeouts(http);
    EXPECT_EQ(http.Get("https://127.0.0.1:" + std::to_string(s.Port()) + "/", cpNone), "");
    ASSERT_EQ(trace.size(), 2u) << testing::PrintToString(trace);
    EXPECT_EQ(trace[0], "SendRequest Fail! error:12175");
    EXPECT_TRUE(trace[1].starts_with("TLS: ") && trace[1].find("wrong version number") != std::string::npos)
        << trace[1];
    EXPECT_EQ(http.FExchanges.at(0).tlsFailure.check, TlsCheck::Handshake);
    EXPECT_FALSE(http.FExchanges[0].tls.has_value()); // no certificate came
    trace.clear();
    EXPECT_EQ(http.Get("http://127.0.0.1:" + std::to_string(s.Port()) + "/", cpNone), "ok");
}

TEST_F(TransportTest, NamedProxyGetsTheAbsoluteUrlAndTheCredentials) {
    ScriptedServer proxy{Reply::Http("200 OK", {}, "via proxy")};
    THTTP http("127.0.0.1:" + std::to_string(proxy.Port()), "user", "pass");
    EXPECT_EQ(http.Get("http://origin.example:8080/p?q=1", cpNone), "via proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    ReceivedRequest r = proxy.Requests()[0];
    EXPECT_EQ(r.requestLine, "GET http://origin.example:8080/p?q=1 HTTP/1.1");
    EXPECT_EQ(r.Header("Host"), "origin.example:8080");
    EXPECT_EQ(r.Header("Proxy-Authorization"), "Basic dXNlcjpwYXNz");
    EXPECT_FALSE(r.HasHeader("Proxy-Connection"));
    // The record names the proxy, and never shows its credentials.
    ASSERT_EQ(http.FExchanges.size(), 1u);
    const HttpExchange& e = http.FExchanges[0];
    EXPECT_EQ(e.proxy, "http://127.0.0.1:" + std::to_string(proxy.Port()));
    EXPECT_NE(e.requestHead.find("\r\nProxy-Authorization: Basic (hidden)\r\n"), std::string::npos)
        << e.requestHead;
    EXPECT_EQ(e.requestHead.find("dXNlcjpwYXNz"), std::string::npos);
}

// The request line is in absolute form exactly when the request goes through an HTTP proxy: a
// host in no_proxy, or in the session's own list, goes direct and gets the origin form that a
// plain server expects.
TEST_F(TransportTest, AHostThatBypassesTheProxyGoesDirectWithTheOriginForm) {
    ScriptedServer proxy{Reply::Http("200 OK", {}, "via proxy")};
    ScriptedServer origin{Reply::Http("200 OK", {}, "direct")};
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
    setenv("http_proxy", proxyUrl.c_str(), 1);
    setenv("NO_PROXY", "localhost,127.0.0.1", 1);
    THTTP fromEnvironment;
    const std::string body = fromEnvironment.Get(origin.Url("/a.txt"), cpNone);
    unsetenv("http_proxy");
    unsetenv("NO_PROXY");
    EXPECT_EQ(body, "direct");
    ASSERT_EQ(origin.Requests().size(), 1u);
    EXPECT_EQ(origin.Requests()[0].requestLine, "GET /a.txt HTTP/1.1");
    ASSERT_EQ(fromEnvironment.FExchanges.size(), 1u);
    EXPECT_EQ(fromEnvironment.FExchanges[0].proxy, "");

    // A named proxy with the session's own list: the listed host direct, another through the proxy.
    THTTP named(proxyUrl);
    ASSERT_TRUE(WinHttpSetProxyBypass(named.FSession, "127.0.0.1"));
    EXPECT_EQ(named.Get(origin.Url("/b"), cpNone), "direct");
    EXPECT_EQ(named.Get("http://origin.example/c", cpNone), "via proxy");
    EXPECT_EQ(origin.Requests().size(), 2u);
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].requestLine, "GET http://origin.example/c HTTP/1.1");
    EXPECT_EQ(named.FExchanges.at(0).proxy, proxyUrl);
}

TEST_F(TransportTest, ProxyFromTheEnvironmentIsUsedWithoutANamedOne) {
    ScriptedServer proxy{Reply::Http("200 OK", {}, "env proxy")};
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    THTTP http;
    std::string body = http.Get("http://origin.example/x", cpNone);
    unsetenv("http_proxy");
    EXPECT_EQ(body, "env proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].target, "http://origin.example/x");
    EXPECT_EQ(http.FExchanges.at(0).proxy, "http://127.0.0.1:" + std::to_string(proxy.Port()));
}

// ---- Cancel and the time limit: stopping an operation from outside. ----

// Calls http.Cancel() from another thread once `when` holds, after a pause that lets the session's
// thread settle into its wait; `cancelledAt` records the moment.
std::thread CancelLater(THTTP& http, std::function<void()> when, Clock::time_point& cancelledAt) {
    return std::thread([&http, when = std::move(when), &cancelledAt] {
        when();
        std::this_thread::sleep_for(200ms);
        cancelledAt = Clock::now();
        http.Cancel();
    });
}

TEST_F(TransportTest, CancelFromAnotherThreadEndsAWaitForTheResponseAtOnce) {
    ScriptedServer s{Reply::Silent()};
    THTTP http; // the default silence timeout: only the cancel can end the wait soon
    Clock::time_point cancelledAt;
    std::thread canceller = CancelLater(
        http, [&s] { s.WaitForRequests(1, Slack); }, cancelledAt);
    EXPECT_EQ(http.Get(s.Url("/"), cpNone), "");
    const auto returnedAt = Clock::now();
    canceller.join();
    EXPECT_LT(returnedAt - cancelledAt, Slack);
    EXPECT_EQ(trace, std::vector<std::string>{"RecvReponse Fail! error:12017"});
    EXPECT_EQ(http.FLastFailure, ERROR_WINHTTP_OPERATION_CANCELLED);
    EXPECT_EQ(http.FResponseHeaders, "");
}

TEST_F(TransportTest, CancelDuringTheBodyKeepsWhatCame) {
    Reply reply = Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part");
    reply.end = Reply::End::Hold;
    ScriptedServer s{reply};
    THTTP http;
    ASSERT_TRUE(http.SendRequest(s.Url("/"), "GET", 0));
    ASSERT_TRUE(http.ReceiveResponse());
    Clock::time_point cancelledAt;
    std::thread canceller = CancelLater(
        http, [] {}, cancelledAt);
    EXPECT_EQ(http.ReadBody(cpNone, NoReadLimit), "first part");
    canceller.join();
    EXPECT_FALSE(http.FBodyComplete);
    EXPECT_EQ(trace, std::vector<std::string>{"ReadData Fail! error:12017"});
    http.CloseRequest(true);
}

TEST_F(TransportTest, CancelDuringAPostBodyTheServerDoesNotRead) {
    Reply reply = Reply::Silent();
    reply.skipRequest = true; // reads nothing, so the body stops once the socket buffers are full
    ScriptedServer s{reply};
    const std::string data(32 << 20, 'd');
    THTTP http;
    ASSERT_TRUE(http.SendRequest(s.Url("/"), "POST", static_cast<uint32_t>(data.size())));
    Clock::time_point cancelledAt;
    std::thread canceller = CancelLater(
        http, [] {}, cancelledAt);
    EXPECT_EQ(http.WriteBody(data.data(), static_cast<uint32_t>(data.size())), 0u);
    canceller.join();
    EXPECT_EQ(trace, std::vector<std::string>{"WriteData Fail! error:12017"});
    http.CloseRequest(true);
}

TEST_F(TransportTest, CancelBeforehandSendsNothing) {
    ScriptedServer s{Reply::Http("200 OK", {}, "ok")};
    THTTP http;
    http.Cancel();
    EXPECT_EQ(http.Get(s.Url("/"), cpNone), "");
    EXPECT_EQ(trace, std::vector<std::string>{"SendRequest Fail! error:12017"});
    EXPECT_FALSE(s.WaitForRequests(1, 200ms));
    // The session stays cancelled.
    EXPECT_EQ(http.Get(s.Url("/"), cpNone), "");
    EXPECT_EQ(trace.back(), "SendRequest Fail! error:12017");
}

// Each hop answers within the silence timeout, so only a limit over the whole operation can end
// the chain before its last hop.
TEST_F(TransportTest, TimeLimitCoversEveryHopOfTheOperation) {
    constexpr int Hops = 5;
    ScriptedServer s{[](const ReceivedRequest& r) {
        const int hop = std::stoi(r.target.substr(1));
        Reply reply;
        reply.Then("HTTP/1.1 302 Found\r\nLocation: /" + std::to_string(hop + 1) +
                       "\r\nContent-Length: 0\r\n\r\n",
                   1000ms);
        return reply;
    }};
    THTTP http;
    WinHttpSetTimeouts(http.FSession, 10000, 5000); // silence far longer than each hop's second
    ASSERT_TRUE(WinHttpSetTimeLimit(http.FSession, 2500));
    EXPECT_EQ(http.Get(s.Url("/1"), cpNone), "");
    EXPECT_LT(s.Requests().size(), static_cast<size_t>(Hops)); // the whole chain takes five seconds
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_TRUE(trace[0].ends_with(" error:12002")) << trace[0];
    EXPECT_EQ(http.FLastFailure, ERROR_WINHTTP_TIMEOUT);
}

// A server that sends without a pause, to a reader slower than the server, keeps every turn of the
// transfer busy with data; the stop and the time limit still end the body, long before the stream
// would. The body is read through the transport alone and not kept, so memory stays flat.
TEST_F(TransportTest, CancelAndTimeLimitEndABodyThatStreamsAtFullSpeed) {
    ScriptedServer s{Reply::Endless(uint64_t{1} << 40)};
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "time limit");
        THTTP http;
        if (!cancel) {
            ASSERT_TRUE(WinHttpSetTimeLimit(http.FSession, 1000));
        }
        ASSERT_TRUE(http.SendRequest(s.Url("/"), "GET", 0));
        ASSERT_TRUE(http.ReceiveResponse());
        Clock::time_point cancelledAt;
        std::thread canceller;
        if (cancel)
            canceller = CancelLater(
                http, [] {}, cancelledAt);
        const auto start = Clock::now();
        std::vector<char> buffer(ReadChunk);
        uint32_t count = 0;
        uint64_t total = 0;
        bool ok = true;
        while ((ok = WinHttpReadData(http.FRequest, buffer.data(), ReadChunk, &count)) && count > 0 &&
               Clock::now() - start < Slack * 3) {
            total += count;
            // A pause now and then keeps the reader behind the server.
            if (total % ReaderPauseEvery == 0) std::this_thread::sleep_for(1ms);
        }
        if (canceller.joinable()) canceller.join();
        EXPECT_FALSE(ok) << total << " bytes read";
        EXPECT_LT(Clock::now() - start, Slack);
        EXPECT_EQ(GetLastError(), cancel ? ERROR_WINHTTP_OPERATION_CANCELLED : ERROR_WINHTTP_TIMEOUT);
        EXPECT_GT(total, 0u);
        http.CloseRequest(true);
    }
}

TEST_F(TransportTest, UnknownHostIsNameNotResolved) {
    THTTP http; // the default connect timeout: a slow resolver still answers "no such name"
    EXPECT_EQ(http.Get("http://no-such-host.invalid/", cpNone), "");
    EXPECT_EQ(trace, std::vector<std::string>{"SendRequest Fail! error:12007"});
}

// A server that reads nothing of a POST's body: the write fails after the silence timeout.
TEST_F(TransportTest, PostBodyTheServerStopsReadingFailsTheWrite) {
    Reply reply = Reply::Silent();
    reply.skipRequest = true;
    ScriptedServer s{reply};
    THTTP http;
    ShortTimeouts(http);
    EXPECT_EQ(http.Post(s.Url("/"), std::string(32 << 20, 'd'), cpNone), "");
    EXPECT_EQ(trace, std::vector<std::string>{"WriteData Fail! error:12002"});
    EXPECT_EQ(http.FResponseHeaders, "");
}

// A reply sent at once, before the request is read, after which the server reads nothing more and
// keeps the connection open.
Reply AnsweredAtOnce(std::string status, std::vector<std::string> lines, std::string page) {
    Reply reply = Reply::Http(std::move(status), std::move(lines), std::move(page));
    reply.skipRequest = true;
    reply.end = Reply::End::Hold;
    return reply;
}

// A server that answers a large POST before reading it, with and without announcing that it
// closes. The answer is the outcome: read whole, with no failure traced, straight away and after
// a 307 (itself an early answer) that sends the body again.
void ExpectEarlyAnswerReadWhole(const std::string& page, const std::vector<std::string>& trace) {
    // Seconds of silence allowed: the servers answer at once, and none waits on a slow reader.
    constexpr int EarlyAnswerSilenceMs = 5000;
    for (bool close : {true, false}) {
        ScriptedServer s{AnsweredAtOnce(
            "413 Content Too Large",
            close ? std::vector<std::string>{"Connection: close"} : std::vector<std::string>{}, page)};
        ScriptedServer redirect{AnsweredAtOnce("307 Temporary Redirect", {"Location: " + s.Url("/")}, "")};
        for (const std::string& url : {s.Url("/"), redirect.Url("/")}) {
            THTTP http;
            WinHttpSetTimeouts(http.FSession, 10000, EarlyAnswerSilenceMs);
            const auto start = Clock::now();
            const std::string body = http.Post(url, std::string(16 << 20, 'd'), cpNone);
            EXPECT_TRUE(body == page) << url << ": " << body.size() << " bytes";
            EXPECT_LT(Clock::now() - start, Slack) << url;
            EXPECT_TRUE(http.FResponseHeaders.starts_with("HTTP/1.1 413 Content Too Large\r\n"))
                << http.FResponseHeaders;
            EXPECT_TRUE(http.FBodyComplete) << url;
            EXPECT_EQ(http.FLastFailure, 0u) << url;
        }
    }
    EXPECT_EQ(trace, std::vector<std::string>{});
}

TEST_F(TransportTest, EarlyAnswerToALargePostIsReadWhole) {
    ExpectEarlyAnswerReadWhole("too large", trace);
}

// A page larger than the transport holds while the body is written: the answer must be read as
// it comes, or the server waits for us to read while we wait for it to read.
TEST_F(TransportTest, EarlyAnswerLargerThanTheHeldBodyIsReadWhole) {
    ExpectEarlyAnswerReadWhole(std::string(1 << 20, 'p'), trace);
}

} // namespace
