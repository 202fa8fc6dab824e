#include "cli/JsonOutput.h"

#include "cli/CliOutcome.h"
#include "cli/StreamedText.h"
#include "cli/TerminalText.h"
#include "core/TimingText.h"
#include "text/CodePage.h"

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The longest escape of one byte: "\\u001f".
constexpr size_t MaxEscape = 6;

// Writes the escape of one byte that needs one at `o`; returns the end.
char* EscapeByte(char* o, unsigned char c) {
    *o++ = '\\';
    switch (c) {
    case '"':
    case '\\':
        *o++ = static_cast<char>(c);
        break;
    case '\n':
        *o++ = 'n';
        break;
    case '\r':
        *o++ = 'r';
        break;
    case '\t':
        *o++ = 't';
        break;
    default:
        static constexpr char Hex[] = "0123456789abcdef";
        const char escape[] = {'u', '0', '0', Hex[c >> 4], Hex[c & 15]};
        std::memcpy(o, escape, sizeof escape);
        o += sizeof escape;
    }
    return o;
}

bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\';
}

#ifdef __SSE2__
constexpr size_t Block = 16, MarkBits = 1;

// A mark for each of the Block bytes at `p` that needs an escape, MarkBits bits per byte, the
// first byte lowest; no mark for a byte before the first that needs one is ever false. Bytes of
// 0x80 and above leave a bit in `high`.
uint64_t EscapeMarks(const char* p, uint64_t& high) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    high |= static_cast<unsigned>(_mm_movemask_epi8(v));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
}

constexpr size_t Chunk = 64;

// Escapes chunks of 64 bytes while two chunks remain: each chunk's marks are found once and every
// escape in it is written from them, instead of looking at the bytes again after each escape (a
// body has a line feed to escape every few dozen bytes). Runs of plain bytes are copied 64 bytes
// at a time, of which only the run is kept: `text` has a chunk to spare after each, and `o` needs
// Chunk bytes of room past what MaxEscape per byte gives. Returns how many bytes were taken.
size_t EscapeChunks(char*& o, const char* p, size_t n, uint64_t& high) {
    size_t i = 0;
    for (; n - i >= 2 * Chunk; i += Chunk) {
        uint64_t marks = 0;
        for (size_t b = 0; b < Chunk; b += Block)
            marks |= EscapeMarks(p + i + b, high) << b;
        size_t from = 0;
        for (; marks != 0; marks &= marks - 1) {
            const auto at = static_cast<size_t>(__builtin_ctzll(marks));
            std::memcpy(o, p + i + from, Chunk);
            o = EscapeByte(o + (at - from), static_cast<unsigned char>(p[i + at]));
            from = at + 1;
        }
        std::memcpy(o, p + i + from, Chunk);
        o += Chunk - from;
    }
    return i;
}
#else
constexpr size_t Block = 8, MarkBits = 8, Chunk = 0;

uint64_t EscapeMarks(const char* p, uint64_t& high) {
    constexpr uint64_t Ones = 0x0101010101010101ULL, Highs = 0x8080808080808080ULL;
    // The top bit of each byte below n; a borrow can only add marks after a true one.
    const auto below = [](uint64_t x, uint64_t n) { return (x - Ones * n) & ~x & Highs; };
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    high |= w & Highs;
    return below(w, 0x20) | below(w ^ (Ones * '"'), 1) | below(w ^ (Ones * '\\'), 1);
}

size_t EscapeChunks(char*&, const char*, size_t, uint64_t&) {
    return 0;
}
#endif

// Writes `text` escaped at `o`, which has room for MaxEscape bytes per byte and Chunk more;
// returns the end. `ascii` tells whether every byte was below 0x80.
// A block of bytes is looked at and copied at a time, up to the next byte that needs an escape:
// bodies are mostly plain text with a line feed every few dozen bytes.
char* EscapeInto(char* o, std::string_view text, bool& ascii) {
    const char* p = text.data();
    const size_t n = text.size();
    uint64_t high = 0;
    size_t i = EscapeChunks(o, p, n, high);
    while (n - i >= Block) {
        const uint64_t marks = EscapeMarks(p + i, high);
        std::memcpy(o, p + i, Block); // room: MaxEscape bytes for each byte of the block
        if (marks == 0) {
            o += Block;
            i += Block;
            continue;
        }
        const auto plain = static_cast<size_t>(__builtin_ctzll(marks)) / MarkBits;
        o = EscapeByte(o + plain, static_cast<unsigned char>(p[i + plain]));
        i += plain + 1;
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        high |= c & 0x80;
        if (NeedsEscape(c))
            o = EscapeByte(o, c);
        else
            *o++ = static_cast<char>(c);
    }
    ascii = high == 0;
    return o;
}

// The room EscapeInto needs for `bytes` bytes of text.
constexpr size_t EscapeRoom(size_t bytes) {
    return bytes * MaxEscape + Chunk;
}

std::string LocalJson(std::string_view local) {
    return JsonString(LocalToUtf8(local));
}

// timings_ms stays whole milliseconds, as documented (rounded to the nearest, as the record shows them).
std::string Milliseconds(int64_t us) {
    return us < 0 ? "null" : std::to_string(WholeMilliseconds(us));
}

std::string TlsJson(const std::optional<TlsFacts>& tls) {
    if (!tls) return "null";
    return "{\"protocol\":" + JsonString(tls->protocol) + ",\"cipher\":" + JsonString(tls->cipher) +
           ",\"subject\":" + JsonString(tls->subject) + ",\"issuer\":" + JsonString(tls->issuer) +
           ",\"expiry\":" + JsonString(tls->expiry) + ",\"valid_from\":" + JsonString(tls->validFrom) +
           ",\"verified\":" + (tls->verified ? "true" : "false") + "}";
}

std::string TextOrNull(const std::string& utf8) {
    return utf8.empty() ? "null" : JsonString(utf8);
}

std::string ErrorJson(const std::optional<CliFailure>& failure) {
    if (!failure) return "null";
    return "{\"code\":" + std::to_string(failure->code) + ",\"text\":" + JsonString(failure->words) +
           ",\"detail\":" + TextOrNull(failure->detail) + "}";
}

class JsonWriter {
  public:
    explicit JsonWriter(std::FILE* out) : out_(out) {}
    void Write(std::string_view bytes) {
        if (ok_) ok_ = WriteAll(out_, bytes);
    }
    bool Ok() const { return ok_; }
    PieceSink Sink() {
        return [this](std::string_view bytes) {
            Write(bytes);
            return ok_;
        };
    }

  private:
    std::FILE* out_;
    bool ok_ = true;
};

// Piece k of the body's text in UTF-8, escaped. A piece of local text is escaped as it stands
// first: when it is ASCII, as most markup is, that is its escape, and it is read only once. The
// pieces are well-formed, so a large body is not read once more to check it.
std::string_view EscapedPiece(const TextPieces& pieces, size_t k, PieceRoom& room) {
    std::string_view piece = pieces.Piece(k);
    bool ascii = false;
    char* out = room.Bytes(EscapeRoom(piece.size()));
    const char* end = EscapeInto(out, piece, ascii);
    if (!pieces.utf8 && !ascii) {
        room.text = LocalToUtf8(piece);
        piece = room.text;
        out = room.Bytes(EscapeRoom(piece.size()));
        end = EscapeInto(out, piece, ascii);
    }
    return {out, static_cast<size_t>(end - out)};
}

} // namespace

std::string JsonString(std::string_view utf8) {
    bool ascii = false;
    std::string json(EscapeRoom(utf8.size()) + 2, '"');
    char* end = EscapeInto(json.data() + 1, utf8, ascii);
    // Checked after escaping, so that plain ASCII, the common case, is read only once.
    if (!ascii && !IsValidUtf8(utf8)) {
        const std::string wellFormed = WellFormedUtf8(utf8);
        json.resize(EscapeRoom(wellFormed.size()) + 2);
        end = EscapeInto(json.data() + 1, wellFormed, ascii);
    }
    *end++ = '"';
    json.resize(static_cast<size_t>(end - json.data()));
    return json;
}

std::string ExchangeJson(const HttpExchange& e) {
    const ExchangeTimings& t = e.timings;
    return "{\"request_head\":" + LocalJson(e.requestHead) +
           ",\"request_body_bytes\":" + std::to_string(e.requestBodyBytes) +
           ",\"remote\":" + JsonString(e.remote) + ",\"proxy\":" + TextOrNull(e.proxy) +
           ",\"tls\":" + TlsJson(e.tls) + ",\"status\":" + std::to_string(e.status) +
           ",\"response_head\":" + LocalJson(e.responseHead) +
           ",\"content_encoding\":" + (e.contentEncoding.empty() ? "null" : LocalJson(e.contentEncoding)) +
           ",\"wire_bytes\":" + std::to_string(e.wireBytes) +
           ",\"body_bytes\":" + std::to_string(e.bodyBytes) +
           ",\"timings_ms\":{\"dns\":" + Milliseconds(t.dnsUs) + ",\"connect\":" + Milliseconds(t.connectUs) +
           ",\"tls\":" + Milliseconds(t.tlsUs) + ",\"first_byte\":" + Milliseconds(t.firstByteUs) +
           ",\"total\":" + Milliseconds(t.totalUs) + "}}";
}

bool WriteResultJson(const SubmissionResult& r, const std::optional<CliFailure>& error, std::FILE* out) {
    JsonWriter json(out);
    json.Write("{\"body\":\"");
    const TextPieces text = BodyTextPieces(r, OutputPieceBytes);
    WritePiecesInOrder(
        text.ends.size(), [&](size_t k, PieceRoom& room) { return EscapedPiece(text, k, room); },
        json.Sink());
    json.Write("\",\"body_base64\":\"");
    WriteBase64Pieces(r.ReceivedBody(), json.Sink());
    std::string rest = "\",\"codepage\":" + JsonString(CodePageName(r.codePage));
    rest += ",\"charset\":" + (r.charset.empty() ? "null" : JsonString(r.charset));
    rest += ",\"caption\":" + LocalJson(r.caption);
    rest += ",\"status_text\":" + LocalJson(r.statusText);
    rest += ",\"elapsed_ms\":" + std::to_string(r.elapsedMs);
    rest += ",\"server\":" + LocalJson(r.server);
    rest += ",\"date\":" + LocalJson(r.date);
    rest += ",\"headers\":" + LocalJson(r.headersText);
    rest += ",\"cookies\":" + LocalJson(r.cookieText);
    rest += ",\"referer\":" + LocalJson(r.refererText);
    rest += ",\"trace\":[";
    for (size_t i = 0; i < r.trace.size(); ++i) {
        if (i) rest += ',';
        rest += LocalJson(r.trace[i]);
    }
    rest += "],\"received\":" + std::string(r.received ? "true" : "false");
    rest += ",\"complete\":" + std::string(r.complete ? "true" : "false");
    rest += ",\"error\":" + ErrorJson(error);
    rest += ",\"exchanges\":[";
    for (size_t i = 0; i < r.exchanges.size(); ++i) {
        if (i) rest += ',';
        rest += ExchangeJson(r.exchanges[i]);
    }
    rest += "],\"redirect_limit_reached\":" + std::string(r.redirectLimitReached ? "true" : "false");
    rest += "}\n";
    json.Write(rest);
    return json.Ok() && std::fflush(out) == 0;
}
