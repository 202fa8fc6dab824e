#include "text/UrlCodec.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

using testing_bytes::FromHex;
using testing_bytes::ToHex;

namespace {

TEST(UrlCodec, EncodeEscapesEveryByteButLettersAndDigits) {
    struct {
        std::string in;
        TCodePage cp;
        const char* out;
    } const cases[] = {
        {FromHex("D6 D0"), cpNone, "%D6%D0"},
        {FromHex("D6 D0"), cpUTF8, "%E4%B8%AD"},
        {"line1\r\nline2", cpNone, "line1%0D%0Aline2"},
        {"a b+c", cpNone, "a%20b%2Bc"},
        {"-._~", cpNone, "%2D%2E%5F%7E"},
        {"AZaz09", cpGBK, "AZaz09"},
        {std::string("\0\x7F\xFF", 3), cpNone, "%00%7F%FF"},
        {"", cpUTF8, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncode(c.in, c.cp), c.out) << c.in;
}

TEST(UrlCodec, DecodeFollowsTheEscapeRules) {
    struct {
        const char* in;
        const char* outHex;
    } const cases[] = {
        {"a+b", "61 20 62"},  // plus is a space
        {"%2b%2B", "2B 2B"},  // escapes in either case; %2B is a plus that stays
        {"a%00b", "61 62"},   // %00 vanishes
        {"ab%", "61 62"},     // trailing percent sign is dropped
        {"ab%4", "61 62 04"}, // one hex digit at the end
        {"%zzA", "41"},       // invalid escape vanishes with its two characters
        {"%G1A", "41"},       {"%-1A", "41"}, {"%%41", "31"}, // the first % swallows "%4"
        {"%+1x", "78"}, // "+" became a space first, which is no hex digit
        {"%D6%D0", "D6 D0"},  {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToHex(UrlDecode(c.in, cpNone)), c.outHex) << c.in;
}

TEST(UrlCodec, DecodeAppliesTheCodePageAfterUnescaping) {
    EXPECT_EQ(ToHex(UrlDecode("%E4%B8%AD", cpUTF8)), "D6 D0");
    EXPECT_EQ(ToHex(UrlDecode("%A4%A4", cpBig5)), "D6 D0");
}

TEST(UrlCodec, DecodingTheEncodingGivesTheTextBackExceptZeroBytes) {
    std::string all;
    for (int i = 1; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    for (TCodePage cp : {cpNone, cpGBK})
        EXPECT_EQ(UrlDecode(UrlEncode(all, cp), cp), all);
    EXPECT_EQ(UrlDecode(UrlEncode(std::string("a\0b", 3), cpNone), cpNone), "ab");
}

} // namespace
