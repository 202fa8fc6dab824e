// Table-driven conversions for well-formed text, many times faster than converting through
// ICU's converters. The tables are taken from those very converters on first use, so results are
// the same byte for byte. Each function gives up (returns false) at the first byte sequence it
// does not know, and the caller then converts the whole text through ICU, which decides how
// invalid input is substituted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Well-formed UTF-8 to the local code page (GB18030).
bool FastUtf8ToLocal(std::string_view utf8, std::string& local);
// The same, appended to what `local` holds; on false `local` is left as it was.
bool AppendFastUtf8ToLocal(std::string_view utf8, std::string& local);
// Local text made of characters the tables know, to UTF-8.
bool FastLocalToUtf8(std::string_view local, std::string& utf8);
// Local text as the response view holds it (see ViewBytes.h), appended to `utf8`: from its start
// up to the first zero byte, lone byte 0x80, character the tables do not know or character the
// view shows as bytes. Returns how many bytes of `local` were taken; ICU takes the next ones.
size_t AppendFastLocalToViewUtf8(std::string_view local, std::string& utf8);
// Local text to Big5 (Microsoft's code page 950): characters Big5 lacks become "?".
bool FastLocalToBig5(std::string_view local, std::string& big5);
