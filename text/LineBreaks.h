// The line breaks of a text, counted as it grows piece by piece: how many LFs and CRs it holds,
// and how many of those are CR LF pairs. What a body's size in the response view depends on.
#pragma once

#include <cstddef>
#include <string_view>

class LineBreakCounter {
  public:
    // Counts `bytes`, which follow the bytes counted so far.
    void Add(std::string_view bytes);
    // Counts the bytes `next` counted, which follow the bytes counted here.
    void Append(const LineBreakCounter& next);

    size_t LineFeeds() const { return lineFeeds_; }
    size_t CarriageReturns() const { return carriageReturns_; }
    size_t Pairs() const { return pairs_; } // a CR right before an LF
    size_t Bytes() const { return bytes_; } // how many bytes were counted

  private:
    size_t lineFeeds_ = 0, carriageReturns_ = 0, pairs_ = 0, bytes_ = 0;
    char first_ = 0, last_ = 0;
};
