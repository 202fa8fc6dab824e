// One submission, as the window's Submit runs it, against scripted loopback servers.
#include "core/Submission.h"
#include "core/ViewText.h"
#include "support/EngineTest.h"
#include "support/ScriptedServer.h"
#include "text/ViewBytes.h"

#include <random>
#include <stdexcept>
#include <thread>

using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;

namespace {

// Runs single submissions through RunSubmission against loopback servers and compares both the
// result's fields and the request each server recorded. Tests of the pure text helpers (address,
// status line, view text) need no server and use plain TEST; the rest use this fixture. Its server
// builds a reply from responseHeaders and responseBody at the moment a request arrives, so a test
// changes those members before it calls RunSubmission. Tests that need a silent, broken or
// case-specific reply start their own server and leave the fixture's idle.
class SubmissionTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Each call of the clock advances it by 10 ms, so elapsed times are known.
        SetTickSourceForTesting([this] { return tick_ += 10; });
    }
    SubmissionSettings Settings(const std::string& path = "/") {
        SubmissionSettings s;
        s.url = "127.0.0.1:" + std::to_string(server.Port()) + path;
        return s;
    }
    // EXPECT_EQ reports a wrong count but lets the test go on, so an empty list must not reach
    // front(): it gives a blank request instead. With more than one request, the first is
    // returned.
    ReceivedRequest OnlyRequest() {
        auto requests = server.Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? ReceivedRequest{} : requests.front();
    }

    // The date is in GMT and comes back in the results eight hours later: 08:49:37 is shown as
    // 16:49:37. Tests that replace this list lose all three headers, not just one.
    std::vector<std::string> responseHeaders{"Server: demo", "Date: Sun, 06 Nov 1994 08:49:37 GMT",
                                             "Set-Cookie: sid=abc; path=/"};
    // There are no line breaks in it, so the view's text has the same 1500 bytes and the status
    // line says 1.50KB.
    std::string responseBody = std::string(1500, 'x');
    // Declared after the headers and body its reply function reads through this. Members are
    // destroyed in reverse order, so the server goes first and cannot reach strings that are
    // already gone.
    ScriptedServer server{
        [this](const ReceivedRequest&) { return Reply::Http("200 OK", responseHeaders, responseBody); }};

  private:
    // The first reading gives 10 and the second 20, so "10ms" in a status line means that the
    // start and the end were read one directly after the other. One more reading in between would
    // make it 20ms.
    uint32_t tick_ = 0;
};

TEST(SubmissionText, AddressGetsTheSchemeUnlessItBeginsWithAnHttpScheme) {
    const std::pair<const char*, const char*> cases[] = {
        {"example.com/x", "http://example.com/x"},
        {"http://example.com/", "http://example.com/"},
        {"HTTP://example.com/", "HTTP://example.com/"},
        {"hTtPs://example.com/", "hTtPs://example.com/"},
        {"https://example.com/", "https://example.com/"},
        {"http://", "http://"},
        {"https:/x", "http://https:/x"},
        {"http:/", "http://http:/"},
        {"httpx://x", "http://httpx://x"},
        {"ftp://x", "http://ftp://x"},
        {"", "http://"},
        {" http://x", "http:// http://x"},
    };
    for (const auto& [field, fetched] : cases)
        EXPECT_EQ(AddressToFetch(field), fetched) << field;
}

TEST(SubmissionText, StatusTextHasTwoDecimalsOfThousandsAndTheGivenSeparator) {
    // The server name brings its own leading space, hence the two spaces before "demo". When the
    // name and the date are empty the slashes stay, so the line keeps its four parts.
    EXPECT_EQ(StatusText(1500, 231, " demo", "1994-11-06 16:49:37", '.'),
              " 1.50KB / 231ms /  demo / 1994-11-06 16:49:37");
    EXPECT_EQ(StatusText(0, 0, "", "", '.'), " 0.00KB / 0ms /  / ");
    // The separator only replaces the decimal point: 123456 bytes are 123.456, rounded to 123,46,
    // and large sizes get no grouping of thousands.
    EXPECT_EQ(StatusText(123456, 5, "", "", ','), " 123,46KB / 5ms /  / ");
    EXPECT_EQ(StatusText(1, 0xFFFFFFFFu, "", "", '.'), " 0.00KB / -1ms /  / "); // a signed decimal
}

// Rounded half up in decimal, as the byte count is exact: 1015 bytes are 1.015 KB, which no double
// holds (the nearest lies below it).
TEST(SubmissionText, StatusSizeRoundsTheByteCountHalfUp) {
    // With 995 the rounding carries into the whole part: 99.5 hundredths become 100, so 1.00.
    // SIZE_MAX guards against overflow: adding 5 before dividing by 10 would wrap round to 4 and
    // show 0.00.
    const std::pair<size_t, const char*> cases[] = {
        {1015, "1.02"},
        {1005, "1.01"},
        {1004, "1.00"},
        {4, "0.00"},
        {5, "0.01"},
        {994, "0.99"},
        {995, "1.00"},
        {2675, "2.68"},
        {999995, "1000.00"},
        {4294967295u, "4294967.30"},
        {SIZE_MAX, "18446744073709551.62"},
    };
    for (const auto& [bytes, size] : cases)
        EXPECT_EQ(StatusText(bytes, 0, "", "", '.'), std::string(" ") + size + "KB / 0ms /  / ") << bytes;
}

std::string CrLfs(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += "\r\n";
    return text;
}

TEST(SubmissionText, ViewReadsBackWithCrLfAndNoFinalBreak) {
    // A CR LF pair, a lone CR and a lone LF are each one break, and just one break is dropped at
    // the end, so "a\n\n" keeps its first. In "a\r\r\nb" the first CR stands alone and the second
    // belongs to the pair. Texts with a NUL are built with a length, as a literal alone would end
    // there. A batch is 255 * 16 = 4080 bytes, so 4081 line feeds go one past it.
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},
        {"a\r\nb\r\n", "a\r\nb"},
        {"a\n\n", "a\r\n"},
        {"\n", ""},
        {"", ""},
        {std::string("a\0b\n", 4), std::string("a\0b", 3)},
        {"a\r\r\nb", "a\r\n\r\nb"},
        // Line feeds are counted sixteen at a time, in batches of 255 per lane: runs longer than one
        // batch, with and without a tail that is no line feed.
        {std::string(4096, '\n'), CrLfs(4095)},
        {std::string(4096, '\n') + "x", CrLfs(4096) + "x"},
        {"x" + std::string(4081, '\n'), "x" + CrLfs(4080)},
        {std::string(8192, '\r'), CrLfs(8191)},
    };
    for (const auto& [text, readBack] : cases) {
        // The length function has to agree with the size of the text the other one builds, so each
        // case checks both.
        EXPECT_EQ(ViewReadBack(text), readBack);
        EXPECT_EQ(ViewReadBackLength(text), readBack.size());
    }
}

TEST(SubmissionText, ALongTextsLengthCountsABreakAcrossItsMiddle) {
    // Texts this long are counted in two halves at once: a CR LF pair where they meet is one break.
    for (const size_t size : {size_t{16} << 20, (size_t{16} << 20) + 1}) {
        // Breaks stand every 1000 bytes from 100 on, one CR and then two LFs in turn: CR at 100,
        // LF at 1100 and 2100, CR again at 3100. An "x" follows each CR, so these are all breaks
        // of their own.
        std::string text(size, 'x');
        for (size_t i = 100; i < size; i += 1000)
            text[i] = i % 3000 == 100 ? '\r' : '\n';
        // For both sizes the middle is at 8388608, so the CR is the last byte of the first half
        // and the LF the first byte of the second. Halves counted without regard to each other
        // would see two breaks and give a length 2 too high.
        text[size / 2 - 1] = '\r';
        text[size / 2] = '\n';
        // This CR is followed by one last "x", so it is a lone CR close to the end but not a final
        // break, and it must be counted.
        text[size - 2] = '\r';
        EXPECT_EQ(ViewReadBackLength(text), ViewReadBack(text).size()) << size;
    }
}

TEST(SubmissionText, LongestLineCountsTheBytesBetweenLineFeeds) {
    // Only LF ends a line here, so a CR before it counts as a byte of the line: "ab\r\ncd" gives
    // 3. A last line without a line feed counts too, as the 9 bytes of "last line" show.
    const std::pair<const char*, size_t> cases[] = {
        {"", 0}, {"abc", 3}, {"a\nbcd\n", 3}, {"ab\r\ncd", 3}, {"\n\n", 0}, {"x\nlast line", 9},
    };
    for (const auto& [text, longest] : cases)
        EXPECT_EQ(LongestLineBytes(text), longest) << text;
}

// The view's text is made a piece at a time; it must be what the whole text read back gives, with
// line breaks of every kind, broken bytes and a line longer than a piece anywhere.
TEST(SubmissionText, ViewTextIsTheWholeTextReadBackAsTheViewHoldsIt) {
    // The seed is fixed and the raw output of mt19937 is set by the standard, so a failing round
    // comes back the same on the next run.
    std::mt19937 rng(20261216);
    // Drawn at random, neighbours join into new cases: CR and LF from two parts make one break,
    // and 81 before 80 makes a two-byte character while 81 before LF is a broken one. The 300 KB
    // part gives most of the length, so a text is made of about a hundred parts.
    const std::string parts[] = {
        "\r\n", "\n",       "\r",   "\xD6\xD0\xCE\xC4",          "<p>", std::string(1, '\0'),
        "\x81", "\x81\x30", "\x80", std::string(300 * 1024, 'x')};
    for (int round = 0; round < 6; ++round) {
        std::string local;
        while (local.size() < 3 * 1024 * 1024)
            local += parts[rng() % std::size(parts)];
        if (round % 2) local += std::string(2 * 1024 * 1024, 'y'); // a last line longer than a piece
        // Comparing inside ASSERT_TRUE makes a failure print the round alone, not two texts of
        // several megabytes.
        ASSERT_TRUE(ViewTextOf(local) == ToViewUtf8(ViewReadBack(local))) << "round " << round;
    }
}

TEST(SubmissionText, ViewReadBackMatchesTheLineRuleOnLongerTexts) {
    // A plain statement of the rule: split at CR LF, CR and LF; join with CR LF; no final break.
    auto reference = [](const std::string& text) {
        // Starting with one empty line means that a text without breaks, even an empty one, is
        // still one line.
        std::vector<std::string> lines{""};
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n') {
                // The LF of a pair is skipped here, otherwise CR LF would open two lines.
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                lines.emplace_back();
            } else {
                lines.back().push_back(text[i]);
            }
        }
        // A final break leaves an empty last line, and dropping it drops that one break: "a\n\n"
        // splits into "a", "" and "", loses the last, and joins to "a\r\n". The size check keeps
        // the single line of an empty text.
        if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
        std::string joined;
        for (size_t i = 0; i < lines.size(); ++i)
            joined += (i ? "\r\n" : "") + lines[i];
        return joined;
    };
    uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        // The length comes from the seed as the round before left it, so the lengths vary but
        // repeat on each run. The first round has 12345 % 9000 = 3345 bytes.
        std::string text(seed % (round % 10 == 0 ? 9000 : 300), 'a'); // some longer than 255 rounds of 16
        for (char& c : text) {
            seed = seed * 1103515245 + 12345;
            // Six bytes are written out, so the index reaches 0 to 5 and takes in the NUL in the
            // middle but not the terminator. LF stands there twice and is twice as likely as CR.
            // The shift is there because the low bits of such a generator repeat after short
            // periods.
            c = "ab\r\n\0\n"[(seed >> 16) % 6];
        }
        const std::string expected = reference(text);
        EXPECT_EQ(ViewReadBack(text), expected);
        EXPECT_EQ(ViewReadBackLength(text), expected.size());
    }
}

TEST_F(SubmissionTest, ResultsFillEveryOutputOfTheWindow) {
    SubmissionResult r = RunSubmission(Settings("/page"));
    EXPECT_EQ(r.body, responseBody);
    EXPECT_EQ(r.caption, "HTML-cpNone");
    EXPECT_EQ(r.statusText, " 1.50KB / 10ms /  demo / 1994-11-06 16:49:37");
    EXPECT_EQ(r.server, " demo");
    EXPECT_EQ(r.date, "1994-11-06 16:49:37");
    EXPECT_TRUE(r.cookieBoxWritten);
    // Only the name and value are shown; the path attribute of Set-Cookie is left out.
    EXPECT_EQ(r.cookieText, "sid=abc");
    // The status line with its CR LF is 17 bytes long, so this checks the start of the headers and
    // leaves the rest open.
    EXPECT_EQ(r.headersText.substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(r.refererText, "");
    EXPECT_TRUE(r.received);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.errorCode, 0u);
    EXPECT_TRUE(r.trace.empty());
    EXPECT_EQ(OnlyRequest().requestLine, "GET /page HTTP/1.1");
    ASSERT_EQ(r.exchanges.size(), 1u);
    // The head recorded on the client's side must be byte for byte what the server received.
    EXPECT_EQ(r.exchanges[0].requestHead, OnlyRequest().head);
    EXPECT_EQ(r.exchanges[0].status, 200);
}

// Whether a response came, whether its body came whole, and why not.
TEST_F(SubmissionTest, OutcomeSaysWhatCameAndWhy) {
    // The two flags are about transport, not about the HTTP status: a 404 with its whole body is
    // both received and complete. A promise of 9 bytes with only 5 sent is received but not
    // complete. The trace lines are compared letter by letter, so a change of their wording breaks
    // this test.
    struct {
        const char* name;
        Reply reply;
        int64_t maxTimeMs;
        bool received, complete;
        uint32_t errorCode;
        std::vector<std::string> trace;
    } const cases[] = {
        {"whole", Reply::Http("200 OK", {}, "ok"), 0, true, true, 0, {}},
        {"error status, whole body", Reply::Http("404 Not Found", {}, "no"), 0, true, true, 0, {}},
        {"body cut short",
         Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort"),
         0,
         true,
         false,
         12030,
         {"ReadData Fail! error:12030"}},
        {"silent server past the time limit",
         Reply::Silent(),
         300,
         false,
         false,
         12002,
         {"RecvReponse Fail! error:12002"}},
    };
    for (const auto& c : cases) {
        ScriptedServer local{c.reply};
        SubmissionSettings s;
        s.url = local.Url("/");
        s.maxTimeMs = c.maxTimeMs;
        const SubmissionResult r = RunSubmission(s);
        EXPECT_EQ(r.received, c.received) << c.name;
        EXPECT_EQ(r.complete, c.complete) << c.name;
        EXPECT_EQ(r.errorCode, c.errorCode) << c.name;
        EXPECT_EQ(r.trace, c.trace) << c.name;
    }
}

TEST_F(SubmissionTest, StopSwitchCancelsBeforeAndDuringTheRequest) {
    // A switch stopped before the call ends the submission at its send step: the trace names
    // SendRequest and the server sees no request.
    StopSwitch early;
    early.Stop();
    SubmissionResult r = RunSubmission(Settings(), nullptr, &early);
    EXPECT_EQ(r.errorCode, ERROR_WINHTTP_OPERATION_CANCELLED);
    EXPECT_EQ(r.trace, std::vector<std::string>{"SendRequest Fail! error:12017"});
    EXPECT_TRUE(server.Requests().empty());

    ScriptedServer silent{Reply::Silent()};
    StopSwitch during;
    // The stop waits until the request has arrived, so it falls in the wait for the response and
    // the trace names RecvReponse. The ten-second limit bounds the wait, and the stop is still
    // made after it.
    std::thread stopper([&] {
        silent.WaitForRequests(1, std::chrono::seconds(10));
        during.Stop();
    });
    SubmissionSettings s;
    s.url = silent.Url("/"); // the default silence timeout: only the stop ends it soon
    r = RunSubmission(s, nullptr, &during);
    // The thread uses silent and during by reference, so it has to end before they do; a
    // std::thread destroyed while still joinable would also end the program.
    stopper.join();
    EXPECT_FALSE(r.received);
    EXPECT_EQ(r.errorCode, ERROR_WINHTTP_OPERATION_CANCELLED);
    EXPECT_EQ(r.trace, std::vector<std::string>{"RecvReponse Fail! error:12017"});
    // The exchange is kept although no response came, as its request was sent.
    EXPECT_EQ(r.exchanges.size(), 1u);
}

TEST_F(SubmissionTest, MethodTextGetSendsAGetAndAnythingElseAPost) {
    // Only the exact text "GET" sends a GET. Another case, a trailing space or an empty text gives
    // a POST.
    for (const char* method : {"GET", "POST", "get", "Get", "GET ", ""}) {
        ScriptedServer local{Reply::Http("200 OK", {}, "ok")};
        SubmissionSettings s;
        s.url = local.Url("/m");
        s.method = method;
        // Set for every method, to show that a GET leaves the data out of its request.
        s.postData = "a=1";
        RunSubmission(s);
        auto requests = local.Requests();
        ASSERT_EQ(requests.size(), 1u) << method;
        const bool get = std::string(method) == "GET";
        EXPECT_EQ(requests[0].method, get ? "GET" : "POST") << method;
        EXPECT_EQ(requests[0].body, get ? "" : "a=1") << method;
    }
}

TEST_F(SubmissionTest, CustomHeaderLinesGiveTheUserAgentAndExtraHeaders) {
    struct {
        const char* name;
        // A line is split at its first "=", so "X-A=1=2" is the header X-A with the value "1=2".
        // The key UserAgent is matched in any case and sets the user agent, and an empty value
        // there falls back to the default.
        std::vector<std::string> lines;
        bool on;
        const char* userAgent;
        std::vector<std::pair<std::string, std::string>> headers; // expected among the request's
        std::vector<std::string> absent;
    } const cases[] = {
        {"user agent line", {"UserAgent=Baiduspider"}, true, "Baiduspider", {}, {}},
        {"key in any case", {"USERAGENT=Agent/2"}, true, "Agent/2", {}, {}},
        {"empty user agent", {"UserAgent="}, true, DefaultUserAgent, {}, {}},
        {"extra lines in order",
         {"Accept=text/html", "X-A=1=2"},
         true,
         DefaultUserAgent,
         {{"Accept", "text/html"}, {"X-A", "1=2"}},
         {}},
        {"User-Agent with a hyphen is an ordinary header", {"User-Agent=x"}, true, "x", {}, {}},
        {"a line without = has no name and is not sent",
         {"justtext", "X-B=2"},
         true,
         DefaultUserAgent,
         {{"X-B", "2"}},
         {"justtext"}},
        {"switch off ignores the lines",
         {"UserAgent=Baiduspider", "X-C=3"},
         false,
         DefaultUserAgent,
         {},
         {"X-C"}},
    };
    for (const auto& c : cases) {
        ScriptedServer local{Reply::Http("200 OK", {}, "ok")};
        SubmissionSettings s;
        s.url = local.Url("/");
        s.customHeader = c.on;
        s.headerLines = c.lines;
        RunSubmission(s);
        auto requests = local.Requests();
        // Must stop the test on a wrong count, because the checks below index the first request.
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].Header("User-Agent"), c.userAgent) << c.name;
        for (const auto& [name, value] : c.headers)
            EXPECT_EQ(requests[0].Header(name), value) << c.name;
        for (const auto& name : c.absent)
            EXPECT_FALSE(requests[0].HasHeader(name)) << c.name;
        // The whole head is searched because the text could also go out as something other than a
        // header's name. The other cases never contain it, so they pass here trivially.
        EXPECT_EQ(requests[0].head.find("justtext"), std::string::npos) << c.name;
    }
}

TEST_F(SubmissionTest, CustomCookiesGoOutAndTheCookieBoxKeepsTheUsersText) {
    SubmissionSettings s = Settings();
    s.customCookie = true;
    // The server still answers with sid=abc, but with custom cookies on that must not replace what
    // the user typed.
    s.cookieText = "mine=1; other=2";
    SubmissionResult r = RunSubmission(s);
    EXPECT_EQ(OnlyRequest().Header("Cookie"), "mine=1; other=2");
    EXPECT_FALSE(r.cookieBoxWritten);
    EXPECT_EQ(r.cookieText, "mine=1; other=2");
}

TEST_F(SubmissionTest, CookieBoxShowsTheJarWhenCustomCookiesAreOff) {
    SubmissionSettings s = Settings();
    // Text in the box is not sent while the switch is off. The jar is still empty when the request
    // goes out, so there is no Cookie header, and sid=abc is shown only because the response set
    // it.
    s.cookieText = "ignored=1";
    SubmissionResult r = RunSubmission(s);
    EXPECT_FALSE(OnlyRequest().HasHeader("Cookie"));
    EXPECT_EQ(r.cookieText, "sid=abc");
}

TEST_F(SubmissionTest, SizeCountsTheBodyAsTheViewReadsItBack) {
    responseBody = std::string(999, 'x') + "\n" + std::string(500, 'y') + "\n"; // 1501 bytes
    // Replacing the whole list also takes away the date, so both the server and the date part of
    // the status line are empty.
    responseHeaders = {"server: lower-case name"};
    SubmissionResult r = RunSubmission(Settings());
    // 999 + CR LF + 500, the final break dropped; a lower-case "server:" is not found.
    EXPECT_EQ(r.statusText, " 1.50KB / 10ms /  / ");
}

TEST_F(SubmissionTest, TheBytesReceivedStayKnownBesideTheDecodedBody) {
    // A UTF-8 body with an invalid byte: decoded, the byte becomes "?", but the bytes as they came
    // are kept whole. A GBK body is its own text, held once.
    const std::string utf8 = "\xE4\xB8\xAD\xFF<meta charset=utf-8>";
    responseBody = utf8;
    SubmissionResult r = RunSubmission(Settings());
    EXPECT_EQ(r.codePage, cpUTF8);
    // E4 B8 AD is U+4E2D, which is D6 D0 in GBK. The meta tag is what marks this body as UTF-8.
    EXPECT_EQ(r.body, "\xD6\xD0?<meta charset=utf-8>");
    EXPECT_EQ(r.ReceivedBody(), utf8);
    EXPECT_FALSE(r.Utf8Text().has_value()); // its text in UTF-8 is no longer these bytes

    // Well-formed, the bytes are the text in UTF-8, and a writer of UTF-8 may take them as they are.
    responseBody = "\xE4\xB8\xAD<meta charset=utf-8>";
    r = RunSubmission(Settings());
    EXPECT_EQ(r.body, "\xD6\xD0<meta charset=utf-8>");
    // Has to hold before the value is read through the optional.
    ASSERT_TRUE(r.Utf8Text().has_value());
    EXPECT_EQ(*r.Utf8Text(), responseBody);

    // Without the meta tag the bytes are taken as GBK and need no conversion, even with the stray
    // FF. No second copy is kept then, and ReceivedBody gives the body itself.
    responseBody = "\xD6\xD0\xFF";
    r = RunSubmission(Settings());
    EXPECT_FALSE(r.receivedBytes.has_value());
    EXPECT_EQ(r.ReceivedBody(), responseBody);
    EXPECT_FALSE(r.Utf8Text().has_value());

    SubmissionSettings off = Settings();
    // With detection off, the same body with its meta tag stays as the bytes that came.
    off.autoCodePage = false;
    responseBody = utf8;
    r = RunSubmission(off);
    EXPECT_EQ(r.body, utf8);
    EXPECT_EQ(r.ReceivedBody(), utf8);
}

TEST_F(SubmissionTest, RefererFieldBecomesTheLastLocation) {
    // Raw GBK bytes in a Location are shown as they came, not escaped or converted.
    size_t sent = 0;
    for (const std::string location : {"relative/next", "/\xD6\xD0?q=\xCE\xC4"}) {
        responseHeaders = {"Location: " + location};
        SubmissionSettings s = Settings();
        s.autoRedirect = false;
        s.referer = "http://before.example/";
        SubmissionResult r = RunSubmission(s);
        const auto requests = server.Requests();
        // The fixture's server keeps its requests over both rounds, so the count must be 1 and
        // then 2, and the newest request is the last one.
        ASSERT_EQ(requests.size(), ++sent);
        EXPECT_EQ(requests.back().Header("Referer"), "http://before.example/");
        // The field's old text went out as the Referer header; afterwards the result holds the
        // Location for the field instead.
        EXPECT_EQ(r.refererText, location);
    }
}

TEST_F(SubmissionTest, FailedRequestGivesEmptyResults) {
    for (const char* url : {"", "127.0.0.1:1/"}) {
        SubmissionSettings s;
        s.url = url;
        // A failed request still writes the cookie box, and writes it empty, so this text does not
        // survive.
        s.cookieText = "kept?";
        SubmissionResult r = RunSubmission(s);
        EXPECT_EQ(r.body, "") << url;
        EXPECT_EQ(r.caption, "HTML-cpNone") << url;
        // The elapsed time is not pinned here: the 10 bytes before it and the 8 bytes after it are
        // compared, and the number between them is left open.
        EXPECT_EQ(r.statusText.substr(0, 10), " 0.00KB / ") << url;
        EXPECT_EQ(r.statusText.substr(r.statusText.size() - 8), "ms /  / ") << url;
        EXPECT_TRUE(r.cookieBoxWritten) << url;
        EXPECT_EQ(r.cookieText, "") << url;
        EXPECT_EQ(r.headersText, "") << url;
        EXPECT_EQ(r.refererText, "") << url;
        EXPECT_FALSE(r.received) << url;
    }
}

TEST_F(SubmissionTest, SessionThatCannotOpenSaysWhyAndLeavesNoCurrentSession) {
    // The address 1 belongs to no object and is never dereferenced here. It only makes it visible
    // that a failed open sets the caller's pointer to null.
    THTTP* current = reinterpret_cast<THTTP*>(0x1);
    SubmissionSettings s = Settings();
    s.customHeader = true;
    // The line feed inside the user agent makes the session fail to open, so the error is an
    // invalid parameter and no request reaches the server.
    s.headerLines = {"UserAgent=broken\nagent"};
    const SubmissionResult r = RunSubmission(s, &current);
    EXPECT_EQ(r.sessionOpenFailure, "InternetOpen Error!");
    EXPECT_EQ(r.errorCode, ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(r.received);
    EXPECT_EQ(current, nullptr);
    EXPECT_TRUE(server.Requests().empty());

    // After a submission whose session does open, the pointer must be null again as well: the
    // session does not outlive the call.
    current = nullptr;
    RunSubmission(Settings(), &current);
    EXPECT_EQ(current, nullptr);
}

TEST_F(SubmissionTest, TraceLinesOfTheSubmissionAreCollectedAndPassedOn) {
    SubmissionSettings s;
    // Nothing is expected to listen on port 1, so connecting fails with 12029, WinHTTP's code for
    // no connection.
    s.url = "127.0.0.1:1/";
    SubmissionResult r = RunSubmission(s);
    EXPECT_EQ(r.trace, std::vector<std::string>{"SendRequest Fail! error:12029"});
    EXPECT_EQ(trace, r.trace); // the sink installed before still gets them
}

// Each submission reports only its own session's lines, also while another runs on another thread.
TEST_F(SubmissionTest, TraceLinesStayWithTheirOwnSubmissionAcrossThreads) {
    ScriptedServer broken{Reply::Raw("no status line\r\n\r\n")};
    // The two sides fail at different steps with different texts, so a line that strayed into the
    // other side's trace would show up. Each side's traces are filled by one thread alone and read
    // only after the join, so they need no lock.
    struct Side {
        std::string url;
        std::string line;
        std::vector<std::vector<std::string>> traces;
    } sides[] = {{"127.0.0.1:1/", "SendRequest Fail! error:12029", {}},
                 {broken.Url("/"), "RecvReponse Fail! error:12152", {}}};
    constexpr int Rounds = 20;
    auto run = [](Side& side) {
        SubmissionSettings s;
        s.url = side.url;
        for (int i = 0; i < Rounds; ++i)
            side.traces.push_back(RunSubmission(s).trace);
    };
    // std::thread copies its arguments, so without std::ref the traces would land in a copy. The
    // other side runs on this thread meanwhile, so that the two overlap.
    std::thread other(run, std::ref(sides[1]));
    run(sides[0]);
    other.join();
    for (const Side& side : sides)
        for (const auto& lines : side.traces)
            EXPECT_EQ(lines, std::vector<std::string>{side.line}) << side.url;
    // Each of the 40 submissions gives one line, and all of them go to the one sink that both
    // threads share.
    EXPECT_EQ(trace.size(), 2u * Rounds); // and every line reached the sink whole
}

} // namespace
