// Body reading: every byte arrives whatever the chunk borders, and the code page is settled.
#include "support/Bytes.h"
#include "support/EngineTest.h"
#include "support/ScriptedServer.h"

using testing_bytes::FromHex;
using testing_bytes::ToHex;
using testing_server::Reply;
using testing_server::ScriptedServer;
using namespace std::chrono_literals;

namespace {

using ReadBodyTest = EngineTest;

std::string PatternBody(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return body;
}

TEST_F(ReadBodyTest, BodiesArriveWholeAcrossChunkBorders) {
    for (size_t size : {0u, 1u, 4095u, 4096u, 4097u, 8193u, 1u << 20}) {
        const std::string body = PatternBody(size);
        ScriptedServer s{Reply::Http("200 OK", {}, body)};
        THTTP http;
        std::string got = http.Get(s.Url("/"), cpNone);
        EXPECT_EQ(got.size(), size);
        EXPECT_TRUE(got == body) << size;
        EXPECT_EQ(http.FBytesRead, size);
    }
}

TEST_F(ReadBodyTest, ZeroBytesAreKeptWhereverTheyFall) {
    // Zero bytes at offset 10 and across the 4096 border, delivered in pieces of odd sizes.
    std::string body = PatternBody(5000);
    body[10] = body[4095] = body[4096] = body[4999] = '\0';
    Reply reply = Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n");
    reply.Then(body.substr(0, 11), 20ms).Then(body.substr(11, 4090), 20ms).Then(body.substr(4101), 20ms);
    ScriptedServer s{reply};
    THTTP http;
    std::string got = http.Get(s.Url("/"), cpNone);
    EXPECT_EQ(got.size(), 5000u);
    EXPECT_TRUE(got == body);
}

TEST_F(ReadBodyTest, ChunkedBodyIsDecoded) {
    ScriptedServer s{Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                "5\r\nhello\r\n1000\r\n" +
                                std::string(4096, 'z') + "\r\n0\r\nX-Trailer: t\r\n\r\n")};
    THTTP http;
    EXPECT_EQ(http.Get(s.Url("/"), cpNone), "hello" + std::string(4096, 'z'));
    EXPECT_EQ(http.FResponseHeaders.find("X-Trailer"), std::string::npos);
}

TEST_F(ReadBodyTest, BodyCutShortKeepsWhatCameAndIsIncomplete) {
    ScriptedServer s{Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(50, 'a'))};
    THTTP http;
    EXPECT_EQ(http.Get(s.Url("/"), cpNone), std::string(50, 'a'));
    EXPECT_EQ(http.FBytesRead, 50u);
    EXPECT_FALSE(http.FBodyComplete);
    EXPECT_EQ(trace, std::vector<std::string>{"ReadData Fail! error:12030"});
}

TEST_F(ReadBodyTest, WholeBodiesAreCompleteWhateverTheirFraming) {
    const std::string replies[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
        "HTTP/1.0 200 OK\r\n\r\nhello",
        "HTTP/1.1 204 No Content\r\n\r\n",
    };
    for (const auto& reply : replies) {
        ScriptedServer s{Reply::Raw(reply)};
        THTTP http;
        http.Get(s.Url("/"), cpNone);
        EXPECT_TRUE(http.FBodyComplete) << reply;
        EXPECT_TRUE(trace.empty()) << reply;
    }
}

TEST_F(ReadBodyTest, BodyWithoutLengthEndsWhenTheServerCloses) {
    ScriptedServer s{Reply::Raw("HTTP/1.0 200 OK\r\n\r\nuntil close")};
    THTTP http;
    EXPECT_EQ(http.Get(s.Url("/"), cpNone), "until close");
}

TEST_F(ReadBodyTest, LimitCutsTheLastChunk) {
    ScriptedServer s{Reply::Http("200 OK", {}, PatternBody(10000))};
    THTTP http;
    ASSERT_TRUE(http.SendRequest(s.Url("/"), "GET", 0));
    ASSERT_TRUE(http.ReceiveResponse());
    std::string got = http.ReadBody(cpNone, 5000);
    EXPECT_TRUE(got == PatternBody(5000));
    EXPECT_EQ(http.FBytesRead, 5000u);
    http.CloseRequest(true);
}

TEST_F(ReadBodyTest, AutoDecodingFollowsTheResponseAndRequestedCodePagesAreKept) {
    struct {
        const char* name;
        std::vector<std::string> headers;
        std::string body;
        TCodePage codePage;
        TCodePage settled;
        std::string result;
    } const cases[] = {
        {"utf-8 header",
         {"Content-Type: text/html; charset=utf-8"},
         FromHex("E4 B8 AD"),
         cpAuto,
         cpUTF8,
         FromHex("D6 D0")},
        {"big5 meta",
         {},
         "<meta charset=big5>" + FromHex("A4 A4"),
         cpAuto,
         cpBig5,
         "<meta charset=big5>" + FromHex("D6 D0")},
        {"none requested",
         {"Content-Type: text/html; charset=utf-8"},
         FromHex("E4 B8 AD"),
         cpNone,
         cpNone,
         FromHex("E4 B8 AD")},
        {"big5 requested",
         {"Content-Type: text/html; charset=utf-8"},
         FromHex("A4 A4"),
         cpBig5,
         cpBig5,
         FromHex("D6 D0")},
    };
    for (const auto& c : cases) {
        ScriptedServer s{Reply::Http("200 OK", c.headers, c.body)};
        THTTP http;
        std::string got = http.Get(s.Url("/"), c.codePage);
        EXPECT_EQ(http.FCodePage, c.settled) << c.name;
        EXPECT_EQ(ToHex(got), ToHex(c.result)) << c.name;
    }
}

// Sizes are 64-bit: as if nearly 4 GiB had been read already, the rest neither wraps the count nor
// is cut at 2^32 bytes.
TEST_F(ReadBodyTest, ByteCountGoesPastFourGibibytes) {
    const std::string body = PatternBody(10000);
    ScriptedServer s{Reply::Http("200 OK", {}, body)};
    THTTP http;
    ASSERT_TRUE(http.SendRequest(s.Url("/"), "GET", 0));
    ASSERT_TRUE(http.ReceiveResponse());
    constexpr uint64_t AlreadyRead = 0xFFFFFFFFull - 100;
    http.FBytesRead = AlreadyRead;
    EXPECT_TRUE(http.ReadBody(cpNone, NoReadLimit) == body);
    EXPECT_EQ(http.FBytesRead, AlreadyRead + body.size());
    EXPECT_TRUE(http.FBodyComplete);
    http.CloseRequest(true);
}

} // namespace
