#include "text/FastCodec.h"

#include "text/Ascii.h"
#include "text/Gb18030.h"
#include "text/IcuConverter.h"
#include "text/OutputBuffer.h"
#include "text/Utf8.h"
#include "text/ViewBytes.h"

#include <unicode/ucnv.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// A character's bytes packed big-endian: one byte below 0x100, two below 0x10000, four above.
struct Tables {
    std::vector<uint32_t> localOf; // BMP code point -> local bytes; 0 = unknown
    // The characters of three-byte UTF-8 (U+0800 to U+FFFF) that take two local bytes, as those
    // bytes in memory order; 0 for every other code point. Nearly all Chinese text is such
    // characters, and half the table's size keeps it in the cache.
    std::vector<uint16_t> pairOf;
    std::vector<uint16_t> twoByte;  // two-byte code index -> code point; 0 = unknown
    std::vector<uint16_t> fourByte; // four-byte code index -> BMP code point; 0 = unknown
};

// Code points converted at a time while the tables are built: the buffers stay small, since every
// fresh page costs a fault, and a program that converts a few lines should not wait for them.
constexpr uint32_t TableBatch = 4096;

// Converts every code point from 0x80 to 0xFFFF (surrogates aside) through an ICU converter and
// records what each became. Characters the converter cannot take are skipped and stay 0.
std::vector<uint32_t> EncodeEveryBmpCharacter(const char* converterName) {
    std::vector<uint32_t> packed(0x10000, 0);
    IcuConverter opened(converterName);
    UConverter* converter = opened.get();
    if (!converter) return packed;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &err);
    std::array<UChar, TableBatch> source;
    std::array<char, TableBatch * 4> bytes;
    std::array<int32_t, TableBatch * 4> offsets;
    for (uint32_t first = 0x80; first <= 0xFFFF; first += TableBatch) {
        size_t count = 0;
        for (uint32_t cp = first; cp < first + TableBatch && cp <= 0xFFFF; ++cp)
            if (cp < 0xD800 || cp > 0xDFFF) source[count++] = static_cast<UChar>(cp);
        char* target = bytes.data();
        const UChar* src = source.data();
        err = U_ZERO_ERROR;
        ucnv_fromUnicode(converter, &target, bytes.data() + bytes.size(), &src, source.data() + count,
                         offsets.data(), true, &err);
        if (U_FAILURE(err)) return packed;
        const size_t produced = static_cast<size_t>(target - bytes.data());
        for (size_t i = 0; i < produced; ++i) {
            uint32_t& slot = packed[source[static_cast<size_t>(offsets[i])]];
            slot = slot << 8 | static_cast<uint8_t>(bytes[i]);
        }
    }
    return packed;
}

Tables BuildTables() {
    Tables t;
    t.localOf = EncodeEveryBmpCharacter("gb18030");
    t.twoByte.assign(Gb18030TwoByteCount, 0);
    t.fourByte.assign(Gb18030FourByteBmpCount, 0);
    // Decoding is the inverse of encoding, so a code decodes here only when its character also
    // encodes back to it; any other code is left to ICU.
    for (uint32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
        uint32_t code = t.localOf[cp];
        if (code >= 0x8140 && code <= 0xFEFE) {
            t.twoByte[Gb18030TwoByteIndex(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code))] =
                static_cast<uint16_t>(cp);
        } else if (code >= 0x81308130) {
            const uint32_t index =
                Gb18030FourByteIndex(static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16),
                                     static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code));
            if (index < Gb18030FourByteBmpCount) t.fourByte[index] = static_cast<uint16_t>(cp);
        } else if (code != 0) {
            t.localOf[cp] = 0; // not a shape this decoder knows: leave the character to ICU
        }
    }
    t.pairOf.assign(0x10000, 0);
    for (uint32_t cp = 0x800; cp <= 0xFFFF; ++cp) {
        const uint32_t code = t.localOf[cp];
        if (code < 0x100 || code > 0xFFFF) continue;
        const uint8_t bytes[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
        std::memcpy(&t.pairOf[cp], bytes, 2);
    }
    return t;
}

const Tables& TheTables() {
    static const Tables tables = BuildTables();
    return tables;
}

// BMP code point -> Big5 bytes; 0 where Big5 lacks the character. Built only when first needed.
const std::vector<uint16_t>& Big5Table() {
    static const std::vector<uint16_t> table = [] {
        std::vector<uint32_t> big5 = EncodeEveryBmpCharacter("windows-950-2000");
        std::vector<uint16_t> packed(0x10000, 0);
        for (uint32_t cp = 0x80; cp <= 0xFFFF; ++cp)
            if (big5[cp] <= 0xFFFF) packed[cp] = static_cast<uint16_t>(big5[cp]);
        return packed;
    }();
    return table;
}

size_t WritePacked(char* out, uint32_t code) {
    if (code < 0x100) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(code >> 8);
        out[1] = static_cast<char>(code);
        return 2;
    }
    out[0] = static_cast<char>(code >> 24);
    out[1] = static_cast<char>(code >> 16);
    out[2] = static_cast<char>(code >> 8);
    out[3] = static_cast<char>(code);
    return 4;
}

size_t WriteLocal(char* out, char32_t cp, const Tables& t) {
    if (cp < 0x10000) return WritePacked(out, t.localOf[cp]);
    WriteGb18030Supplementary(out, cp);
    return 4;
}

// Copies the ASCII byte at p, or eight at once when all eight are ASCII: most markup is.
void CopyAsciiStep(const uint8_t*& p, const uint8_t* end, char*& o) {
    if (end - p >= 8 && EightBytesAreAscii(p)) {
        std::memcpy(o, p, 8);
        o += 8;
        p += 8;
    } else {
        *o++ = static_cast<char>(*p++);
    }
}

// Copies the ASCII bytes at p up to the next byte that is not, sixteen at a time where it can:
// markup and the words between Chinese text are runs of ASCII. Room for OutputStepBytes is there.
void CopyAsciiRun(const uint8_t*& p, const uint8_t* end, char*& o) {
#ifdef __SSE2__
    if (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v); // only the ASCII part counts
        const size_t ascii = high == 0 ? 16 : static_cast<size_t>(__builtin_ctz(high));
        o += ascii;
        p += ascii;
        return;
    }
#endif
    CopyAsciiStep(p, end, o);
}

// Writes the run of three-byte characters at p that take two local bytes, while room and input
// last; false when p starts no such character. One load checks a character's shape at once.
bool CopyPairRun(const uint8_t*& p, const uint8_t* end, OutputRoom& out, const Tables& t) {
    const uint8_t* start = p;
    while (end - p >= 4 && out.at < out.limit) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
        if ((w & 0xC0C0F0) != 0x8080E0) break; // lead 1110xxxx, then two continuation bytes
        const uint32_t cp = (w & 0x0F) << 12 | (w & 0x3F00) >> 2 | (w >> 16 & 0x3F);
        const uint16_t pair = t.pairOf[cp]; // 0 for overlongs and surrogates too
        if (pair == 0) break;
        std::memcpy(out.at, &pair, 2);
        out.at += 2;
        p += 3;
    }
    return p != start;
}

// The local character at p (not ASCII, `left` bytes readable): its length and code point, or 0
// when the tables do not know it. The byte 0x80 alone reads as code page 936 has it. Inlined by
// force: GCC calls it otherwise, which halves the speed of the loops that use it.
[[gnu::always_inline]] inline size_t DecodeLocal(const uint8_t* p, size_t left, const Tables& t,
                                                 char32_t& cp) {
    const size_t length = Gb18030CharLength(p, left);
    if (length == 2) {
        cp = t.twoByte[Gb18030TwoByteIndex(p[0], p[1])];
        return cp ? 2 : 0;
    }
    if (length == 4) {
        const uint32_t index = Gb18030FourByteIndex(p[0], p[1], p[2], p[3]);
        if (index < Gb18030FourByteBmpCount) {
            cp = t.fourByte[index];
            return cp ? 4 : 0;
        }
        if (index < Gb18030SupplementaryStart) return 0;
        cp = index - Gb18030SupplementaryStart + 0x10000;
        return cp <= 0x10FFFF ? 4 : 0;
    }
    if (p[0] == EuroByte) {
        cp = EuroSign;
        return 1;
    }
    return 0;
}

// Runs a conversion over `input`: ASCII is copied, eight bytes at once where it can be, and each
// other character goes to `convert(p, left, at)`, which writes its result at `at` (moving it on)
// and returns how many input bytes it took, or 0 to stop there. Returns how many input bytes were
// converted, all of them unless a character stopped it; `output` holds what they became after
// what `out` found there.
template <class Convert>
size_t ConvertBeyondAscii(std::string_view input, std::string& output, OutputRoom out, Convert&& convert) {
    const auto* p = reinterpret_cast<const uint8_t*>(input.data());
    const auto* end = p + input.size();
    while (p < end) {
        if (out.at >= out.limit) out = GrowOutput(output, out.at);
        if (*p < 0x80) {
            CopyAsciiStep(p, end, out.at);
            continue;
        }
        const size_t taken = convert(p, static_cast<size_t>(end - p), out.at);
        if (taken == 0) break;
        p += taken;
    }
    FinishOutput(output, out.at);
    return input.size() - static_cast<size_t>(end - p);
}

// ASCII is itself in UTF-8, the local code page and Big5: text of nothing else is appended as it
// is, without the tables, which cost milliseconds to build.
bool AppendIfAscii(std::string_view text, std::string& out) {
    if (AsciiPrefixLength(text) != text.size()) return false;
    out.append(text);
    return true;
}

} // namespace

bool FastUtf8ToLocal(std::string_view utf8, std::string& local) {
    local.clear();
    return AppendFastUtf8ToLocal(utf8, local);
}

bool AppendFastUtf8ToLocal(std::string_view utf8, std::string& local) {
    if (AppendIfAscii(utf8, local)) return true;
    const Tables& t = TheTables();
    const size_t kept = local.size();
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto* end = p + utf8.size();
    // Chinese text shrinks from three bytes a character to two, so the input's size is room
    // enough nearly always.
    OutputRoom out = AppendOutput(local, utf8.size());
    while (p < end) {
        if (out.at >= out.limit) out = GrowOutput(local, out.at);
        if (*p < 0x80) {
            CopyAsciiRun(p, end, out.at);
            continue;
        }
        if (CopyPairRun(p, end, out, t)) continue;
        char32_t cp = 0;
        const size_t length = DecodeUtf8Char(p, static_cast<size_t>(end - p), cp);
        if (length == 0 || (cp < 0x10000 && t.localOf[cp] == 0)) {
            local.resize(kept);
            return false;
        }
        out.at += WriteLocal(out.at, cp, t);
        p += length;
    }
    FinishOutput(local, out.at);
    return true;
}

bool FastLocalToUtf8(std::string_view local, std::string& utf8) {
    utf8.clear();
    if (AppendIfAscii(local, utf8)) return true;
    const Tables& t = TheTables();
    // A two-byte local character takes at most three bytes in UTF-8, a four-byte one four.
    return ConvertBeyondAscii(local, utf8, StartOutput(utf8, local.size() + local.size() / 2),
                              [&](const uint8_t* p, size_t left, char*& at) -> size_t {
                                  char32_t cp = 0;
                                  const size_t length = DecodeLocal(p, left, t, cp);
                                  if (length != 0) at += WriteUtf8(at, cp);
                                  return length;
                              }) == local.size();
}

size_t AppendFastLocalToViewUtf8(std::string_view local, std::string& utf8) {
    // The view's escapes are left to the caller: a zero byte, the byte 0x80 alone and the
    // characters U+10FE00..U+10FEFF, which the view shows as bytes. Only text before the first
    // zero byte is taken, so that the loop itself never has to look for one.
    const void* zero = std::memchr(local.data(), 0, local.size());
    const size_t upto =
        zero ? static_cast<size_t>(static_cast<const char*>(zero) - local.data()) : local.size();
    if (AppendIfAscii(local.substr(0, upto), utf8)) return upto;
    const Tables& t = TheTables();
    return ConvertBeyondAscii(local.substr(0, upto), utf8, AppendOutput(utf8, upto + upto / 2),
                              [&](const uint8_t* p, size_t left, char*& at) -> size_t {
                                  char32_t cp = 0;
                                  if (p[0] == EuroByte) return 0;
                                  const size_t length = DecodeLocal(p, left, t, cp);
                                  if (length == 0 || (cp >= ViewByteBase && cp <= ViewByteBase + 0xFF))
                                      return 0;
                                  at += WriteUtf8(at, cp);
                                  return length;
                              });
}

bool FastLocalToBig5(std::string_view local, std::string& big5) {
    big5.clear();
    if (AppendIfAscii(local, big5)) return true;
    const Tables& t = TheTables();
    const std::vector<uint16_t>& big5Of = Big5Table();
    // Big5 takes no more bytes than the local code page for the same text, but for the euro byte.
    return ConvertBeyondAscii(local, big5, StartOutput(big5, local.size()),
                              [&](const uint8_t* p, size_t left, char*& at) -> size_t {
                                  char32_t cp = 0;
                                  const size_t length = DecodeLocal(p, left, t, cp);
                                  if (length == 0) return 0;
                                  const uint16_t code = cp < 0x10000 ? big5Of[cp] : 0;
                                  if (code >= 0x100) {
                                      at[0] = static_cast<char>(code >> 8);
                                      at[1] = static_cast<char>(code);
                                      at += 2;
                                  } else {
                                      *at++ = code ? static_cast<char>(code) : '?';
                                  }
                                  return length;
                              }) == local.size();
}
