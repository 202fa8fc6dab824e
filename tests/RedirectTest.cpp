// Responses and redirects: what a chain of responses leaves in the session, and what each hop
// sends.
#include "support/EngineTest.h"
#include "support/ScriptedServer.h"

#include <map>

using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;

namespace {

// Answers each target with the reply scripted for it, 404 otherwise.
class Routes {
  public:
    // Adding a target twice keeps the later reply. The map has no lock, so a route goes in before
    // the request that looks it up is sent.
    void Add(const std::string& target, Reply reply) { replies_[target] = std::move(reply); }
    // The key is the whole target with its query, matched exactly. A hop to an unscripted target
    // gets the body "missing", so a wrong hop shows up as a wrong result instead of a stalled
    // connection.
    Reply operator()(const ReceivedRequest& r) const {
        auto it = replies_.find(r.target);
        return it != replies_.end() ? it->second : Reply::Http("404 Not Found", {}, "missing");
    }

  private:
    std::map<std::string, Reply> replies_;
};

class RedirectTest : public EngineTest {
  protected:
    // Declared before the server, because members are initialised in this order and the server's
    // handler copies this pointer.
    std::shared_ptr<Routes> routes = std::make_shared<Routes>();
    // The handler holds its own share of the routes, so they live as long as it does, and routes
    // added later in a test body are seen by the running server.
    ScriptedServer server{[r = routes](const ReceivedRequest& req) { return (*r)(req); }};

    // The extra headers are taken by value and the Location goes after them. The body "moved"
    // marks a redirect that was returned to the caller instead of being followed.
    static Reply Redirect(const std::string& status, const std::string& location,
                          std::vector<std::string> extra = {}) {
        extra.push_back("Location: " + location);
        return Reply::Http(status, extra, "moved");
    }
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const auto& r : server.Requests())
            targets.push_back(r.method + " " + r.target);
        return targets;
    }
};

TEST_F(RedirectTest, FollowsToAnotherHostWithTheJarAndTheReferer) {
    ScriptedServer other{
        Reply::Http("200 OK", {"Server: other", "Date: Sun, 06 Nov 1994 08:49:37 GMT"}, "final")};
    routes->Add("/start", Redirect("302 Found", other.Url("/landing"),
                                   {"Set-Cookie: a=1; path=/", "Set-Cookie: b=2",
                                    "Date: Mon, 07 Nov 1994 00:00:00 GMT"}));
    THTTP http;
    http.FReferer = "http://ref.example/";
    EXPECT_EQ(http.Get(server.Url("/start"), cpNone), "final");
    ASSERT_EQ(other.Requests().size(), 1u);
    ReceivedRequest hop = other.Requests()[0];
    EXPECT_EQ(hop.requestLine, "GET /landing HTTP/1.1");
    EXPECT_EQ(hop.Header("Cookie"), "a=1; b=2");
    EXPECT_EQ(hop.Header("Referer"), "http://ref.example/");
    EXPECT_EQ(http.GetCookies(), "a=1; b=2");
    // The final response has no Location, so the one from the first hop must not remain; the
    // server date below is likewise the final response's and not the redirect's.
    EXPECT_EQ(http.FLocation, "");
    EXPECT_EQ(http.FServerDate, "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_NE(http.FResponseHeaders.find("Server: other\r\n"), std::string::npos);
    // One of the session's eight redirects is used up, 8 - 1 = 7.
    EXPECT_EQ(http.FRedirectsLeft, 7);
    EXPECT_EQ(http.FBaseUrl, "http://127.0.0.1:" + std::to_string(other.Port()));
}

TEST_F(RedirectTest, CookiesStayWithTheHostThatSetThemAndSecureOnesOffPlainHttp) {
    // The same server under another name is another host to the jar.
    const std::string elsewhere = "http://localhost:" + std::to_string(server.Port());
    routes->Add("/start",
                Redirect("302 Found", elsewhere + "/away", {"Set-Cookie: s=1; Secure", "Set-Cookie: p=2"}));
    routes->Add("/away", Redirect("302 Found", server.Url("/back")));
    routes->Add("/back", Reply::Http("200 OK", {}, "home"));
    THTTP http;
    http.SetCookies("mine=0");
    EXPECT_EQ(http.Get(server.Url("/start"), cpNone), "home");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Header("Cookie"), "mine=0");
    EXPECT_FALSE(requests[1].HasHeader("Cookie")) << requests[1].Header("Cookie");
    EXPECT_EQ(requests[2].Header("Cookie"), "mine=0; p=2"); // back home, but never Secure over http
    EXPECT_EQ(http.GetCookies(), "mine=0; s=1; p=2");       // the box still shows every cookie
}

TEST_F(RedirectTest, SeeOtherBecomesAGetAndTemporaryRedirectRepeatsThePost) {
    // The first three statuses turn the POST into a GET and drop the body together with its
    // Content-Type and Content-Length; 307 and 308 send the method, the body and both headers
    // again.
    struct {
        const char* status;
        const char* hopMethod;
        bool bodyRepeated;
    } const cases[] = {{"301 Moved Permanently", "GET", false},
                       {"302 Found", "GET", false},
                       {"303 See Other", "GET", false},
                       {"307 Temporary Redirect", "POST", true},
                       {"308 Permanent Redirect", "POST", true}};
    for (const auto& c : cases) {
        auto local = std::make_shared<Routes>();
        local->Add("/form", Redirect(c.status, "/done"));
        local->Add("/done", Reply::Http("200 OK", {}, "done"));
        ScriptedServer s{[local](const ReceivedRequest& r) { return (*local)(r); }};
        THTTP http;
        EXPECT_EQ(http.Post(s.Url("/form"), "k=v", cpNone), "done") << c.status;
        auto requests = s.Requests();
        ASSERT_EQ(requests.size(), 2u) << c.status;
        EXPECT_EQ(requests[1].method, c.hopMethod) << c.status;
        EXPECT_EQ(requests[1].body, c.bodyRepeated ? "k=v" : "") << c.status;
        EXPECT_EQ(requests[1].HasHeader("Content-Type"), c.bodyRepeated) << c.status;
        EXPECT_EQ(requests[1].HasHeader("Content-Length"), c.bodyRepeated) << c.status;
    }
}

TEST_F(RedirectTest, OtherStatusesWithALocationAreFinal) {
    for (const char* status : {"200 OK", "201 Created", "300 Multiple Choices", "304 Not Modified"}) {
        // The fixed reply answers whatever is asked, so a Location followed by mistake would
        // arrive here as a second request.
        ScriptedServer s{Reply::Http(status, {"Location: /elsewhere"}, "")};
        THTTP http;
        http.Get(s.Url("/"), cpNone);
        EXPECT_EQ(s.Requests().size(), 1u) << status;
        EXPECT_EQ(http.FLocation, "/elsewhere") << status;
    }
}

TEST_F(RedirectTest, RelativeLocationsResolveAgainstTheRequestUrl) {
    // Each location is resolved against /dir/sub/page. "next.html" replaces the last segment,
    // "../up?x=1" also removes "sub", and "?page=2" keeps the whole path. The URL inside the query
    // of the "/go" row must not make that location absolute.
    struct {
        const char* location;
        const char* hop;
    } const cases[] = {
        {"next.html", "/dir/sub/next.html"},
        {"/login", "/login"},
        {"../up?x=1", "/dir/up?x=1"},
        {"/go?to=http://elsewhere.example/x", "/go?to=http://elsewhere.example/x"},
        {"?page=2", "/dir/sub/page?page=2"},
    };
    for (const auto& c : cases) {
        auto local = std::make_shared<Routes>();
        local->Add("/dir/sub/page", Redirect("302 Found", c.location));
        ScriptedServer s{[local](const ReceivedRequest& r) { return (*local)(r); }};
        THTTP http;
        http.Get(s.Url("/dir/sub/page"), cpNone);
        auto requests = s.Requests();
        ASSERT_EQ(requests.size(), 2u) << c.location;
        EXPECT_EQ(requests[1].target, c.hop) << c.location;
    }
}

TEST_F(RedirectTest, EightRedirectsPerSessionThenTheResponseIsFinal) {
    // /r0 to /r9 each point to the next number, so the chain is longer than the budget and no
    // final page is reached.
    for (int i = 0; i < 10; ++i)
        routes->Add("/r" + std::to_string(i), Redirect("302 Found", "/r" + std::to_string(i + 1)));
    THTTP http;
    EXPECT_EQ(http.Get(server.Url("/r0"), cpNone), "moved");
    // The first request and eight hops, /r0 to /r8, make nine. The response of /r8 is the last
    // one, so its Location /r9 is what remains.
    EXPECT_EQ(Targets().size(), 9u);
    EXPECT_EQ(http.FLocation, "/r9");
    EXPECT_EQ(http.FRedirectsLeft, 0);
    EXPECT_TRUE(http.FRedirectLimitReached);
    EXPECT_TRUE(http.FBodyComplete); // a spent budget is no failure
    EXPECT_TRUE(trace.empty());
    // The budget belongs to the session: a second request follows none.
    EXPECT_EQ(http.Get(server.Url("/r5"), cpNone), "moved");
    EXPECT_EQ(Targets().size(), 10u);
    EXPECT_EQ(http.FLocation, "/r6");
    EXPECT_TRUE(http.FRedirectLimitReached);
}

// Eight redirects and then the page: the budget was enough, so no limit was reached; a redirect
// that is not followed for another reason reaches none either.
TEST_F(RedirectTest, TheLimitIsReachedOnlyByARedirectTheBudgetStopped) {
    // /e0 to /e7 are the eight redirects and /e8 is the page, so the budget falls to exactly zero
    // on arrival.
    for (int i = 0; i < 8; ++i)
        routes->Add("/e" + std::to_string(i), Redirect("302 Found", "/e" + std::to_string(i + 1)));
    routes->Add("/e8", Reply::Http("200 OK", {}, "arrived"));
    THTTP http;
    EXPECT_EQ(http.Get(server.Url("/e0"), cpNone), "arrived");
    EXPECT_EQ(http.FRedirectsLeft, 0);
    EXPECT_FALSE(http.FRedirectLimitReached);

    THTTP manual;
    manual.FAutoRedirect = false;
    EXPECT_EQ(manual.Get(server.Url("/e0"), cpNone), "moved");
    EXPECT_FALSE(manual.FRedirectLimitReached);
}

TEST_F(RedirectTest, WithoutAutoRedirectTheRedirectItselfIsTheResult) {
    routes->Add("/start", Redirect("301 Moved Permanently", "relative/next"));
    THTTP http;
    http.FAutoRedirect = false;
    EXPECT_EQ(http.Get(server.Url("/start"), cpNone), "moved");
    EXPECT_EQ(Targets(), std::vector<std::string>{"GET /start"});
    // The Location is kept as the server wrote it, unresolved, and the base stays empty because it
    // is captured only with automatic redirects on.
    EXPECT_EQ(http.FLocation, "relative/next");
    EXPECT_EQ(http.FBaseUrl, "");
}

TEST_F(RedirectTest, ClockCoversOnlyTheLastHop) {
    routes->Add("/a", Redirect("302 Found", "/b"));
    routes->Add("/b", Reply::Http("200 OK", {}, "b"));
    // The clock is read at the start of each of the two requests and once at the end. 5300 - 5000
    // gives 300; measured from the first request it would be 4300.
    std::vector<uint32_t> ticks = {1000, 5000, 5300};
    size_t next = 0;
    // An extra reading gets the last tick again instead of running past the vector, and it still
    // counts in next, so the check for 3 catches it.
    SetTickSourceForTesting([&] { return ticks[std::min(next++, ticks.size() - 1)]; });
    THTTP http;
    http.Get(server.Url("/a"), cpNone);
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(http.FElapsedMs, 300u);
}

TEST_F(RedirectTest, FailedHopEmptiesTheResultsButKeepsEarlierCookies) {
    uint16_t closedPort;
    {
        // The server is destroyed at the end of the block, which leaves a port number with nothing
        // listening on it for the hop to fail on.
        ScriptedServer gone{Reply::Raw("")};
        closedPort = gone.Port();
    }
    routes->Add("/start", Redirect("302 Found", "http://127.0.0.1:" + std::to_string(closedPort) + "/",
                                   {"Set-Cookie: kept=1"}));
    THTTP http;
    EXPECT_EQ(http.Get(server.Url("/start"), cpAuto), "");
    EXPECT_EQ(trace, std::vector<std::string>{"SendRequest Fail! error:12029"});
    // The redirect response had arrived with headers and a Location, yet the failed hop leaves
    // neither behind; its cookie survives because it was stored before the hop was tried.
    EXPECT_EQ(http.FResponseHeaders, "");
    EXPECT_EQ(http.FLocation, "");
    EXPECT_EQ(http.GetCookies(), "kept=1");
}

TEST_F(RedirectTest, RawHeadersAreTheFinalResponsesWithCrLfLineEnds) {
    // An interim 100 response comes first, and the real one ends its lines in a bare LF. The
    // expected text starts at the 200 and has each LF turned into CR LF.
    ScriptedServer s{
        Reply::Raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\nServer: lf-only\nSet-Cookie: x=1\n"
                   "Content-Length: 2\n\nok")};
    THTTP http;
    EXPECT_EQ(http.Get(s.Url("/"), cpNone), "ok");
    EXPECT_EQ(http.FResponseHeaders,
              "HTTP/1.1 200 OK\r\nServer: lf-only\r\nSet-Cookie: x=1\r\nContent-Length: 2\r\n\r\n");
    EXPECT_EQ(http.GetCookies(), "x=1");
}

TEST_F(RedirectTest, HeaderQueriesReportTheSizeFirstAndAdvanceTheIndex) {
    ScriptedServer s{Reply::Http("200 OK", {"Set-Cookie: a=1", "Set-Cookie: bb=22"}, "")};
    THTTP http;
    // Sent and received step by step so that FRequest is still open for the queries; CloseRequest
    // at the end releases it.
    ASSERT_TRUE(http.SendRequest(s.Url("/"), "GET", 0));
    ASSERT_TRUE(WinHttpReceiveResponse(http.FRequest));
    uint32_t index = 0, size = 0;
    // With no buffer the call fails and writes the needed size. The index stays at 0, so the next
    // call returns the same cookie.
    EXPECT_FALSE(WinHttpQueryHeaders(http.FRequest, WINHTTP_QUERY_SET_COOKIE, nullptr, &size, &index));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 4u); // "a=1" and its terminating zero
    char buffer[16];
    EXPECT_TRUE(WinHttpQueryHeaders(http.FRequest, WINHTTP_QUERY_SET_COOKIE, buffer, &size, &index));
    EXPECT_STREQ(buffer, "a=1");
    EXPECT_EQ(index, 1u);
    // The size is both input and output, so the capacity is set again before a longer value:
    // "bb=22" and its zero take 6 bytes.
    size = sizeof buffer;
    EXPECT_TRUE(WinHttpQueryHeaders(http.FRequest, WINHTTP_QUERY_SET_COOKIE, buffer, &size, &index));
    EXPECT_STREQ(buffer, "bb=22");
    size = 0;
    // The index is now past the second cookie. Size 0 and the not-found error tell the end of the
    // list from a buffer that is too small.
    EXPECT_FALSE(WinHttpQueryHeaders(http.FRequest, WINHTTP_QUERY_SET_COOKIE, nullptr, &size, &index));
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_HEADER_NOT_FOUND);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(WinHttpQueryHeaders(http.FRequest, WINHTTP_QUERY_LOCATION, nullptr, &size, nullptr));
    EXPECT_EQ(size, 0u);
    http.CloseRequest(true);
}

// A Location that cannot be followed ends the operation with a reason.
TEST_F(RedirectTest, LocationThatCannotBeFollowedFailsWithItsReason) {
    // Foreign schemes, an unclosed IPv6 bracket, port 0 and an empty host. Each is refused before
    // a hop is sent, so one request and one exchange are on record.
    for (const char* location :
         {"file:///etc/passwd", "gopher://127.0.0.1/", "http://[::1/", "http://127.0.0.1:0/", "http:///x"}) {
        auto local = std::make_shared<Routes>();
        local->Add("/start", Redirect("302 Found", location));
        ScriptedServer s{[local](const ReceivedRequest& r) { return (*local)(r); }};
        THTTP http;
        trace.clear();
        EXPECT_EQ(http.Get(s.Url("/start"), cpNone), "") << location;
        EXPECT_EQ(trace, std::vector<std::string>{"Redirect Fail! error:12005"}) << location;
        EXPECT_EQ(s.Requests().size(), 1u) << location;
        EXPECT_EQ(http.FExchanges.size(), 1u) << location;
    }
}

// A Location's bytes are the server's: escaped as they are, never read as local text. A relative
// one keeps the base's path in the form it was sent in.
TEST_F(RedirectTest, LocationBytesAreEscapedAsTheyCame) {
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87", gbk = "\xD6\xD0";
    // The bytes D6 D0 are treated by where they come from: typed by the caller they are sent as
    // %E4%B8%AD, in a Location they stay %D6%D0. In the last row "next" replaces only "start", and
    // the base's converted path stays.
    struct {
        std::string start; // as typed, in the local code page
        std::string location;
        const char* firstTarget;
        const char* hopTarget;
    } const cases[] = {
        {"/start", "/" + utf8, "/start", "/%E4%B8%AD%E6%96%87"},
        {"/start", "/" + gbk + "?q=" + gbk, "/start", "/%D6%D0?q=%D6%D0"},
        {"/" + gbk + "/start", "next", "/%E4%B8%AD/start", "/%E4%B8%AD/next"},
    };
    for (const auto& c : cases) {
        ScriptedServer s{[&c](const ReceivedRequest& r) {
            return r.method == "GET" && r.target == c.firstTarget ? Redirect("302 Found", c.location)
                                                                  : Reply::Http("200 OK", {}, "landed");
        }};
        THTTP http;
        EXPECT_EQ(http.Get(s.Url(c.start), cpNone), "landed") << c.hopTarget;
        const auto requests = s.Requests();
        ASSERT_EQ(requests.size(), 2u) << c.hopTarget;
        EXPECT_EQ(requests[0].target, c.firstTarget);
        EXPECT_EQ(requests[1].target, c.hopTarget);
    }
}

} // namespace
