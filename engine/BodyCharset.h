// How a body's character set is settled when the caller asks for detection. The first
// Content-Type header decides whenever it names a charset at all. Otherwise the body's own marks
// decide, in this order: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE); the body's first
// "charset=" when it stands inside a meta tag or before any tag; an XML declaration's encoding.
// A "charset=" names one of the three code pages or none (cpNone), as it always has; an XML
// declaration may name any set ICU knows. Nothing named: the body is read as it came (cpNone).
#pragma once

#include "text/Charset.h"

#include <cstddef>
#include <optional>
#include <string_view>

// The code page a charset label names (the text after "charset=", one quote skipped): a label
// beginning with gbk, gb2312, gb18030 or x-gbk is cpGBK, utf-8 or utf8 cpUTF8, big5 cpBig5;
// blanks are not skipped and anything else is cpNone.
TCodePage CodePageOfLabel(std::string_view label);

// The charset the first Content-Type header of a raw header block names; nothing when that header
// is missing or holds no "charset=".
std::optional<Charset> HeaderCharset(std::string_view responseHeaders);

// Reads the body's marks as the body arrives, each call with a longer start of it.
class BodyCharsetSniffer {
  public:
    // The set, once the bytes so far settle it; nothing while they cannot yet. With `whole`,
    // `body` is all of it and the answer is always given.
    std::optional<Charset> Look(std::string_view body, bool whole);

  private:
    std::optional<size_t> FindCharsetMark(std::string_view body);

    size_t searchedTo_ = 0; // no "charset=" ends before this
};

// The whole rule at once: the header block, then the body's marks.
Charset DetectCharset(std::string_view responseHeaders, std::string_view body);
