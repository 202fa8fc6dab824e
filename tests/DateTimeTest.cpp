// HTTP dates read as local date-times. Runs with TZ=Asia/Shanghai, so local dates are UTC+8 (the
// zone has kept that offset all year since 1991).
#include "engine/DateTime.h"
#include "engine/Session.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

namespace {

using namespace std::string_literals;

TEST(DateTime, HttpDatesBecomeLocalDateTimes) {
    struct {
        std::string text;
        const char* local; // "" for no date
    } const cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06 16:49:37"},
        {"Sun, 06 Nov 1994 08:49:37", "1994-11-06 16:49:37"},
        {"Sunday, 06-Nov-94 08:49:37 GMT", "1994-11-06 16:49:37"},
        {"Sun Nov  6 08:49:37 1994", "1994-11-06 16:49:37"},
        {"Wed, 09-Jun-2038 10:18:14 GMT", "2038-06-09 18:18:14"},
        {"Thu, 31 Jan 2019 20:00:00 GMT", "2019-02-01 04:00:00"},
        {"Tue, 31 Dec 2019 23:59:59 GMT", "2020-01-01 07:59:59"},
        {"Sun, 06 Nov 1994 08:49:37 +0800", "1994-11-06 08:49:37"},
        {"Sun, 06 Nov 1994 08:49:37 GMT\0 and more"s, "1994-11-06 16:49:37"},
        {"tomorrow ", ""},
        {"", ""},
        // 1970 and before: the first second is a date, everything earlier is none.
        {"Thu, 01 Jan 1970 00:00:00 GMT", "1970-01-01 08:00:00"},
        {"Wed, 31 Dec 1969 16:00:00 -0800", "1970-01-01 08:00:00"},
        {"Wed, 31 Dec 1969 23:59:59 GMT", ""},
        {"Wed, 31 Dec 1969 15:59:59 -0800", ""},
        {"Wed, 31 Dec 1969 23:59:58 GMT", ""},
        {"Mon, 01 Jan 1900 00:00:00 GMT", ""},
        // A day its month does not have is no date, in every form.
        {"Sun, 31 Feb 1994 08:49:37 GMT", ""},
        {"Thu, 31 Apr 1994 08:49:37 GMT", ""},
        {"Sun Feb 30 08:49:37 1994", ""},
        {"Monday, 29-Feb-99 08:49:37 GMT", ""},
        {"Mon, 29 Feb 2100 08:49:37 GMT", ""},
        {"Thu, 29 Feb 1996 08:49:37 GMT", "1996-02-29 16:49:37"},
        {"Tue, 29 Feb 2000 08:49:37 GMT", "2000-02-29 16:49:37"},
        // Date-times end with the year 9999.
        {"Fri, 31 Dec 9999 15:59:59 GMT", "9999-12-31 23:59:59"},
        {"Fri, 31 Dec 9999 16:00:00 GMT", ""},
        {"Sun, 06 Nov 10000 08:49:37 GMT", ""},
    };
    for (const auto& c : cases) {
        TDateTime value = THTTP::ParseHttpDate(c.text);
        EXPECT_EQ(value == 0 ? std::string() : FormatDateTime(value), c.local) << c.text;
    }
}

// Date-times hold the time of day as a fraction of a day: every second must still come back whole.
TEST(DateTime, EveryServerDateOfADayReadsBackToTheSameSecond) {
    // Two days (UTC): 19 January 2038, whose 03:14:07 is the last second a signed 32-bit count
    // holds, and an ordinary day, 15 December 2026, where a fraction of a day that floating-point
    // arithmetic cannot hold exactly would show the second before.
    constexpr std::time_t DayStarts[] = {2147472000, 1797292800};
    constexpr std::time_t ShanghaiOffset = 8 * 3600;
    for (const std::time_t dayStart : DayStarts) {
        for (std::time_t t = dayStart; t < dayStart + 86400; ++t) {
            std::tm utc{}, local{};
            const std::time_t shifted = t + ShanghaiOffset;
            ASSERT_TRUE(gmtime_r(&t, &utc) && gmtime_r(&shifted, &local));
            char text[64], expected[32];
            std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
            std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &local);
            ASSERT_EQ(ReadHttpDate(text), std::optional<std::time_t>(t)) << text;
            ASSERT_EQ(FormatDateTime(ParseHttpDate(text)), expected) << text;
        }
    }
}

} // namespace
