#include "core/TimingText.h"

namespace {

// `us` in units of `unit` microseconds, rounded half up; written so that no count can overflow.
int64_t Rounded(int64_t us, int64_t unit) {
    return us / unit + (us % unit >= unit / 2 ? 1 : 0);
}

} // namespace

std::optional<std::string> MillisecondsText(int64_t us) {
    if (us < 0) return std::nullopt;
    if (us == 0) return "0";
    const int64_t tenths = Rounded(us, 100);
    if (tenths < OneDecimalBelowUs / 100) {
        std::string text = std::to_string(tenths / 10);
        text += '.';
        text += static_cast<char>('0' + tenths % 10);
        return text;
    }
    return std::to_string(WholeMilliseconds(us));
}

int64_t WholeMilliseconds(int64_t us) {
    return us < 0 ? -1 : Rounded(us, 1000);
}
