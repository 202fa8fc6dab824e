// UTF-8: what a well-formed character is, and how a code point is written. Every reader and
// writer of UTF-8 in the program goes through these, so that all of them agree on invalid text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The well-formed UTF-8 character at `p`, where `left` bytes (at least 1) can be read: its
// length (1 to 4), with its code point in `cp`; or 0 when the bytes are no such character: a
// continuation byte in first place, a lead byte that no character has (C0, C1, F5-FF), an
// overlong form, a surrogate, a value past U+10FFFF, or a character cut off by the end.
inline size_t DecodeUtf8Char(const uint8_t* p, size_t left, char32_t& cp) {
    const uint8_t b = p[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    auto continues = [&](size_t count) {
        if (left <= count) return false;
        for (size_t k = 1; k <= count; ++k)
            if ((p[k] & 0xC0) != 0x80) return false;
        return true;
    };
    // Three-byte characters first: they hold nearly all Chinese text.
    if (b >= 0xE0 && b <= 0xEF) {
        if (!continues(2)) return 0;
        cp = (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        return cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF) ? 3 : 0;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        if (!continues(1)) return 0;
        cp = (b & 0x1Fu) << 6 | (p[1] & 0x3Fu);
        return 2;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!continues(3)) return 0;
        cp = (b & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
        return cp >= 0x10000 && cp <= 0x10FFFF ? 4 : 0;
    }
    return 0;
}

// True when the whole of `utf8` is well-formed, character after character as DecodeUtf8Char.
bool IsValidUtf8(std::string_view utf8);

// Writes the UTF-8 bytes of one code point (below U+110000) at `out`; returns how many (1 to 4).
inline size_t WriteUtf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | cp >> 6);
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | cp >> 12);
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | cp >> 18);
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

inline void AppendUtf8(std::string& text, char32_t cp) {
    char bytes[4];
    text.append(bytes, WriteUtf8(bytes, cp));
}
