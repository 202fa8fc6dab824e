#include "UrlCodec.h"

#include <cstdint>

namespace {

bool IsUnreserved(uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::string UrlEncode(std::string_view text, TCodePage codePage) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string bytes = EncodeText(text, codePage);
    std::string out;
    out.resize(bytes.size() * 3);
    char* o = out.data();
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        if (IsUnreserved(b)) {
            *o++ = c;
        } else {
            *o++ = '%';
            *o++ = Digits[b >> 4];
            *o++ = Digits[b & 0xF];
        }
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::string UrlDecode(std::string_view text, TCodePage codePage) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c != '%') {
            bytes.push_back(c == '+' ? ' ' : c);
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
        if (value > 0) bytes.push_back(static_cast<char>(value));
        i += 1 + digits.size();
    }
    return DecodeText(bytes, codePage);
}
