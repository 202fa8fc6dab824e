// The response view's byte mapping: every local byte string survives the trip through the
// view's UTF-8, and valid text looks like plain UTF-8 there.
#include "text/ViewBytes.h"
#include "support/Bytes.h"
#include "text/CodePage.h"

#include <gtest/gtest.h>

#include <random>

using testing_bytes::FromHex;
using testing_bytes::ToHex;

namespace {

std::string Utf8Of(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    } else if (cp < 0x10000) {
        out += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                static_cast<char>(0x80 | (cp & 0x3F))};
    } else {
        out += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    }
    return out;
}

std::string Escaped(std::string_view bytes) {
    std::string out;
    for (char c : bytes)
        out += Utf8Of(ViewByteBase + static_cast<uint8_t>(c));
    return out;
}

TEST(ViewBytes, EverySingleByteIsItselfOrItsEscape) {
    for (int b = 0; b < 256; ++b) {
        std::string local(1, static_cast<char>(b));
        std::string view = ToViewUtf8(local);
        bool plainAscii = b >= 0x01 && b <= 0x7F;
        EXPECT_EQ(ToHex(view), ToHex(plainAscii ? local : Escaped(local))) << b;
        EXPECT_EQ(FromViewUtf8(view), local) << b;
    }
}

TEST(ViewBytes, EveryBytePairRoundTripsAsValidUtf8WithoutNul) {
    std::string local(2, '\0');
    for (int pair = 0; pair < 0x10000; ++pair) {
        local[0] = static_cast<char>(pair >> 8);
        local[1] = static_cast<char>(pair & 0xFF);
        std::string view = ToViewUtf8(local);
        ASSERT_TRUE(IsValidUtf8(view)) << ToHex(local);
        ASSERT_EQ(view.find('\0'), std::string::npos) << ToHex(local);
        ASSERT_EQ(FromViewUtf8(view), local) << ToHex(local);
    }
}

// Every code of the four-byte space (valid, unassigned and past the end) at once, so the
// table-driven BMP range and the arithmetic supplementary range are both covered.
TEST(ViewBytes, EveryFourByteCodeRoundTrips) {
    std::string local;
    local.reserve(126 * 10 * 126 * 10 * 4);
    for (int b1 = 0x81; b1 <= 0xFE; ++b1)
        for (int b2 = 0x30; b2 <= 0x39; ++b2)
            for (int b3 = 0x81; b3 <= 0xFE; ++b3)
                for (int b4 = 0x30; b4 <= 0x39; ++b4)
                    local += {static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3),
                              static_cast<char>(b4)};
    std::string view = ToViewUtf8(local);
    EXPECT_TRUE(IsValidUtf8(view));
    EXPECT_TRUE(FromViewUtf8(view) == local);
}

TEST(ViewBytes, RandomByteStringsRoundTrip) {
    std::mt19937 rng(20261201);
    // Half the draws come from the bytes that build multi-byte sequences, so long valid and
    // broken sequences both occur often.
    const std::string builders = FromHex("81 90 A1 B0 D6 E3 FE 30 31 39 40 7E 80 FF 00 0D 0A");
    auto draw = [&](size_t length) {
        std::string s(length, '\0');
        for (char& c : s)
            c = rng() % 2 ? builders[rng() % builders.size()] : static_cast<char>(rng() % 256);
        return s;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string local = draw(rng() % 40);
        ASSERT_EQ(ToHex(FromViewUtf8(ToViewUtf8(local))), ToHex(local));
    }
    // Longer than one decoding piece, so sequences cross the pieces' edges.
    std::string big = draw(300 * 1024 + 3);
    EXPECT_TRUE(FromViewUtf8(ToViewUtf8(big)) == big);
}

TEST(ViewBytes, ValidTextIsItsPlainUtf8) {
    const std::string utf8 = "<p>中文网页 繁體字 ≤ € 😀 𠀀</p>\r\nline2\ttab";
    const std::string local = Utf8ToLocal(utf8);
    ASSERT_NE(local, utf8);
    EXPECT_EQ(ToViewUtf8(local), utf8);
    EXPECT_EQ(FromViewUtf8(utf8), local);
}

// GB18030 has real codes for U+10FE00..U+10FEFF; shown as characters they could not be told
// from escaped bytes, so they are shown as their four escaped bytes.
TEST(ViewBytes, RealCharactersOfTheEscapeRangeShowAsTheirBytes) {
    for (char32_t cp : {char32_t(0x10FE00), char32_t(0x10FE41), char32_t(0x10FEFF)}) {
        std::string local = Utf8ToLocal(Utf8Of(cp));
        ASSERT_EQ(local.size(), 4u);
        EXPECT_EQ(ToHex(ToViewUtf8(local)), ToHex(Escaped(local)));
        EXPECT_EQ(FromViewUtf8(ToViewUtf8(local)), local);
    }
    EXPECT_EQ(ToHex(Utf8ToLocal(Utf8Of(0x10FE00))), "E3 31 E5 34");
}

// The byte 0x80 is shown as the euro sign, as code page 936 reads it, yet stays an escaped byte:
// a body holding 0x80 reads back as 0x80, and one holding GB18030's euro sign A2 E3 as A2 E3.
TEST(ViewBytes, TheEuroByteAndTheEuroSignStayApart) {
    const std::pair<uint8_t, const char*> shown[] = {{0x00, "x00"}, {0x41, "x41"}, {0x7F, "x7F"}, {0x80, "€"},
                                                     {0x81, "x81"}, {0xA2, "xA2"}, {0xFF, "xFF"}};
    for (const auto& [byte, text] : shown)
        EXPECT_EQ(ViewByteRepresentation(byte), text) << int(byte);

    const std::string local = FromHex("80 A2 E3 80");
    const std::string view = ToViewUtf8(local);
    EXPECT_EQ(view, Escaped(FromHex("80")) + "€" + Escaped(FromHex("80")));
    EXPECT_EQ(ToHex(FromViewUtf8(view)), "80 A2 E3 80");
}

TEST(ViewBytes, MixedTextKeepsCharactersAndEscapesBrokenBytes) {
    const std::string local = FromHex("D6 D0 00 41 80 D6 0D 0A FF");
    EXPECT_EQ(ToViewUtf8(local), "中" + Escaped(FromHex("00")) + "A" + Escaped(FromHex("80 D6")) + "\r\n" +
                                     Escaped(FromHex("FF")));
}

// A long body of valid text with odd bytes here and there, some close together and some far
// apart: each odd byte is escaped where it stands, and the text around it reads as it would alone.
TEST(ViewBytes, OddBytesInALongTextAreEscapedWhereTheyStand) {
    const std::string text = Utf8ToLocal("<td>中文网页 繁體字 😀 ≤</td>\n");
    const std::string odd[] = {FromHex("80"), FromHex("FF"), FromHex("00"), Utf8ToLocal(Utf8Of(0x10FE41))};
    std::mt19937 rng(20261216);
    std::string local, expected;
    for (int i = 0; i < 400; ++i) {
        std::string valid;
        for (size_t n = rng() % 40; n > 0; --n)
            valid += text;
        const std::string& byte = odd[rng() % std::size(odd)];
        local += valid + byte;
        expected += ToViewUtf8(valid) + Escaped(byte);
    }
    ASSERT_EQ(ToViewUtf8(local), expected);
    EXPECT_TRUE(FromViewUtf8(expected) == local);
}

} // namespace
