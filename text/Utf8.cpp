#include "text/Utf8.h"

#include "text/Ascii.h"

#include <cstring>

namespace {

// Four words tested at once: most bodies are mostly ASCII, and one branch per 32 bytes is cheaper.
bool ThirtyTwoBytesAreAscii(const uint8_t* p) {
    uint64_t w[4];
    std::memcpy(w, p, sizeof w);
    return ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) == 0;
}

} // namespace

bool IsValidUtf8(std::string_view utf8) {
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        while (i + 32 <= n && ThirtyTwoBytesAreAscii(p + i))
            i += 32;
        while (i + 8 <= n && EightBytesAreAscii(p + i))
            i += 8;
        if (i >= n) break;
        char32_t cp;
        const size_t length = DecodeUtf8Char(p + i, n - i, cp);
        if (length == 0) return false;
        i += length;
    }
    return true;
}
