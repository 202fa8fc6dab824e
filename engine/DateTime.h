// Date-times as a floating day count: whole days since 30 December 1899, the fraction the time
// of day; 0 stands for "no date".
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

using TDateTime = double;

struct CalendarTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

TDateTime EncodeDateTime(const CalendarTime& time);
// Rounded to the nearest second.
CalendarTime DecodeDateTime(TDateTime value);

// "yyyy-MM-dd hh:mm:ss", hours on a 24-hour clock: the status bar's dates and the exchange
// record's certificate expiry alike.
std::string FormatCalendarTime(const CalendarTime& t);
std::string FormatDateTime(TDateTime value);

// A moment (milliseconds since 1970 UTC) in local time as a file name takes it:
// "20261215-231400".
std::string FileTimeStamp(int64_t unixMs);

// The moment an HTTP date names (RFC 1123, RFC 850, asctime, or the cookie form with dashes;
// without a zone it is GMT), in seconds since 1970 UTC. None when the text is unreadable, names a
// day its month does not have, or lies before 1970 or after 9999. The text ends at its first zero
// byte.
std::optional<std::time_t> ReadHttpDate(std::string_view text);

// The same moment as a local date-time; 0 when there is none (or it falls after the year 9999).
TDateTime ParseHttpDate(std::string_view text);
