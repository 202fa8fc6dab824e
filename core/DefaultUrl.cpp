#include "DefaultUrl.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string DecodeDefaultUrl(std::string_view text) {
    std::string result;
    size_t pairs = text.size() / 2;
    for (size_t i = 0; i < pairs; ++i) {
        int high = HexDigit(text[2 * i]);
        int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) break;
        result.push_back(static_cast<char>((high << 4 | low) ^ DefaultUrlKey[i % DefaultUrlKey.size()]));
    }
    return result;
}
