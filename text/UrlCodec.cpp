#include "UrlCodec.h"

#include <array>
#include <cstdint>

namespace {

constexpr bool IsUnreservedByte(unsigned b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

constexpr auto UnreservedTable = [] {
    std::array<bool, 256> table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = IsUnreservedByte(b);
    return table;
}();

bool IsUnreserved(uint8_t b) { return UnreservedTable[b]; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::string UrlEncode(std::string_view text, TCodePage codePage) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string encoded;
    std::string_view bytes = text;
    if (codePage == cpUTF8 || codePage == cpBig5) {
        encoded = EncodeText(text, codePage);
        bytes = encoded;
    }
    // Sized exactly first, so even a very large text is written in one pass without growing.
    size_t escaped = 0;
    for (char c : bytes) escaped += !IsUnreserved(static_cast<uint8_t>(c));
    std::string out(bytes.size() + 2 * escaped, '\0');
    char* o = out.data();
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        if (IsUnreserved(b)) {
            *o++ = c;
        } else {
            o[0] = '%';
            o[1] = Digits[b >> 4];
            o[2] = Digits[b & 0xF];
            o += 3;
        }
    }
    return out;
}

std::string UrlDecode(std::string_view text, TCodePage codePage) {
    std::string bytes(text.size(), '\0');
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
            int v = HexValue(d);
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
