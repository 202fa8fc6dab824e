// A body as bytes, row by row, as the window's hex view shows it: each row the offset of its first
// byte, its bytes in hexadecimal (a wider gap after the eighth), and the same bytes as ASCII with
// "." for every byte that is no printable ASCII character.
//   00000010  3C 70 3E E4 B8 AD 3C 2F  70 3E 0D 0A 00 FF 41 42  <p>...</p>....AB
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Bytes in one row: a paragraph of the usual hex dump.
inline constexpr size_t HexRowBytes = 16;

// The number of rows for a body of `size` bytes (a last row may be short).
constexpr uint64_t HexRowCount(uint64_t size) {
    return (size + HexRowBytes - 1) / HexRowBytes;
}

// Hexadecimal digits of the offsets in a body of `size` bytes: eight, and more past 4 GiB, so
// that every offset of one body has the same width.
int HexOffsetDigits(uint64_t size);

// The row for `bytes` (at most HexRowBytes of them) at `offset`. A short row is padded, so that
// its ASCII column lines up with the rows above it.
std::string HexDumpRow(std::string_view bytes, uint64_t offset, int offsetDigits);

// The column heads over the rows: "Offset", the byte numbers within a row, "ASCII".
std::string HexDumpHeader(int offsetDigits);
