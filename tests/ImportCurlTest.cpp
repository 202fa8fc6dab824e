// curl command lines read as the request curl would send: the browsers' "Copy as cURL" forms
// (bash and cmd), curl's options, the shells' quoting, and text that is no command.
#include "core/ImportCurl.h"
#include "core/ImportWords.h"
#include "core/ShellWords.h"
#include "support/Bytes.h"
#include "support/Processes.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace std::string_literals;
using testing_bytes::ToHex;
using Headers = std::vector<std::pair<std::string, std::string>>;

namespace {

// Gives curl command lines, from fixture files and from strings in the tests, to ParseCurlCommand
// and compares the ImportedRequest that comes back field by field. Commands that must be
// understood go through Parsed, and those that must be refused call the parser directly and
// compare the kind of error. The steps beneath the parser are also tested alone: the two word
// splitters, one for POSIX shells and one for cmd, and the checks that tell the shells apart and
// find the word curl. Fixture files are found by name in the directory the build gives as
// WENDROP_IMPORT_FIXTURES.
std::string Fixture(const std::string& name) {
    return testing_process::ReadFile(std::filesystem::path(WENDROP_IMPORT_FIXTURES) / name);
}

// A refused command is recorded as a failure with its reason, and an empty request is returned
// instead of reading a missing one. The test then goes on, so one refusal is usually followed by
// failures on the single fields.
ImportedRequest Parsed(std::string_view command) {
    const ImportOutcome outcome = ParseCurlCommand(command);
    EXPECT_TRUE(outcome) << ErrorText(outcome.error, Words::English) << "\n" << command;
    return outcome ? *outcome.request : ImportedRequest{};
}

// These are the gaps found while reading the command, carried inside the request itself. Order and
// repeats are kept, so two -F options must show as two Multipart entries.
std::vector<ImportGap::Kind> GapKinds(const ImportedRequest& request) {
    std::vector<ImportGap::Kind> kinds;
    for (const ImportGap& gap : request.gaps)
        kinds.push_back(gap.kind);
    return kinds;
}

const std::string ChromeAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                                "Gecko) Chrome/124.0.0.0 Safari/537.36";
// Shared by the rows that load a page or submit a form; the json row has an Accept value of its
// own.
const std::string Accept = "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,"
                           "image/apng,*/*;q=0.8,application/signed-exchange;v=b3;q=0.7";

// What each copied request must read as, whichever browser and shell copied it.
struct Copied {
    // Also the middle part of the fixture's file name: "get" with chrome and bash is read from
    // chrome-get.bash.txt.
    const char* name;
    std::string url, method;
    // A field without a value must be absent from the parsed request, which is not the same as
    // being present and empty.
    std::optional<std::string> body, referer, cookie;
    Headers headers; // besides the user agent, with Chrome's lower-case names
};

// Percent escapes must come through undecoded, as in "p%40ss+word". The json row puts an
// apostrophe, a percent sign, an exclamation mark and double quotes into one body, characters that
// bash or cmd treat specially, so it passes only if the quoting is undone exactly. A new row needs
// a fixture for each browser and shell.
const Copied CopiedRequests[] = {
    {"get",
     "https://www.example.com/search?q=%E4%B8%AD%E6%96%87&page=2",
     "GET",
     std::nullopt,
     "https://www.example.com/",
     std::nullopt,
     {{"accept", Accept}, {"accept-language", "zh-CN,zh;q=0.9,en;q=0.8"}}},
    {"form",
     "https://www.example.com/login",
     "POST",
     "user=alice&pass=p%40ss+word&remember=on",
     "https://www.example.com/login",
     std::nullopt,
     {{"accept", Accept},
      {"content-type", "application/x-www-form-urlencoded"},
      {"origin", "https://www.example.com"}}},
    {"json",
     "https://api.example.com/v1/items?id=7",
     "POST",
     R"({"name":"O'Brien","note":"50% off!","tags":["a","b"]})",
     std::nullopt,
     std::nullopt,
     {{"accept", "application/json, text/plain, */*"},
      {"content-type", "application/json;charset=UTF-8"},
      {"x-requested-with", "XMLHttpRequest"}}},
    {"cookies",
     "https://www.example.com/account",
     "GET",
     std::nullopt,
     std::nullopt,
     "sid=abc123; theme=dark; cart=%7B%22n%22%3A2%7D",
     {{"accept", Accept}, {"cache-control", "no-cache"}, {"x-empty", ""}}},
};

// The headers a browser adds to what every browser sends: Chrome's client hints on a page load,
// Firefox's own encoding list (and no empty header: it copies none).
Headers ExpectedHeaders(const Copied& c, const std::string& browser) {
    // Headers are compared as an ordered list, so the order of the steps here is part of the
    // expectation: the row's own headers, then the client hints, then Firefox's encoding list.
    Headers expected;
    for (const auto& [name, value] : c.headers)
        if (browser != "firefox" || !value.empty()) expected.emplace_back(name, value);
    // The name is a plain character pointer, and comparing it with a literal directly would
    // compare addresses, hence the std::string. Edge is left out here, so its copies must carry no
    // client hints.
    if (browser == "chrome" && std::string(c.name) == "get") {
        expected.emplace_back("sec-ch-ua",
                              R"("Chromium";v="124", "Google Chrome";v="124", "Not-A.Brand";v="99")");
        expected.emplace_back("sec-ch-ua-mobile", "?0");
        expected.emplace_back("sec-ch-ua-platform", "\"Windows\"");
    }
    if (browser == "firefox") expected.emplace_back("accept-encoding", "gzip, deflate, br");
    return expected;
}

Headers LowerCaseNames(Headers headers) {
    // Changes the names and leaves the values, whose case matters. The cast to unsigned char is
    // needed because std::tolower is undefined for negative values, which a plain char above 127
    // can have.
    for (auto& header : headers)
        for (char& c : header.first)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return headers;
}

// Four rows, three browsers and two shells make 24 fixtures. The parser is never told which shell
// a text came from and has to find out by itself.
TEST(ImportCurlTest, EachBrowsersCopyAsCurlReadsAsTheRequestItCopied) {
    for (const Copied& c : CopiedRequests) {
        for (const std::string browser : {"chrome", "edge", "firefox"}) {
            // Holds the bash reading until the cmd one is compared with it. This needs bash to
            // stay first in the list of shells, and the variable to start empty for each browser.
            std::optional<ImportedRequest> bash;
            for (const std::string shell : {"bash", "cmd"}) {
                const std::string file = browser + "-" + c.name + "." + shell + ".txt";
                SCOPED_TRACE(file);
                const ImportedRequest r = Parsed(Fixture(file));
                EXPECT_EQ(r.url, c.url);
                EXPECT_EQ(r.method, c.method);
                EXPECT_EQ(r.hasBody, c.body.has_value());
                EXPECT_EQ(r.body, c.body.value_or(""));
                EXPECT_EQ(r.referer, c.referer);
                EXPECT_EQ(r.cookie, c.cookie);
                // An assertion that stops the test, because the lines below look inside the value.
                // The files after this one are then not checked.
                ASSERT_TRUE(r.userAgent);
                EXPECT_NE(r.userAgent->find(browser == "firefox" ? "Firefox/125.0" : "Chrome/124.0.0.0"),
                          std::string::npos);
                // Compares two truths, so the ending must be there for Edge and must be missing
                // for the other two. The Chrome check above cannot tell Edge apart, as its agent
                // names Chrome as well.
                EXPECT_EQ(browser == "edge", r.userAgent->ends_with(" Edg/124.0.0.0"));
                EXPECT_EQ(LowerCaseNames(r.headers), ExpectedHeaders(c, browser));
                EXPECT_TRUE(r.gaps.empty()) << r.gaps.size();
                EXPECT_FALSE(r.host); // Connection and Host never come along
                if (bash)
                    EXPECT_EQ(r, *bash) << "the cmd form reads otherwise than the bash form";
                else
                    bash = r;
            }
        }
    }
}

TEST(ImportCurlTest, OptionsReadAsCurlSendsThem) {
    struct Case {
        const char* command;
        std::string url;
        // An explicit -X wins, even when it says GET and there is a body. Without it, -I gives
        // HEAD, -T gives PUT, data or a form gives POST, and everything else, data moved by -G
        // included, gives GET.
        std::string method;
        // Data options are joined with "&" in the order given. With --data-urlencode only the part
        // after the first "=" is encoded: "a=b c-._~+&" becomes "a=b+c-._~%2B%26", "=x y" loses
        // its "=" and "z z" is encoded whole. An "@" names a file except under --data-raw; the
        // file is not read, so the body is present but empty. A form or an upload leaves no body
        // at all.
        std::optional<std::string> body;
        // Holds what options add as well as what -H gives: "-u us:pa" becomes Basic with the
        // Base64 of "us:pa", and "u:p%40" in a URL is decoded to "u:p@" first. The extra headers
        // of --json and --compressed give way to one the command sets itself. "X;" sends an empty
        // header, "Y:" sends none, and "Z:  1 " loses its leading blanks but keeps the last one.
        // Host and the headers for length and connection are left out without a gap.
        Headers headers;
        // Empty by default, so most rows can leave it out, and those rows then demand that nothing
        // is reported. Options that only affect output or retries pass silently. Options known but
        // not supported are told apart from unknown ones, and brackets in a URL count as a glob
        // unless -g is given or they are escaped.
        std::vector<ImportGap::Kind> gaps = {};
    } cases[] = {
        {"curl http://h/p", "http://h/p", "GET", std::nullopt, {}},
        {"curl -d a=1 --data b=2 --data-ascii c=3 http://h/", "http://h/", "POST", "a=1&b=2&c=3", {}},
        {"curl --data-raw @x --data-binary 'y z' http://h/", "http://h/", "POST", "@x&y z", {}},
        {"curl --data-urlencode 'a=b c-._~+&' --data-urlencode '=x y' --data-urlencode 'z z' http://h/",
         "http://h/",
         "POST",
         "a=b+c-._~%2B%26&x+y&z+z",
         {}},
        {"curl -G -d a=1 -d b=2 'http://h/p?x=1'", "http://h/p?x=1&a=1&b=2", "GET", std::nullopt, {}},
        {"curl -G -d a=1 http://h/p", "http://h/p?a=1", "GET", std::nullopt, {}},
        {"curl -XPUT -dx http://h/", "http://h/", "PUT", "x", {}},
        {"curl -X GET -d x http://h/", "http://h/", "GET", "x", {}},
        {"curl -I http://h/", "http://h/", "HEAD", std::nullopt, {}},
        {"curl -sSLv -o /dev/null -w '%{http_code}' --retry 3 http://h/",
         "http://h/",
         "GET",
         std::nullopt,
         {}},
        {"curl -F a=1 -F f=@x.txt http://h/",
         "http://h/",
         "POST",
         std::nullopt,
         {},
         {ImportGap::Multipart, ImportGap::Multipart}},
        {"curl -T file.bin http://h/", "http://h/", "PUT", std::nullopt, {}, {ImportGap::FileUpload}},
        {"curl --data-binary @body.bin http://h/", "http://h/", "POST", "", {}, {ImportGap::FileReference}},
        {"curl -d @- http://h/", "http://h/", "POST", "", {}, {ImportGap::FileReference}},
        {"curl --data-urlencode name@file http://h/",
         "http://h/",
         "POST",
         "",
         {},
         {ImportGap::FileReference}},
        {"curl -H @headers.txt http://h/", "http://h/", "GET", std::nullopt, {}, {ImportGap::FileReference}},
        {"curl -u us:pa http://h/", "http://h/", "GET", std::nullopt, {{"Authorization", "Basic dXM6cGE="}}},
        {"curl -u us http://h/", "http://h/", "GET", std::nullopt, {}, {ImportGap::PasswordPrompt}},
        {"curl http://u:p%40@h/x", "http://h/x", "GET", std::nullopt, {{"Authorization", "Basic dTpwQA=="}}},
        {"curl --oauth2-bearer t0k http://h/",
         "http://h/",
         "GET",
         std::nullopt,
         {{"Authorization", "Bearer t0k"}}},
        {"curl -r 0-99 http://h/", "http://h/", "GET", std::nullopt, {{"Range", "bytes=0-99"}}},
        {"curl --json '{\"a\":1}' http://h/",
         "http://h/",
         "POST",
         "{\"a\":1}",
         {{"Content-Type", "application/json"}, {"Accept", "application/json"}}},
        {"curl --json '[1]' -H 'Accept: */*' http://h/",
         "http://h/",
         "POST",
         "[1]",
         {{"Accept", "*/*"}, {"Content-Type", "application/json"}}},
        {"curl --compressed http://h/",
         "http://h/",
         "GET",
         std::nullopt,
         {{"Accept-Encoding", "deflate, gzip, br, zstd"}}},
        {"curl --compressed -H 'Accept-Encoding: gzip' http://h/",
         "http://h/",
         "GET",
         std::nullopt,
         {{"Accept-Encoding", "gzip"}}},
        {"curl -H 'X;' -H 'Y:' -H 'Z:  1 ' -H 'W: a:b;c' http://h/",
         "http://h/",
         "GET",
         std::nullopt,
         {{"X", ""}, {"Z", "1 "}, {"W", "a:b;c"}}},
        {"curl -H 'Host: other' -H 'Content-Length: 5' -H 'Connection: close' -H 'Transfer-Encoding: "
         "chunked' http://h/",
         "http://h/",
         "GET",
         std::nullopt,
         {}},
        {"curl -H nocolon -H ': v' http://h/",
         "http://h/",
         "GET",
         std::nullopt,
         {},
         {ImportGap::BadHeader, ImportGap::BadHeader}},
        {"curl --frobnicate -Z http://h/",
         "http://h/",
         "GET",
         std::nullopt,
         {},
         {ImportGap::UnknownOption, ImportGap::UnknownOption}},
        {"curl --http2 --cacert ca.pem http://h/",
         "http://h/",
         "GET",
         std::nullopt,
         {},
         {ImportGap::UnsupportedOption, ImportGap::UnsupportedOption}},
        {"curl 'http://h/[1-3].html'", "http://h/[1-3].html", "GET", std::nullopt, {}, {ImportGap::UrlGlob}},
        {"curl -g 'http://h/{a}[1].html'", "http://h/{a}[1].html", "GET", std::nullopt, {}},
        {"curl 'http://h/\\[1\\]\\{a\\}'", "http://h/[1]{a}", "GET", std::nullopt, {}},
        {"curl.exe --url http://h/", "http://h/", "GET", std::nullopt, {}},
        {"/usr/bin/curl http://h/", "http://h/", "GET", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const ImportedRequest r = Parsed(c.command);
        EXPECT_EQ(r.url, c.url);
        EXPECT_EQ(r.method, c.method);
        // Checked beside the body, since a missing body and an empty one both read as "".
        EXPECT_EQ(r.hasBody, c.body.has_value());
        EXPECT_EQ(r.body, c.body.value_or(""));
        EXPECT_EQ(r.headers, c.headers);
        EXPECT_EQ(GapKinds(r), c.gaps);
    }
}

TEST(ImportCurlTest, CookiesAgentsAndReferersComeFromTheirOptionsUnlessAHeaderGivesThem) {
    // Several -b options become one cookie, joined with "; ", and the ";auto" ending of -e is not
    // part of the referer.
    ImportedRequest r = Parsed("curl -b a=1 -b 'b=2' -A ua -e 'http://r/;auto' http://h/");
    EXPECT_EQ(r.cookie, "a=1; b=2");
    EXPECT_EQ(r.userAgent, "ua");
    EXPECT_EQ(r.referer, "http://r/");
    // A header wins over the option for the same field and replaces it instead of joining it: the
    // result is "c=3", not "a=1; c=3". The lower-case "user-agent" shows that names match in any
    // case.
    r = Parsed("curl -b a=1 -H 'Cookie: c=3' -A ua -H 'user-agent: hu' -e r1 -H 'Referer: r2' http://h/");
    EXPECT_EQ(r.cookie, "c=3");
    EXPECT_EQ(r.userAgent, "hu");
    EXPECT_EQ(r.referer, "r2");
    // A -b value without "=" is a file name, so it is reported and gives no cookie. The empty
    // value is neither a cookie nor a file, which is why just one gap is expected.
    r = Parsed("curl -b cookies.txt -b '' http://h/");
    EXPECT_FALSE(r.cookie);
    ASSERT_EQ(r.gaps.size(), 1u);
    EXPECT_EQ(r.gaps[0], (ImportGap{ImportGap::CookieFile, "cookies.txt"}));
}

TEST(ImportCurlTest, SwitchesAndLimitsAreKept) {
    ImportedRequest r =
        Parsed("curl -sSLk -x http://proxy:3128 --noproxy '*' -m 2.5 --connect-timeout 3 https://h/");
    EXPECT_TRUE(r.followRedirects);
    EXPECT_TRUE(r.insecure);
    EXPECT_EQ(r.proxy, "http://proxy:3128");
    EXPECT_EQ(r.noProxy, "*");
    EXPECT_EQ(r.maxTimeMs, 2500);
    EXPECT_EQ(r.connectTimeoutMs, 3000);
    EXPECT_TRUE(r.gaps.empty());
    // The later option wins, so --no-location takes back the -L before it.
    r = Parsed("curl -L --no-location http://h/");
    EXPECT_FALSE(r.followRedirects);
    // A limit under half a millisecond is still a limit, never 0 ("none").
    r = Parsed("curl -m 0.0001 http://h/");
    // 0.0001 seconds is 0.1 milliseconds, which plain rounding would turn into 0.
    EXPECT_EQ(r.maxTimeMs, 1);
}

TEST(ImportCurlTest, ShellsHandOnTheWordsTheyQuote) {
    using Words = std::vector<std::string>;
    struct Case {
        const char* text;
        Words words;
    } posix[] = {
        {"curl 'a b' \"c d\" e\\ f ''", {"curl", "a b", "c d", "e f", ""}},
        {"curl $'\\x41\\101\\u4e2d\\t\\'\\\\\\e\\cA\\q'", {"curl", "AA\xE4\xB8\xAD\t'\\\x1b\x01\\q"}},
        {"curl a \\\n  b \\\r\n  c", {"curl", "a", "b", "c"}},
        {"curl \"a\\\"b\\$c\\\\d\\e $ x\"", {"curl", "a\"b$c\\d\\e $ x"}},
        {"curl $\"x\" $ y", {"curl", "x", "$", "y"}},
        {"\n\ncurl a; rm -rf x", {"curl", "a"}},
        {"curl a | jq .", {"curl", "a"}},
        {"curl a # a comment\n", {"curl", "a"}},
        {"curl a#b", {"curl", "a#b"}},
    };
    for (const Case& c : posix) {
        const ShellWordsResult words = SplitPosixWords(c.text);
        // Words are one alternative of the result. The check has to stop the test, since std::get
        // throws when another alternative is held.
        ASSERT_TRUE(std::holds_alternative<Words>(words)) << c.text;
        EXPECT_EQ(std::get<Words>(words), c.words) << c.text;
    }
    // A caret outside plain quotes is dropped and shields the next character, while inside them it
    // is text: "e^f" keeps it. A caret at a line end joins the lines, but a second line break
    // after it is data and is read as one LF, so the value is "a\nb". A doubled quote and a
    // backslash before a quote both give a quote, and other backslashes stay, as in a\b. An
    // unshielded "&" ends the command.
    Case cmd[] = {
        {"curl ^\"a b^\" ^\n  -H ^\"x: ^\\^\"q^\\^\"^\"", {"curl", "a b", "-H", "x: \"q\""}},
        {"curl ^\"a^\r\n\r\nb^\" ^\r\n  c", {"curl", "a\nb", "c"}},
        {"curl \"a\"\"b\" \"c\"%\"d\" \"e^f\"", {"curl", "a\"b", "c%d", "e^f"}},
        {"curl \"x \\\"y\\\" \\\\\\\" z\" a\\b", {"curl", "x \"y\" \\\" z", "a\\b"}},
        {"curl ^\"50^%^ off^&more^\" & echo", {"curl", "50% off&more"}},
    };
    for (const Case& c : cmd) {
        const ShellWordsResult words = SplitCmdWords(c.text);
        ASSERT_TRUE(std::holds_alternative<Words>(words)) << c.text;
        EXPECT_EQ(std::get<Words>(words), c.words) << c.text;
    }
}

TEST(ImportCurlTest, TheCmdFormIsKnownByItsCaretsAndDoubledQuotes) {
    // The choice changes the meaning: "a""b" is a"b for cmd but ab for a POSIX shell. A caret
    // before a quote, a line end or the end of the text is a sign of cmd, and so is a doubled
    // quote with text on both sides.
    for (const char* text : {"curl ^\"http://h/^\"", "curl http://h/ ^\n  -v", "curl http://h/ ^\r\n  -v",
                             "curl \"http://h/\" -d \"a\"\"b\"", "curl http://h/ ^"})
        EXPECT_TRUE(LooksLikeCmd(text)) << text;
    // None of these is enough: a caret inside single quotes, three quotes ending a word, or four
    // in a row, which POSIX shells read as empty strings.
    for (const char* text : {"curl 'http://h/' -H \"b\"\"\"", "curl \"http://h/\" -d \"a b\"", "curl 'a^b'",
                             "curl -d \"\"\"\" http://h/"})
        EXPECT_FALSE(LooksLikeCmd(text)) << text;
}

TEST(ImportCurlTest, TextThatIsNoCommandSaysWhyAndGivesNothing) {
    struct Case {
        // A std::string rather than a pointer, so that the row with a zero byte, written with the
        // s suffix, is carried at its full length.
        std::string text;
        // A caret at the very end counts as a trailing backslash, and an escape that yields a zero
        // byte is told apart from a zero byte in the text itself. Variables, command substitution
        // and redirection are refused rather than passed on as literal text, because their meaning
        // depends on a shell that is not run. A line break is refused in -H, -A and -b alike,
        // since each of them ends up in the head of the request.
        ImportError::Kind error;
    } cases[] = {
        {"curl 'abc", ImportError::UnbalancedQuote},
        {"curl \"abc", ImportError::UnbalancedQuote},
        {"curl $'abc", ImportError::UnbalancedQuote},
        {"curl ^\"abc", ImportError::UnbalancedQuote},
        {"curl http://h/ \\", ImportError::TrailingBackslash},
        {"curl http://h/ ^", ImportError::TrailingBackslash},
        {"curl -d $'\\x00' http://h/", ImportError::NulEscape},
        {"curl -d $'a\\0b' http://h/", ImportError::NulEscape},
        {"curl -d $'\\u0000' http://h/", ImportError::NulEscape},
        {"curl http://h/ -d \"$HOME\"", ImportError::ShellSyntax},
        {"curl http://h/$(id)", ImportError::ShellSyntax},
        {"curl `id`", ImportError::ShellSyntax},
        {"curl http://h/ > out.html", ImportError::ShellSyntax},
        {"curl http://h/ -d 'a\0b'"s, ImportError::NulByte},
        {"curl http://h/ -H", ImportError::MissingValue},
        {"curl -X", ImportError::MissingValue},
        {"curl -d a=1", ImportError::NoUrl},
        {"curl http://a/ http://b/", ImportError::SecondUrl},
        {"curl -m soon http://h/", ImportError::BadNumber},
        {"curl --connect-timeout -1 http://h/", ImportError::BadNumber},
        {"curl -H $'X: a\\r\\nY: b' http://h/", ImportError::LineBreakInHeader},
        {"curl -A $'a\\nb' http://h/", ImportError::LineBreakInHeader},
        {"curl -b $'a=1\\nb' http://h/", ImportError::LineBreakInHeader},
        {"wget http://h/", ImportError::Unrecognised},
        {"", ImportError::Unrecognised},
    };
    for (const Case& c : cases) {
        const ImportOutcome outcome = ParseCurlCommand(c.text);
        // The input is shown as hex because some rows hold bytes that would spoil or cut short a
        // printed message.
        EXPECT_FALSE(outcome) << ToHex(c.text);
        EXPECT_EQ(outcome.error.kind, c.error)
            << ToHex(c.text) << ": " << ErrorText(outcome.error, Words::English);
    }
}

TEST(ImportCurlTest, LargeCommandsAndBytesThatAreNoUtf8ComeThroughWhole) {
    // 1 << 20 is 1,048,576 bytes, to show that a body is not cut at some fixed size.
    const std::string data(1 << 20, 'x');
    ImportedRequest r = Parsed("curl --data-raw '" + data + "' http://h/");
    EXPECT_EQ(r.body, data);
    // The escapes make bytes that are not valid UTF-8, and they must arrive unchanged in both a
    // header and the body.
    r = Parsed("curl -H $'X-Gbk: \\xd6\\xd0\\xff' -d $'\\xd6\\xd0\\x01' http://h/");
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(ToHex(r.headers[0].second), ToHex("\xd6\xd0\xff"));
    EXPECT_EQ(ToHex(r.body), ToHex("\xd6\xd0\x01"));
}

TEST(ImportCurlTest, OnlyACommandNamingCurlIsOne) {
    // Blanks and line breaks before the name are skipped, ".exe" is accepted and case is ignored.
    // The name has to be a whole word with something after it, so "curly" and a bare "curl" both
    // fail.
    EXPECT_TRUE(StartsWithCurl("  curl http://h/"));
    EXPECT_TRUE(StartsWithCurl("\r\ncurl.exe ^\"http://h/^\""));
    EXPECT_TRUE(StartsWithCurl("CURL http://h/"));
    EXPECT_FALSE(StartsWithCurl("curly http://h/"));
    EXPECT_FALSE(StartsWithCurl("curl"));
    EXPECT_FALSE(StartsWithCurl("GET / HTTP/1.1"));
}

} // namespace
