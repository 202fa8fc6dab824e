// Mark-delimited substrings: the splitting rule the cookie jar, the header list and the session
// share for their key=value and name: value texts.
#pragma once

#include <string>
#include <string_view>

// The text after the first `startMark` (from the start when it is empty) up to, not including,
// the first `endMark` after it (to the end when it is empty). Empty when `startMark` is missing
// or `endMark` does not follow it. Exact byte comparison, first occurrences only.
std::string Between(std::string_view text, std::string_view startMark, std::string_view endMark);

// Returns the token between the marks and leaves in `rest` what follows the end mark. `text` is
// read in full before `rest` is written, so both may be the same string. When `startMark` is
// missing the token is empty and `rest` is `text`. When a one-byte `endMark` is missing the
// token is empty and `rest` keeps all after the start mark (a line without "=": empty key,
// whole line as value); when a longer `endMark` is missing the token takes all of it and `rest`
// becomes empty, so repeated splitting always ends.
std::string SplitBetween(const std::string& text, std::string_view startMark, std::string_view endMark,
                         std::string& rest);
