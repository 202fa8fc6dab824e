// What a request looks like on the wire: request line, header order and values, body.
#include "support/Bytes.h"
#include "support/EngineTest.h"
#include "support/ScriptedServer.h"
#include "text/Hex.h"

#include <sys/mman.h>

#include <chrono>

using testing_bytes::FromHex;
using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;

namespace {

using Names = std::vector<std::string>;

class SendRequestTest : public EngineTest {
  protected:
    ScriptedServer server{Reply::Http("200 OK", {"Content-Type: text/plain"}, "hello")};

    // Returns an empty request when none arrived, so the caller's checks fail one by one instead
    // of front() reading an empty vector. The count is checked with EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    ReceivedRequest OnlyRequest() {
        auto requests = server.Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? ReceivedRequest{} : requests.front();
    }
};

TEST_F(SendRequestTest, GetSendsTheFixedHeadersInOrder) {
    THTTP http;
    EXPECT_EQ(http.Get(server.Url("/a/b?x=1"), cpNone), "hello");
    ReceivedRequest r = OnlyRequest();
    EXPECT_EQ(r.requestLine, "GET /a/b?x=1 HTTP/1.1");
    EXPECT_EQ(r.HeaderNames(), (Names{"Host", "Accept", "Accept-Language", "User-Agent"}));
    EXPECT_EQ(r.Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(r.Header("Accept"), "*/*");
    EXPECT_EQ(r.Header("Accept-Language"), "zh-cn");
    EXPECT_EQ(r.Header("User-Agent"), DefaultUserAgent);
    EXPECT_TRUE(r.body.empty());
    EXPECT_TRUE(trace.empty());
}

TEST_F(SendRequestTest, PostSendsItsBytesWithTheFormContentType) {
    THTTP http;
    // The zero byte and the FF must pass through, so the body goes by its size and not by a
    // terminator: 6 + 4 = 10 bytes, the value Content-Length has to show.
    const std::string data = "a=1&b=" + FromHex("D6 D0 00 FF");
    EXPECT_EQ(http.Post(server.Url("/form"), data, cpNone), "hello");
    ReceivedRequest r = OnlyRequest();
    EXPECT_EQ(r.requestLine, "POST /form HTTP/1.1");
    EXPECT_EQ(r.HeaderNames(),
              (Names{"Host", "Accept", "Accept-Language", "Content-Type", "User-Agent", "Content-Length"}));
    EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(data.size()));
    EXPECT_EQ(r.body, data);
}

TEST_F(SendRequestTest, LargePostGoesOutWithoutExpectContinue) {
    THTTP http;
    std::string data(3 << 20, 'x');
    // Every 997th byte takes the low byte of its position, so that a block lost, repeated or moved
    // on the way shows in the comparison.
    for (size_t i = 0; i < data.size(); i += 997)
        data[i] = static_cast<char>(i);
    EXPECT_EQ(http.Post(server.Url("/big"), data, cpNone), "hello");
    ReceivedRequest r = OnlyRequest();
    EXPECT_FALSE(r.HasHeader("Expect"));
    EXPECT_EQ(r.body.size(), data.size());
    // Compared as a plain bool so that a mismatch does not print 3 MiB of data twice.
    EXPECT_TRUE(r.body == data);
}

TEST_F(SendRequestTest, PostWithEmptyDataAnnouncesZeroBytes) {
    THTTP http;
    EXPECT_EQ(http.Post(server.Url("/"), "", cpNone), "hello");
    ReceivedRequest r = OnlyRequest();
    EXPECT_EQ(r.Header("Content-Length"), "0");
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(r.body.empty());
}

TEST_F(SendRequestTest, ExtraHeadersCookiesAndRefererJoinTheFixedOnes) {
    THTTP http("", "", "", "Baiduspider");
    http.FReferer = "http://referer.example/p";
    // Accept-Language replaces the fixed header in its old place, x-a replaces X-A, and a
    // Content-Type given here is sent even on a GET, while FContentType is not.
    http.FExtraHeaders = "Accept-Language: en\r\nX-A: 1\r\nx-a: 2\r\nContent-Type: text/plain";
    http.FContentType = "application/json";
    // "path=/" is a cookie attribute and not a cookie, so it is missing from the Cookie header
    // expected below.
    http.SetCookies("sid=abc; path=/; lang=zh");
    EXPECT_EQ(http.Get(server.Url("/"), cpNone), "hello");
    // The session keeps the text with a line end added.
    EXPECT_EQ(http.FExtraHeaders, "Accept-Language: en\r\nX-A: 1\r\nx-a: 2\r\nContent-Type: text/plain\r\n");
    ReceivedRequest r = OnlyRequest();
    EXPECT_EQ(r.HeaderNames(), (Names{"Host", "Accept", "Accept-Language", "Cookie", "x-a", "Content-Type",
                                      "Referer", "User-Agent"}));
    EXPECT_EQ(r.Header("Accept-Language"), "en");
    EXPECT_EQ(r.Header("x-a"), "2");
    EXPECT_EQ(r.Header("Cookie"), "sid=abc; lang=zh");
    EXPECT_EQ(r.Header("Referer"), "http://referer.example/p");
    EXPECT_EQ(r.Header("User-Agent"), "Baiduspider");
}

TEST_F(SendRequestTest, GetNeverCarriesAContentTypeOfItsOwn) {
    THTTP http;
    http.FContentType = "application/json";
    http.Get(server.Url("/"), cpNone);
    EXPECT_FALSE(OnlyRequest().HasHeader("Content-Type"));
}

TEST_F(SendRequestTest, RequestLineAmongTheExtraHeadersOverridesThePath) {
    // Each row asks for /orig. A line that starts with GET, in either case, and carries a target
    // sends the request there instead, for a POST too; the other rows must leave /orig alone.
    struct {
        const char* extra;
        bool post;
        const char* target;
    } const cases[] = {
        {"GET /Other/Path?q=1 HTTP/1.1\r\nX-B: 2\r\n", false, "/Other/Path?q=1"},
        {"get /lower HTTP/1.0\r\n", true, "/lower"},
        {"X-C: forget it HTTP/1.0\r\n", false, "/orig"}, // "GET " inside a value is no request line
        {"X-C: forget it HTTP/1.0\r\nGET /real HTTP/1.1\r\n", false, "/real"},
        {"X-C: no request line here\r\n", false, "/orig"},
        {"GET  HTTP/1.1\r\n", false, "/orig"}, // an empty target overrides nothing
    };
    for (const auto& c : cases) {
        ScriptedServer local{Reply::Http("200 OK", {}, "ok")};
        THTTP http;
        http.FExtraHeaders = c.extra;
        EXPECT_EQ(c.post ? http.Post(local.Url("/orig"), "d", cpNone) : http.Get(local.Url("/orig"), cpNone),
                  "ok");
        auto requests = local.Requests();
        ASSERT_EQ(requests.size(), 1u) << c.extra;
        EXPECT_EQ(requests[0].target, c.target) << c.extra;
    }
}

TEST_F(SendRequestTest, TargetIsEscapedOnlyWhereARequestLineNeedsIt) {
    THTTP http;
    // The space becomes %20 in path and query, D6 D0 is converted before escaping and goes out as
    // %E4%B8%AD, %41 stays as typed, and the fragment is dropped.
    http.Get(server.Url("/a b/" + FromHex("D6 D0") + "?k=%41&v=x y#frag"), cpNone);
    EXPECT_EQ(OnlyRequest().target, "/a%20b/%E4%B8%AD?k=%41&v=x%20y");
}

TEST_F(SendRequestTest, HeaderTextNeverBreaksTheRequestFraming) {
    THTTP http;
    // Lines are split at CR LF only. X-B with its lone LF is therefore one bad line and is dropped
    // whole, X-Injected with it; X-C goes the same way, and X-A and X-E around them are still
    // sent.
    http.FExtraHeaders = "X-A: 1\r\nX-B: 2\nX-Injected: 1\r\nX-C: 3\rX-D: 4\r\n: nameless\r\nX-E: 5\r\n";
    http.Get(server.Url("/"), cpNone);
    ReceivedRequest r = OnlyRequest();
    EXPECT_EQ(r.HeaderNames(), (Names{"Host", "Accept", "Accept-Language", "X-A", "X-E", "User-Agent"}));
    // Every line of the head ends in CR LF; no lone CR or LF anywhere.
    const std::string& head = r.head;
    for (size_t i = 0; i < head.size(); ++i) {
        // An LF passes only with a CR before it and a CR only with an LF after it; the bounds
        // checks keep the look to either side inside the head.
        bool lineEndPart = (head[i] == '\n' && i > 0 && head[i - 1] == '\r') ||
                           (head[i] == '\r' && i + 1 < head.size() && head[i + 1] == '\n');
        EXPECT_TRUE((head[i] != '\r' && head[i] != '\n') || lineEndPart) << i;
    }
    // Each line left out is named, its control bytes shown, and the request still counts as sent.
    EXPECT_EQ(trace, (std::vector<std::string>{"AddHeader Fail! X-B: 2\\x0aX-Injected: 1 error:87",
                                               "AddHeader Fail! X-C: 3\\x0dX-D: 4 error:87",
                                               "AddHeader Fail! : nameless error:87"}));
    EXPECT_EQ(http.FTraceLines, trace);
    EXPECT_EQ(http.FLastFailure, 0u);
    EXPECT_TRUE(http.FBodyComplete);
}

// The session's own word on a line, before anything is sent, agrees with what it leaves out; a
// pasted request line serves as the request line and is not reported, and a redirect hop, which
// leaves out the same lines, does not report them again.
TEST_F(SendRequestTest, ARefusedHeaderLineIsReportedOnceAndAPastedRequestLineNever) {
    const std::pair<std::string, bool> lines[] = {
        {"X-A: 1", false},          {"X D: e", true},           {"X\x01: y", true},  {"X-B: 1\nX-C: 2", true},
        {"GET /p HTTP/1.1", false}, {"get /p HTTP/1.1", false}, {"X-Empty:", false}, {"X-\xD6\xD0: 1", true},
    };
    std::string extra;
    std::vector<std::string> expected;
    for (const auto& [line, refused] : lines) {
        EXPECT_EQ(THTTP::IsRefusedHeaderLine(line), refused) << line;
        extra += line + "\r\n";
        if (refused) expected.push_back("AddHeader Fail! " + EscapeControlBytes(line) + " error:87");
    }
    ScriptedServer target{Reply::Http("200 OK", {}, "ok")};
    // The redirect to a second server makes the session build its headers twice from the same
    // text, which is what could report a refused line twice.
    ScriptedServer hop{Reply::Http("302 Found", {"Location: " + target.Url("/next")}, "")};
    THTTP http;
    http.FExtraHeaders = extra;
    EXPECT_EQ(http.Get(hop.Url("/first"), cpNone), "ok");
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(http.FLastFailure, 0u);
    ASSERT_EQ(target.Requests().size(), 1u);
    EXPECT_EQ(target.Requests()[0].Header("X-A"), "1");
}

TEST_F(SendRequestTest, BaseUrlIsCapturedOnlyWhileAutoRedirectIsOn) {
    THTTP http;
    const std::string port = std::to_string(server.Port());
    http.Get("http://127.0.0.1:" + port + "/a/b?x=1", cpNone);
    EXPECT_EQ(http.FBaseUrl, "http://127.0.0.1:" + port);
    http.Get("http://127.0.0.1:" + port, cpNone);
    EXPECT_EQ(http.FBaseUrl, "http://127.0.0.1:" + port);
    http.FAutoRedirect = false;
    http.Get("http://localhost:" + port + "/x", cpNone);
    EXPECT_EQ(http.FBaseUrl, "http://127.0.0.1:" + port);
    // The first eight characters are never searched: a one-character host keeps its slash out.
    http.FAutoRedirect = true;
    // Emptied so that the next check cannot pass on a value left from an earlier request.
    http.FBaseUrl.clear();
    SetLastError(0);
    http.Get("http://0/x", cpNone); // may fail to connect; the base is taken before connecting
    EXPECT_EQ(http.FBaseUrl, "http://0");
}

TEST_F(SendRequestTest, FailedSendTracesTheErrorAndGivesEmptyResults) {
    uint16_t closedPort;
    {
        // The port was in use a moment ago and has no listener once the block ends, so connecting
        // to it fails.
        ScriptedServer gone{Reply::Raw("")};
        closedPort = gone.Port();
    }
    THTTP http;
    uint32_t now = 1000;
    // Each reading adds 10, so a reading of 1010 at the start and 1020 at the end give the 10 ms
    // expected below; one more in between would make it 20.
    SetTickSourceForTesting([&now] { return now += 10; });
    EXPECT_EQ(http.Get("http://127.0.0.1:" + std::to_string(closedPort) + "/", cpAuto), "");
    EXPECT_EQ(trace, std::vector<std::string>{"SendRequest Fail! error:12029"});
    EXPECT_EQ(http.FResponseHeaders, "");
    // Detection was asked for with cpAuto, but without a response there is no text to judge, and
    // the code page reads cpNone.
    EXPECT_EQ(http.FCodePage, cpNone);
    EXPECT_EQ(http.FElapsedMs, 10u);
    EXPECT_EQ(http.FRequest, nullptr);
    EXPECT_EQ(http.FConnection, nullptr);
}

TEST_F(SendRequestTest, UrlThatDoesNotCrackFailsWithItsReason) {
    const std::string port = std::to_string(server.Port());
    // The URLs fail for different reasons: no text or no host, a path or a host name that is too
    // long, port 0, an unclosed bracket, a foreign scheme, and text with no scheme.
    const std::string urls[] = {
        "",
        "http://",
        "http:///x",
        "http://127.0.0.1:" + port + "/" + std::string(2047, 'p'), // a path of 2048 characters
        "http://127.0.0.1:0/",
        "http://" + std::string(256, 'h') + "/",
        "http://[::1/",
        "ftp://127.0.0.1:" + port + "/",
        "not a url",
    };
    for (const std::string& url : urls) {
        THTTP http;
        trace.clear();
        EXPECT_EQ(http.Get(url, cpNone), "") << url;
        EXPECT_EQ(trace, std::vector<std::string>{"CrackUrl Fail! error:12005"}) << url;
        EXPECT_EQ(http.FLastFailure, ERROR_WINHTTP_INVALID_URL) << url;
    }
    EXPECT_TRUE(server.Requests().empty());
}

// A referrer that would break the request's framing is refused, and the request with it: nothing
// reaches the wire, and the trace says why.
TEST_F(SendRequestTest, RefererWithLineBreaksNeverReachesTheWire) {
    // A bad extra header line is dropped while its request goes on, but a bad referrer stops the
    // request. LF alone and CR alone are refused just as CR LF is.
    for (const char* referer : {"http://a/\r\nX-Injected: 1", "http://a/\nX-Injected: 1", "http://a/\rb"}) {
        THTTP http;
        http.FReferer = referer;
        trace.clear();
        EXPECT_EQ(http.Get(server.Url("/"), cpNone), "") << referer;
        EXPECT_EQ(trace, std::vector<std::string>{"SendRequest Fail! error:87"}) << referer;
    }
    // Waiting 200 ms leaves time for a request that is late; the wait has to run out for the check
    // to pass.
    EXPECT_FALSE(server.WaitForRequests(1, std::chrono::milliseconds(200)));
}

TEST_F(SendRequestTest, UserInformationHoldingAnAtSignGoesNowhere) {
    THTTP http;
    EXPECT_EQ(http.Get("http://u:p@ss@127.0.0.1:" + std::to_string(server.Port()) + "/x", cpNone), "hello");
    ReceivedRequest r = OnlyRequest();
    EXPECT_EQ(r.requestLine, "GET /x HTTP/1.1");
    EXPECT_EQ(r.Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_FALSE(r.HasHeader("Authorization"));
    EXPECT_EQ(r.head.find("ss@"), std::string::npos);
}

// A POST of 4 GiB and more is announced with its whole length. The data is address space only:
// pages never written cost no memory, and the server answers before reading the body.
TEST_F(SendRequestTest, PostOfFourGibibytesIsAnnouncedWhole) {
    // 4294967296 + 10 = 4294967306, which does not fit in 32 bits; a length cut to 32 bits would
    // announce 10.
    constexpr uint64_t Size = (uint64_t{4} << 30) + 10;
    // The mapping is read-only, so a write into the caller's data would crash the test.
    // MAP_NORESERVE asks the kernel not to set swap space aside for it.
    void* data = mmap(nullptr, Size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(data, MAP_FAILED);
    ScriptedServer early{Reply::Http("413 Content Too Large", {}, "too large")};
    THTTP http;
    EXPECT_EQ(http.PostBuffer(early.Url("/"), data, Size, cpNone), "too large");
    munmap(data, Size);
    ASSERT_EQ(early.Requests().size(), 1u);
    EXPECT_EQ(early.Requests()[0].Header("Content-Length"), "4294967306");
    ASSERT_EQ(http.FExchanges.size(), 1u);
    // The session's own record of the head must show the same length as the wire.
    EXPECT_NE(http.FExchanges[0].requestHead.find("\r\nContent-Length: 4294967306\r\n"), std::string::npos);
}

} // namespace
