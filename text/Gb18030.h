// The shape of local text (GB18030, the superset of GBK): which bytes make one character, and
// how the four-byte codes are numbered. Every piece of code that walks local text character by
// character uses these, so that all of them agree on where a character ends, on invalid text too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// First byte of a two- or four-byte character, and third byte of a four-byte one.
constexpr bool IsGb18030Lead(uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}

// Second byte of a two-byte character.
constexpr bool IsGb18030Trail(uint8_t b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// Second and fourth byte of a four-byte character.
constexpr bool IsGb18030Digit(uint8_t b) {
    return b >= 0x30 && b <= 0x39;
}

// Bytes in the character at `p`, where `left` bytes (at least 1) can be read: 1 for ASCII, 2 for
// lead and trail, 4 for lead, digit, lead, digit; 0 when p[0] starts no character (0x80, 0xFF,
// or a lead byte whose next bytes complete none, the end of the text included). The shape alone
// decides: a four-byte code that no character has yet still counts 4, as ICU reads it.
constexpr size_t Gb18030CharLength(const uint8_t* p, size_t left) {
    const uint8_t b = p[0];
    if (b < 0x80) return 1;
    if (!IsGb18030Lead(b) || left < 2) return 0;
    if (IsGb18030Trail(p[1])) return 2;
    if (left >= 4 && IsGb18030Digit(p[1]) && IsGb18030Lead(p[2]) && IsGb18030Digit(p[3])) return 4;
    return 0;
}

// How code that copies, maps or compares local text steps through it: a whole character, or one
// byte where no character starts. So the bytes after a broken lead byte are read again as
// characters of their own, as ICU reads them: in 81 30 41 the 41 is the letter "A".
constexpr size_t Gb18030Step(const uint8_t* p, size_t left) {
    const size_t length = Gb18030CharLength(p, left);
    return length ? length : 1;
}

inline size_t Gb18030Step(std::string_view text, size_t at) {
    return Gb18030Step(reinterpret_cast<const uint8_t*>(text.data()) + at, text.size() - at);
}

// Two-byte codes numbered in order from 81 40 (index 0), with room for the trail bytes 7F and FF
// that no character has, so that a table can be indexed by lead and trail directly.
inline constexpr uint32_t Gb18030TwoByteCount = (0xFE - 0x81 + 1) * (0xFE - 0x40 + 1);

constexpr uint32_t Gb18030TwoByteIndex(uint8_t lead, uint8_t trail) {
    return (lead - 0x81u) * (0xFE - 0x40 + 1) + (trail - 0x40u);
}

// Four-byte codes count in one sequence from 81 30 81 30 (index 0) to FE 39 FE 39. The Basic
// Multilingual Plane's share ends before index 39420; U+10000..U+10FFFF are the indexes from
// 189000 (90 30 81 30) on, in order.
inline constexpr uint32_t Gb18030FourByteBmpCount = 39420;
inline constexpr uint32_t Gb18030SupplementaryStart = 189000;

constexpr uint32_t Gb18030FourByteIndex(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    return ((b1 - 0x81u) * 10 + (b2 - 0x30u)) * 1260 + (b3 - 0x81u) * 10 + (b4 - 0x30u);
}

// Writes the four bytes of code `index` at `out`.
constexpr void WriteGb18030FourByte(char* out, uint32_t index) {
    out[3] = static_cast<char>(0x30 + index % 10);
    index /= 10;
    out[2] = static_cast<char>(0x81 + index % 126);
    index /= 126;
    out[1] = static_cast<char>(0x30 + index % 10);
    out[0] = static_cast<char>(0x81 + index / 10);
}

// Writes the four bytes of a character past U+FFFF (up to U+10FFFF) at `out`.
constexpr void WriteGb18030Supplementary(char* out, char32_t cp) {
    WriteGb18030FourByte(out, static_cast<uint32_t>(cp) - 0x10000 + Gb18030SupplementaryStart);
}

// The byte 0x80 alone is no GB18030 character, but code page 936, whose text this program was
// made for, reads it as the euro sign. Text read out of the local code page reads it so too;
// written back, the euro sign takes GB18030's own bytes A2 E3.
inline constexpr uint8_t EuroByte = 0x80;
inline constexpr char32_t EuroSign = 0x20AC;
