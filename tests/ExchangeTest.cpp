// The exchange record: each request of a Get or Post (every redirect hop included) as it went out
// on the wire and came back, with libcurl's times.
#include "support/EngineTest.h"
#include "support/ScriptedServer.h"

#include <map>

using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;

namespace {

using ExchangeTest = EngineTest;

// The form in which the record names the peer: numeric address, colon, port.
std::string Remote(const ScriptedServer& s) {
    return "127.0.0.1:" + std::to_string(s.Port());
}

// The server's copy of the head is the yardstick, so the record must hold what was really sent,
// including whatever became of the request line placed among the extra headers. The POST data
// holds a NUL: 6 bytes of text and 3 more make 9, where counting up to the NUL would give 8.
TEST_F(ExchangeTest, RecordedHeadIsTheBytesTheServerReceived) {
    const std::string body = "answer";
    struct {
        const char* name;
        bool post;
        std::string data;
        std::string extraHeaders;
        std::string cookies;
    } const cases[] = {
        {"GET", false, "", "", ""},
        {"POST", true, "a=1&b=" + std::string("\xD6\xD0\x00", 3), "", ""},
        {"custom headers", false, "", "X-Custom: yes\r\nAccept-Language: en\r\nGET /other HTTP/1.1\r\n",
         "sid=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer s{Reply::Http("200 OK", {"Server: x"}, body)};
        THTTP http("", "", "", "Agent/1");
        http.FReferer = "http://before.example/";
        http.FExtraHeaders = c.extraHeaders;
        http.SetCookies(c.cookies);
        EXPECT_EQ(c.post ? http.Post(s.Url("/p?q=1"), c.data, cpNone) : http.Get(s.Url("/p?q=1"), cpNone),
                  body);
        // Both sizes are asserted first, because a failed ASSERT leaves the test before the lists
        // are indexed.
        ASSERT_EQ(s.Requests().size(), 1u);
        ASSERT_EQ(http.FExchanges.size(), 1u);
        // A copy, so it does not depend on how long the returned list lives.
        const ReceivedRequest r = s.Requests()[0];
        const HttpExchange& e = http.FExchanges[0];
        EXPECT_EQ(e.requestHead, r.head);
        EXPECT_EQ(e.requestBodyBytes, c.data.size());
        EXPECT_EQ(e.remote, Remote(s));
        // Plain http: the TLS part must be absent, not merely empty.
        EXPECT_FALSE(e.tls.has_value());
        EXPECT_EQ(e.status, 200);
        EXPECT_EQ(e.responseHead, http.FResponseHeaders);
        EXPECT_EQ(e.bodyBytes, body.size());
    }
}

TEST_F(ExchangeTest, EveryHopOfARedirectChainIsRecorded) {
    const std::map<std::string, Reply> routes = {
        {"/start", Reply::Http("302 Found", {"Location: /again", "Set-Cookie: hop=1"}, "moved")},
        {"/again", Reply::Http("307 Temporary Redirect", {"Location: /end"}, "")},
        {"/end", Reply::Http("200 OK", {}, "done!")},
    };
    // The handler holds `routes` by reference, so the map has to be declared before the server and
    // thereby outlive it. A target outside the map makes at() throw.
    ScriptedServer s{[&routes](const ReceivedRequest& r) { return routes.at(r.target); }};
    THTTP http;
    EXPECT_EQ(http.Post(s.Url("/start"), "k=v", cpNone), "done!");
    const auto requests = s.Requests();
    ASSERT_EQ(requests.size(), 3u);
    ASSERT_EQ(http.FExchanges.size(), 3u);
    const int statuses[] = {302, 307, 200};
    const uint64_t sent[] = {3, 0, 0}; // 302 turns the POST into a GET, which 307 repeats
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(requests[i].requestLine);
        EXPECT_EQ(http.FExchanges[i].requestHead, requests[i].head);
        EXPECT_EQ(http.FExchanges[i].requestBodyBytes, sent[i]);
        EXPECT_EQ(http.FExchanges[i].status, statuses[i]);
        EXPECT_EQ(http.FExchanges[i].remote, Remote(s));
    }
    // The first answer set this cookie, so the second request is the earliest that can carry it.
    EXPECT_NE(http.FExchanges[1].requestHead.find("Cookie: hop=1\r\n"), std::string::npos);
    // After a chain the response headers kept on the object are those of the last hop.
    EXPECT_EQ(http.FExchanges[2].responseHead, http.FResponseHeaders);
    EXPECT_EQ(http.FExchanges[2].bodyBytes, 5u);
}

// In microseconds, libcurl's own unit: a request whose body came 50 ms after its head took
// 50,000 and more, where milliseconds would count 50.
TEST_F(ExchangeTest, TimingsArePresentOrderedAndInMicroseconds) {
    // The head promises 4 bytes but brings none, so the request cannot finish until `late` arrives
    // 50 ms afterwards.
    Reply reply = Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n");
    reply.Then("late", std::chrono::milliseconds(50));
    ScriptedServer s{reply};
    THTTP http;
    EXPECT_EQ(http.Get(s.Url("/"), cpNone), "late");
    ASSERT_EQ(http.FExchanges.size(), 1u);
    // The times are compared as points on one scale, each stage no earlier than the one before it.
    const ExchangeTimings& t = http.FExchanges[0].timings;
    EXPECT_GE(t.dnsUs, 0);
    EXPECT_LE(t.dnsUs, t.connectUs);
    EXPECT_LE(t.connectUs, t.firstByteUs);
    EXPECT_LE(t.firstByteUs, t.totalUs);
    EXPECT_GE(t.totalUs, 50'000); // the body came at least 50 ms after the head
    EXPECT_EQ(t.tlsUs, 0);        // plain http has no handshake
}

TEST_F(ExchangeTest, RequestThatNeverConnectedHasOnlyItsAttempt) {
    uint16_t closedPort;
    {
        // The server only lends its port number: the block ends its life before the request is
        // made, so nothing answers there.
        ScriptedServer gone{Reply::Raw("")};
        closedPort = gone.Port();
    }
    THTTP http;
    EXPECT_EQ(http.Get("http://127.0.0.1:" + std::to_string(closedPort) + "/", cpNone), "");
    ASSERT_EQ(http.FExchanges.size(), 1u);
    const HttpExchange& e = http.FExchanges[0];
    EXPECT_EQ(e.requestHead, "");
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.responseHead, "");
    // -1 marks a stage that was never reached, unlike the 0 of a handshake that plain http does
    // not need. The total is still measured.
    EXPECT_EQ(e.timings.connectUs, -1);
    EXPECT_EQ(e.timings.firstByteUs, -1);
    EXPECT_GE(e.timings.totalUs, 0);
}

// The record starts afresh with each call: after a Get and a Post it holds one entry, the Post's.
TEST_F(ExchangeTest, EachGetOrPostRecordsOnlyItsOwnRequests) {
    ScriptedServer s{Reply::Http("200 OK", {}, "ok")};
    THTTP http;
    http.Get(s.Url("/first"), cpNone);
    http.Post(s.Url("/second"), "x", cpNone);
    ASSERT_EQ(http.FExchanges.size(), 1u);
    EXPECT_TRUE(http.FExchanges[0].requestHead.starts_with("POST /second HTTP/1.1\r\n"));
    // A URL that does not crack opens no request: nothing to record.
    http.Get("http://", cpNone);
    // Even a call that sends nothing clears the record, so the Post's entry does not linger as if
    // it belonged to this Get.
    EXPECT_TRUE(http.FExchanges.empty());
}

} // namespace
