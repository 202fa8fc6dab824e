#include "text/CodePage.h"
#include "support/Bytes.h"
#include "text/FastCodec.h"
#include "text/ScriptMap.h"

#include <gtest/gtest.h>

using testing_bytes::FromHex;
using testing_bytes::ToHex;

namespace {

struct HexCase {
    const char* in;
    const char* out;
};

const std::string AllBytes = [] {
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}();

TEST(CodePage, NamesAreTheEnumerationValueNames) {
    EXPECT_STREQ(CodePageName(cpNone), "cpNone");
    EXPECT_STREQ(CodePageName(cpGBK), "cpGBK");
    EXPECT_STREQ(CodePageName(cpUTF8), "cpUTF8");
    EXPECT_STREQ(CodePageName(cpBig5), "cpBig5");
    EXPECT_STREQ(CodePageName(cpAuto), "cpAuto");
}

TEST(CodePage, NoConversionCodePagesReturnEveryByteUnchanged) {
    for (int cp : {int(cpNone), int(cpGBK), int(cpAuto), 7, -1}) {
        EXPECT_EQ(DecodeText(AllBytes, static_cast<TCodePage>(cp)), AllBytes) << cp;
        EXPECT_EQ(EncodeText(AllBytes, static_cast<TCodePage>(cp)), AllBytes) << cp;
    }
}

TEST(CodePage, AsciiTextIsUnchangedByEveryConversion) {
    const std::string ascii = "GET /index.html?a=1&b=2 HTTP/1.1 ~!@#$%^&*()_+";
    for (TCodePage cp : {cpNone, cpGBK, cpUTF8, cpBig5, cpAuto}) {
        EXPECT_EQ(DecodeText(ascii, cp), ascii) << cp;
        EXPECT_EQ(EncodeText(ascii, cp), ascii) << cp;
    }
    EXPECT_EQ(GBKToBIG5(ascii), ascii);
    EXPECT_EQ(BIG5ToGBK(ascii), ascii);
    EXPECT_EQ(ChsToCht(ascii), ascii);
    EXPECT_EQ(ChtToChs(ascii), ascii);
}

TEST(CodePage, EmptyTextGivesEmptyTextEverywhere) {
    for (TCodePage cp : {cpNone, cpGBK, cpUTF8, cpBig5, cpAuto}) {
        EXPECT_EQ(DecodeText("", cp), "");
        EXPECT_EQ(EncodeText("", cp), "");
    }
    std::string local = "x";
    EXPECT_TRUE(Utf8ToLocalStrict("", local));
    EXPECT_EQ(local, "");
    EXPECT_EQ(GBKToBIG5(""), "");
    EXPECT_EQ(BIG5ToGBK(""), "");
    EXPECT_EQ(ChsToCht(""), "");
    EXPECT_EQ(ChtToChs(""), "");
}

// Response bodies: well-formed UTF-8 decodes fully (four-byte characters included), and each
// invalid sequence becomes one "?" while the rest of the text survives.
TEST(CodePage, LenientUtf8DecodingKeepsEverythingButInvalidSequences) {
    const HexCase cases[] = {
        {"E4 B8 AD", "D6 D0"},                      // 中
        {"E4 B8 AD E6 96 87", "D6 D0 CE C4"},       // 中文
        {"F0 9F 98 80", "94 39 FC 36"},             // U+1F600, a four-byte character
        {"41 F0 9F 98 80 42", "41 94 39 FC 36 42"}, // ... in the middle of text
        {"EF BB BF 41", "84 31 95 33 41"},          // a byte-order mark is a character
        {"E2 80 8B", "81 36 A4 37"},                // zero-width space is not dropped
        {"41 FF 42", "41 3F 42"},                   // one bad byte: one "?"
        {"41 E4 B8", "41 3F"},                      // truncated at the end
        {"E4 41", "3F 41"},                         // lead byte without continuation
        {"D6 D0 CE C4", "3F 3F 3F 3F"},             // GBK bytes are no UTF-8
        {"C0 80", "3F 3F"},                         // overlong NUL
        {"C1 BF", "3F 3F"},                         // overlong two-byte form
        {"41 E0 80 80 42", "41 3F 3F 3F 42"},       // overlong three-byte form
        {"F0 80 80 80", "3F 3F 3F 3F"},             // overlong four-byte form
        {"ED A0 80", "3F 3F 3F"},                   // UTF-8 encoded surrogate, the first ...
        {"E4 B8 AD ED BF BF", "D6 D0 3F 3F 3F"},    // ... and the last
        {"F4 90 80 80", "3F 3F 3F 3F"},             // past U+10FFFF
        {"00 E4 B8 AD 00", "00 D6 D0 00"},          // NUL bytes are kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToHex(DecodeText(FromHex(c.in), cpUTF8)), c.out) << c.in;
}

TEST(CodePage, StrictUtf8DecodingRejectsAnyInvalidSequence) {
    const char* rejected[] = {"D6 D0 CE C4", "E4",       "41 E4 B8",      "41 FF 42",    "C0 80",
                              "E0 80 80",    "ED A0 80", "ED BF BF",      "F0 80 80 80", "F4 90 80 80",
                              "80",          "BF",       "F8 88 80 80 80"};
    for (const char* hex : rejected) {
        std::string local = "previous";
        EXPECT_FALSE(Utf8ToLocalStrict(FromHex(hex), local)) << hex;
        EXPECT_EQ(local, "") << hex;
    }
    const HexCase accepted[] = {
        {"E4 B8 AD", "D6 D0"}, {"F0 9F 98 80", "94 39 FC 36"}, {"41 00 42", "41 00 42"}};
    for (const auto& c : accepted) {
        std::string local;
        EXPECT_TRUE(Utf8ToLocalStrict(FromHex(c.in), local)) << c.in;
        EXPECT_EQ(ToHex(local), c.out) << c.in;
    }
}

// The strict check skips ASCII eight bytes at a time: a bad byte must be seen at every place of
// a word and right after one.
TEST(CodePage, StrictUtf8DecodingSeesABadByteAtEveryPlaceOfAnAsciiRun) {
    for (size_t ascii = 0; ascii <= 17; ++ascii) {
        const std::string run(ascii, 'a');
        for (const char* bad : {"\xFF", "\x80", "\xC3"}) {
            std::string local = "previous";
            EXPECT_FALSE(Utf8ToLocalStrict(run + bad, local)) << ascii << ToHex(bad);
            EXPECT_FALSE(Utf8ToLocalStrict(run + bad + "bcdefghij", local)) << ascii << ToHex(bad);
            EXPECT_EQ(local, "");
        }
        std::string local;
        EXPECT_TRUE(Utf8ToLocalStrict(run + "\xC3\xA9" + run, local)) << ascii; // é
        EXPECT_EQ(local, run + "\xA8\xA6" + run) << ascii;
    }
}

TEST(CodePage, EncodeUtf8GivesStandardUtf8OfLocalText) {
    const HexCase cases[] = {
        {"D6 D0", "E4 B8 AD"},
        {"94 39 FC 36", "F0 9F 98 80"}, // four-byte GB18030 character: one four-byte UTF-8 sequence
        {"A2 E3", "E2 82 AC"},          // €
        {"41 80 42", "41 E2 82 AC 42"}, // 0x80 alone is the euro sign, as code page 936 reads it
        {"81 80", "E4 BA 90"},          // ... but as a trail byte it is part of its character
        {"80 FF", "E2 82 AC 3F"},       // ... also where the rest of the text is not valid
        {"FF", "3F"},                   // a byte that is no character becomes "?"
        {"41 D6", "41 3F"},             // a trailing lone lead byte is substituted, not dropped
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToHex(EncodeText(FromHex(c.in), cpUTF8)), c.out) << c.in;
}

// The table-driven path and ICU (taken for the whole text once a byte is invalid) read 0x80 alike,
// and a text of many such bytes grows to three times its size in UTF-8.
TEST(CodePage, TheEuroByteReadsAsTheEuroSignOnEveryPath) {
    const HexCase cases[] = {
        {"80", "E2 82 AC"},
        {"D6 D0 80 CE C4", "E4 B8 AD E2 82 AC E6 96 87"},
        {"80 94 39 FC 36", "E2 82 AC F0 9F 98 80"},
    };
    for (const auto& c : cases) {
        const std::string local = FromHex(c.in);
        std::string viaTables;
        EXPECT_TRUE(FastLocalToUtf8(local, viaTables)) << c.in;
        EXPECT_EQ(ToHex(viaTables), c.out) << c.in;
        EXPECT_EQ(ToHex(LocalToUtf8(local + "\xFF")), std::string(c.out) + " 3F") << c.in;
    }
    const std::string euros(1000, '\x80');
    std::string expected;
    for (int i = 0; i < 1000; ++i)
        expected += "\xE2\x82\xAC";
    EXPECT_EQ(LocalToUtf8(euros), expected);
    EXPECT_EQ(LocalToBig5(euros).size(), 2000u);
    // Written back, the euro sign takes GB18030's own bytes.
    EXPECT_EQ(ToHex(Utf8ToLocal(LocalToUtf8(FromHex("80")))), "A2 E3");
}

TEST(CodePage, Utf8RoundTripSurvivesTextThatGrowsOnConversion) {
    // À is two bytes in UTF-8 and four in GB18030, so the output buffer has to grow many times.
    std::string utf8;
    for (int i = 0; i < 300000; ++i)
        utf8 += "\xC3\x80"
                "a\xE4\xB8\xAD";
    std::string local = DecodeText(utf8, cpUTF8);
    EXPECT_EQ(local.size(), 300000u * 7);
    EXPECT_EQ(EncodeText(local, cpUTF8), utf8);
}

TEST(CodePage, Big5ConversionsFollowMicrosoftsTable) {
    const HexCase toBig5[] = {
        {"D6 D0 CE C4", "A4 A4 A4 E5"}, // 中文
        {"BA 86 F3 77", "C2 B2 C5 E9"}, // 簡體
        {"A2 E3", "A3 E1"},             // € exists in code page 950
        {"80", "A3 E1"},                // and 0x80 is € too
        {"80 FF", "A3 E1 3F"},          // also where the rest of the text is not valid
        {"C3 C7", "3F"},                // 们 is missing from Big5: one "?"
        {"D6 D0 C3 C7", "A4 A4 3F"},    // and the result ends right after the converted text
        {"81 30 85 32", "3F"},          // soft hyphen: substituted, never dropped
        {"D6 D0 00 CE C4", "A4 A4"},    // the input ends at its first zero byte
    };
    for (const auto& c : toBig5)
        EXPECT_EQ(ToHex(GBKToBIG5(FromHex(c.in))), c.out) << c.in;
    const HexCase toLocal[] = {
        {"A4 A4 A4 E5", "D6 D0 CE C4"},
        {"AD CC", "82 83"}, // 們 is outside GBK proper but in GB18030
        {"A4 A4 00 A4 E5", "D6 D0"},
        {"A4", "3F"}, // truncated character
    };
    for (const auto& c : toLocal)
        EXPECT_EQ(ToHex(BIG5ToGBK(FromHex(c.in))), c.out) << c.in;
}

TEST(CodePage, Utf16LengthCountsSurrogatePairsAndLoneBytes) {
    const std::pair<const char*, size_t> cases[] = {
        {"", 0},
        {"41 42", 2},
        {"D6 D0 CE C4", 2},
        {"84 31 A4 39", 1},    // U+FFFF, the last four-byte code of the Basic Multilingual Plane
        {"90 30 81 30", 2},    // U+10000: a surrogate pair
        {"41 94 39 FC 36", 3}, // U+1F600
        {"80 FF", 2},          // bytes that start no character count one each
        {"81 30 41", 3},       // a broken lead byte, then "0" and "A"
        {"D6", 1},
    };
    for (const auto& [hex, units] : cases)
        EXPECT_EQ(Utf16Length(FromHex(hex)), units) << hex;
}

TEST(CodePage, Big5BodyDecodingKeepsZeroBytes) {
    EXPECT_EQ(ToHex(DecodeText(FromHex("A4 A4 00 A4 E5"), cpBig5)), "D6 D0 00 CE C4");
    EXPECT_EQ(ToHex(EncodeText(FromHex("D6 D0 00 CE C4"), cpBig5)), "A4 A4 00 A4 E5");
}

} // namespace

namespace {

// Text with one invalid byte at its end goes through ICU as a whole, so comparing both shows the
// table-driven path for well-formed text gives ICU's result byte for byte.
TEST(CodePage, FastPathsAgreeWithIcuForEveryCharacter) {
    std::string utf8;
    for (uint32_t cp = 1; cp <= 0x10FFFF; cp += (cp < 0x10000 ? 1 : 97)) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string ch;
        if (cp < 0x80)
            ch = {static_cast<char>(cp)};
        else if (cp < 0x800)
            ch = {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
        else if (cp < 0x10000)
            ch = {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (cp & 0x3F))};
        else
            ch = {static_cast<char>(0xF0 | cp >> 18), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                  static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
        utf8 += ch;
    }
    const std::string local = Utf8ToLocal(utf8);
    EXPECT_EQ(Utf8ToLocal(utf8 + "\xFF"), local + "?");
    EXPECT_EQ(LocalToUtf8(local + "\xFF"), LocalToUtf8(local) + "?");
    EXPECT_EQ(LocalToUtf8(local), utf8);
    EXPECT_EQ(LocalToBig5(local + "\xFF"), LocalToBig5(local) + "?");
    // ... and the well-formed text really took the tables, not ICU.
    std::string viaTables;
    ASSERT_TRUE(FastUtf8ToLocal(utf8, viaTables));
    EXPECT_EQ(viaTables, local);
    ASSERT_TRUE(FastLocalToUtf8(local, viaTables));
    EXPECT_EQ(viaTables, utf8);
    ASSERT_TRUE(FastLocalToBig5(local, viaTables));
    EXPECT_EQ(LocalToBig5(local + "\xFF"), viaTables + "?");

    // Every two-byte local code, including those that only decode one way.
    std::string twoByte;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) twoByte += {static_cast<char>(lead), static_cast<char>(trail)};
    EXPECT_EQ(LocalToUtf8(twoByte + "\xFF"), LocalToUtf8(twoByte) + "?");
    EXPECT_EQ(LocalToBig5(twoByte + "\xFF"), LocalToBig5(twoByte) + "?");
}

} // namespace
