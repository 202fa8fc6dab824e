/*
 * Skips ASCII runs and decodes the characters between them, stopping at the first malformed one.
 */
#include "text/Utf8.h"

#include "text/Ascii.h"

bool IsValidUtf8(std::string_view utf8) {
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        i += AsciiPrefixLength(utf8.substr(i));
        // DecodeUtf8Char reads its first byte unchecked, so text ending in ASCII must leave here.
        if (i >= n) break;
        char32_t cp;
        const size_t length = DecodeUtf8Char(p + i, n - i, cp);
        if (length == 0) return false;
        i += length;
    }
    return true;
}
