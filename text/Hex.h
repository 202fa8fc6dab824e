// Hexadecimal digits: reading one, and writing a byte as a "%XX" or "\xNN" escape.
#pragma once

#include "text/Ascii.h"

#include <cstdint>
#include <string>
#include <string_view>

// The value of one hexadecimal digit (0-9, A-F, a-f), or -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr bool IsAsciiHexDigit(char c) {
    return HexDigitValue(c) >= 0;
}

// The upper-case digit for a value of 0 to 15.
constexpr char UpperHexDigit(unsigned value) {
    return "0123456789ABCDEF"[value & 0xF];
}

// Writes "%" and the byte's two upper-case digits at `out` (three bytes).
constexpr void WritePercentEscape(char* out, uint8_t byte) {
    out[0] = '%';
    out[1] = UpperHexDigit(byte >> 4);
    out[2] = UpperHexDigit(byte);
}

inline void AppendPercentEscape(std::string& text, uint8_t byte) {
    char escape[3];
    WritePercentEscape(escape, byte);
    text.append(escape, sizeof escape);
}

// Each "%" followed by two hexadecimal digits as the byte they stand for; every other byte,
// a "%" without two digits after it included, as it is.
inline std::string DecodePercentEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && IsAsciiHexDigit(text[i + 1]) &&
            IsAsciiHexDigit(text[i + 2])) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// `text` with each control byte (C0 and DEL) written as "\x0a", so that a line a user typed shows
// on one line with every byte visible; other bytes stay as they are.
inline std::string EscapeControlBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        if (!IsAsciiControl(byte)) {
            out.push_back(c);
            continue;
        }
        out += "\\x";
        out.push_back("0123456789abcdef"[byte >> 4]);
        out.push_back("0123456789abcdef"[byte & 0xF]);
    }
    return out;
}
