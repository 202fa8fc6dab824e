// The session object without a network: construction, the request clock, the trace line and the
// class functions.
#include "support/Bytes.h"
#include "support/EngineTest.h"

#include <stdexcept>

using testing_bytes::FromHex;
using testing_bytes::ToHex;

namespace {

using SessionTest = EngineTest;

// Construction alone opens the session handle, while FRequest stays null. Proxy address, user,
// password and agent are all strings, so a swapped pair would still compile and has to be caught
// by checks like these.
TEST_F(SessionTest, ConstructionSetsDefaultsAndKeepsProxyCredentials) {
    THTTP plain;
    EXPECT_EQ(plain.FUserAgent, DefaultUserAgent);
    EXPECT_TRUE(plain.FAutoRedirect);
    EXPECT_EQ(plain.FRedirectsLeft, 8);
    EXPECT_FALSE(plain.FUseProxy);
    EXPECT_NE(plain.FSession, nullptr);
    EXPECT_EQ(plain.FRequest, nullptr);
    EXPECT_EQ(plain.GetCookies(), "");

    THTTP proxied("proxy.example:3128", "user", "secret", "Baiduspider");
    EXPECT_TRUE(proxied.FUseProxy);
    EXPECT_EQ(proxied.FProxyUser, "user");
    EXPECT_EQ(proxied.FProxyPassword, "secret");
    EXPECT_EQ(proxied.FUserAgent, "Baiduspider");
}

// The constructor itself throws, so the caller gets no session object. A CR LF pair and a bare LF
// are both refused in the agent.
TEST_F(SessionTest, SessionThatCannotOpenRaisesInternetOpenError) {
    // A user agent that would break the request's header lines is refused by the transport.
    for (const char* agent : {"bad\r\nX-Injected: 1", "bad\nagent"}) {
        try {
            THTTP http("", "", "", agent);
            ADD_FAILURE() << "no exception for " << agent;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "InternetOpen Error!");
        }
    }
}

// CloseRequest(true) stores the current tick minus FStartTick in unsigned 32-bit arithmetic. The
// last row crosses the wrap: 256 ticks from 0xFFFFFF00 to zero and 0x100, which is 256 more, give
// 512.
TEST_F(SessionTest, ClockCountsModulo32BitsAndStopsOnce) {
    struct {
        uint32_t start, now, elapsed;
    } const cases[] = {{1000, 1000, 0}, {1000, 1250, 250}, {0xFFFFFF00u, 0x100, 512}};
    for (const auto& c : cases) {
        THTTP http;
        uint32_t now = c.now;
        // The source reads now by reference, so the addition below moves the clock without
        // installing another source.
        SetTickSourceForTesting([&now] { return now; });
        http.FStartTick = c.start;
        http.CloseRequest(true);
        EXPECT_EQ(http.FElapsedMs, c.elapsed) << c.start;
        now += 5000;
        http.CloseRequest(true);
        // A stored 0 looks like a clock that was not stopped yet, so that row makes no promise. In
        // the second row 250 must stay although the source now reads 6250.
        if (c.elapsed != 0) {
            EXPECT_EQ(http.FElapsedMs, c.elapsed) << "a second stop changes nothing";
        }
        http.CloseRequest(false);
    }
}

// Every field first gets a value other than its reset value, so one that the reset misses shows.
// The 3 also differs from the constructor's 8, which rules out a return to the defaults.
TEST_F(SessionTest, ResetClearsOnlyTheResponseFields) {
    THTTP http;
    http.FResponseHeaders = "HTTP/1.1 200 OK\r\n";
    http.FLocation = "/x";
    http.FServerDate = "d";
    http.FBytesRead = 5;
    http.FElapsedMs = 7;
    http.FCodePage = cpUTF8;
    http.FBaseUrl = "http://h";
    http.FStartTick = 9;
    http.FRedirectsLeft = 3;
    http.ResetResponse();
    EXPECT_EQ(http.FResponseHeaders, "");
    EXPECT_EQ(http.FLocation, "");
    EXPECT_EQ(http.FServerDate, "");
    EXPECT_EQ(http.FBytesRead, 0u);
    EXPECT_EQ(http.FElapsedMs, 0u);
    EXPECT_EQ(http.FCodePage, cpNone);
    EXPECT_EQ(http.FBaseUrl, "http://h");
    EXPECT_EQ(http.FStartTick, 9u);
    EXPECT_EQ(http.FRedirectsLeft, 3);
}

// The last error is left over from earlier calls, so it is set right before each trace. A nonzero
// value is appended in decimal; 0 leaves the message bare.
TEST_F(SessionTest, DebugTraceAppendsTheLastErrorWhenThereIsOne) {
    SetLastError(12029);
    DebugTrace("SendRequest Fail!");
    SetLastError(0);
    DebugTrace("SendRequest Fail!");
    EXPECT_EQ(trace, (std::vector<std::string>{"SendRequest Fail! error:12029", "SendRequest Fail!"}));
}

TEST_F(SessionTest, CrackUrlGivesHostPathAndPortWithinTheBufferSizes) {
    std::string host = "h", path = "p";
    uint16_t port = 1;
    ASSERT_TRUE(THTTP::CrackUrl("http://example.com:8080/a/b?x=1", host, path, port));
    EXPECT_EQ(host, "example.com");
    EXPECT_EQ(path, "/a/b?x=1");
    EXPECT_EQ(port, 8080);
    // path and port still hold the previous results, so success must overwrite both: the missing
    // path becomes empty, not a slash, and the missing port becomes 80 instead of staying 8080.
    ASSERT_TRUE(THTTP::CrackUrl("http://example.com", host, path, port));
    EXPECT_EQ(path, "");
    EXPECT_EQ(port, 80);

    // The longest parts that pass: a host of 255 characters and a path of 2047, its leading slash
    // included (1 + 2046). One more character in either is refused below.
    const std::string host255(255, 'h'), path2047 = "/" + std::string(2046, 'p');
    EXPECT_TRUE(THTTP::CrackUrl("http://" + host255 + path2047, host, path, port));
    // A marker value: a refused URL must leave the caller's host alone, whatever the reason for
    // the refusal.
    host = "untouched";
    EXPECT_FALSE(THTTP::CrackUrl("http://" + host255 + "h/", host, path, port));
    EXPECT_FALSE(THTTP::CrackUrl("http://h" + path2047 + "p", host, path, port));
    EXPECT_FALSE(THTTP::CrackUrl("mailto:someone", host, path, port));
    EXPECT_EQ(host, "untouched");
    // The limits count characters: 1500 two-byte characters are a 1501-character path.
    EXPECT_TRUE(THTTP::CrackUrl(
        "http://h/" +
            [] {
                // In bytes this path is 1 + 1500 * 2 = 3001 long, past the limit of 2047, so a
                // byte count would refuse it.
                std::string s;
                for (int i = 0; i < 1500; ++i)
                    s += FromHex("D6 D0");
                return s;
            }(),
        host, path, port));
}

TEST_F(SessionTest, RelativeLocationResolvesAgainstTheRequestsUrl) {
    THTTP http;
    // A relative name replaces what follows the last slash of the path, so the query goes and
    // /dir/sub/ stays. A leading slash keeps scheme, host and port. The :// inside the third
    // location's query must not make it count as a complete URL.
    http.FRequestUrl = "http://h:8080/dir/sub/page?x=1";
    EXPECT_EQ(http.ResolveLocation("next.html"), "http://h:8080/dir/sub/next.html");
    EXPECT_EQ(http.ResolveLocation("/login"), "http://h:8080/login");
    EXPECT_EQ(http.ResolveLocation("/p?to=http://x/y"), "http://h:8080/p?to=http://x/y");
    EXPECT_EQ(http.ResolveLocation("https://other/"), "https://other/");
}

struct CharsetCase {
    const char* name;
    const char* headers;
    std::string body;
    TCodePage expected;
};

// A charset in the first Content-Type header settles the matter, even an unknown one; otherwise
// the first charset= in the body does. In the script row that first hit is 'x', so the result is
// cpNone and the utf-8 tag after it has no effect.
TEST_F(SessionTest, AutoDetectionReadsTheHeaderThenAMetaTag) {
    const std::string gbk = FromHex("D6 D0");
    const CharsetCase cases[] = {
        {"header utf-8", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n", "x", cpUTF8},
        {"quoted gb2312, no blank", "HTTP/1.1 200 OK\r\nContent-Type: text/html;charset=\"GB2312\"\r\n\r\n",
         gbk, cpGBK},
        {"gb18030", "HTTP/1.1 200 OK\r\ncontent-type: text/html; charset=gb18030\r\n\r\n", gbk, cpGBK},
        {"big5-hkscs starts with big5",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=big5-hkscs\r\n\r\n", "x", cpBig5},
        {"unknown header charset hides the meta tag",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=iso-8859-1\r\n\r\n", "<meta charset=utf-8>",
         cpNone},
        {"header without charset, meta http-equiv", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n",
         "<html><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">", cpGBK},
        {"no content-type, meta charset big5", "HTTP/1.1 200 OK\r\n\r\n",
         "<head><meta charset='big5'></head>", cpBig5},
        {"first charset= in a script tag", "HTTP/1.1 200 OK\r\n\r\n",
         "<script>var charset='x';</script><meta charset=utf-8>", cpNone},
        {"charset= at the very start", "HTTP/1.1 200 OK\r\n\r\n", "charset=utf-8", cpUTF8},
        {"no tag before charset=", "HTTP/1.1 200 OK\r\n\r\n", "text charset=utf-8", cpUTF8},
        {"capitals", "HTTP/1.1 200 OK\r\n\r\n", "<META CHARSET=UTF-8>", cpUTF8},
        {"blank after charset=", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset= utf-8\r\n\r\n", "x",
         cpNone},
        {"utf8 without hyphen", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf8\r\n\r\n", "x",
         cpUTF8},
        {"x-gbk", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=x-gbk\r\n\r\n", "x", cpGBK},
        {"meta utf8", "HTTP/1.1 200 OK\r\n\r\n", "<meta charset=\"UTF8\">", cpUTF8},
        {"only the first content-type counts",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Type: text/html; charset=utf-8\r\n\r\n", "x",
         cpNone},
        {"nothing at all", "HTTP/1.1 200 OK\r\n\r\n", "plain", cpNone},
    };
    for (const auto& c : cases) {
        THTTP http;
        http.FResponseHeaders = c.headers;
        http.DetectAndDecode(c.body, cpAuto);
        EXPECT_EQ(http.FCodePage, c.expected) << c.name;
    }
}

TEST_F(SessionTest, DecodingFollowsTheSettledCodePage) {
    THTTP http;
    // This header stays in place for all three calls, so the later two show an explicit code page
    // overriding a header that says UTF-8.
    http.FResponseHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n";
    // One bad byte becomes one "?" and the rest survives; a four-byte character decodes.
    EXPECT_EQ(ToHex(http.DetectAndDecode(FromHex("E4 B8 AD FF F0 9F 98 80"), cpAuto)),
              "D6 D0 3F 94 39 FC 36");
    // A requested code page is taken as it is, whatever the response says.
    EXPECT_EQ(ToHex(http.DetectAndDecode(FromHex("A4 A4"), cpBig5)), "D6 D0");
    EXPECT_EQ(http.FCodePage, cpBig5);
    // cpNone hands the bytes back undecoded and replaces the cpBig5 kept from the call before.
    EXPECT_EQ(ToHex(http.DetectAndDecode(FromHex("E4 B8 AD"), cpNone)), "E4 B8 AD");
    EXPECT_EQ(http.FCodePage, cpNone);
}

// The session's class functions are the text library's, reached without a session object.
TEST_F(SessionTest, ClassFunctionsGiveTheTextLibrarysResults) {
    // SplitBetween writes its remainder here while the table is being built, and the next row
    // copies it. Braced initializers run from left to right, so these two rows must keep their
    // order.
    std::string rest;
    struct {
        const char* name;
        std::string result;
        std::string expected;
    } const cases[] = {
        {"Between keeps the blank before the end mark",
         THTTP::Between("a=1; expires=Wed, 09 Jun 2021 10:18:14 GMT; path=/", "expires=", "GMT"),
         "Wed, 09 Jun 2021 10:18:14 "},
        {"Between without the end mark after the start", THTTP::Between("GMT a=1", "a=", "GMT"), ""},
        {"SplitBetween token", THTTP::SplitBetween("a=b=c", "", "=", rest), "a"},
        {"SplitBetween remainder", rest, "b=c"},
        {"DecodeText from UTF-8", ToHex(THTTP::DecodeText(FromHex("E4 B8 AD F0 9F 98 80"), cpUTF8)),
         "D6 D0 94 39 FC 36"},
        {"DecodeText from Big5", ToHex(THTTP::DecodeText(FromHex("A4 A4"), cpBig5)), "D6 D0"},
        {"DecodeText of GBK is the text", ToHex(THTTP::DecodeText(FromHex("D6 D0 FF"), cpGBK)), "D6 D0 FF"},
        {"EncodeText to UTF-8", ToHex(THTTP::EncodeText(FromHex("D6 D0"), cpUTF8)), "E4 B8 AD"},
        {"EncodeText to Big5", ToHex(THTTP::EncodeText(FromHex("D6 D0"), cpBig5)), "A4 A4"},
        {"UrlEncode after the code page", THTTP::UrlEncode(FromHex("D6 D0") + " a-1", cpUTF8),
         "%E4%B8%AD%20a%2D1"},
        {"UrlDecode before the code page", ToHex(THTTP::UrlDecode("%E4%B8%AD+a", cpUTF8)), "D6 D0 20 61"},
    };
    // The calls ran while the table was built. In the UrlEncode row D6 D0 first becomes E4 B8 AD,
    // and those bytes are then escaped; UrlDecode goes the other way round.
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
}

} // namespace
