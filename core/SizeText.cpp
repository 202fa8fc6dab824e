#include "core/SizeText.h"

#include <cmath>

namespace {

constexpr const char* Units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};

} // namespace

std::string SizeText(uint64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + " B";
    uint64_t unit = 1000;
    for (const char* name : Units) {
        // Tenths of the unit, rounded half up; computed without multiplying, which could overflow.
        const uint64_t tenths = bytes / (unit / 10) + (bytes % (unit / 10) >= unit / 20 ? 1 : 0);
        if (tenths < 10000 || unit == 1000000000000000000ull)
            return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + name;
        unit *= 1000;
    }
    return {}; // not reached: the last unit takes every count
}

std::string RateText(double bytesPerSecond) {
    const double whole = std::isfinite(bytesPerSecond) && bytesPerSecond > 0 ? std::floor(bytesPerSecond) : 0;
    return SizeText(whole >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(whole)) + "/s";
}
