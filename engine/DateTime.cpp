#include "engine/DateTime.h"

#include "text/Ascii.h"

#include <curl/curl.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian), after H. Hinnant's algorithm.
long DaysFromCivil(long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<long>(yoe) + era * 400 + (m <= 2));
}

constexpr long DaysFrom1899To1970 = 25569;

// Date-times are shown with a four-digit year.
constexpr int LastYear = 9999;
constexpr std::time_t LastSecondOfLastYear = 253402300799; // 9999-12-31 23:59:59 UTC

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[static_cast<size_t>(month - 1)];
}

size_t DigitRun(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && IsAsciiDigit(text[n]))
        ++n;
    return n;
}

int Number(std::string_view digits) {
    int value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// The leading number of a token when it has minDigits to maxDigits digits.
std::optional<int> LeadingNumber(std::string_view token, size_t minDigits, size_t maxDigits) {
    const size_t n = DigitRun(token);
    if (n < minDigits || n > maxDigits) return std::nullopt;
    return Number(token.substr(0, n));
}

// The seconds of a time token "h:m:s" or "h:m" (fields of one or two digits; 0 without seconds).
std::optional<int> TimeSeconds(std::string_view token) {
    int fields = 0, seconds = 0;
    for (;;) {
        const std::optional<int> field = LeadingNumber(token, 1, 2);
        if (!field) return std::nullopt;
        token.remove_prefix(DigitRun(token));
        if (++fields == 3) seconds = *field;
        if (fields == 3 || token.size() < 2 || token[0] != ':' || !IsAsciiDigit(token[1])) break;
        token.remove_prefix(1);
    }
    if (fields < 2) return std::nullopt;
    return seconds;
}

// 1 to 12 for a token that begins with a month's English abbreviation, in any letter case.
std::optional<int> MonthOf(std::string_view token) {
    constexpr std::array<std::string_view, 12> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    for (size_t i = 0; i < months.size(); ++i)
        if (StartsWithNoCase(token, months[i])) return static_cast<int>(i + 1);
    return std::nullopt;
}

// The calendar fields as a date text writes them, found as RFC 6265 (5.1.1) finds them: among the
// tokens between bytes that are neither letters, digits nor ':', the first time, the first number
// of one or two digits (the day), the first month name and the first number of two to four digits
// (the year; two digits read as libcurl reads them). -1 for a field that is not there.
struct WrittenDate {
    int year = -1, month = -1, day = -1, second = -1;
};

WrittenDate ScanWrittenDate(std::string_view text) {
    auto isTokenByte = [](char c) { return IsAsciiLetterOrDigit(c) || c == ':'; };
    WrittenDate date;
    size_t at = 0;
    while (at < text.size()) {
        if (!isTokenByte(text[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && isTokenByte(text[end]))
            ++end;
        const std::string_view token = text.substr(at, end - at);
        at = end;
        if (date.second < 0) {
            if (std::optional<int> seconds = TimeSeconds(token)) {
                date.second = *seconds;
                continue;
            }
        }
        if (date.day < 0) {
            if (std::optional<int> day = LeadingNumber(token, 1, 2)) {
                date.day = *day;
                continue;
            }
        }
        if (date.month < 0) {
            if (std::optional<int> month = MonthOf(token)) {
                date.month = *month;
                continue;
            }
        }
        if (date.year < 0) {
            if (std::optional<int> year = LeadingNumber(token, 2, 4)) {
                date.year = *year >= 100 ? *year : *year + (*year > 70 ? 1900 : 2000);
                continue;
            }
        }
    }
    return date;
}

// libcurl does not check the day against its month: "31 Feb" would become 3 March.
bool NamesARealDay(const WrittenDate& date) {
    return date.year >= 0 && date.month >= 1 && date.day >= 1 &&
           date.day <= DaysInMonth(date.year, date.month);
}

// libcurl reads every form of HTTP date servers send, zones included; -1 when it reads none.
std::time_t CurlReadDate(const std::string& text) {
    return curl_getdate(text.c_str(), nullptr);
}

bool LocalCalendar(std::time_t utc, CalendarTime& t) {
    std::tm local{};
    if (!localtime_r(&utc, &local)) return false;
    t = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    return true;
}

} // namespace

TDateTime EncodeDateTime(const CalendarTime& t) {
    long days = DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) +
                DaysFrom1899To1970;
    return static_cast<double>(days) + (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0;
}

CalendarTime DecodeDateTime(TDateTime value) {
    long long totalSeconds = std::llround(value * 86400.0);
    long long days = totalSeconds / 86400;
    long long secondOfDay = totalSeconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    CalendarTime t;
    CivilFromDays(static_cast<long>(days) - DaysFrom1899To1970, t.year, t.month, t.day);
    t.hour = static_cast<int>(secondOfDay / 3600);
    t.minute = static_cast<int>(secondOfDay / 60 % 60);
    t.second = static_cast<int>(secondOfDay % 60);
    return t;
}

std::string FormatCalendarTime(const CalendarTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

std::string FormatDateTime(TDateTime value) {
    return FormatCalendarTime(DecodeDateTime(value));
}

std::optional<std::time_t> ReadHttpDate(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    const WrittenDate written = ScanWrittenDate(text);
    if (!NamesARealDay(written)) return std::nullopt;
    const std::time_t utc = CurlReadDate(std::string(text));
    // Before 1970 libcurl gives a negative count, except for the last second of 1969: that would
    // be -1, its failure value, so it gives 0 instead. Zones shift by whole minutes, so that second
    // is the only 0 whose text ends in ":59".
    if (utc < 0 || (utc == 0 && written.second == 59) || utc > LastSecondOfLastYear) return std::nullopt;
    return utc;
}

TDateTime ParseHttpDate(std::string_view text) {
    const std::optional<std::time_t> utc = ReadHttpDate(text);
    CalendarTime local;
    if (!utc || !LocalCalendar(*utc, local) || local.year > LastYear) return 0;
    return EncodeDateTime(local);
}

std::string FileTimeStamp(int64_t unixMs) {
    const auto seconds = static_cast<std::time_t>(unixMs / 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}
