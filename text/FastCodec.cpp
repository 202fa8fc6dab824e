#include "FastCodec.h"

#include "CodePage.h"
#include "HugePages.h"
#include "IcuConverter.h"

#include <unicode/ucnv.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// GB18030 four-byte codes count in a linear sequence from 81 30 81 30; the Basic Multilingual
// Plane part ends at 84 31 A4 39 and the supplementary planes start at 90 30 81 30.
constexpr uint32_t FourByteBmpCodes = 39420;
constexpr uint32_t FirstSupplementaryLinear = 189000;
constexpr unsigned TrailCount = 0xFE - 0x40 + 1;

// A character's bytes packed big-endian: one byte below 0x100, two below 0x10000, four above.
struct Tables {
    std::vector<uint32_t> localOf;  // BMP code point -> local bytes; 0 = unknown
    std::vector<uint16_t> twoByte;  // (lead - 0x81) * 191 + (trail - 0x40) -> code point; 0 = unknown
    std::vector<uint16_t> fourByte; // linear four-byte code -> BMP code point; 0 = unknown
};

// Converts every code point from 0x80 to 0xFFFF (surrogates aside) through an ICU converter and
// records what each became. Characters the converter cannot take are skipped and stay 0.
std::vector<uint32_t> EncodeEveryBmpCharacter(const char* converterName) {
    std::vector<uint32_t> packed(0x10000, 0);
    std::vector<UChar> source;
    std::vector<uint16_t> codePointAt;
    for (uint32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        source.push_back(static_cast<UChar>(cp));
        codePointAt.push_back(static_cast<uint16_t>(cp));
    }
    IcuConverter opened(converterName);
    UConverter* converter = opened.get();
    if (!converter) return packed;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &err);
    std::vector<char> bytes(source.size() * 4 + 16);
    std::vector<int32_t> offsets(bytes.size());
    char* target = bytes.data();
    const UChar* src = source.data();
    err = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, bytes.data() + bytes.size(), &src, source.data() + source.size(),
                     offsets.data(), true, &err);
    if (U_FAILURE(err)) return packed;
    const size_t produced = static_cast<size_t>(target - bytes.data());
    for (size_t i = 0; i < produced; ++i) {
        uint32_t& slot = packed[codePointAt[static_cast<size_t>(offsets[i])]];
        slot = slot << 8 | static_cast<uint8_t>(bytes[i]);
    }
    return packed;
}

Tables BuildTables() {
    Tables t;
    t.localOf = EncodeEveryBmpCharacter("gb18030");
    t.twoByte.assign((0xFE - 0x81 + 1) * TrailCount, 0);
    t.fourByte.assign(FourByteBmpCodes, 0);
    // Decoding is the inverse of encoding, so a code decodes here only when its character also
    // encodes back to it; any other code is left to ICU.
    for (uint32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
        uint32_t code = t.localOf[cp];
        if (code >= 0x8140 && code <= 0xFEFE) {
            t.twoByte[((code >> 8) - 0x81) * TrailCount + ((code & 0xFF) - 0x40)] = static_cast<uint16_t>(cp);
        } else if (code >= 0x81308130) {
            uint32_t linear = (((code >> 24) - 0x81) * 10 + (((code >> 16) & 0xFF) - 0x30)) * 1260 +
                              (((code >> 8) & 0xFF) - 0x81) * 10 + ((code & 0xFF) - 0x30);
            if (linear < FourByteBmpCodes) t.fourByte[linear] = static_cast<uint16_t>(cp);
        } else if (code != 0) {
            t.localOf[cp] = 0; // not a shape this decoder knows: leave the character to ICU
        }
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

size_t WriteLocal(char* out, uint32_t cp, const Tables& t) {
    if (cp < 0x10000) return WritePacked(out, t.localOf[cp]);
    uint32_t linear = cp - 0x10000 + FirstSupplementaryLinear;
    out[3] = static_cast<char>(0x30 + linear % 10);
    linear /= 10;
    out[2] = static_cast<char>(0x81 + linear % 126);
    linear /= 126;
    out[1] = static_cast<char>(0x30 + linear % 10);
    out[0] = static_cast<char>(0x81 + linear / 10);
    return 4;
}

bool IsContinuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// Copies the ASCII byte at p, or eight at once when all eight are ASCII: most markup is.
void CopyAsciiStep(const uint8_t*& p, const uint8_t* end, char*& o) {
    uint64_t word;
    if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ULL) == 0)) {
        std::memcpy(o, p, 8);
        o += 8;
        p += 8;
    } else {
        *o++ = static_cast<char>(*p++);
    }
}

// One well-formed UTF-8 character at p[i] (not ASCII): its code point and length, or 0.
size_t DecodeUtf8(const uint8_t* p, size_t i, size_t n, uint32_t& cp) {
    uint8_t b = p[i];
    size_t left = n - i;
    if (b >= 0xC2 && b <= 0xDF) {
        if (left < 2 || !IsContinuation(p[i + 1])) return 0;
        cp = (b & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (left < 3 || !IsContinuation(p[i + 1]) || !IsContinuation(p[i + 2])) return 0;
        cp = (b & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (left < 4 || !IsContinuation(p[i + 1]) || !IsContinuation(p[i + 2]) || !IsContinuation(p[i + 3]))
            return 0;
        cp = (b & 0x07u) << 18 | (p[i + 1] & 0x3Fu) << 12 | (p[i + 2] & 0x3Fu) << 6 | (p[i + 3] & 0x3Fu);
        if (cp < 0x10000 || cp > 0x10FFFF) return 0;
        return 4;
    }
    return 0;
}

// One local character at p[i] (not ASCII): its code point and length, or 0 when the tables do
// not know it.
size_t DecodeLocal(const uint8_t* p, size_t i, size_t n, const Tables& t, uint32_t& cp) {
    uint8_t b = p[i];
    if (b < 0x81 || b > 0xFE || i + 1 >= n) return 0;
    uint8_t c = p[i + 1];
    if (c >= 0x40 && c <= 0xFE && c != 0x7F) {
        cp = t.twoByte[(b - 0x81u) * TrailCount + (c - 0x40u)];
        return cp ? 2 : 0;
    }
    if (c < 0x30 || c > 0x39 || i + 3 >= n || p[i + 2] < 0x81 || p[i + 2] > 0xFE || p[i + 3] < 0x30 ||
        p[i + 3] > 0x39)
        return 0;
    uint32_t linear = ((b - 0x81u) * 10 + (c - 0x30u)) * 1260 + (p[i + 2] - 0x81u) * 10 + (p[i + 3] - 0x30u);
    if (linear < FourByteBmpCodes) {
        cp = t.fourByte[linear];
        return cp ? 4 : 0;
    }
    if (linear < FirstSupplementaryLinear) return 0;
    cp = linear - FirstSupplementaryLinear + 0x10000;
    return cp <= 0x10FFFF ? 4 : 0;
}

} // namespace

bool FastUtf8ToLocal(std::string_view utf8, std::string& local) {
    const Tables& t = TheTables();
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto* end = p + utf8.size();
    // Chinese text shrinks from three bytes a character to two, so the input's size is room
    // enough nearly always; the room grows when a text of mostly two-byte UTF-8 needs more.
    ReserveLarge(local, utf8.size() + 16);
    local.resize(utf8.size() + 16);
    char* o = local.data();
    char* limit = local.data() + local.size() - 8;
    while (p < end) {
        if (o >= limit) {
            const size_t used = static_cast<size_t>(o - local.data());
            local.resize(local.size() + local.size() / 2);
            o = local.data() + used;
            limit = local.data() + local.size() - 8;
        }
        const uint8_t b = *p;
        if (b < 0x80) {
            CopyAsciiStep(p, end, o);
            continue;
        }
        // The common case first: a three-byte character that is two bytes in the local code page.
        if ((b & 0xF0) == 0xE0 && end - p >= 3 && IsContinuation(p[1]) && IsContinuation(p[2])) {
            const uint32_t cp = (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            const uint32_t code = t.localOf[cp]; // 0 for overlongs below 0x800 and for surrogates
            if (code >= 0x8140 && code <= 0xFFFF && cp >= 0x800) {
                o[0] = static_cast<char>(code >> 8);
                o[1] = static_cast<char>(code);
                o += 2;
                p += 3;
                continue;
            }
        }
        uint32_t cp = 0;
        const size_t length = DecodeUtf8(p, 0, static_cast<size_t>(end - p), cp);
        if (length == 0 || (cp < 0x10000 && t.localOf[cp] == 0)) return false;
        o += WriteLocal(o, cp, t);
        p += length;
    }
    local.resize(static_cast<size_t>(o - local.data()));
    return true;
}

bool FastLocalToUtf8(std::string_view localText, std::string& utf8) {
    const Tables& t = TheTables();
    const auto* p = reinterpret_cast<const uint8_t*>(localText.data());
    const auto* end = p + localText.size();
    // A two-byte local character takes at most three bytes in UTF-8, a four-byte one four.
    const size_t room = localText.size() + localText.size() / 2 + 16;
    ReserveLarge(utf8, room);
    utf8.resize(room);
    char* o = utf8.data();
    while (p < end) {
        if (*p < 0x80) {
            CopyAsciiStep(p, end, o);
            continue;
        }
        uint32_t cp = 0;
        const size_t length = DecodeLocal(p, 0, static_cast<size_t>(end - p), t, cp);
        if (length == 0) return false;
        o += WriteUtf8(o, cp);
        p += length;
    }
    utf8.resize(static_cast<size_t>(o - utf8.data()));
    return true;
}

bool FastLocalToBig5(std::string_view localText, std::string& big5) {
    const Tables& t = TheTables();
    const std::vector<uint16_t>& big5Of = Big5Table();
    const auto* p = reinterpret_cast<const uint8_t*>(localText.data());
    const auto* end = p + localText.size();
    // Big5 never takes more bytes than the local code page for the same text.
    ReserveLarge(big5, localText.size() + 16);
    big5.resize(localText.size() + 16);
    char* o = big5.data();
    while (p < end) {
        const uint8_t b = *p;
        if (b < 0x80) {
            CopyAsciiStep(p, end, o);
            continue;
        }
        uint32_t cp = 0;
        size_t length;
        if (b >= 0x81 && b <= 0xFE && end - p >= 2 && p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F) {
            cp = t.twoByte[(b - 0x81u) * TrailCount + (p[1] - 0x40u)];
            length = cp ? 2 : 0;
        } else {
            length = DecodeLocal(p, 0, static_cast<size_t>(end - p), t, cp);
        }
        if (length == 0) return false;
        const uint16_t code = cp < 0x10000 ? big5Of[cp] : 0;
        if (code >= 0x100) {
            o[0] = static_cast<char>(code >> 8);
            o[1] = static_cast<char>(code);
            o += 2;
        } else {
            *o++ = code ? static_cast<char>(code) : '?';
        }
        p += length;
    }
    big5.resize(static_cast<size_t>(o - big5.data()));
    return true;
}
