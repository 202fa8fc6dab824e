#include "text/UrlCodec.h"

#include "text/Ascii.h"
#include "text/Hex.h"
#include "text/HugePages.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Each byte's encoding, padded to four bytes, and its length: the encoder then copies four bytes
// for every input byte and moves on by the length, with no branch that random data mispredicts.
struct EscapeTable {
    std::array<std::array<char, 4>, 256> text;
    std::array<uint8_t, 256> length;
};

constexpr EscapeTable MakeEscapeTable() {
    EscapeTable table{};
    for (unsigned b = 0; b < 256; ++b) {
        if (IsAsciiLetterOrDigit(static_cast<unsigned char>(b))) {
            table.text[b] = {static_cast<char>(b), 0, 0, 0};
            table.length[b] = 1;
        } else {
            WritePercentEscape(table.text[b].data(), static_cast<uint8_t>(b));
            table.length[b] = 3;
        }
    }
    return table;
}

constexpr EscapeTable Escapes = MakeEscapeTable();

} // namespace

std::string UrlEncode(std::string_view text, TCodePage codePage) {
    std::string encoded;
    std::string_view bytes = text;
    if (codePage == cpUTF8 || codePage == cpBig5) {
        encoded = EncodeText(text, codePage);
        bytes = encoded;
    }
    // Sized exactly first (plus the last copy's spare bytes), so even a very large text is
    // written in one pass without growing.
    size_t size = 0;
    for (char c : bytes)
        size += Escapes.length[static_cast<uint8_t>(c)];
    std::string out;
    ReserveLarge(out, size + 4);
    out.resize(size + 4);
    char* o = out.data();
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        std::memcpy(o, Escapes.text[b].data(), 4);
        o += Escapes.length[b];
    }
    out.resize(size);
    return out;
}

std::string UrlDecode(std::string_view text, TCodePage codePage) {
    std::string bytes;
    ReserveLarge(bytes, text.size());
    bytes.resize(text.size());
    char* o = bytes.data();
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c != '%') {
            *o++ = c == '+' ? ' ' : c;
            ++i;
            continue;
        }
        // One or two hex digits, fewer only where the text ends; "%" and the two characters after
        // it are consumed whether or not they form a valid escape.
        std::string_view digits = text.substr(i + 1, 2);
        int value = digits.empty() ? -1 : 0;
        for (char d : digits) {
            int v = HexDigitValue(d);
            if (v < 0) {
                value = -1;
                break;
            }
            value = value * 16 + v;
        }
        if (value > 0) *o++ = static_cast<char>(value);
        i += 1 + digits.size();
    }
    bytes.resize(static_cast<size_t>(o - bytes.data()));
    if (codePage == cpUTF8 || codePage == cpBig5) return DecodeText(bytes, codePage);
    return bytes;
}
