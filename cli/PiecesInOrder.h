// A large output made piece by piece on two threads and written in order: escaping, encoding or
// converting a body of many MiB after its last byte is work for two cores, and the second core is
// idle by then.
#pragma once

#include "text/HugePages.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Takes one piece of output; false stops the writing (the output failed).
using PieceSink = std::function<bool(std::string_view piece)>;

// Scratch room a piece is made in: kept from piece to piece, only ever grown, and never cleared,
// so that making a piece touches only the memory it writes.
class PieceRoom {
  public:
    // Room for at least `size` bytes, holding whatever was there.
    char* Bytes(size_t size) {
        if (size > size_) {
            bytes_ = AllocateLarge(size);
            size_ = size;
        }
        return bytes_.get();
    }
    std::string text;

  private:
    LargeBytes bytes_;
    size_t size_ = 0;
};

// Makes piece `index`, in `room` or as a view of bytes that stay put while the writing lasts.
using PieceMaker = std::function<std::string_view(size_t index, PieceRoom& room)>;

// Hands pieces 0 to count - 1 to `sink` in order; false when the sink refused one. With more than
// a few pieces, a second thread makes every other piece, a few ahead of the sink, while this one
// makes and hands over the rest: `make` is called from both at once. Should the second thread be
// missing or fail, this one makes its pieces.
bool WritePiecesInOrder(size_t count, const PieceMaker& make, const PieceSink& sink);
