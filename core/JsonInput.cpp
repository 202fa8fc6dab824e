#include "core/JsonInput.h"

#include "text/Hex.h"
#include "text/Utf8.h"

#include <string_view>

namespace {

// Shorter strings cost the parser less than the look to pass them over.
constexpr std::ptrdiff_t MinPassedString = 64;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The value of the four hexadecimal digits at `p`, or -1.
long FourHexDigits(const char* p, const char* end) {
    if (end - p < 4) return -1;
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexDigitValue(p[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The escape after a backslash at `p` ("n", "u00e9", a surrogate pair "uD83D\uDE00"): where it
// ends, or nullptr when JSON has no such escape.
const char* EscapeEnd(const char* p, const char* end) {
    if (p >= end) return nullptr;
    if (std::string_view("\"\\/bfnrt").find(*p) != std::string_view::npos) return p + 1;
    if (*p != 'u') return nullptr;
    const long unit = FourHexDigits(p + 1, end);
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return nullptr;
    if (unit < 0xD800 || unit > 0xDBFF) return p + 5;
    // A high surrogate stands only before a low one.
    if (end - (p + 5) < 2 || p[5] != '\\' || p[6] != 'u') return nullptr;
    const long low = FourHexDigits(p + 7, end);
    return low >= 0xDC00 && low <= 0xDFFF ? p + 11 : nullptr;
}

} // namespace

const char* PassableString(const char* text, const char* end) {
    const char* p = text;
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') break;
        if (c < 0x20) return nullptr;
        p = c == '\\' ? EscapeEnd(p + 1, end) : p + 1;
        if (!p) return nullptr;
    }
    if (p >= end || p - text < MinPassedString) return nullptr;
    return IsValidUtf8(std::string_view(text, static_cast<size_t>(p - text))) ? p : nullptr;
}

JsonInputIterator& JsonInputIterator::operator++() {
    // Called right after the parser read *at_. Between the key and its value come only blanks and
    // the colon; the value's opening quote may then be followed straight by its closing one.
    if (cursor_->skipNextString) {
        const char c = *at_;
        if (c == ':' || IsBlank(c)) {
            ++at_;
            return *this;
        }
        cursor_->skipNextString = false;
        if (c == '"') {
            if (const char* close = PassableString(at_ + 1, cursor_->end)) {
                at_ = close;
                return *this;
            }
        }
    }
    ++at_;
    return *this;
}
