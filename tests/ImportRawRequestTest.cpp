// Raw HTTP/1.x requests as proxies, captures and browsers' "view source" show them, read into the
// request they are; and requests whose framing does not add up, refused with the reason.
#include "core/ImportRawRequest.h"
#include "core/ImportWords.h"
#include "core/RequestImport.h"
#include "support/Bytes.h"
#include "support/Processes.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace std::string_literals;
using testing_bytes::ToHex;
using Headers = std::vector<std::pair<std::string, std::string>>;

namespace {

// Gives the text of HTTP/1.x requests to ParseRawRequest and compares the request that comes back,
// or the reason it was refused. Requests that must be accepted go through Parsed, and refusals
// call the parser directly and look at the kind of error. Host, Referer, Cookie and User-Agent are
// expected in fields of their own, and the list of headers holds the rest in order. The last test
// covers the step before any parsing, where the beginning of a text decides which form it is.
std::string Fixture(const std::string& name) {
    return testing_process::ReadFile(std::filesystem::path(WENDROP_IMPORT_FIXTURES) / name);
}

// A refusal is recorded together with the text that caused it, and an empty request is returned so
// that the caller's other checks can still run.
ImportedRequest Parsed(std::string_view text) {
    const ImportOutcome outcome = ParseRawRequest(text);
    EXPECT_TRUE(outcome) << ErrorText(outcome.error, Words::English) << "\n" << text;
    return outcome ? *outcome.request : ImportedRequest{};
}

TEST(ImportRawRequestTest, ABrowsersRequestHeadWithLfLineEnds) {
    const ImportedRequest r = Parsed(Fixture("raw-get.txt"));
    EXPECT_EQ(r.url, "http://www.example.com/search?q=%E4%B8%AD");
    EXPECT_EQ(r.method, "GET");
    EXPECT_FALSE(r.hasBody);
    EXPECT_EQ(r.host, "www.example.com");
    EXPECT_EQ(r.referer, "http://www.example.com/");
    EXPECT_EQ(r.cookie, "sid=abc123; theme=dark");
    EXPECT_EQ(r.userAgent, "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                           "Chrome/124.0.0.0 Safari/537.36");
    // The list is compared whole, so a header already moved to its own field must not show up here
    // a second time.
    EXPECT_EQ(r.headers, (Headers{{"Cache-Control", "no-cache"},
                                  {"Accept", "text/html,application/xhtml+xml"},
                                  {"Accept-Encoding", "gzip, deflate"},
                                  {"Accept-Language", "zh-CN,zh;q=0.9"}}));
    EXPECT_TRUE(r.gaps.empty());
}

TEST(ImportRawRequestTest, APostWithCrLfAndItsContentLength) {
    const ImportedRequest r = Parsed(Fixture("raw-post.txt"));
    EXPECT_EQ(r.url, "https://www.example.com/login"); // port 443 means https
    EXPECT_EQ(r.method, "POST");
    EXPECT_TRUE(r.hasBody);
    // The form data stays escaped: "%40" and "+" are not decoded, as they are the bytes to be
    // sent.
    EXPECT_EQ(r.body, "user=alice&pass=p%40ss+word&remember=on");
    EXPECT_EQ(r.headers, (Headers{{"Content-Type", "application/x-www-form-urlencoded"}}));
}

TEST(ImportRawRequestTest, AnAbsoluteTargetWithAChunkedBody) {
    const ImportedRequest r = Parsed(Fixture("raw-put-chunked.txt"));
    EXPECT_EQ(r.url, "http://api.example.com/v1/items/7");
    EXPECT_EQ(r.method, "PUT");
    EXPECT_EQ(r.body, "{\"a\":1}");
    // There is no Transfer-Encoding in this list: the body is kept joined, without chunk sizes, so
    // that header would no longer describe it.
    EXPECT_EQ(r.headers, (Headers{{"Content-Type", "application/json"}}));
}

// With Content-Length: 3 the text "abc\n" gives "abc", since one line break after the body is
// taken as left by the paste. Without a length, the rest of the text is the body, less one last
// line break. In the chunked row "3;x=y" is a chunk of 3 bytes whose extension is ignored, and the
// trailer "T: 1" is dropped. Chunking makes the length of 99 irrelevant.
TEST(ImportRawRequestTest, BodiesAreTakenAsTheHeadFramesThem) {
    struct Case {
        const char* name;
        std::string text;
        // No value means hasBody must be false. Content-Length: 0 is different: a body is present
        // and empty.
        std::optional<std::string> body;
    } cases[] = {
        {"no body", "GET / HTTP/1.1\r\nHost: h\r\n\r\n", std::nullopt},
        {"no empty line after the head", "GET / HTTP/1.1\nHost: h", std::nullopt},
        {"a line break pasted after the body", "POST / HTTP/1.1\nHost: h\nContent-Length: 3\n\nabc\n", "abc"},
        {"an empty body", "POST / HTTP/1.1\nHost: h\nContent-Length: 0\n\n", ""},
        {"a body without Content-Length, a last line break left out",
         "POST / HTTP/1.1\nHost: h\n\na=1\nb=2\n", "a=1\nb=2"},
        {"zero bytes and bytes that are no UTF-8",
         "POST / HTTP/1.1\nHost: h\nContent-Length: 4\n\n\0\xff\xd6\xd0"s, "\0\xff\xd6\xd0"s},
        {"chunks with extensions and trailers",
         "POST / HTTP/1.1\nHost: h\nTransfer-Encoding: gzip, chunked\n\n3;x=y\nabc\n0\nT: 1\n\n", "abc"},
        {"chunked wins over Content-Length",
         "POST / HTTP/1.1\nHost: h\nContent-Length: 99\nTransfer-Encoding: chunked\n\n1\r\nz\r\n0\r\n\r\n",
         "z"},
    };
    for (const Case& c : cases) {
        const ImportedRequest r = Parsed(c.text);
        EXPECT_EQ(r.hasBody, c.body.has_value()) << c.name;
        EXPECT_EQ(ToHex(r.body), ToHex(c.body.value_or(""))) << c.name;
    }
}

// One spare line break is forgiven, but "ab\n\n" with a length of 2 has two and is refused. A body
// that is too short or too long is refused too, never padded or cut. Chunks fail on a size that is
// not hexadecimal, on data that ends early, on a missing final 0 chunk and on text after the end.
// A header continued on an indented line is refused, and a zero byte has one kind of error in the
// request line and another in a header.
TEST(ImportRawRequestTest, RequestsThatDoNotAddUpSayWhy) {
    struct Case {
        std::string text;
        ImportError::Kind error;
    } cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", ImportError::NoHost},
        {"GET /\r\nHost: h\r\n\r\n", ImportError::BadRequestLine},
        {"GET / HTTP/2\r\nHost: h\r\n\r\n", ImportError::BadRequestLine},
        {"G(T / HTTP/1.1\r\nHost: h\r\n\r\n", ImportError::BadRequestLine},
        {"CONNECT h:443 HTTP/1.1\r\nHost: h\r\n\r\n", ImportError::BadRequestLine},
        {"POST / HTTP/1.1\nHost: h\nContent-Length: 5\n\nabc", ImportError::BodyLength},
        {"POST / HTTP/1.1\nHost: h\nContent-Length: 2\n\nabcdef", ImportError::BodyLength},
        {"POST / HTTP/1.1\nHost: h\nContent-Length: 2\n\nab\n\n", ImportError::BodyLength},
        {"POST / HTTP/1.1\nHost: h\nContent-Length: x\n\n", ImportError::BadContentLength},
        {"POST / HTTP/1.1\nHost: h\nContent-Length: -1\n\n", ImportError::BadContentLength},
        {"GET / HTTP/1.1\nHost: h\nBad Header\n\n", ImportError::BadHeaderLine},
        {"GET / HTTP/1.1\nHost: h\nX: a\n folded\n\n", ImportError::BadHeaderLine},
        {"GET / HTTP/1.1\nHost: h\nX: a\0b\n\n"s, ImportError::NulInHeader},
        {"GET /\0 HTTP/1.1\nHost: h\n\n"s, ImportError::NulByte},
        {"POST / HTTP/1.1\nHost: h\nTransfer-Encoding: chunked\n\nzz\nabc\n0\n\n", ImportError::BadChunks},
        {"POST / HTTP/1.1\nHost: h\nTransfer-Encoding: chunked\n\n5\nabc\n", ImportError::BadChunks},
        {"POST / HTTP/1.1\nHost: h\nTransfer-Encoding: chunked\n\n3\nabc\n", ImportError::BadChunks},
        {"POST / HTTP/1.1\nHost: h\nTransfer-Encoding: chunked\n\n0\n\nleft over", ImportError::BadChunks},
    };
    for (const Case& c : cases) {
        const ImportOutcome outcome = ParseRawRequest(c.text);
        EXPECT_FALSE(outcome) << ToHex(c.text);
        EXPECT_EQ(outcome.error.kind, c.error)
            << ToHex(c.text) << ": " << ErrorText(outcome.error, Words::English);
    }
}

TEST(ImportRawRequestTest, TheFormIsKnownByHowTheTextBegins) {
    // A byte order mark, blanks and line breaks at the start are skipped before the form is
    // judged. A request line counts only with HTTP/1.x, so the HTTP/2 line is Unknown, and so is a
    // bare URL.
    EXPECT_EQ(RecogniseForm("curl http://h/"), ImportForm::Curl);
    EXPECT_EQ(RecogniseForm("\xEF\xBB\xBF  curl.exe ^\"http://h/^\""), ImportForm::Curl);
    EXPECT_EQ(RecogniseForm("\r\nPOST /x HTTP/1.0\r\n"), ImportForm::RawRequest);
    EXPECT_EQ(RecogniseForm(" {\"log\": {}}"), ImportForm::Har);
    EXPECT_EQ(RecogniseForm("GET / HTTP/2\r\n"), ImportForm::Unknown);
    EXPECT_EQ(RecogniseForm("http://h/"), ImportForm::Unknown);
    EXPECT_EQ(RecogniseForm(""), ImportForm::Unknown);
    // A text of unknown form ends in the error Unrecognised and is not tried against each parser
    // in turn.
    EXPECT_EQ(ParseRequestText("fetch(\"http://h/\")").error.kind, ImportError::Unrecognised);
}

} // namespace
