// What wendrop-cli writes, in-process with made results: the body streamed piece by piece, the
// JSON object, the text for the terminal, -v, the exit status, and the -o file.
#include "cli/CliOutcome.h"
#include "cli/CliRun.h"
#include "cli/JsonOutput.h"
#include "cli/StandardStreams.h"
#include "cli/StreamedText.h"
#include "cli/TerminalText.h"
#include "cli/VerboseOutput.h"
#include "support/Bytes.h"
#include "support/MiniJson.h"
#include "support/Processes.h"
#include "text/CodePage.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_bytes::FromHex;
using testing_bytes::ToHex;

namespace {

// GB18030 for 中文 and the UTF-8 of the same characters.
const std::string LocalChinese = FromHex("D6 D0 CE C4");
const std::string Utf8Chinese = "\xE4\xB8\xAD\xE6\x96\x87";

std::string Utf8InPieces(std::string_view local, size_t pieceBytes) {
    std::string joined;
    const bool whole = WriteUtf8Pieces(
        local,
        [&](std::string_view piece) {
            joined += piece;
            return true;
        },
        pieceBytes);
    EXPECT_TRUE(whole);
    return joined;
}

TEST(StreamedText, PiecesJoinToTheConversionOfTheWholeText) {
    // Where the cuts fall is LocalCut's (LocalCutTest); here: ASCII pieces, which skip the
    // conversion, mixed with converted ones, and a text longer than one full-size piece.
    std::string longRun;
    for (int i = 0; i < 40000; ++i)
        longRun += i % 5 == 0 ? FromHex("81 30 81 30") : LocalChinese;
    ASSERT_GT(longRun.size(), LocalPieceBytes);
    const std::string mixed = "plain " + LocalChinese + FromHex("81 30 FF 80 41") + " text" + LocalChinese;
    const std::pair<std::string, size_t> cases[] = {
        {"only ASCII", 3},         {mixed, 1}, {mixed, 2}, {mixed, 7}, {mixed, LocalPieceBytes},
        {longRun, LocalPieceBytes}};
    for (const auto& [local, pieceBytes] : cases)
        EXPECT_EQ(Utf8InPieces(local, pieceBytes), LocalToUtf8(local))
            << testing_bytes::ToHex(local.substr(0, 40)) << " / " << pieceBytes;
}

// Well-formed UTF-8 received goes out as it came, in pieces that each end with a whole character
// (the JSON writer escapes a piece at a time); without that mark, the local text is converted.
TEST(StreamedText, TheBodyTextIsTheUtf8ReceivedWhenItIsItsImage) {
    SubmissionResult r;
    r.body = "a" + LocalChinese + "b";
    r.receivedBytes = FromHex("61 E4 B8 AD E6 96 87 F0 9F 98 80 62");
    for (const bool image : {true, false}) {
        r.receivedIsUtf8Text = image;
        std::string joined;
        const bool whole = WriteBodyText(
            r,
            [&](std::string_view piece) {
                EXPECT_TRUE(IsValidUtf8(piece)) << ToHex(piece);
                joined += piece;
                return true;
            },
            5);
        EXPECT_TRUE(whole);
        EXPECT_EQ(ToHex(joined), image ? ToHex(*r.receivedBytes) : ToHex("a中文b"));
    }
}

TEST(StreamedText, ARefusedPieceStopsTheWriting) {
    int pieces = 0;
    const bool whole = WriteUtf8Pieces(
        "abc" + LocalChinese + "def",
        [&](std::string_view) {
            ++pieces;
            return false;
        },
        2);
    EXPECT_FALSE(whole);
    EXPECT_EQ(pieces, 1);
}

// Base64 the slow way, six bits at a time, to check the fast one against.
std::string Base64BitByBit(std::string_view bytes) {
    constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t bit = 0; bit < bytes.size() * 8; bit += 6) {
        int index = 0;
        for (size_t b = bit; b < bit + 6; ++b)
            index = index << 1 |
                    (b < bytes.size() * 8 ? (static_cast<uint8_t>(bytes[b / 8]) >> (7 - b % 8)) & 1 : 0);
        out += Alphabet[index];
    }
    out.append((4 - out.size() % 4) % 4, '=');
    return out;
}

TEST(StreamedText, Base64InPiecesIsTheBase64OfTheWhole) {
    // Every byte value in every place of the blocks the encoder takes at a time, at every length.
    std::string all;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b)
            all += static_cast<char>(b * (2 * round + 1) + round);
    for (size_t size = 0; size <= all.size(); ++size)
        ASSERT_EQ(Base64(std::string_view(all).substr(0, size)),
                  Base64BitByBit(std::string_view(all).substr(0, size)))
            << size;
    EXPECT_EQ(Base64(""), "");
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("fo"), "Zm8=");
    EXPECT_EQ(Base64("foo"), "Zm9v");
    EXPECT_EQ(Base64(FromHex("FF FE FD FC")), "//79/A==");
    EXPECT_EQ(Base64("The quick brown fox jumps over the lazy dog"),
              "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZw==");
    EXPECT_EQ(
        Base64(FromHex("F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF 00 01 02 03 04 05 06 07 08 09 0A 0B "
                       "0C 0D 0E 0F 10")),
        "8PHy8/T19vf4+fr7/P3+/wABAgMEBQYHCAkKCwwNDg8Q");
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131 % 251);
    for (size_t size : {1, 49151, 49152, 49153, 100000}) {
        std::string joined;
        WriteBase64Pieces(std::string_view(bytes).substr(0, size), [&](std::string_view piece) {
            joined += piece;
            return true;
        });
        EXPECT_EQ(joined, Base64(std::string_view(bytes).substr(0, size))) << size;
    }
}

TEST(CliJson, StringsEscapeEveryControlCharacterAndStayWellFormed) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string("a\"b\\c\n\r\t\x01\0", 10), "\"a\\\"b\\\\c\\n\\r\\t\\u0001\\u0000\""},
        {"\x1F\x1B[2K\x7F", "\"\\u001f\\u001b[2K\x7F\""},
        {Utf8Chinese, "\"" + Utf8Chinese + "\""},
        {"a\xFFz", "\"a?z\""},       // not UTF-8
        {"\xC0\xAF", "\"??\""},      // overlong "/"
        {"\xED\xA0\x80", "\"???\""}, // a surrogate
        {"x\xE4\xB8", "\"x?\""},     // cut short
        // several escapes in one block, between and after characters of more than one byte
        {Utf8Chinese + "\x01\"" + Utf8Chinese + "\\\n" + Utf8Chinese + "\x1F",
         "\"" + Utf8Chinese + "\\u0001\\\"" + Utf8Chinese + "\\\\\\n" + Utf8Chinese + "\\u001f\""},
    };
    for (const auto& [text, json] : cases)
        EXPECT_EQ(JsonString(text), json) << testing_bytes::ToHex(text);
    // Every byte that needs an escape, at every place of an eight-byte word and past it.
    std::vector<std::pair<char, std::string>> escapes = {{'"', "\\\""}, {'\\', "\\\\"}};
    for (int c = 0; c < 0x20; ++c) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04x", c);
        escapes.emplace_back(static_cast<char>(c), c == '\n'   ? "\\n"
                                                   : c == '\r' ? "\\r"
                                                   : c == '\t' ? "\\t"
                                                               : hex);
    }
    for (const auto& [c, escape] : escapes)
        for (size_t at = 0; at < 17; ++at) {
            std::string text(17, 'a');
            text[at] = c;
            std::string json(1, '"');
            json.append(at, 'a').append(escape).append(16 - at, 'a').append(1, '"');
            EXPECT_EQ(JsonString(text), json) << int(c) << " at " << at;
        }
}

// The JSON escape of well-formed UTF-8, a byte at a time.
std::string EscapedByteByByte(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

TEST(CliJson, LongTextsEscapeAsByteByByte) {
    // Long texts are escaped many bytes at a time: escapes alone, in runs, at either end of such a
    // stretch and across two, among plain bytes and characters of more than one byte.
    std::mt19937 random(7);
    const std::string pieces[] = {"a", "word ", Utf8Chinese, "\n", "\"", "\\", std::string(1, '\0'), "\x1F"};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const size_t length = random() % 700;
        const unsigned escapeOdds = 1 + random() % 40; // one piece in this many is an escape
        while (text.size() < length)
            text += random() % escapeOdds == 0 ? pieces[3 + random() % 5] : pieces[random() % 3];
        ASSERT_EQ(JsonString(text), "\"" + EscapedByteByByte(text) + "\"") << testing_bytes::ToHex(text);
    }
    const std::string allEscapes(300, '\n'), oneAtTheEnd = std::string(255, 'x') + '"';
    for (const std::string& text : {allEscapes, oneAtTheEnd})
        EXPECT_EQ(JsonString(text), "\"" + EscapedByteByByte(text) + "\"");
}

TEST(CliJson, InvalidUtf8IsRepairedAnywhereInALongString) {
    // Each bad sequence with the "?"s it becomes, at every place of a text longer than three
    // 16-byte batches, between plain ASCII and between characters of more than one byte.
    const std::pair<std::string, std::string> bad[] = {
        {"\xFF", "?"},           {"\x80", "?"},     {"\xC0\xAF", "??"},
        {"\xED\xA0\x80", "???"}, {"\xE4\xB8", "?"}, {"\xF4\x90\x80\x80", "????"}, // past U+10FFFF
    };
    for (const std::string& filler : {std::string("a"), Utf8Chinese}) {
        std::string around;
        while (around.size() < 56)
            around += filler;
        for (const auto& [sequence, repaired] : bad)
            for (size_t at = 0; at <= around.size(); at += filler.size()) {
                const std::string text = around.substr(0, at) + sequence + around.substr(at);
                const std::string json = "\"" + around.substr(0, at) + repaired + around.substr(at) + "\"";
                ASSERT_EQ(JsonString(text), json) << testing_bytes::ToHex(sequence) << " at " << at;
            }
    }
}

mini_json::Value ParseJson(const std::string& text) {
    mini_json::Value value;
    EXPECT_TRUE(mini_json::Parser(text).Parse(value)) << text.substr(0, 2000);
    return value;
}

// The result a finished redirect chain might leave: a 302 hop over plain http, then a 200 over TLS.
SubmissionResult TwoHopResult() {
    SubmissionResult r;
    r.received = r.complete = true;
    r.body = "ok";
    r.codePage = cpUTF8;
    r.caption = "HTML-cpUTF8";
    r.statusText = " 0.00KB / 7ms /  demo / ";
    r.headersText = "HTTP/1.1 200 OK\r\nServer: demo\r\n\r\n";
    HttpExchange hop;
    hop.requestHead = "POST /form HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nContent-Length: 3\r\n\r\n";
    hop.requestBodyBytes = 3;
    hop.remote = "127.0.0.1:8080";
    hop.proxy = "http://127.0.0.1:3128";
    hop.status = 302;
    hop.responseHead = "HTTP/1.1 302 Found\r\nLocation: https://localhost:8443/next\r\n"
                       "X-Title: \x1B]0;owned\x07\r\nContent-Length: 0\r\n\r\n";
    hop.timings = {80, 260, 0, 1'940, 1'990}; // microseconds
    HttpExchange last;
    last.requestHead = "GET /next HTTP/1.1\r\nHost: localhost:8443\r\n\r\n";
    last.remote = "[::1]:8443";
    last.tls = TlsFacts{"TLSv1.3",
                        "TLS_AES_256_GCM_SHA384",
                        "CN=localhost",
                        "CN=Wendrop Test CA",
                        "2027-12-15 07:00:00",
                        "2025-12-15 07:00:00",
                        true};
    last.status = 200;
    last.responseHead = "HTTP/1.1 200 OK\r\nServer: demo\r\n\r\n";
    last.bodyBytes = 2;
    last.timings = {1'200, 2'310, 5'520, 6'420, 12'480};
    r.exchanges = {hop, last};
    return r;
}

std::string JsonOf(const SubmissionResult& r) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    EXPECT_TRUE(WriteResultJson(r, FailureOf(r), out));
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(CliJson, TheObjectHasEveryKeyInOrderAndTheExchangesInFull) {
    mini_json::Value json = ParseJson(JsonOf(TwoHopResult()));
    EXPECT_EQ(json.order, (std::vector<std::string>{"body", "body_base64", "codepage", "charset", "caption",
                                                    "status_text", "elapsed_ms", "server", "date", "headers",
                                                    "cookies", "referer", "trace", "received", "complete",
                                                    "error", "exchanges", "redirect_limit_reached"}));
    EXPECT_EQ(json.members["charset"].kind, mini_json::Value::Kind::Null);
    EXPECT_TRUE(json.members["complete"].boolean);
    EXPECT_FALSE(json.members["redirect_limit_reached"].boolean);
    EXPECT_EQ(json.members["error"].kind, mini_json::Value::Kind::Null);
    const auto& exchanges = json.members["exchanges"].items;
    ASSERT_EQ(exchanges.size(), 2u);
    auto hop = exchanges[0].members, last = exchanges[1].members;
    EXPECT_EQ(exchanges[0].order,
              (std::vector<std::string>{"request_head", "request_body_bytes", "remote", "proxy", "tls",
                                        "status", "response_head", "content_encoding", "wire_bytes",
                                        "body_bytes", "timings_ms"}));
    EXPECT_EQ(hop["request_head"].text, TwoHopResult().exchanges[0].requestHead);
    EXPECT_EQ(hop["request_body_bytes"].number, 3);
    EXPECT_EQ(hop["remote"].text, "127.0.0.1:8080");
    EXPECT_EQ(hop["proxy"].text, "http://127.0.0.1:3128");
    EXPECT_EQ(last["proxy"].kind, mini_json::Value::Kind::Null); // direct
    EXPECT_EQ(hop["tls"].kind, mini_json::Value::Kind::Null);
    EXPECT_EQ(hop["status"].number, 302);
    EXPECT_EQ(hop["response_head"].text, TwoHopResult().exchanges[0].responseHead);
    EXPECT_EQ(last["tls"].members["protocol"].text, "TLSv1.3");
    EXPECT_EQ(last["tls"].members["cipher"].text, "TLS_AES_256_GCM_SHA384");
    EXPECT_EQ(last["tls"].members["subject"].text, "CN=localhost");
    EXPECT_EQ(last["tls"].members["issuer"].text, "CN=Wendrop Test CA");
    EXPECT_EQ(last["tls"].members["expiry"].text, "2027-12-15 07:00:00");
    EXPECT_EQ(last["tls"].members["valid_from"].text, "2025-12-15 07:00:00");
    EXPECT_TRUE(last["tls"].members["verified"].boolean);
    EXPECT_EQ(last["tls"].order, (std::vector<std::string>{"protocol", "cipher", "subject", "issuer",
                                                           "expiry", "valid_from", "verified"}));
    EXPECT_EQ(last["body_bytes"].number, 2);
    auto timings = last["timings_ms"];
    EXPECT_EQ(timings.order, (std::vector<std::string>{"dns", "connect", "tls", "first_byte", "total"}));
    // Whole milliseconds, as documented, rounded to the nearest.
    EXPECT_EQ(timings.members["dns"].number, 1);
    EXPECT_EQ(timings.members["connect"].number, 2);
    EXPECT_EQ(timings.members["tls"].number, 6);
    EXPECT_EQ(timings.members["first_byte"].number, 6);
    EXPECT_EQ(timings.members["total"].number, 12);
    EXPECT_EQ(hop["timings_ms"].members["dns"].number, 0);
    EXPECT_NE(JsonOf(TwoHopResult())
                  .find(R"("timings_ms":{"dns":1,"connect":2,"tls":6,"first_byte":6,"total":12})"),
              std::string::npos);

    SubmissionResult failed;
    failed.exchanges.resize(1); // a request that never connected
    failed.errorCode = 12029;
    json = ParseJson(JsonOf(failed));
    EXPECT_FALSE(json.members["received"].boolean);
    EXPECT_EQ(json.members["error"].members["code"].number, 12029);
    EXPECT_EQ(json.members["error"].members["text"].text, "cannot connect");
    EXPECT_EQ(json.members["error"].members["detail"].kind, mini_json::Value::Kind::Null);
    EXPECT_EQ(json.members["exchanges"].items[0].members["timings_ms"].members["connect"].kind,
              mini_json::Value::Kind::Null);

    // A refused TLS connection says which check refused it, and its certificate is unverified.
    failed.errorCode = 12175;
    failed.tlsFailure = {TlsCheck::Expired, "SSL certificate problem: certificate has expired"};
    failed.exchanges[0].tls = TlsFacts{
        "", "", "CN=127.0.0.1", "CN=Wendrop Test CA", "2020-01-02 00:00:00", "2020-01-01 00:00:00", false};
    json = ParseJson(JsonOf(failed));
    EXPECT_EQ(json.members["error"].members["text"].text, "secure connection failed");
    EXPECT_EQ(json.members["error"].members["detail"].text, "certificate expired");
    EXPECT_EQ(json.members["error"].order, (std::vector<std::string>{"code", "text", "detail"}));
    auto tls = json.members["exchanges"].items[0].members["tls"].members;
    EXPECT_FALSE(tls["verified"].boolean);
    EXPECT_EQ(tls["subject"].text, "CN=127.0.0.1");
    EXPECT_EQ(tls["valid_from"].text, "2020-01-01 00:00:00");
}

TEST(CliJson, EachExchangeGivesItsCodingAndBothSizesAndTheResultItsSet) {
    SubmissionResult r = TwoHopResult();
    r.charset = "Shift_JIS";
    r.exchanges[1].contentEncoding = "gzip";
    r.exchanges[1].contentDecoded = true;
    r.exchanges[1].wireBytes = 270;
    r.exchanges[1].bodyBytes = 1024;
    mini_json::Value json = ParseJson(JsonOf(r));
    EXPECT_EQ(json.members["charset"].text, "Shift_JIS");
    auto hop = json.members["exchanges"].items[0].members, last = json.members["exchanges"].items[1].members;
    EXPECT_EQ(hop["content_encoding"].kind, mini_json::Value::Kind::Null);
    EXPECT_EQ(last["content_encoding"].text, "gzip");
    EXPECT_EQ(last["wire_bytes"].number, 270);
    EXPECT_EQ(last["body_bytes"].number, 1024);
    EXPECT_NE(VerboseText(r.exchanges)
                  .find("\n* 1024 bytes of body received\n"
                        "* Content-Encoding gzip: 270 bytes → 1,024 bytes\n"),
              std::string::npos)
        << VerboseText(r.exchanges);
}

TEST(CliJson, ALargeBodyComesOutWholeInBothForms) {
    // Pieces end inside characters, and control characters and quotes need escaping in every piece.
    // Enough pieces for two threads to make them, some of them all ASCII, the rest Chinese.
    SubmissionResult r;
    for (int i = 0; r.body.size() < 9 * OutputPieceBytes; ++i) {
        const bool chinese = r.body.size() / (OutputPieceBytes / 2) % 3 == 0;
        r.body += i % 5 == 0 ? std::string("\"\x1F\\\n")
                  : chinese  ? LocalChinese + FromHex("81 30 81 30") + "x"
                             : std::string("<p>plain</p>");
    }
    r.body += FromHex("D6"); // a lone lead byte at the very end
    mini_json::Value json = ParseJson(JsonOf(r));
    EXPECT_EQ(testing_bytes::FirstDifference(json.members["body"].text, LocalToUtf8(r.body)), "");
    EXPECT_EQ(testing_bytes::FirstDifference(json.members["body_base64"].text, Base64(r.body)), "");
}

TEST(CliTerminal, ControlCharactersFromTheServerAreShownEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x1B]0;title\x07", "\\x1b]0;title\\x07"},
        {"\x1B[2K\rnginx", "\\x1b[2K\\x0dnginx"},
        {"a\x7Fz\tc\n", "a\\x7fz\\x09c\\x0a"},
        {"\xC2\x9B"
         "31m",
         "\\u009b31m"}, // CSI as a C1 character
        {"\xC2\xA0" + Utf8Chinese, "\xC2\xA0" + Utf8Chinese},
        {"bad\xFF", "bad?"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(EscapeControls(text), shown) << testing_bytes::ToHex(text);
}

TEST(CliVerbose, EveryExchangeShowsItsHeadsConnectionAndTimes) {
    EXPECT_EQ(VerboseText(TwoHopResult().exchanges),
              "* Via proxy http://127.0.0.1:3128\n"
              "* Connected to 127.0.0.1:8080\n"
              "> POST /form HTTP/1.1\n"
              "> Host: 127.0.0.1:8080\n"
              "> Content-Length: 3\n"
              "> \n"
              "* 3 bytes of request body sent\n"
              "< HTTP/1.1 302 Found\n"
              "< Location: https://localhost:8443/next\n"
              "< X-Title: \\x1b]0;owned\\x07\n"
              "< Content-Length: 0\n"
              "< \n"
              "* 0 bytes of body received\n"
              "* Times in ms: name lookup 0.1, connect 0.3, TLS 0, first byte 1.9, "
              "total 2.0\n"
              "* Connected to [::1]:8443\n"
              "* TLS TLSv1.3, cipher TLS_AES_256_GCM_SHA384\n"
              "* Server certificate: subject CN=localhost; issuer CN=Wendrop "
              "Test CA; valid from 2025-12-15 07:00:00 UTC; expires 2027-12-15 07:00:00 UTC\n"
              "> GET /next HTTP/1.1\n"
              "> Host: localhost:8443\n"
              "> \n"
              "< HTTP/1.1 200 OK\n"
              "< Server: demo\n"
              "< \n"
              "* 2 bytes of body received\n"
              "* Times in ms: name lookup 1.2, connect 2.3, TLS 5.5, first byte 6.4, "
              "total 12\n");
    EXPECT_EQ(VerboseText({HttpExchange{}}),
              "* No request sent\n* No response\n"
              "* Times in ms: name lookup -, connect -, TLS -, first byte -, total -\n");
}

// A certificate that was refused, and one that was taken without verification: both are shown,
// and the line after them says which.
TEST(CliVerbose, TlsSaysWhatRefusedTheCertificateOrThatNothingWasVerified) {
    HttpExchange refused;
    refused.remote = "127.0.0.1:8443";
    refused.tls =
        TlsFacts{"", "", "CN=127.0.0.1", "CN=127.0.0.1", "2030-01-01 00:00:00", "2020-01-01 00:00:00", false};
    refused.tlsFailure = {TlsCheck::SelfSigned, "SSL certificate problem: self-signed certificate"};
    const std::string shown = VerboseText({refused});
    EXPECT_NE(shown.find("* Connected to 127.0.0.1:8443\n* Server certificate: subject CN=127.0.0.1; issuer "
                         "CN=127.0.0.1; valid from 2020-01-01 00:00:00 UTC; expires 2030-01-01 00:00:00 UTC\n"
                         "* TLS refused: self-signed certificate (SSL certificate problem: self-signed "
                         "certificate)\n* No request sent\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("* TLS TLS"), std::string::npos) << shown; // no handshake to tell of

    HttpExchange taken = refused;
    taken.tls->protocol = "TLSv1.3";
    taken.tls->cipher = "TLS_AES_256_GCM_SHA384";
    taken.tlsFailure = {};
    EXPECT_NE(VerboseText({taken}).find("UTC\n* Certificate not verified\n"), std::string::npos)
        << VerboseText({taken});
}

TEST(CliOutcome, ExitStatusAndFailureLineFollowTheResult) {
    struct Case {
        bool received, complete;
        uint32_t code;
        std::vector<std::string> trace;
        int exit;
        std::string line; // "" for none
    };
    const Case cases[] = {
        {true, true, 0, {}, ExitWhole, ""},
        {true, false, 12030, {"ReadData Fail! error:12030"}, ExitFailed, "incomplete response (error 12030)"},
        {true, false, 12002, {"ReadData Fail! error:12002"}, ExitFailed, "incomplete response (error 12002)"},
        {true, false, 8, {"ReadData Fail! error:8"}, ExitFailed, "out of memory (error 8)"},
        {false, false, 12029, {"SendRequest Fail! error:12029"}, ExitFailed, "cannot connect (error 12029)"},
        {false, false, 0, {"SendRequest Fail! error:12007"}, ExitFailed, "host name not found (error 12007)"},
        {false, false, 12002, {}, ExitFailed, "timed out (error 12002)"},
        {false, false, 0, {}, ExitFailed, "request failed"},
        // The redirect response itself came whole, but following it failed: a failure, as the
        // JSON's error says.
        {true, true, 12005, {"Redirect Fail! error:12005"}, ExitFailed, "invalid URL (error 12005)"},
    };
    for (const Case& c : cases) {
        SubmissionResult r;
        r.received = c.received;
        r.complete = c.complete;
        r.errorCode = c.code;
        r.trace = c.trace;
        EXPECT_EQ(ExitStatusOf(r), c.exit) << c.line;
        const std::optional<CliFailure> failure = FailureOf(r);
        EXPECT_EQ(failure ? FailureLine(*failure) : "", c.line);
    }
    // A refused TLS connection: the check that refused it is the line's detail.
    SubmissionResult refused;
    refused.errorCode = 12175;
    refused.tlsFailure.check = TlsCheck::HostName;
    EXPECT_EQ(FailureLine(FailureOf(refused).value()),
              "secure connection failed: certificate is for another host name (error 12175)");
}

// RunCli with a stand-in for the submission, both output streams captured.
struct Captured {
    int status = -1;
    std::string out, err;
    int submissions = 0;
};

Captured RunWith(const CliOptions& options, const std::function<SubmissionResult()>& make) {
    Captured run;
    char *out = nullptr, *err = nullptr;
    size_t outSize = 0, errSize = 0;
    std::FILE* outFile = open_memstream(&out, &outSize);
    std::FILE* errFile = open_memstream(&err, &errSize);
    run.status = RunCli(
        options,
        [&](const SubmissionSettings&) {
            ++run.submissions;
            return make();
        },
        outFile, errFile);
    std::fclose(outFile);
    std::fclose(errFile);
    run.out.assign(out, outSize);
    run.err.assign(err, errSize);
    std::free(out);
    std::free(err);
    return run;
}

// A UTF-8 page with one byte that is no UTF-8: the text has "?" in its place, the bytes as received
// keep it.
const std::string Utf8Received = "<p>" + Utf8Chinese + "\xFF</p>";

SubmissionResult ChineseResult() {
    SubmissionResult r;
    r.received = r.complete = true;
    r.body = "<p>" + LocalChinese + "?</p>";
    r.receivedBytes = Utf8Received;
    r.codePage = cpUTF8;
    r.caption = "HTML-cpUTF8";
    r.headersText = "HTTP/1.1 200 OK\r\nServer: \x1B]0;owned\x07\r\n\r\n";
    r.server = " \x1B]0;owned\x07";
    r.statusText = " 0.01KB / 3ms /  \x1B]0;owned\x07 / ";
    return r;
}

// The same page fetched with --no-decode: nothing converted, the body is the bytes as received.
SubmissionResult UndecodedResult() {
    SubmissionResult r = ChineseResult();
    r.body = Utf8Received;
    r.receivedBytes.reset();
    r.codePage = cpNone;
    return r;
}

TEST(CliRun, TheBodyGoesOutInUtf8OrAsItCame) {
    const std::string text = "<p>" + Utf8Chinese + "?</p>";
    const std::string head = ChineseResult().headersText;
    using Change = std::function<void(CliOptions&)>;
    const std::vector<std::pair<Change, std::string>> cases = {
        {[](CliOptions&) {}, text},
        {[](CliOptions& o) { o.outputToStdout = true; }, text}, // -o - is standard output as it is
        {[](CliOptions& o) { o.include = true; }, head + text},
        {[](CliOptions& o) { o.include = o.outputToStdout = true; }, head + text},
    };
    for (const auto& [change, out] : cases) {
        CliOptions options;
        change(options);
        Captured run = RunWith(options, ChineseResult);
        EXPECT_EQ(run.status, ExitWhole);
        EXPECT_EQ(run.out, out);
        // The caption and status line, the server's control characters escaped.
        EXPECT_EQ(run.err, "HTML-cpUTF8\n 0.01KB / 3ms /  \\x1b]0;owned\\x07 / \n");
    }
    CliOptions raw;
    raw.settings.autoCodePage = false;
    raw.include = true;
    EXPECT_EQ(RunWith(raw, UndecodedResult).out, head + Utf8Received);
}

// body_base64 holds the bytes as they came, whatever the text made of them.
TEST(CliJson, Base64HoldsTheBytesAsReceived) {
    for (const SubmissionResult& r : {ChineseResult(), UndecodedResult()}) {
        mini_json::Value json = ParseJson(JsonOf(r));
        EXPECT_EQ(json.members["body_base64"].text, Base64(Utf8Received));
        EXPECT_EQ(json.members["body"].text, LocalToUtf8(r.body));
    }
}

TEST(CliRun, AStatusLineOfCertificatesTakenUnverifiedSaysSo) {
    Captured run = RunWith(CliOptions{}, [] {
        SubmissionResult r = ChineseResult();
        r.tlsNotVerified = true;
        return r;
    });
    EXPECT_EQ(run.status, ExitWhole);
    EXPECT_EQ(run.err, "HTML-cpUTF8\n 0.01KB / 3ms /  \\x1b]0;owned\\x07 /  / not verified\n");
}

TEST(CliRun, FailuresSayWhyOnStandardErrorAndInTheJson) {
    SubmissionResult cut = ChineseResult();
    cut.complete = false;
    cut.errorCode = 12030;
    Captured run = RunWith({}, [&] { return cut; });
    EXPECT_EQ(run.status, ExitFailed);
    EXPECT_EQ(run.out, "<p>" + Utf8Chinese + "?</p>"); // what came is still shown
    EXPECT_TRUE(run.err.ends_with("\nwendrop-cli: incomplete response (error 12030)\n")) << run.err;

    // No session: nothing was sent, and --json still gives the object.
    CliOptions json;
    json.json = true;
    run = RunWith(json, [] {
        SubmissionResult r;
        r.sessionOpenFailure = "InternetOpen Error!";
        r.errorCode = 87;
        return r;
    });
    EXPECT_EQ(run.status, ExitFailed);
    mini_json::Value object = ParseJson(run.out);
    EXPECT_FALSE(object.members["received"].boolean);
    EXPECT_FALSE(object.members["complete"].boolean);
    EXPECT_EQ(object.members["error"].members["code"].number, 87);
    EXPECT_EQ(object.members["error"].members["text"].text, "invalid request text");
    EXPECT_EQ(run.err, "wendrop-cli: InternetOpen Error!\nwendrop-cli: invalid request text (error 87)\n");
}

TEST(CliRun, VerbosePrintsTheExchangesOnStandardError) {
    CliOptions options;
    options.verbose = true;
    Captured run = RunWith(options, TwoHopResult);
    EXPECT_EQ(run.out, "ok");
    EXPECT_TRUE(run.err.starts_with(VerboseText(TwoHopResult().exchanges) + "HTML-cpUTF8\n")) << run.err;
}

class CliOutputFile : public testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The names in the folder: a temporary file left behind shows here.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path dir = testing_process::MakeTempDir("wendrop-cli-output");
    std::filesystem::path file = dir / "page.html";
};

TEST_F(CliOutputFile, AFailedRequestLeavesTheFileAsItWas) {
    ASSERT_TRUE(testing_process::WriteFile(file, "precious"));
    CliOptions options;
    options.outputFile = file.string();
    SubmissionResult failed;
    failed.errorCode = 12029;
    Captured run = RunWith(options, [&] { return failed; });
    EXPECT_EQ(run.status, ExitFailed);
    EXPECT_EQ(testing_process::ReadFile(file), "precious");
    EXPECT_EQ(Names(), std::vector<std::string>{"page.html"});
}

TEST_F(CliOutputFile, AWholeResponseReplacesTheFileKeepingItsModeAndLinks) {
    ASSERT_TRUE(testing_process::WriteFile(file, "old"));
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    std::filesystem::create_symlink("page.html", dir / "link.html");
    CliOptions options;
    options.outputFile = (dir / "link.html").string();
    Captured run = RunWith(options, ChineseResult);
    EXPECT_EQ(run.status, ExitWhole);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.html"));
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.html", "page.html"}));

    // A device is written, never replaced.
    options.outputFile = "/dev/null";
    EXPECT_EQ(RunWith(options, ChineseResult).status, ExitWhole);
}

// -o FILE gets exactly what standard output gets without it, in every mode.
TEST_F(CliOutputFile, TheFileHoldsWhatStandardOutputWouldGet) {
    using Change = std::function<void(CliOptions&)>;
    const std::vector<std::pair<Change, SubmissionResult (*)()>> cases = {
        {[](CliOptions&) {}, ChineseResult},
        {[](CliOptions& o) { o.include = true; }, ChineseResult},
        {[](CliOptions& o) { o.settings.autoCodePage = false; }, UndecodedResult},
        {[](CliOptions& o) { o.include = true, o.settings.autoCodePage = false; }, UndecodedResult},
    };
    for (const auto& [change, make] : cases) {
        CliOptions plain;
        change(plain);
        const std::string out = RunWith(plain, make).out;
        CliOptions toFile = plain;
        toFile.outputFile = file.string();
        EXPECT_EQ(RunWith(toFile, make).status, ExitWhole);
        EXPECT_EQ(ToHex(testing_process::ReadFile(file)), ToHex(out));
    }
}

// An incomplete body never replaces a file that is there: it goes beside it, and the message says
// where. A new file gets what came, and the exit status says it is not all.
TEST_F(CliOutputFile, AnIncompleteBodyGoesBesideAnExistingFile) {
    SubmissionResult cut = ChineseResult();
    cut.complete = false;
    cut.errorCode = 12030;
    const std::string text = "<p>" + Utf8Chinese + "?</p>";
    CliOptions options;
    options.outputFile = file.string();
    for (int round = 0; round < 2; ++round) { // the second finds the first one's leftover
        ASSERT_TRUE(testing_process::WriteFile(file, "precious"));
        Captured run = RunWith(options, [&] { return cut; });
        EXPECT_EQ(run.status, ExitFailed);
        EXPECT_EQ(testing_process::ReadFile(file), "precious");
        EXPECT_EQ(testing_process::ReadFile(file.string() + ".incomplete"), text);
        EXPECT_TRUE(run.err.ends_with("wendrop-cli: incomplete response (error 12030)\nwendrop-cli: the "
                                      "incomplete body is in " +
                                      file.string() + ".incomplete; " + file.string() +
                                      " is left as it was\n"))
            << run.err;
        EXPECT_EQ(Names(), (std::vector<std::string>{"page.html", "page.html.incomplete"}));
    }
    std::filesystem::remove(file);
    std::filesystem::remove(file.string() + ".incomplete");
    Captured run = RunWith(options, [&] { return cut; });
    EXPECT_EQ(run.status, ExitFailed);
    EXPECT_EQ(testing_process::ReadFile(file), text);
    EXPECT_EQ(run.err.find(".incomplete"), std::string::npos) << run.err;
    EXPECT_EQ(Names(), std::vector<std::string>{"page.html"});
}

// A descriptor of the process (what process substitution and /dev/fd/N name) is written as it
// is; one that is closed or open only for reading stops the run before anything is sent.
TEST_F(CliOutputFile, ADescriptorIsWrittenInPlace) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    CliOptions options;
    options.outputFile = "/dev/fd/" + std::to_string(ends[1]);
    Captured run = RunWith(options, ChineseResult);
    EXPECT_EQ(run.status, ExitWhole) << run.err;
    ::close(ends[1]);
    char buffer[256];
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0))),
              "<p>" + Utf8Chinese + "?</p>");
    for (int unusable : {ends[1], ends[0]}) { // closed now; open for reading only
        options.outputFile = "/dev/fd/" + std::to_string(unusable);
        run = RunWith(options, ChineseResult);
        EXPECT_EQ(run.status, ExitUsage) << unusable;
        EXPECT_EQ(run.submissions, 0);
        EXPECT_EQ(run.err,
                  "wendrop-cli: cannot write file: " + options.outputFile + " (Bad file descriptor)\n");
    }
    ::close(ends[0]);
}

// An output that cannot be written fails the run, and the JSON says so too: its error is null
// exactly when the exit status is 0.
TEST_F(CliOutputFile, AnOutputThatCannotBeWrittenIsAnErrorEverywhere) {
    CliOptions options;
    options.json = true;
    options.outputFile = "/dev/full";
    Captured run = RunWith(options, ChineseResult);
    EXPECT_EQ(run.status, ExitFailed);
    mini_json::Value json = ParseJson(run.out);
    EXPECT_TRUE(json.members["complete"].boolean); // the response itself came whole
    EXPECT_EQ(json.members["error"].members["code"].number, 0);
    EXPECT_EQ(json.members["error"].members["text"].text,
              "cannot write file: /dev/full (No space left on device)");
    EXPECT_EQ(run.err, "wendrop-cli: cannot write file: /dev/full (No space left on device)\n");

    // Standard output full: the body cannot go out, and the run says so.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::string error;
    char* err = nullptr;
    size_t errSize = 0;
    std::FILE* errFile = open_memstream(&err, &errSize);
    const int status = RunCli(
        {}, [](const SubmissionSettings&) { return ChineseResult(); }, full, errFile);
    std::fclose(full);
    std::fclose(errFile);
    EXPECT_EQ(status, ExitFailed);
    EXPECT_TRUE(std::string(err, errSize).ends_with("\nwendrop-cli: cannot write to standard output\n"));
    std::free(err);
}

TEST_F(CliOutputFile, AFileThatCannotBeWrittenStopsBeforeSending) {
    ASSERT_TRUE(testing_process::WriteFile(file, "read-only"));
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    for (const std::filesystem::path& path : {dir / "missing" / "x", dir, file}) {
        if (path == file && geteuid() == 0) continue; // root writes read-only files
        CliOptions options;
        options.outputFile = path.string();
        Captured run = RunWith(options, ChineseResult);
        EXPECT_EQ(run.status, ExitUsage) << path;
        EXPECT_EQ(run.submissions, 0) << path;
        EXPECT_TRUE(run.err.starts_with("wendrop-cli: cannot write file: " + path.string())) << run.err;
    }
    EXPECT_EQ(testing_process::ReadFile(file), "read-only");
}

// With standard output and error closed, nothing opened later may take their numbers: a socket
// there would receive the body or a trace line meant for the user. Using them fails instead, and
// a write to a pipe whose reader went away fails without a signal. Checked in a child process.
TEST(CliStandardStreams, ClosedDescriptorsStayUnusableAndNoSignalEndsTheRun) {
    const pid_t child = fork();
    if (child == 0) {
        ::close(1);
        ::close(2);
        PrepareStandardStreams();
        const int opened = ::open("/dev/null", O_RDWR);
        const bool unusable =
            ::write(1, "x", 1) < 0 && errno == EBADF && ::write(2, "x", 1) < 0 && errno == EBADF;
        int ends[2];
        const bool piped = ::pipe(ends) == 0 && ::close(ends[0]) == 0;
        const bool noSignal = piped && ::write(ends[1], "x", 1) < 0 && errno == EPIPE;
        _exit(opened > 2 && unusable && noSignal ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(CliStandardStreams, PathsThatNameTheProcesssOwnDescriptors) {
    const std::pair<const char*, int> cases[] = {
        {"/dev/stdin", 0},  {"/dev/stdout", 1},     {"/dev/stderr", 2},
        {"/dev/fd/63", 63}, {"/proc/self/fd/1", 1}, {"/dev/fd/07", -1},
        {"/dev/fd/", -1},   {"/dev/fd/1x", -1},     {"/dev/fd/-1", -1},
        {"/dev/null", -1},  {"/proc/1/fd/1", -1},   {"dev/stdout", -1},
        {"-", -1},          {"/dev/stdout/", -1},   {"/dev/fd/99999999999", -1},
    };
    for (const auto& [path, fd] : cases)
        EXPECT_EQ(OwnDescriptorOf(path), fd) << path;
}

} // namespace
