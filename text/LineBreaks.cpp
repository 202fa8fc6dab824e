#include "text/LineBreaks.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// How often `byte` occurs, sixteen bytes at a time: bodies can be hundreds of megabytes.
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

} // namespace

void LineBreakCounter::Add(std::string_view bytes) {
    if (bytes.empty()) return;
    LineBreakCounter piece;
    piece.lineFeeds_ = CountByte(bytes, '\n');
    // CRs are rare next to LFs: found with memchr, each checked for the LF after it.
    const char* end = bytes.data() + bytes.size();
    for (const char* p = bytes.data();
         (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)))) != nullptr; ++p) {
        ++piece.carriageReturns_;
        if (p + 1 < end && p[1] == '\n') ++piece.pairs_;
    }
    piece.bytes_ = bytes.size();
    piece.first_ = bytes.front();
    piece.last_ = bytes.back();
    Append(piece);
}

void LineBreakCounter::Append(const LineBreakCounter& next) {
    if (next.bytes_ == 0) return;
    if (bytes_ == 0) first_ = next.first_;
    // A CR at the end of these bytes and an LF at the start of the next are one break.
    if (bytes_ > 0 && last_ == '\r' && next.first_ == '\n') ++pairs_;
    lineFeeds_ += next.lineFeeds_;
    carriageReturns_ += next.carriageReturns_;
    pairs_ += next.pairs_;
    bytes_ += next.bytes_;
    last_ = next.last_;
}
