#include "cli/StreamedText.h"

#include "text/CodePage.h"
#include "text/LocalCut.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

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
