// The text of a large JSON file handed to nlohmann's parser a byte at a time, with two additions
// a HAR reader needs: it notes where the parser is (so that a request object can be found again by
// its place), and it passes over a long string value the reader has said it will not read (a
// response body, most of a HAR file's bytes), once that value is checked to be a valid JSON
// string. The parser then sees an empty string in its place; everything else it reads as written.
#pragma once

#include <cstddef>
#include <iterator>

// What the reader and the parser's input share.
struct JsonCursor {
    const char* end = nullptr;
    const char* last = nullptr;  // the last byte handed to the parser
    bool skipNextString = false; // set by the reader after a key whose value it does not read
};

class JsonInputIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    JsonInputIterator(const char* at, JsonCursor* cursor) : at_(at), cursor_(cursor) {}
    reference operator*() const {
        cursor_->last = at_;
        return *at_;
    }
    JsonInputIterator& operator++();
    JsonInputIterator operator++(int) {
        JsonInputIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const JsonInputIterator& other) const { return at_ == other.at_; }

  private:
    const char* at_;
    JsonCursor* cursor_;
};

// The closing quote of the JSON string whose text starts at `text` (just after its opening quote),
// when the string is long enough to be worth passing over and valid: well-formed UTF-8, no control
// byte, only JSON's escapes, \u surrogates in pairs. Otherwise nullptr, and the parser reads it
// (and says what is wrong with it).
const char* PassableString(const char* text, const char* end);
