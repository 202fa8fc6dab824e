// How the exchange record's microseconds read as milliseconds: in the window, in wendrop-cli's -v
// lines and in its JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Below 10 ms one decimal tells a 0.4 ms phase from a 6.2 ms one; above, whole milliseconds are
// what a reader compares, so longer times keep the form they always had.
inline constexpr int64_t OneDecimalBelowUs = 10'000;

// "0.4", "6.2", "12", "1530" (rounded to the nearest tenth below 10 ms, else to the nearest
// millisecond; "0" for nothing at all); nothing for a phase never reached (a negative count).
std::optional<std::string> MillisecondsText(int64_t us);

// Whole milliseconds, rounded to the nearest; -1 stays -1 (never reached).
int64_t WholeMilliseconds(int64_t us);
