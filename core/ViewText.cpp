#include "core/ViewText.h"

#include "text/HugePages.h"
#include "text/ViewBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Local text turned into the view's text at a time.
constexpr size_t ViewTextPieceBytes = 1024 * 1024;

#if defined(__SSE2__)
// How often `byte` occurs, sixteen bytes at a time: bodies can be tens of megabytes.
size_t CountByte(std::string_view text, char byte) {
    const __m128i needle = _mm_set1_epi8(byte);
    const char* p = text.data();
    const size_t n = text.size();
    size_t count = 0, i = 0;
    while (i + 16 <= n) {
        // Each byte lane counts up to 255 matches before the lanes are summed.
        __m128i lanes = _mm_setzero_si128();
        const size_t end = std::min(n - 15, i + 255 * 16);
        for (; i < end; i += 16)
            lanes = _mm_sub_epi8(
                lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), needle));
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    }
    for (; i < n; ++i)
        count += p[i] == byte;
    return count;
}
#else
size_t CountByte(std::string_view text, char byte) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), byte));
}
#endif

bool EndsWithLineBreak(std::string_view text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

} // namespace

std::string ViewReadBack(std::string_view text) {
    std::string out;
    ReserveLarge(out, ViewReadBackLength(text));
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // Copy up to the next line break in one go; bodies can be tens of megabytes. The search
        // for CR stops at the next LF, so every byte is looked at a bounded number of times.
        const void* lf = std::memchr(p + i, '\n', n - i);
        size_t next = lf ? static_cast<size_t>(static_cast<const char*>(lf) - p) : n;
        if (const void* cr = std::memchr(p + i, '\r', next - i))
            next = static_cast<size_t>(static_cast<const char*>(cr) - p);
        out.append(p + i, next - i);
        if (next >= n) break;
        i = next + ((p[next] == '\r' && next + 1 < n && p[next + 1] == '\n') ? 2 : 1);
        if (i < n) out += "\r\n"; // a break at the very end starts no further line
    }
    return out;
}

namespace {

struct LineBreaks {
    size_t lineFeeds = 0, carriageReturns = 0, pairs = 0; // pairs: a CR right before an LF
};

// The breaks of text[from, to); a CR at to - 1 pairs with an LF after it.
LineBreaks CountLineBreaks(std::string_view text, size_t from, size_t to) {
    LineBreaks counts;
    const std::string_view part = text.substr(from, to - from);
    counts.lineFeeds = CountByte(part, '\n');
    for (const char* p = part.data();
         (p = static_cast<const char*>(
              std::memchr(p, '\r', static_cast<size_t>(part.data() + part.size() - p)))) != nullptr;
         ++p) {
        ++counts.carriageReturns;
        if (p + 1 < text.data() + text.size() && p[1] == '\n') ++counts.pairs;
    }
    return counts;
}

// Above this, the second half of a text is counted on a second thread: the status line's size is
// counted after a body's last byte, and a body can be hundreds of megabytes.
constexpr size_t CountedOnTwoThreads = 16 * 1024 * 1024;

LineBreaks CountLineBreaks(std::string_view text) {
    if (text.size() < CountedOnTwoThreads) return CountLineBreaks(text, 0, text.size());
    const size_t half = text.size() / 2;
    LineBreaks second;
    std::thread counter;
    try {
        counter = std::thread([&] { second = CountLineBreaks(text, half, text.size()); });
    } catch (const std::system_error&) {
        second = CountLineBreaks(text, half, text.size());
    }
    const LineBreaks first = CountLineBreaks(text, 0, half);
    if (counter.joinable()) counter.join();
    return {first.lineFeeds + second.lineFeeds, first.carriageReturns + second.carriageReturns,
            first.pairs + second.pairs};
}

} // namespace

size_t ViewReadBackLength(std::string_view text) {
    // Every break becomes CR LF: a lone CR or LF grows by one byte, a CR LF pair stays, and a
    // break at the very end goes.
    const LineBreaks breaks = CountLineBreaks(text);
    const size_t length =
        text.size() + (breaks.carriageReturns - breaks.pairs) + (breaks.lineFeeds - breaks.pairs);
    return EndsWithLineBreak(text) ? length - 2 : length;
}

size_t LongestLineBytes(std::string_view text) {
    size_t longest = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        longest = std::max(longest, end);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return longest;
}

std::string ViewTextOf(std::string_view local) {
    // A piece at a time, each ending after a line feed: no character spans one, and a piece's
    // lines read back as they do in the whole text. Only a piece is ever held twice.
    std::string out;
    ReserveLarge(out, local.size() + local.size() / 2);
    std::string lines;
    while (!local.empty()) {
        const size_t newline = local.find('\n', std::min(local.size(), ViewTextPieceBytes));
        const bool last = newline == std::string_view::npos;
        const std::string_view piece = local.substr(0, last ? local.size() : newline + 1);
        if (last && piece.find('\r') == std::string_view::npos) {
            AppendViewUtf8(piece, out); // one line, as it stands: a long line is not copied first
            break;
        }
        lines = ViewReadBack(piece);
        if (!last) lines += "\r\n"; // the piece's final break, which ViewReadBack leaves off
        AppendViewUtf8(lines, out);
        local.remove_prefix(piece.size());
    }
    return out;
}
