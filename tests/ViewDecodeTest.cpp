// The two decoding commands of the response view refuse exactly when they would leave nothing.
#include "core/ViewDecode.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

using testing_bytes::FromHex;
using testing_bytes::ToHex;

namespace {

struct Case {
    const char* in;
    const char* out; // nullptr: refused
};

void Check(std::optional<std::string> (*command)(std::string_view), const Case& c) {
    const std::optional<std::string> result = command(FromHex(c.in));
    if (!c.out) {
        EXPECT_FALSE(result.has_value()) << c.in << " gave " << ToHex(result.value_or(""));
    } else {
        ASSERT_TRUE(result.has_value()) << c.in;
        EXPECT_EQ(ToHex(*result), c.out) << c.in;
    }
}

TEST(ViewDecode, Utf8DecodeRefusesAnEmptyViewAndTextThatIsNotUtf8) {
    const Case cases[] = {
        {"", nullptr},         {"D6 D0 CE C4", nullptr}, // local text is no UTF-8
        {"41 E4 B8", nullptr},                           // one bad sequence anywhere is enough
        {"ED A0 80", nullptr}, {"E4 B8 AD", "D6 D0"},    {"F0 9F 98 80", "94 39 FC 36"},
        {"00", "00"}, // a zero byte is text
    };
    for (const auto& c : cases)
        Check(Utf8DecodeCommand, c);
}

TEST(ViewDecode, Big5DecodeRefusesOnlyWhenNothingComesOut) {
    const Case cases[] = {
        {"", nullptr},
        {"00 A4 A4", nullptr}, // the conversion ends at the first zero byte
        {"A4 A4 A4 E5", "D6 D0 CE C4"},
        {"A4", "3F"}, // what Big5 cannot read is substituted, never refused
        {"A4 A4 00 A4 E5", "D6 D0"},
    };
    for (const auto& c : cases)
        Check(Big5DecodeCommand, c);
}

} // namespace
