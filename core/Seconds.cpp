#include "core/Seconds.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// The largest limit taken: the milliseconds of a connect limit must fit 32 bits.
constexpr double MaxSeconds = 2147483.0;

} // namespace

bool ParseSeconds(std::string_view text, int64_t& milliseconds) {
    double seconds = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (failure != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
        seconds < 0 || seconds > MaxSeconds)
        return false;
    milliseconds = std::llround(seconds * 1000);
    if (milliseconds == 0 && seconds > 0) milliseconds = 1;
    return true;
}
