#include "cli/PiecesInOrder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace {

// Piece k: its number and a run of one letter, long enough that making it takes a moment.
std::string_view NumberedPiece(size_t k, PieceRoom& room) {
    const std::string text =
        "[" + std::to_string(k) + "]" + std::string(1000 + k % 7, static_cast<char>('a' + k % 26));
    char* bytes = room.Bytes(text.size());
    std::memcpy(bytes, text.data(), text.size());
    return {bytes, text.size()};
}

std::string AllPieces(size_t count) {
    std::string all;
    PieceRoom room;
    for (size_t k = 0; k < count; ++k)
        all += NumberedPiece(k, room);
    return all;
}

} // namespace

TEST(PiecesInOrder, EveryPieceArrivesOnceAndInOrder) {
    // Below and past the count where a second thread starts making pieces.
    for (const size_t count : {0, 1, 2, 7, 8, 9, 500}) {
        std::string written;
        size_t calls = 0;
        ASSERT_TRUE(WritePiecesInOrder(count, NumberedPiece, [&](std::string_view piece) {
            written += piece;
            ++calls;
            return true;
        }));
        EXPECT_EQ(calls, count);
        EXPECT_EQ(written, AllPieces(count)) << count;
    }
}

TEST(PiecesInOrder, ARefusedPieceEndsTheWriting) {
    for (const size_t refused : {0, 1, 6, 99}) {
        size_t calls = 0;
        EXPECT_FALSE(
            WritePiecesInOrder(500, NumberedPiece, [&](std::string_view) { return ++calls <= refused; }));
        EXPECT_EQ(calls, refused + 1);
    }
}

TEST(PiecesInOrder, APieceTheSecondThreadCouldNotMakeIsMadeByTheWriter) {
    // Pieces 5 and 13 fail the first time they are made, as when memory runs short: the second
    // thread gives up at 5, and the writer makes it and every piece after.
    for (const size_t failing : {5, 13}) {
        std::atomic<bool> failed{false};
        const PieceMaker make = [&](size_t k, PieceRoom& room) {
            if (k == failing && !failed.exchange(true)) throw std::bad_alloc();
            return NumberedPiece(k, room);
        };
        std::string written;
        ASSERT_TRUE(WritePiecesInOrder(100, make, [&](std::string_view piece) {
            written += piece;
            return true;
        }));
        EXPECT_TRUE(failed);
        EXPECT_EQ(written, AllPieces(100));
    }
}
