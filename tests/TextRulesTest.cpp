// The character rules every text routine shares (text/Ascii.h, Hex.h, Utf8.h, Gb18030.h), at their
// edges: each is the one place its rule is written, so a fault here is a fault everywhere.
#include "support/Bytes.h"
#include "text/Ascii.h"
#include "text/Gb18030.h"
#include "text/Hex.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

using testing_bytes::FromHex;
using testing_bytes::ToHex;

namespace {

// Holds the byte and character helpers to exact results in three ways: by running through all 256
// byte values, by tables of cases just inside and just outside each range, and by writing a
// character and reading it back. Byte sequences are mostly written as hex text, turned into bytes
// by FromHex and back by ToHex for comparing or for failure messages. The tests share no state, so
// they can run in any order.
TEST(TextRules, AsciiClassesAreExactlyTheirRanges) {
    std::string digits, letters, lettersAndDigits, hexDigits, controls, spaceOrBelow;
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end. Bytes are collected in ascending order, so each class becomes one string that shows a
    // missing or an extra member at once.
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        if (IsAsciiDigit(c)) digits.push_back(static_cast<char>(c));
        if (IsAsciiLetter(c)) letters.push_back(static_cast<char>(c));
        if (IsAsciiLetterOrDigit(c)) lettersAndDigits.push_back(static_cast<char>(c));
        if (IsAsciiHexDigit(static_cast<char>(c))) hexDigits.push_back(static_cast<char>(c));
        if (IsAsciiControl(c)) controls.push_back(static_cast<char>(c));
        if (IsAsciiSpaceOrBelow(c)) spaceOrBelow.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(digits, "0123456789");
    EXPECT_EQ(letters, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(lettersAndDigits, digits + letters);
    EXPECT_EQ(hexDigits, "0123456789ABCDEFabcdef");
    std::string belowSpace;
    // NUL is included, so this holds 32 bytes. The two classes differ at the upper end: controls
    // add 7F but not the space, the other adds the space but not 7F.
    for (char c = 0; c < 0x20; ++c)
        belowSpace.push_back(c);
    EXPECT_EQ(controls, belowSpace + "\x7F");
    EXPECT_EQ(spaceOrBelow, belowSpace + " ");
}

TEST(TextRules, LineBreaksAndNulAreFoundAnywhere) {
    // The views with a NUL are given their length, as a view made from the literal alone would
    // stop before it. It must be found in first and in last place.
    for (const std::string_view bad : {std::string_view("\r"), std::string_view("a\nb"),
                                       std::string_view("ab\0", 3), std::string_view("\0ab", 3)})
        EXPECT_TRUE(HoldsLineBreakOrNul(bad)) << ToHex(bad);
    // A tab, a vertical tab, a form feed, 85 and the UTF-8 form of U+2028 do not count as line
    // breaks here.
    for (const std::string_view good : {"", "a b\tc", "\x0B\x0C\x7F\x85", "\xE2\x80\xA8"})
        EXPECT_FALSE(HoldsLineBreakOrNul(good)) << ToHex(good);
}

TEST(TextRules, EightBytesAreAsciiUntilAnyOfThemHasTheTopBit) {
    // The literal is split because a hex escape takes in every hex digit after it, and "abcdef"
    // would become part of \x7F. It has 9 bytes, so reading eight from offset 1 still ends inside
    // it.
    const std::string ascii = "\x01\x7F"
                              "abcdef"
                              "\x7F";
    for (size_t offset : {0u, 1u}) // unaligned too
        EXPECT_TRUE(EightBytesAreAscii(ascii.data() + offset)) << offset;
    for (size_t place = 0; place < 8; ++place) {
        std::string word(8, 'a');
        word[place] = '\x80';
        EXPECT_FALSE(EightBytesAreAscii(word.data())) << place;
    }
}

TEST(TextRules, AsciiPrefixEndsAtTheFirstByteWithTheTopBit) {
    // Every place in and past the 32-byte and 8-byte steps, and texts with no such byte at all.
    for (size_t size : {0u, 7u, 8u, 31u, 32u, 45u, 77u}) {
        // 7F is the highest byte without the top bit. The sizes 45 and 77 pass through every kind
        // of step: 45 = 32 + 8 + 5 and 77 = 2 * 32 + 8 + 5.
        EXPECT_EQ(AsciiPrefixLength(std::string(size, '\x7F')), size) << size;
        for (size_t place = 0; place < size; ++place) {
            std::string text(size, 'a');
            text[place] = '\x80';
            // A second byte with the top bit at the end shows that the first one decides. When
            // place is itself the last byte, this overwrites the 80 and the answer stays the same.
            text.back() = '\xFF';
            EXPECT_EQ(AsciiPrefixLength(text), place) << size << " " << place;
        }
    }
}

TEST(TextRules, HexDigitValuesAndTheirEdges) {
    // The characters giving -1 include the direct neighbours of the three ranges, such as "/" and
    // ":" around the digits. C6 is "F" with the top bit set, so a lookup that dropped that bit
    // would wrongly give 15.
    const std::pair<char, int> cases[] = {{'0', 0},  {'9', 9},  {'A', 10},  {'F', 15},   {'a', 10}, {'f', 15},
                                          {'/', -1}, {':', -1}, {'@', -1},  {'G', -1},   {'`', -1}, {'g', -1},
                                          {' ', -1}, {'-', -1}, {'\0', -1}, {'\xC6', -1}};
    for (const auto& [c, value] : cases)
        EXPECT_EQ(HexDigitValue(c), value) << int(static_cast<unsigned char>(c));
}

TEST(TextRules, PercentEscapesUseUpperCaseDigits) {
    const std::pair<uint8_t, const char*> cases[] = {{0x00, "%00"}, {0x0A, "%0A"}, {0x2B, "%2B"},
                                                     {0x7F, "%7F"}, {0xA0, "%A0"}, {0xFF, "%FF"}};
    for (const auto& [byte, escape] : cases) {
        // Starting from "x" shows that the escape is appended and the text before it is kept.
        std::string text = "x";
        AppendPercentEscape(text, byte);
        EXPECT_EQ(text, std::string("x") + escape);
    }
}

// Control bytes of a line a user typed become visible; every other byte, 0x80 and above
// included, stays as it is.
TEST(TextRules, ControlBytesAreShownAsEscapes) {
    // These escapes use lower-case hex digits, unlike the percent escapes, and always two of them:
    // a line feed becomes the four characters \x0a. The text with a NUL is built with its length
    // of 6.
    const std::pair<std::string, std::string> cases[] = {
        {"X-A: 1\nX-B: 2", "X-A: 1\\x0aX-B: 2"},
        {std::string("X\0D\r\x1f\x7f", 6), "X\\x00D\\x0d\\x1f\\x7f"},
        {" \x80\xff~", " \x80\xff~"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(EscapeControlBytes(text), shown) << ToHex(text);
}

// Lengths of the UTF-8 character at the start of each text; 0 for ill-formed.
TEST(TextRules, Utf8CharacterLengthsAtEveryBoundary) {
    struct Case {
        const char* hex;
        size_t length;
        char32_t cp;
    };
    // After E0, ED, F0 and F4 the second byte has a narrower range than usual, and the cases stand
    // on both sides of each limit: E0 9F is overlong and E0 A0 is not. For E4 B8 AD the parts are
    // 0x4000 + 0xE00 + 0x2D = 0x4E2D.
    const Case cases[] = {
        {"00", 1, 0},
        {"7F", 1, 0x7F},
        {"80", 0, 0}, // a continuation byte in first place
        {"BF 80", 0, 0},
        {"C0 80", 0, 0}, // overlong
        {"C1 BF", 0, 0},
        {"C2 80", 2, 0x80},
        {"DF BF", 2, 0x7FF},
        {"C2", 0, 0}, // cut off
        {"C2 41", 0, 0},
        {"C2 C0", 0, 0},
        {"E0 9F BF", 0, 0}, // overlong
        {"E0 A0 80", 3, 0x800},
        {"E4 B8 AD", 3, 0x4E2D},
        {"ED 9F BF", 3, 0xD7FF},
        {"ED A0 80", 0, 0}, // surrogates
        {"ED BF BF", 0, 0},
        {"EE 80 80", 3, 0xE000},
        {"EF BF BF", 3, 0xFFFF},
        {"E4 B8", 0, 0},
        {"E4 41 AD", 0, 0},
        {"F0 8F BF BF", 0, 0}, // overlong
        {"F0 90 80 80", 4, 0x10000},
        {"F0 9F 98 80", 4, 0x1F600},
        {"F4 8F BF BF", 4, 0x10FFFF},
        {"F4 90 80 80", 0, 0}, // past U+10FFFF
        {"F0 9F 98", 0, 0},
        {"F0 9F 98 41", 0, 0},
        {"F5 80 80 80", 0, 0},
        {"FF", 0, 0},
    };
    for (const auto& c : cases) {
        const std::string bytes = FromHex(c.hex);
        char32_t cp = 0;
        const size_t length =
            DecodeUtf8Char(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), cp);
        EXPECT_EQ(length, c.length) << c.hex;
        // An ill-formed character gives length 0, and nothing is asked of the code point in that
        // case.
        if (length) {
            EXPECT_EQ(uint32_t(cp), uint32_t(c.cp)) << c.hex;
        }
        // A well-formed case is exactly one character, so the whole text is valid just when that
        // character uses up all its bytes. Length 0 never equals the size, as no case is empty.
        EXPECT_EQ(IsValidUtf8(bytes), length == bytes.size()) << c.hex;
    }
}

TEST(TextRules, WriteUtf8IsTheInverseOfTheReader) {
    // Both sides of each change in length are here, such as 7FF with two bytes and 800 with three,
    // and the last and first code points around the surrogates.
    for (char32_t cp :
         {char32_t(0), char32_t(0x7F), char32_t(0x80), char32_t(0x7FF), char32_t(0x800), char32_t(0xD7FF),
          char32_t(0xE000), char32_t(0xFFFF), char32_t(0x10000), char32_t(0x10FFFF)}) {
        std::string bytes;
        AppendUtf8(bytes, cp);
        char32_t back = 0;
        // The reader must use up every byte written, so a form that is too long or has bytes left
        // over fails even if the code point comes back right.
        EXPECT_EQ(DecodeUtf8Char(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), back),
                  bytes.size())
            << uint32_t(cp);
        EXPECT_EQ(uint32_t(back), uint32_t(cp));
    }
}

// A bad byte is found wherever it falls in the eight-byte steps over ASCII.
TEST(TextRules, Utf8ValidationSeesABadByteAtAnyPlace) {
    for (size_t place = 0; place < 20; ++place) {
        std::string text(20, 'a');
        EXPECT_TRUE(IsValidUtf8(text));
        text[place] = '\xFF';
        EXPECT_FALSE(IsValidUtf8(text)) << place;
        // Two bytes of a three-byte character take the place of the FF, so the text grows to 21
        // bytes. In the last round they stand at the very end, with nothing after them.
        text.replace(place, 1, "\xE4\xB8"); // a character cut short by the next ASCII byte or the end
        EXPECT_FALSE(IsValidUtf8(text)) << place;
    }
}

TEST(TextRules, Gb18030CharacterLengthsFollowTheShapeOfTheBytes) {
    struct Case {
        const char* hex;
        size_t length;
        size_t step;
        const char* what;
    };
    // Only the shape decides, not whether a character is assigned. The step equals the length for
    // a good character and is 1 for a bad one, so a reader moves past the first byte only: after
    // the 81 of "81 30 41 42" the other three are read as characters of their own.
    const Case cases[] = {
        {"41", 1, 1, "ASCII"},
        {"7F", 1, 1, "ASCII"},
        {"80", 0, 1, "no GB18030 character (code page 936's euro sign)"},
        {"FF", 0, 1, "no character"},
        {"81", 0, 1, "a lead byte at the end"},
        {"81 40", 2, 2, "the first two-byte code"},
        {"81 7E", 2, 2, "the last trail byte below 7F"},
        {"81 7F", 0, 1, "7F is no trail byte"},
        {"81 80", 2, 2, "80 is a trail byte"},
        {"FE FE", 2, 2, "the last two-byte code"},
        {"81 FF", 0, 1, "FF is no trail byte"},
        {"81 3F", 0, 1, "below the digits and the trail bytes"},
        {"81 30 81 30", 4, 4, "the first four-byte code"},
        {"FE 39 FE 39", 4, 4, "the last, though no character has it"},
        {"81 30 81", 0, 1, "cut short"},
        {"81 30 41 42", 0, 1, "a digit but no lead byte after it: 0, A and B are characters"},
        {"81 30 81 41", 0, 1, "no digit at the end"},
        {"81 3A 81 30", 0, 1, "3A is no digit"},
    };
    for (const auto& c : cases) {
        const std::string bytes = FromHex(c.hex);
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        EXPECT_EQ(Gb18030CharLength(p, bytes.size()), c.length) << c.hex << ": " << c.what;
        EXPECT_EQ(Gb18030Step(bytes, 0), c.step) << c.hex << ": " << c.what;
    }
}

TEST(TextRules, Gb18030CodeIndexesRunInOrder) {
    // A lead byte has 191 places, for the trail bytes 40 to FE, and 7F keeps a place although no
    // code uses it. That is why 82 40 has index 191 and not 190.
    EXPECT_EQ(Gb18030TwoByteIndex(0x81, 0x40), 0u);
    EXPECT_EQ(Gb18030TwoByteIndex(0x82, 0x40), 191u);
    EXPECT_EQ(Gb18030TwoByteIndex(0xFE, 0xFE), Gb18030TwoByteCount - 1);

    // The bytes weigh 12600, 1260, 10 and 1, counted from 81, 30, 81 and 30. So 84 31 A4 39 is 3 *
    // 12600 + 1260 + 35 * 10 + 9 = 39419.
    const std::pair<const char*, uint32_t> fourByte[] = {
        {"81 30 81 30", 0},
        {"81 30 81 39", 9},
        {"81 30 82 30", 10},
        {"81 31 81 30", 1260},
        {"82 30 81 30", 12600},
        {"84 31 A4 39", Gb18030FourByteBmpCount - 1}, // U+FFFF
        {"90 30 81 30", Gb18030SupplementaryStart},   // U+10000
        {"E3 32 9A 35", Gb18030SupplementaryStart + 0x10FFFF - 0x10000},
    };
    for (const auto& [hex, index] : fourByte) {
        const std::string bytes = FromHex(hex);
        EXPECT_EQ(Gb18030FourByteIndex(bytes[0], bytes[1], bytes[2], bytes[3]), index) << hex;
        char written[4];
        WriteGb18030FourByte(written, index);
        // The four bytes have no terminating NUL, so the view must be given its length.
        EXPECT_EQ(ToHex(std::string_view(written, 4)), hex);
    }
    char written[4];
    // U+1F600 lies 62976 past U+10000, which gives the index 189000 + 62976 = 251976. Divided by
    // the weights this is 19, 9, 123 and 6, and so the bytes 94 39 FC 36.
    WriteGb18030Supplementary(written, 0x1F600);
    EXPECT_EQ(ToHex(std::string_view(written, 4)), "94 39 FC 36");
}

} // namespace
