// Compressed bodies and character sets through the session, from loopback servers: what the body,
// the bytes received, the bytes on the wire, the trace and the exchange record say.
#include "support/Bytes.h"
#include "support/Compress.h"
#include "support/EngineTest.h"
#include "support/ScriptedServer.h"

#include <cstdio>

using testing_bytes::FromHex;
using testing_bytes::ToHex;
using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;
namespace tc = testing_compress;

namespace {

using ContentCodingTest = EngineTest;

// The same page twice: 中文 takes six bytes in UTF-8 and four (D6 D0 CE C4) in the local code page.
// The two strings never compare equal, so a test can tell from the bytes alone whether a body was
// converted (cpAuto, LocalPage) or only decoded (cpNone, Utf8Page).
const std::string Utf8Page = "<html><body>\xE4\xB8\xAD\xE6\x96\x87 text</body></html>"; // 中文
const std::string LocalPage = "<html><body>" + FromHex("D6 D0 CE C4") + " text</body></html>";

// One chunk of a chunked body: the size in hex, a line break, the bytes, a line break. Ten bytes
// go out under "a". An empty piece would give "0\r\n\r\n", which ends the body, so pass only
// pieces that hold something. The buffer fits the longest size line: 16 hex digits, CR LF and the
// terminator make 19.
std::string ToChunk(std::string_view bytes) {
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + std::string(bytes) + "\r\n";
}

// `encoding` is only written into the header; nothing here compresses. The caller passes `wire`
// already encoded, which lets a test send a header that does not match its bytes. The default
// content type names UTF-8, so a Get with cpAuto has a set to convert from.
Reply Coded(const std::string& encoding, const std::string& wire,
            const std::string& contentType = "text/html; charset=utf-8") {
    return Reply::Http("200 OK", {"Content-Type: " + contentType, "Content-Encoding: " + encoding}, wire);
}

TEST_F(ContentCodingTest, ACompressedBodyIsDecodedAndTheBytesOnTheWireKept) {
    // Content-Encoding lists codings in the order they were applied, so "gzip, br" needs gzip on
    // the inside and brotli on the outside. The session has to undo them from the last to the
    // first.
    const std::string wire = tc::Brotli(tc::Gzip(Utf8Page));
    ScriptedServer s{Coded("gzip, br", wire)};
    THTTP http;
    EXPECT_EQ(ToHex(http.Get(s.Url("/"), cpAuto)), ToHex(LocalPage));
    EXPECT_EQ(http.FCodePage, cpUTF8);
    // Three stages of one body are kept apart: FWireBody is still compressed, FReceivedBody is
    // decompressed but still UTF-8, and Get's result is converted to the local code page.
    // FBytesRead counts the first of them.
    EXPECT_EQ(http.FReceivedBody, Utf8Page);
    EXPECT_EQ(http.FWireBody, wire);
    EXPECT_EQ(http.FBytesRead, wire.size());
    EXPECT_TRUE(http.FBodyComplete);
    EXPECT_TRUE(trace.empty());
    ASSERT_EQ(http.FExchanges.size(), 1u);
    const HttpExchange& e = http.FExchanges[0];
    EXPECT_EQ(e.contentEncoding, "gzip, br");
    EXPECT_TRUE(e.contentDecoded);
    // The record keeps both sizes: wireBytes is the compressed length and bodyBytes the length
    // after decoding, before the conversion to the local code page.
    EXPECT_EQ(e.wireBytes, wire.size());
    EXPECT_EQ(e.bodyBytes, Utf8Page.size());
}

TEST_F(ContentCodingTest, AChunkedGzipBodyIsDecoded) {
    const std::string wire = tc::Gzip(Utf8Page);
    // The first chunk ends after ten bytes, the length of gzip's fixed header, so the compressed
    // data begins in the second chunk. The decoder has to carry its state from one to the other.
    ScriptedServer s{
        Reply::Raw("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
                   ToChunk(wire.substr(0, 10)) + ToChunk(wire.substr(10)) + "0\r\n\r\n")};
    THTTP http;
    EXPECT_EQ(http.Get(s.Url("/"), cpNone), Utf8Page);
    // The wire body is the gzip stream without the chunk sizes and line breaks: chunking is taken
    // off before the coding is undone.
    EXPECT_EQ(http.FWireBody, wire);
    EXPECT_TRUE(http.FBodyComplete);
}

TEST_F(ContentCodingTest, EachHopRecordsItsCodingAndTheFinalBodyIsDecoded) {
    // The hop and the final page use different codings, so a coding recorded against the wrong
    // exchange would show.
    ScriptedServer s{[](const ReceivedRequest& r) {
        if (r.target == "/old")
            return Reply::Http("302 Found", {"Location: /new", "Content-Encoding: gzip"}, tc::Gzip("moved"));
        return Coded("zstd", tc::Zstd(Utf8Page));
    }};
    THTTP http;
    EXPECT_EQ(http.Get(s.Url("/old"), cpNone), Utf8Page);
    // Exchanges are stored in the order they were made: index 0 is the redirect, index 1 the page
    // it led to.
    ASSERT_EQ(http.FExchanges.size(), 2u);
    EXPECT_EQ(http.FExchanges[0].contentEncoding, "gzip");
    EXPECT_FALSE(http.FExchanges[0].contentDecoded); // a hop's body is never read
    EXPECT_EQ(http.FExchanges[1].contentEncoding, "zstd");
    EXPECT_TRUE(http.FExchanges[1].contentDecoded);
    EXPECT_EQ(http.FExchanges[1].bodyBytes, Utf8Page.size());
}

TEST_F(ContentCodingTest, NoCodingLeavesTheBodyAsItCame) {
    // Each of these values names nothing to undo: "identity" means no coding, and an empty or
    // blank header lists none.
    for (const char* value : {"identity", "", " "}) {
        ScriptedServer s{Coded(value, Utf8Page)};
        THTTP http;
        EXPECT_EQ(http.Get(s.Url("/"), cpNone), Utf8Page) << value;
        // Nothing was decoded, so the returned body is the wire body already and no second copy is
        // kept.
        EXPECT_FALSE(http.FWireBody) << value;
        EXPECT_FALSE(http.FContentDecoding.undone) << value;
        EXPECT_TRUE(trace.empty()) << value;
    }
}

// An unknown coding is no failure: the body stays as it came, unconverted, and the trace says so.
TEST_F(ContentCodingTest, AnUnknownCodingLeavesTheBodyAsItCameAndSaysSo) {
    // The bytes are valid gzip under a header that says "compress". The header's name alone
    // decides: the data is not examined for a coding it might really be in.
    const std::string wire = tc::Gzip(Utf8Page);
    ScriptedServer s{Coded("compress", wire)};
    THTTP http;
    // The header names UTF-8 and cpAuto is asked for, yet no conversion happens: bytes that are
    // still compressed are no text in any set. FCodePage stays cpNone for the same reason.
    EXPECT_EQ(http.Get(s.Url("/"), cpAuto), wire);
    EXPECT_EQ(http.FCodePage, cpNone);
    EXPECT_TRUE(http.FBodyComplete);
    EXPECT_EQ(http.FLastFailure, 0u);
    EXPECT_EQ(http.FContentDecoding.unknown, "compress");
    EXPECT_EQ(trace, std::vector<std::string>{"Content-Encoding not undone: compress"});
}

TEST_F(ContentCodingTest, DamagedDataFailsAndKeepsTheBytesAsTheyCame) {
    std::string wire = tc::Gzip(Utf8Page);
    // A gzip stream ends in four bytes of CRC-32 and four of length, so the sixth byte from the
    // end lies inside the checksum. The compressed data and the length stay intact, and the fault
    // shows only once everything has been unpacked.
    wire[wire.size() - 6] ^= 0x55; // the CRC-32
    ScriptedServer s{Coded("gzip", wire)};
    THTTP http;
    // The decoded text is dropped although all of it had come out before the checksum failed. The
    // caller gets the wire bytes instead, unconverted, and the two optional copies stay unset
    // because the result already is what they would hold.
    EXPECT_EQ(http.Get(s.Url("/"), cpAuto), wire);
    EXPECT_EQ(http.FCodePage, cpNone);
    EXPECT_FALSE(http.FReceivedBody);
    EXPECT_FALSE(http.FWireBody);
    EXPECT_FALSE(http.FBodyComplete);
    EXPECT_EQ(http.FContentDecoding.error, ContentDecodeError::Damaged);
    EXPECT_EQ(http.FContentDecoding.failedCoding, "gzip");
    EXPECT_EQ(trace, std::vector<std::string>{"ReadData Fail! error:12152"});
    // With decoding failed, bodyBytes counts the body that was handed back, which here is the
    // wire.
    EXPECT_EQ(http.FExchanges.at(0).bodyBytes, wire.size());
}

TEST_F(ContentCodingTest, ABombStopsWithBoundedMemoryAndKeepsTheBytesThatCame) {
    const std::string& bomb = tc::ZeroBomb();
    ScriptedServer s{Coded("gzip", bomb)};
    THTTP http;
    const std::string body = http.Get(s.Url("/"), cpAuto);
    EXPECT_EQ(http.FContentDecoding.error, ContentDecodeError::TooLarge);
    // The read may stop before the whole wire has come, so the body is checked as a prefix of the
    // bomb and its length against FBytesRead, not against a fixed size. It holds compressed bytes,
    // none of the unpacked zeros.
    EXPECT_TRUE(bomb.compare(0, body.size(), body) == 0); // what came, as it came
    EXPECT_EQ(body.size(), http.FBytesRead);
    EXPECT_FALSE(http.FBodyComplete);
    EXPECT_EQ(trace, std::vector<std::string>{"ReadData Fail! error:12152"});
}

// Bodies past the size at which the work moves to a second thread, with the set settled from the
// head, early in the body, late in it or not at all, and invalid bytes here and there: the text
// is what detecting and decoding the whole body gives.
TEST_F(ContentCodingTest, ABodyConvertedAsItArrivesIsTheBodyConvertedWhole) {
    std::string utf8;
    // Lines end in LF, CR LF and CR, so that the line breaks counted on the way meet every kind,
    // pairs cut between two steps among them.
    for (int i = 0; utf8.size() < 1'500'000; ++i)
        utf8 += (i % 1000 == 999 ? std::string("\xE4\xB8") : std::string("")) +
                "<p>\xE4\xB8\xAD\xE6\x96\x87 " + std::to_string(i) + "</p>" +
                (i % 3   ? "\n"
                 : i % 7 ? "\r\n"
                         : "\r");
    // The tag comes after 700,000 bytes, so a good part of the body has arrived before anything
    // names its set.
    const std::string lateMeta = utf8.substr(0, 700'000) + "<meta charset=utf-8>" + utf8.substr(700'000);
    const struct {
        const char* name;
        std::string contentType;
        std::string body;
    } cases[] = {
        {"header", "text/html; charset=utf-8", utf8},
        {"early meta", "text/html", "<meta charset=\"utf-8\">" + utf8},
        {"late meta", "text/html", lateMeta},
        {"no charset", "text/html", utf8},
        {"byte-order mark", "text/html", "\xEF\xBB\xBF" + utf8},
        {"big5 header", "text/html; charset=big5", utf8},
    };
    // No coding; gzip at its usual level, whose wire stays under the size at which threads start,
    // so that only the decoded bytes pass it; and gzip stored, whose wire passes it too, so that
    // the decoding and converting threads both run.
    constexpr int NoCoding = -2; // no zlib level
    // Six cases at three levels make eighteen runs, each with its own server and session.
    const int levels[] = {NoCoding, Z_DEFAULT_COMPRESSION, Z_NO_COMPRESSION};
    for (const auto& c : cases)
        for (int level : levels) {
            const bool gzip = level != NoCoding;
            ScriptedServer s{gzip ? Coded("gzip", tc::Gzip(c.body, level), c.contentType)
                                  : Reply::Http("200 OK", {"Content-Type: " + c.contentType}, c.body)};
            THTTP http;
            const std::string text = http.Get(s.Url("/"), cpAuto);
            // This second session sends no request. It is given the response headers first, so
            // that it sees the same Content-Type, and then detects and converts the whole body in
            // one call. Its result is the yardstick for the text that was converted piece by
            // piece.
            THTTP whole;
            whole.FResponseHeaders = http.FResponseHeaders;
            const std::string expected = whole.DetectAndDecode(c.body, cpAuto);
            EXPECT_EQ(http.FCodePage, whole.FCodePage) << c.name << " level " << level;
            // Compared inside EXPECT_TRUE, so a failure prints the case and not megabytes of text.
            EXPECT_TRUE(text == expected) << c.name << " level " << level;
            // FReceivedBody is unset when the returned text already equals what was received;
            // value_or then falls back to the text itself.
            EXPECT_TRUE(http.FReceivedBody.value_or(text) == c.body) << c.name << " level " << level;
            // The expected counts come from the final text added in one piece. The session's own
            // counter must cover that same converted text, which the comparison of Bytes with
            // text.size() makes certain.
            LineBreakCounter breaks;
            breaks.Add(text);
            ASSERT_TRUE(http.FBodyLineBreaks) << c.name << " level " << level;
            EXPECT_EQ(http.FBodyLineBreaks->Bytes(), text.size()) << c.name << " level " << level;
            EXPECT_EQ(http.FBodyLineBreaks->LineFeeds(), breaks.LineFeeds()) << c.name << " level " << level;
            EXPECT_EQ(http.FBodyLineBreaks->CarriageReturns(), breaks.CarriageReturns()) << c.name;
            EXPECT_EQ(http.FBodyLineBreaks->Pairs(), breaks.Pairs()) << c.name << " level " << level;
        }
}

TEST_F(ContentCodingTest, ByteOrderMarksAndXmlDeclarationsNameTheSet) {
    // A set that is one of the code pages shows in codePage with an empty charset; another set,
    // such as UTF-16LE, shows by name with codePage at cpNone. Together the rows fix the
    // precedence: header, then byte-order mark, then meta tag, then XML declaration. A mark is
    // converted with the text, not removed: U+FEFF becomes 84 31 95 33.
    const struct {
        const char* name;
        std::vector<std::string> headers;
        std::string body;
        TCodePage codePage;
        const char* charset;
        std::string text;
    } cases[] = {
        {"UTF-16LE mark",
         {},
         FromHex("FF FE 2D 4E 41 00"),
         cpNone,
         "UTF-16LE",
         FromHex("84 31 95 33 D6 D0 41")},
        {"UTF-16BE mark",
         {},
         FromHex("FE FF 4E 2D 00 41"),
         cpNone,
         "UTF-16BE",
         FromHex("84 31 95 33 D6 D0 41")},
        {"UTF-8 mark", {}, FromHex("EF BB BF E4 B8 AD"), cpUTF8, "", FromHex("84 31 95 33 D6 D0")},
        {"a mark over a meta tag",
         {},
         FromHex("EF BB BF") + "<meta charset=gbk>",
         cpUTF8,
         "",
         FromHex("84 31 95 33") + "<meta charset=gbk>"},
        {"the header over a mark",
         {"Content-Type: text/html; charset=gbk"},
         FromHex("EF BB BF 41"),
         cpGBK,
         "",
         FromHex("EF BB BF 41")},
        {"XML declaration",
         {},
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + FromHex("93 FA"),
         cpNone,
         "Shift_JIS",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + FromHex("C8 D5")},
        {"XML declaration naming a code page",
         {},
         "<?xml version='1.0' encoding='big5'?>" + FromHex("A4 A4"),
         cpBig5,
         "",
         "<?xml version='1.0' encoding='big5'?>" + FromHex("D6 D0")},
        {"a meta tag over the XML declaration",
         {},
         "<?xml encoding=\"EUC-KR\"?><meta charset=utf-8>",
         cpUTF8,
         "",
         "<?xml encoding=\"EUC-KR\"?><meta charset=utf-8>"},
        {"XML declaration naming no set",
         {},
         "<?xml encoding=\"no-such-set\"?>" + FromHex("93 FA"),
         cpNone,
         "",
         "<?xml encoding=\"no-such-set\"?>" + FromHex("93 FA")},
        // charset= still names only the three code pages, as it always has.
        {"a header naming Shift_JIS",
         {"Content-Type: text/html; charset=Shift_JIS"},
         FromHex("93 FA"),
         cpNone,
         "",
         FromHex("93 FA")},
    };
    for (const auto& c : cases) {
        ScriptedServer s{Reply::Http("200 OK", c.headers, c.body)};
        THTTP http;
        // Compared as hex, since most of the expected texts hold bytes that would not print
        // legibly.
        EXPECT_EQ(ToHex(http.Get(s.Url("/"), cpAuto)), ToHex(c.text)) << c.name;
        EXPECT_EQ(http.FCodePage, c.codePage) << c.name;
        EXPECT_EQ(http.FCharsetName, c.charset) << c.name;
    }
}

TEST_F(ContentCodingTest, ASetAskedForIsReadWhateverTheResponseSays) {
    ScriptedServer s{
        Reply::Http("200 OK", {"Content-Type: text/html; charset=utf-8"}, FromHex("C7 D1 B1 B9"))};
    THTTP http;
    // Must be set before Get. It overrides the header's utf-8, in which C7 D1 would not even be a
    // valid sequence.
    http.FReadAs = Charset{cpNone, "EUC-KR"};
    // Each Korean syllable takes four bytes in the local code page, so four received bytes become
    // eight.
    EXPECT_EQ(ToHex(http.Get(s.Url("/"), cpAuto)), "83 36 84 33 82 37 F4 30"); // 한국
    EXPECT_EQ(http.FCharsetName, "EUC-KR");
    EXPECT_EQ(http.FCodePage, cpNone);
    EXPECT_EQ(http.FReceivedBody, FromHex("C7 D1 B1 B9"));
}

} // namespace
