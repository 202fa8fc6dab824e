#include "ViewText.h"

#include <cstdint>
#include <cstring>

namespace {

// How often `byte` occurs, eight bytes at a time: bodies can be tens of megabytes.
size_t CountByte(std::string_view text, char byte) {
    constexpr uint64_t Ones = 0x0101010101010101ULL, Highs = 0x8080808080808080ULL;
    const uint64_t pattern = Ones * static_cast<uint8_t>(byte);
    size_t count = 0, i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        const uint64_t x = word ^ pattern; // zero bytes where `byte` stands
        count += static_cast<size_t>(__builtin_popcountll(~(((x & ~Highs) + ~Highs) | x) & Highs));
    }
    for (; i < text.size(); ++i) count += text[i] == byte;
    return count;
}

bool EndsWithLineBreak(std::string_view text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

} // namespace

std::string ViewReadBack(std::string_view text) {
    std::string out;
    out.reserve(ViewReadBackLength(text));
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // Copy up to the next line break in one go; bodies can be tens of megabytes. The search
        // for CR stops at the next LF, so every byte is looked at a bounded number of times.
        const void* lf = std::memchr(p + i, '\n', n - i);
        size_t next = lf ? static_cast<size_t>(static_cast<const char*>(lf) - p) : n;
        if (const void* cr = std::memchr(p + i, '\r', next - i)) next = static_cast<size_t>(static_cast<const char*>(cr) - p);
        out.append(p + i, next - i);
        if (next >= n) break;
        i = next + ((p[next] == '\r' && next + 1 < n && p[next + 1] == '\n') ? 2 : 1);
        if (i < n) out += "\r\n"; // a break at the very end starts no further line
    }
    return out;
}

size_t ViewReadBackLength(std::string_view text) {
    // Every break becomes CR LF: a lone CR or LF grows by one byte, a CR LF pair stays, and a
    // break at the very end goes.
    const size_t lineFeeds = CountByte(text, '\n');
    size_t carriageReturns = 0, pairs = 0;
    for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(
                                           text.data() + text.size() - p)))) != nullptr;
         ++p) {
        ++carriageReturns;
        if (p + 1 < text.data() + text.size() && p[1] == '\n') ++pairs;
    }
    size_t length = text.size() + (carriageReturns - pairs) + (lineFeeds - pairs);
    return EndsWithLineBreak(text) ? length - 2 : length;
}
