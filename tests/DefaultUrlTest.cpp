#include "core/DefaultUrl.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The scrambling the stored constant was made with.
std::string Scramble(std::string_view plain) {
    std::string out;
    for (size_t i = 0; i < plain.size(); ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X",
                      static_cast<uint8_t>(plain[i]) ^ DefaultUrlKey[i % DefaultUrlKey.size()]);
        out += pair;
    }
    return out;
}

TEST(DefaultUrl, TheStoredAddressIsOnTheReservedExampleDomain) {
    EXPECT_EQ(DecodeDefaultUrl(ScrambledDefaultUrl), "http://www.example.com/");
}

TEST(DefaultUrl, DecodingFollowsTheDigitPairs) {
    // 17 characters: the key's 8 bytes twice, then byte 0 again.
    const std::string pastTheKey = "abcdefghijklmnopq";
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"3", ""},                                          // a lone digit is no pair
        {Scramble("http") + "F", "http"},                   // odd length: the last digit is ignored
        {Scramble(pastTheKey), pastTheKey},                 // round trip across the key's end
        {Scramble("ab") + "G1" + Scramble("cdefgh"), "ab"}, // stops at the first pair that is not hex
        {Scramble("ab") + " 1" + Scramble("cd"), "ab"},
        {"3f11", "ht"}, // lower-case digits parse too
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeDefaultUrl(c.text), c.expected) << c.text;
}

} // namespace
