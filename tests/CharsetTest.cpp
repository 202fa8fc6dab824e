// Character sets beyond the three code pages, and text converted piece by piece as a body arrives.
#include "text/Charset.h"
#include "support/Bytes.h"
#include "text/CodePage.h"
#include "text/TextDecoder.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <optional>

using testing_bytes::FromHex;
using testing_bytes::ToHex;

namespace {

// Text in each set, and the local (GB18030) bytes of the same characters.
struct SetCase {
    Charset charset;
    const char* in;
    const char* local;
};

const SetCase SetCases[] = {
    {{cpNone, "Shift_JIS"}, "93 FA 96 7B 8C EA", "C8 D5 B1 BE D5 5A"},                // 日本語
    {{cpNone, "EUC-JP"}, "C6 FC CB DC", "C8 D5 B1 BE"},                               // 日本
    {{cpNone, "EUC-KR"}, "C7 D1 B1 B9 BE EE", "83 36 84 33 82 37 F4 30 83 32 EB 35"}, // 한국어
    {{cpNone, "windows-1252"}, "63 61 66 E9 20 80", "63 61 66 A8 A6 20 A2 E3"},       // café €
    {{cpNone, "KOI8-R"}, "F0 F2 E9 F7 E5 F4", "A7 B1 A7 B2 A7 AA A7 A3 A7 A6 A7 B4"}, // ПРИВЕТ
    {{cpNone, "UTF-16LE"}, "2D 4E 41 00 3D D8 00 DE", "D6 D0 41 94 39 FC 36"},        // 中A😀
    {{cpNone, "UTF-16BE"}, "4E 2D 00 41", "D6 D0 41"},                                // 中A
    {{cpNone, "Big5-HKSCS"}, "AD BB B4 E4", "CF E3 B8 DB"},                           // 香港
    {{cpUTF8, ""}, "E4 B8 AD 41 F0 9F 98 80", "D6 D0 41 94 39 FC 36"},                // 中A😀
    {{cpBig5, ""}, "A4 A4 A4 E5", "D6 D0 CE C4"},                                     // 中文
    {{cpNone, "Shift_JIS"}, "93 FA FF 41 93", "C8 D5 3F 41 3F"},                      // invalid bytes: "?"
    {{cpNone, "UTF-16LE"}, "00 D8 41 00", "3F 41"},                                   // a lone surrogate
};

TEST(Charset, EachSetIsReadIntoTheLocalCodePage) {
    for (const SetCase& c : SetCases)
        EXPECT_EQ(ToHex(CharsetToLocal(FromHex(c.in), c.charset)), c.local) << CharsetCaptionName(c.charset);
}

TEST(Charset, TheCodePagesConvertAsTheyAlwaysHave) {
    const std::string text = FromHex("E4 B8 AD 00 A4 A4 FF 80 D6 D0");
    for (TCodePage codePage : {cpNone, cpGBK, cpUTF8, cpBig5, cpAuto})
        EXPECT_EQ(CharsetToLocal(text, {codePage, ""}), DecodeText(text, codePage)) << codePage;
}

// Cut anywhere, a text converts to what it converts to whole: a character cut in two is left for
// the next piece, and ICU's own state carries over between pieces.
TEST(Charset, TextConvertedInPiecesIsTheTextConvertedWhole) {
    std::vector<std::pair<Charset, std::string>> texts;
    for (const SetCase& c : SetCases)
        texts.emplace_back(c.charset, FromHex(c.in));
    // UTF-8 takes the table-driven way where it is well-formed and ICU where not.
    texts.emplace_back(Charset{cpUTF8, ""},
                       FromHex("41 E4 B8 AD E4 B8 E6 96 87 80 C3 A9 F0 9F 98 80 E4 41 ED A0 80 42"));
    texts.emplace_back(Charset{cpUTF8, ""}, FromHex("E4 B8 AD E4 B8 AD E4 B8 AD C0 80 E6 96 87 E6 96 87"));
    for (const auto& [charset, text] : texts) {
        const std::string whole = CharsetToLocal(text, charset);
        for (size_t cut = 0; cut <= text.size(); ++cut)
            for (size_t second = cut; second <= text.size(); ++second) {
                TextDecoder decoder(charset);
                std::string local;
                // Each call gets what the last one left, then the next bytes, as a body arrives.
                size_t taken = decoder.Convert(std::string_view(text).substr(0, cut), false, local);
                taken += decoder.Convert(std::string_view(text).substr(taken, second - taken), false, local);
                decoder.Convert(std::string_view(text).substr(taken), true, local);
                EXPECT_EQ(ToHex(local), ToHex(whole))
                    << CharsetCaptionName(charset) << " cut at " << cut << ", " << second;
            }
    }
}

// A writer of UTF-8 may take the bytes received instead of converting the local text back only
// when that gives the very same bytes: for well-formed UTF-8 it does, for every character there is.
TEST(Charset, WellFormedUtf8IsSaidToBeSoAndReadsBackToItsBytes) {
    std::string everyCharacter;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF) AppendUtf8(everyCharacter, cp);
    const std::pair<Charset, std::string> cases[] = {
        {{cpUTF8, ""}, everyCharacter},
        {{cpUTF8, ""}, FromHex("EF BB BF E4 B8 AD 00 41")}, // a byte order mark and a zero byte stay
        {{cpUTF8, ""}, FromHex("E4 B8 AD 80 41")},          // a stray continuation byte
        {{cpUTF8, ""}, FromHex("41 E4 B8")},                // a character cut off at the end
        {{cpUTF8, ""}, FromHex("ED A0 80")},                // a surrogate
        {{cpNone, "UTF-16LE"}, FromHex("2D 4E 41 00")},     // well-formed, but no UTF-8
        {{cpBig5, ""}, FromHex("41 42")},
    };
    for (const auto& [charset, text] : cases) {
        TextDecoder decoder(charset);
        std::string local;
        const size_t half = decoder.Convert(std::string_view(text).substr(0, text.size() / 2), false, local);
        decoder.Convert(std::string_view(text).substr(half), true, local);
        const bool wellFormed = charset.codePage == cpUTF8 && IsValidUtf8(text);
        EXPECT_EQ(decoder.ReadWellFormedUtf8(), wellFormed) << ToHex(text.substr(0, 16));
        if (wellFormed) {
            EXPECT_TRUE(LocalToUtf8(local) == text) << ToHex(text.substr(0, 16));
        }
    }
}

TEST(Charset, Utf8IsCutOnlyWhereNoCharacterIsOpen) {
    const std::pair<const char*, size_t> cases[] = {
        {"", 0},
        {"41 42", 2},
        {"41 E4 B8 AD", 4},    // a whole character at the end
        {"41 E4 B8", 1},       // one cut off
        {"E4 B8 AD F0 9F", 3}, // a four-byte one cut off
        {"E4 B8 AD 80", 3},    // a stray continuation byte waits for what follows
        {"41 FF FF", 1},       // invalid bytes only: after the last ASCII byte
        {"FF FF", 0},
    };
    for (const auto& [hex, cut] : cases)
        EXPECT_EQ(Utf8SafeCut(FromHex(hex)), cut) << hex;
}

TEST(Charset, NamesAreTheCodePagesOrWhatIcuKnows) {
    const std::pair<const char*, std::optional<Charset>> cases[] = {
        {"gbk", Charset{cpGBK, ""}},
        {"GB18030", Charset{cpGBK, ""}},
        {"gb2312", Charset{cpGBK, ""}},
        {"UTF8", Charset{cpUTF8, ""}},
        {"utf-8", Charset{cpUTF8, ""}},
        {"Big5", Charset{cpBig5, ""}},
        {"big5-hkscs", Charset{cpNone, "Big5-HKSCS"}},
        {"shift_jis", Charset{cpNone, "Shift_JIS"}},
        {"SJIS", Charset{cpNone, "Shift_JIS"}},
        {"latin1", Charset{cpNone, "ISO-8859-1"}},
        {"cp1252", Charset{cpNone, "windows-1252"}},
        {"euc-kr", Charset{cpNone, "EUC-KR"}},
        {"utf-16le", Charset{cpNone, "UTF-16LE"}},
        {"no-such-set", std::nullopt},
        {"", std::nullopt},
        {"ISO_2022,locale=ja", std::nullopt}, // ICU's option strings are no names
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(CharsetNamed(name), expected) << name;
    EXPECT_EQ(CharsetCaptionName({cpNone, "Shift_JIS"}), "Shift_JIS");
    EXPECT_EQ(CharsetCaptionName({cpUTF8, ""}), "cpUTF8");
}

} // namespace
