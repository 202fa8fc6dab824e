#include "cli/StreamedText.h"

#include "text/Ascii.h"
#include "text/CodePage.h"
#include "text/LocalCut.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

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

#if defined(__x86_64__)
// Per group of three bytes: the bytes 1 0 2 1, so that each 6-bit index lies in one 16-bit half.
#define WENDROP_BASE64_SPREAD 10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1
// What to add to an index, chosen by its range: 0-25 'A', 26-51 'a', 52-61 '0', 62 '+', 63 '/'.
#define WENDROP_BASE64_OFFSETS                                                                               \
    'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,      \
        '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0

// Twelve bytes to sixteen characters with SSSE3 byte shuffles, while sixteen bytes can be loaded;
// returns how many bytes were encoded (a multiple of twelve). Every x86-64 processor of the last
// fifteen years has SSSE3, but the baseline does not, so it is asked for at run time.
__attribute__((target("ssse3"))) size_t EncodeBase64Blocks(const uint8_t* p, size_t n, char* o) {
    const __m128i spread = _mm_set_epi8(WENDROP_BASE64_SPREAD);
    const __m128i offsets = _mm_setr_epi8(WENDROP_BASE64_OFFSETS);
    size_t i = 0;
    for (; i + 16 <= n; i += 12, o += 16) {
        const __m128i in = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), spread);
        // Shift the four indices of each group into the low six bits of their own byte.
        const __m128i high =
            _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
        const __m128i low =
            _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
        const __m128i indices = _mm_or_si128(high, low);
        // 52-63 to 1-12, 0-25 to 13, 26-51 to 0: the place of the index's offset.
        __m128i range = _mm_subs_epu8(indices, _mm_set1_epi8(51));
        range =
            _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), indices), _mm_set1_epi8(13)));
        const __m128i text = _mm_add_epi8(_mm_shuffle_epi8(offsets, range), indices);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), text);
    }
    return i;
}

// The same steps on twenty-four bytes at a time, twelve in each half of an AVX2 vector, where the
// processor has AVX2 (most made since 2013): twice the bytes per step.
__attribute__((target("avx2"))) size_t EncodeBase64BlocksAvx2(const uint8_t* p, size_t n, char* o) {
    const __m256i spread = _mm256_set_epi8(WENDROP_BASE64_SPREAD, WENDROP_BASE64_SPREAD);
    const __m256i offsets = _mm256_setr_epi8(WENDROP_BASE64_OFFSETS, WENDROP_BASE64_OFFSETS);
    size_t i = 0;
    for (; i + 28 <= n; i += 24, o += 32) {
        const __m256i loaded = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 12)), 1);
        const __m256i in = _mm256_shuffle_epi8(loaded, spread);
        const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0FC0FC00)),
                                                _mm256_set1_epi32(0x04000040));
        const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003F03F0)),
                                               _mm256_set1_epi32(0x01000010));
        const __m256i indices = _mm256_or_si256(high, low);
        __m256i range = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
        range = _mm256_or_si256(
            range, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices), _mm256_set1_epi8(13)));
        const __m256i text = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), indices);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), text);
    }
    return i;
}

#undef WENDROP_BASE64_SPREAD
#undef WENDROP_BASE64_OFFSETS

// How many bytes at `p` the widest encoder the processor runs took (a multiple of three), their
// characters written at `o`.
size_t EncodeBase64Vectors(const uint8_t* p, size_t n, char* o) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    size_t i = avx2 ? EncodeBase64BlocksAvx2(p, n, o) : 0;
    if (ssse3) i += EncodeBase64Blocks(p + i, n - i, o + i / 3 * 4);
    return i;
}
#endif

constexpr size_t Base64Length(size_t bytes) {
    return (bytes + 2) / 3 * 4;
}

// Writes the base64 of `bytes` at `o`, which has room for Base64Length(bytes.size()).
void EncodeBase64(std::string_view bytes, char* o) {
    const auto& pairs = Base64Pairs();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
#if defined(__x86_64__)
    i = EncodeBase64Vectors(p, n, o);
    o += i / 3 * 4;
#endif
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

bool WriteAll(std::FILE* out, std::string_view bytes) {
    // An empty view may hold no pointer at all, which fwrite must not get.
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

TextPieces LocalTextPieces(std::string_view local, size_t pieceBytes) {
    TextPieces pieces{local, false, {}};
    for (size_t at = 0; at < local.size();)
        pieces.ends.push_back(at += LocalCut(local.substr(at), pieceBytes));
    return pieces;
}

TextPieces BodyTextPieces(const SubmissionResult& r, size_t pieceBytes) {
    const std::optional<std::string_view> utf8 = r.Utf8Text();
    if (!utf8) return LocalTextPieces(r.body, pieceBytes);
    TextPieces pieces{*utf8, true, {}};
    for (size_t at = 0; at < utf8->size();) {
        size_t cut = std::min(utf8->size(), at + pieceBytes);
        // Back to the start of the character the cut falls in; pieces are larger than a character.
        while (cut < utf8->size() && cut > at + 1 && (static_cast<uint8_t>((*utf8)[cut]) & 0xC0) == 0x80)
            --cut;
        pieces.ends.push_back(at = cut);
    }
    return pieces;
}

std::string_view Utf8Piece(const TextPieces& pieces, size_t k, PieceRoom& room) {
    const std::string_view piece = pieces.Piece(k);
    // ASCII is the same in both encodings: such a piece needs no conversion.
    if (pieces.utf8 || AsciiPrefixLength(piece) == piece.size()) return piece;
    room.text = LocalToUtf8(piece);
    return room.text;
}

namespace {

bool WriteTextPieces(const TextPieces& pieces, const PieceSink& sink) {
    return WritePiecesInOrder(
        pieces.ends.size(), [&](size_t k, PieceRoom& room) { return Utf8Piece(pieces, k, room); }, sink);
}

} // namespace

bool WriteUtf8Pieces(std::string_view local, const PieceSink& sink, size_t pieceBytes) {
    return WriteTextPieces(LocalTextPieces(local, pieceBytes), sink);
}

bool WriteBodyText(const SubmissionResult& r, const PieceSink& sink, size_t pieceBytes) {
    return WriteTextPieces(BodyTextPieces(r, pieceBytes), sink);
}

bool WriteBase64Pieces(std::string_view bytes, const PieceSink& sink) {
    // A multiple of three, so that only the last piece can end in padding.
    constexpr size_t PieceBytes = 3 * 256 * 1024;
    const auto make = [&](size_t k, PieceRoom& room) {
        const std::string_view piece = bytes.substr(k * PieceBytes, PieceBytes);
        char* base64 = room.Bytes(Base64Length(piece.size()));
        EncodeBase64(piece, base64);
        return std::string_view(base64, Base64Length(piece.size()));
    };
    return WritePiecesInOrder((bytes.size() + PieceBytes - 1) / PieceBytes, make, sink);
}

std::string Base64(std::string_view bytes) {
    std::string out(Base64Length(bytes.size()), '\0');
    EncodeBase64(bytes, out.data());
    return out;
}
