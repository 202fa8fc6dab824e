// The hex view's rows: offsets, the bytes in hexadecimal, the ASCII column.
#include "text/HexDump.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

using testing_bytes::FromHex;

namespace {

TEST(HexDump, RowsShowOffsetHexAndAscii) {
    struct Case {
        std::string bytes;
        uint64_t offset;
        int digits;
        std::string row;
    } cases[] = {
        {FromHex("3C 70 3E E4 B8 AD 3C 2F 70 3E 0D 0A 00 FF 41 42"), 0x10, 8,
         "00000010  3C 70 3E E4 B8 AD 3C 2F  70 3E 0D 0A 00 FF 41 42  <p>...</p>....AB"},
        // Space and tilde are the printable ends; DEL is not.
        {FromHex("20 7E 7F 1F 80"), 0, 8,
         "00000000  20 7E 7F 1F 80                                     ~..."},
        {"", 0, 8, "00000000                                                    "},
        {"ABCDEFGHI", 0x1234567890, 10,
         "1234567890  41 42 43 44 45 46 47 48  49                       ABCDEFGHI"},
        // More than a row's bytes: the first sixteen.
        {std::string(20, 'z'), 0, 8,
         "00000000  7A 7A 7A 7A 7A 7A 7A 7A  7A 7A 7A 7A 7A 7A 7A 7A  zzzzzzzzzzzzzzzz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexDumpRow(c.bytes, c.offset, c.digits), c.row) << c.row;
    // The ASCII column starts at the same place in a short row and a full one.
    EXPECT_EQ(HexDumpRow("A", 0, 8).size() - 1, HexDumpRow(std::string(16, 'A'), 0, 8).size() - 16);
    EXPECT_EQ(HexDumpHeader(8), "Offset    00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F  ASCII");
    EXPECT_EQ(HexDumpHeader(8).find("ASCII"), HexDumpRow("", 0, 8).size());
}

TEST(HexDump, OffsetsWidenPastFourGibibytes) {
    const std::pair<uint64_t, int> cases[] = {
        {0, 8}, {1, 8}, {0x100000000ULL, 8}, {0x100000001ULL, 9}, {0x1000000001ULL, 10}};
    for (const auto& [size, digits] : cases)
        EXPECT_EQ(HexOffsetDigits(size), digits) << size;
    EXPECT_EQ(HexRowCount(0), 0u);
    EXPECT_EQ(HexRowCount(16), 1u);
    EXPECT_EQ(HexRowCount(17), 2u);
}

} // namespace
