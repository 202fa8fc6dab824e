#include "ViewText.h"

#include <algorithm>
#include <cstring>

namespace {

bool EndsWithLineBreak(std::string_view text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

} // namespace

std::string ViewReadBack(std::string_view text) {
    std::string out;
    out.reserve(ViewReadBackLength(text));
    size_t i = 0;
    while (i < text.size()) {
        // Copy up to the next line break in one go; bodies can be tens of megabytes.
        const char* start = text.data() + i;
        const void* cr = std::memchr(start, '\r', text.size() - i);
        const void* lf = std::memchr(start, '\n', text.size() - i);
        size_t next = text.size();
        if (cr) next = static_cast<size_t>(static_cast<const char*>(cr) - text.data());
        if (lf) next = std::min(next, static_cast<size_t>(static_cast<const char*>(lf) - text.data()));
        out.append(start, next - i);
        if (next >= text.size()) break;
        i = next + ((text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1);
        if (i < text.size()) out += "\r\n"; // a break at the very end starts no further line
    }
    return out;
}

size_t ViewReadBackLength(std::string_view text) {
    // Every break becomes CR LF: a lone CR or LF grows by one byte, a CR LF pair stays, and a
    // break at the very end goes.
    const size_t lineFeeds = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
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
