/*
 * Builds the text lines of a hex dump one at a time, keeping no state between calls.
 * HexOffsetDigits is meant to run once per body, and its result goes to both HexDumpHeader and
 * HexDumpRow, because the columns line up only when both get the same width. Both walk the same
 * HexRowBytes columns with the same gap.
 */
#include "text/HexDump.h"

#include "text/Hex.h"

#include <algorithm>

namespace {

// The hex column: "XX " per byte, one more space after the eighth.
constexpr size_t GapAfter = 8;

// A byte as the ASCII column shows it.
char Printable(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
}

void AppendOffset(std::string& row, uint64_t offset, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        row += UpperHexDigit(static_cast<unsigned>(offset >> shift));
}

} // namespace

int HexOffsetDigits(uint64_t size) {
    int digits = 8;
    // The last byte's offset decides the width, not the size: 4 GiB exactly ends at FFFFFFFF and
    // keeps 8 digits, one byte more needs 9.
    for (uint64_t last = size > 0 ? size - 1 : 0; (last >> (digits * 4)) != 0;)
        ++digits;
    return digits;
}

std::string HexDumpRow(std::string_view bytes, uint64_t offset, int offsetDigits) {
    bytes = bytes.substr(0, HexRowBytes);
    std::string row;
    // Two spaces after the offset, 48 for the bytes, the gap, the space before the ASCII column
    // and 16 characters make 68, which is 4 * 16 + 4.
    row.reserve(static_cast<size_t>(offsetDigits) + 4 * HexRowBytes + 4);
    AppendOffset(row, offset, offsetDigits);
    row += "  ";
    for (size_t i = 0; i < HexRowBytes; ++i) {
        if (i == GapAfter) row += ' ';
        if (i < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            row += UpperHexDigit(byte >> 4);
            row += UpperHexDigit(byte);
            row += ' ';
        } else {
            row += "   ";
        }
    }
    row += ' ';
    for (char byte : bytes)
        row += Printable(static_cast<unsigned char>(byte));
    return row;
}

std::string HexDumpHeader(int offsetDigits) {
    std::string head = "Offset";
    head.resize(std::max<size_t>(head.size(), static_cast<size_t>(offsetDigits)), ' ');
    head += "  ";
    for (size_t i = 0; i < HexRowBytes; ++i) {
        if (i == GapAfter) head += ' ';
        head += "0";
        head += UpperHexDigit(static_cast<unsigned>(i));
        head += ' ';
    }
    return head + " ASCII";
}
