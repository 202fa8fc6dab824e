// Base64 of the standard alphabet with padding (RFC 4648), as HAR files carry bodies that are no
// text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::string Base64Encode(std::string_view bytes);

// The bytes `text` stands for, or nothing when it is no base64: a character outside the
// alphabet, a length that is no multiple of four, or padding anywhere but at the end. Line
// breaks and blanks between groups are skipped, as some writers wrap long texts.
std::optional<std::string> Base64Decode(std::string_view text);
