// Text in a character set turned into local text piece by piece, as a body arrives, giving
// exactly what converting the whole text at once gives.
#pragma once

#include "text/Charset.h"
#include "text/IcuConverter.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

class TextDecoder {
  public:
    // cpUTF8 and cpBig5 convert as DecodeText does, a named set as ICU reads it; cpNone, cpGBK and
    // the rest take the bytes as local text already.
    explicit TextDecoder(const Charset& charset);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // False when the bytes are local text as they are, and Convert would only copy them.
    bool Converts() const { return kind_ != Kind::AsItIs; }

    // Converts the start of `bytes`, the text not converted yet, appending to `local`; returns
    // how many bytes it took. A character cut off at the end is left for the next call, which
    // starts with it. With `last`, every byte is taken.
    size_t Convert(std::string_view bytes, bool last, std::string& local);

    // Every byte converted so far was well-formed UTF-8 read as UTF-8: the local text is then
    // their exact image, and converting it back to UTF-8 gives those very bytes (every Unicode
    // character has its own GB18030 code), so a writer of UTF-8 can take the bytes instead.
    bool ReadWellFormedUtf8() const { return kind_ == Kind::Utf8 && wellFormedUtf8_; }

  private:
    enum class Kind { AsItIs, Utf8, Icu };
    class IcuStream;

    size_t ConvertUtf8(std::string_view bytes, bool last, std::string& local);

    Kind kind_ = Kind::AsItIs;
    bool wellFormedUtf8_ = true;
    std::unique_ptr<IcuStream> icu_;
};

// Where UTF-8 text can be cut so that converting both parts gives what converting the whole
// gives: after the last complete, well-formed character among the last four bytes, else after
// the last ASCII byte; 0 when there is neither.
size_t Utf8SafeCut(std::string_view utf8);
