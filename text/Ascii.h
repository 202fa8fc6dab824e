// Letter case and blanks of ASCII only, for protocol text (header names, schemes, charset names,
// cookie attributes) whose other bytes must stay exactly as they are.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

constexpr bool IsAsciiDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

constexpr bool IsAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The 62 bytes that percent-encoding leaves as they are.
constexpr bool IsAsciiLetterOrDigit(unsigned char c) {
    return IsAsciiDigit(c) || IsAsciiLetter(c);
}

// The C0 control bytes and DEL: bytes that show as no character, so text meant for a reader or a
// request line must escape or replace them.
constexpr bool IsAsciiControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Space and every byte below it (tab, CR, LF and NUL among them): what a lenient parser of cookie
// text skips around a field.
constexpr bool IsAsciiSpaceOrBelow(unsigned char c) {
    return c <= 0x20;
}

// True when none of the eight bytes at `p` has its top bit set. Text is mostly ASCII, and a
// word at a time is eight times fewer steps through it.
inline bool EightBytesAreAscii(const void* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

// How many bytes at the start of `text` are ASCII. Bodies are mostly ASCII: 32 bytes are tested
// with one branch, then words, then single bytes.
inline size_t AsciiPrefixLength(std::string_view text) {
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = 0;
    for (uint64_t w[4]; i + sizeof w <= n; i += sizeof w) {
        std::memcpy(w, p + i, sizeof w);
        if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) != 0) break;
    }
    while (i + 8 <= n && EightBytesAreAscii(p + i))
        i += 8;
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80)
        ++i;
    return i;
}

constexpr char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A copy with the ASCII letters folded; every other byte, and so every offset, is kept.
inline std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

inline std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AsciiUpper(c);
    return out;
}

// Equal when ASCII letters are compared without regard to case.
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// CR, LF or NUL anywhere in the text: bytes that would end or cut a protocol line, so a header
// line, a cookie or a request field holding one is refused whole.
inline bool HoldsLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The text up to its first zero byte: where the view menu's conversions stop reading.
inline std::string_view UpToFirstZero(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// Spaces and tabs removed from both ends.
inline std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}
