#include "text/ScriptMap.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

using testing_bytes::FromHex;
using testing_bytes::ToHex;

namespace {

TEST(ScriptMap, ScriptConversionMapsCharacterForCharacter) {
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

TEST(ScriptMap, ScriptConversionKeepsEveryByteWhenTheTextGrows) {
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
