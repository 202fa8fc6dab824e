#include "StreamedText.h"

#include "CodePage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

bool IsLead(uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}
bool IsDigit(uint8_t b) {
    return b >= 0x30 && b <= 0x39;
}

// Neither a lead byte nor a trail byte of any local character: whatever the converter takes as one
// unit (a character or an invalid sequence) ends with such a byte at the latest.
bool EndsEveryUnit(uint8_t b) {
    return b < 0x30 || b == 0x7F || b == 0xFF;
}

// The length of the well-formed local character at p (1, 2 or 4 bytes), 0 when none starts there.
size_t CharacterLength(const uint8_t* p, size_t left) {
    if (p[0] < 0x80) return 1;
    if (!IsLead(p[0]) || left < 2) return 0;
    const uint8_t trail = p[1];
    if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE)) return 2;
    if (IsDigit(trail) && left >= 4 && IsLead(p[2]) && IsDigit(p[3])) return 4;
    return 0;
}

// A cut before p[i] that holds whatever came before it: right after a byte that ends every unit,
// or after two bytes below 0x80 in a row (the first is no lead, so the second begins a unit of its
// own, and a byte below 0x80 that begins a unit is a whole character).
bool CutsAnywhere(const uint8_t* p, size_t i) {
    return i >= 1 && (EndsEveryUnit(p[i - 1]) || (i >= 2 && p[i - 1] < 0x80 && p[i - 2] < 0x80));
}

// ASCII is the same in both encodings: such a piece needs no conversion.
bool IsAscii(std::string_view text) {
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        any |= word;
    }
    for (; i < text.size(); ++i)
        any |= static_cast<uint8_t>(text[i]);
    return (any & 0x8080808080808080ULL) == 0;
}

// How far back from the limit a cut is looked for before following the characters from the start.
constexpr size_t NearWindow = 4096;

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two base64 characters of every 12-bit value: three bytes take two lookups.
const std::array<std::array<char, 2>, 4096>& Base64Pairs() {
    static const auto pairs = [] {
        std::array<std::array<char, 2>, 4096> table{};
        for (size_t v = 0; v < table.size(); ++v)
            table[v] = {Alphabet[v >> 6], Alphabet[v & 63]};
        return table;
    }();
    return pairs;
}

void AppendBase64(std::string& out, std::string_view bytes) {
    const auto& pairs = Base64Pairs();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    const size_t start = out.size();
    out.resize(start + (n + 2) / 3 * 4);
    char* o = out.data() + start;
    size_t i = 0;
    // Six bytes at a time from one eight-byte load, read as a big-endian number.
    for (; i + 8 <= n; i += 6) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        w = __builtin_bswap64(w);
        std::memcpy(o, pairs[w >> 52].data(), 2);
        std::memcpy(o + 2, pairs[(w >> 40) & 0xFFF].data(), 2);
        std::memcpy(o + 4, pairs[(w >> 28) & 0xFFF].data(), 2);
        std::memcpy(o + 6, pairs[(w >> 16) & 0xFFF].data(), 2);
        o += 8;
    }
    for (; i + 2 < n; i += 3) {
        const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
        std::memcpy(o, pairs[v >> 12].data(), 2);
        std::memcpy(o + 2, pairs[v & 0xFFF].data(), 2);
        o += 4;
    }
    if (const size_t rest = n - i; rest > 0) {
        const uint32_t v = uint32_t(p[i]) << 16 | (rest == 2 ? uint32_t(p[i + 1]) << 8 : 0);
        o[0] = Alphabet[v >> 18];
        o[1] = Alphabet[(v >> 12) & 63];
        o[2] = rest == 2 ? Alphabet[(v >> 6) & 63] : '=';
        o[3] = '=';
    }
}

} // namespace

size_t LocalCut(std::string_view local, size_t limit) {
    const auto* p = reinterpret_cast<const uint8_t*>(local.data());
    const size_t n = local.size();
    if (limit >= n) return n;
    // Most texts have such a byte, or two ASCII bytes in a row, near any place.
    for (size_t i = limit; i >= 2 && limit - i < NearWindow; --i)
        if (CutsAnywhere(p, i)) return i;
    // Otherwise (a long run of multi-byte characters) the text is read character by character from
    // its start, which is a cut: the end of each well-formed character is one, until a byte does
    // not fit; from there only CutsAnywhere finds cuts again.
    size_t cut = 0;
    bool inStep = true;
    for (size_t i = 0; i < n;) {
        size_t next;
        const size_t length = inStep ? CharacterLength(p + i, n - i) : 0;
        if (length > 0) {
            next = i + length;
        } else {
            next = i + 1;
            inStep = CutsAnywhere(p, next);
        }
        if (inStep) {
            if (next > limit) return cut > 0 ? cut : next;
            cut = next;
        }
        i = next;
    }
    return cut > 0 ? cut : n;
}

bool WriteUtf8Pieces(std::string_view local, const PieceSink& sink, size_t pieceBytes) {
    while (!local.empty()) {
        const size_t cut = LocalCut(local, pieceBytes);
        const std::string_view piece = local.substr(0, cut);
        if (!(IsAscii(piece) ? sink(piece) : sink(LocalToUtf8(piece)))) return false;
        local.remove_prefix(cut);
    }
    return true;
}

bool WriteBase64Pieces(std::string_view bytes, const PieceSink& sink) {
    // A multiple of three, so that only the last piece can end in padding.
    constexpr size_t PieceBytes = 3 * 16 * 1024;
    std::string piece;
    while (!bytes.empty()) {
        const size_t take = std::min(bytes.size(), PieceBytes);
        piece.clear();
        AppendBase64(piece, bytes.substr(0, take));
        if (!sink(piece)) return false;
        bytes.remove_prefix(take);
    }
    return true;
}

std::string Base64(std::string_view bytes) {
    std::string out;
    AppendBase64(out, bytes);
    return out;
}
