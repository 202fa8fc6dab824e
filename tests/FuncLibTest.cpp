#include "text/FuncLib.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

using testing_bytes::FromHex;
using testing_bytes::ToHex;

namespace {

struct BetweenCase {
    const char* text;
    const char* start;
    const char* end;
    const char* expected;
};

TEST(FuncLib, BetweenTakesTheTextBetweenFirstOccurrences) {
    const BetweenCase cases[] = {
        {"a=1; expires=Wed, 09 Jun 2021 10:18:14 GMT; path=/", "expires=", "GMT",
         "Wed, 09 Jun 2021 10:18:14 "},
        {"HTTP/1.1 200 OK\r\nServer: demo\r\nDate: x\r\n", "Server:", "\r\n", " demo"},
        {"no start mark here", "expires=", "GMT", ""},
        {"expires=but no end", "expires=", "GMT", ""},
        {"GMT before expires=x", "expires=", "GMT", ""}, // the end mark counts only after the start
        {"abc", "", "c", "ab"},
        {"abc", "a", "", "bc"},
        {"abc", "", "", "abc"},
        {"Expires=Thu", "expires=", "", ""}, // exact letter case
        {"", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Between(c.text, c.start, c.end), c.expected) << c.text;
}

struct SplitCase {
    const char* text;
    const char* start;
    const char* end;
    const char* token;
    const char* rest;
};

TEST(FuncLib, SplitBetweenGivesTokenAndRemainder) {
    const SplitCase cases[] = {
        {"UserAgent=Baiduspider", "", "=", "UserAgent", "Baiduspider"},
        {"a=b=c", "", "=", "a", "b=c"},
        {"key=", "", "=", "key", ""},
        {"no equals sign", "", "=", "", "no equals sign"},
        {"X-A: 1\r\nX-B: 2\r\n", "", "\r\n", "X-A: 1", "X-B: 2\r\n"},
        {"missing start", "[", "]", "", "missing start"},
        {"a[b]c", "[", "]", "b", "c"},
        {"a[bc", "[", "", "bc", ""},
        {"tail without mark", "", "\r\n", "tail without mark", ""}, // longer end mark missing
        {"", "", "\r\n", "", ""},
    };
    for (const auto& c : cases) {
        std::string rest = "stale";
        EXPECT_EQ(SplitBetween(c.text, c.start, c.end, rest), c.token) << c.text;
        EXPECT_EQ(rest, c.rest) << c.text;
    }
}

TEST(FuncLib, SplitBetweenAcceptsTheSameStringAsTextAndRest) {
    std::string line = "Accept=text/html";
    std::string key = SplitBetween(line, "", "=", line);
    EXPECT_EQ(key, "Accept");
    EXPECT_EQ(line, "text/html");

    std::string headers = "X-A: 1\r\nX-B: 2\r\n";
    std::vector<std::string> lines;
    for (int guard = 0; guard < 10; ++guard) {
        std::string token = SplitBetween(headers, "", "\r\n", headers);
        if (token.empty() && headers.empty()) break;
        lines.push_back(token);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"X-A: 1", "X-B: 2"}));
}

TEST(FuncLib, ScriptConversionMapsCharacterForCharacter) {
    struct {
        const char* in;
        const char* toTraditional;
        const char* toSimplified;
    } const cases[] = {
        {"BC F2 CC E5", "BA 86 F3 77", "BC F2 CC E5"},          // 简体 -> 簡體
        {"BA 86 F3 77", "BA 86 F3 77", "BC F2 CC E5"},          // 簡體 -> 简体
        {"C3 C7 41 31 2C", "82 83 41 31 2C", "C3 C7 41 31 2C"}, // 们A1, -> 們A1,
        {"C7 AC", "C7 AC", "B8 C9"},                            // 乾 -> 干
        {"B8 C9", "8E D6", "B8 C9"},                            // 干 -> 幹, the first candidate
        {"80 FF D6", "80 FF D6", "80 FF D6"},                   // invalid bytes are kept
        // Four-byte characters at the very end of the text, whole, cut short, and one whose
        // counterpart is a two-byte character.
        {"41 95 32 88 38", "41 95 32 8C 30", "41 95 32 88 38"},    // 𠀾 -> 𠁞
        {"41 95 32 8C 30", "41 95 32 8C 30", "41 95 32 88 38"},    // 𠁞 -> 𠀾
        {"81 39 F4 36", "81 39 FA 35", "81 39 F4 36"},             // 㐹 -> 㑶
        {"BC F2 95 32 AE 30", "BA 86 83 97", "BC F2 95 32 AE 30"}, // 𠆲 -> 儣
        {"41 95 32 88", "41 95 32 88", "41 95 32 88"},             // cut short: kept as bytes
        {"81 30 41", "81 30 41", "81 30 41"},                      // a broken lead byte
        {"BC F2 00 CC E5", "BA 86", "BC F2"},                      // input ends at the first zero
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToHex(ChsToCht(FromHex(c.in))), c.toTraditional) << c.in;
        EXPECT_EQ(ToHex(ChtToChs(FromHex(c.in))), c.toSimplified) << c.in;
    }
}

TEST(FuncLib, ScriptConversionKeepsEveryByteWhenTheTextGrows) {
    // 84 70 becomes the four bytes 82 30 87 39: a long run of it doubles the text, past any first
    // estimate, with plain text before and after that must stay in place.
    const std::string grows = FromHex("84 70"), grown = FromHex("82 30 87 39");
    std::string in = "head", expected = "head";
    for (int i = 0; i < 300000; ++i) {
        in += grows;
        expected += grown;
    }
    in += "tail";
    expected += "tail";
    const std::string out = ChsToCht(in);
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
}

} // namespace
