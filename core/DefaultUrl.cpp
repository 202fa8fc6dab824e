/*
 * Turns pairs of hex digits back into characters in one pass.
 */
#include "core/DefaultUrl.h"

#include "text/Hex.h"

std::string DecodeDefaultUrl(std::string_view text) {
    std::string result;
    size_t pairs = text.size() / 2;
    for (size_t i = 0; i < pairs; ++i) {
        int high = HexDigitValue(text[2 * i]);
        int low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) break;
        // Digits 4 and 1 join as 0x41 before the XOR; pair 8 starts the key over.
        result.push_back(static_cast<char>((high << 4 | low) ^ DefaultUrlKey[i % DefaultUrlKey.size()]));
    }
    return result;
}
