// The response view's two decoding commands, "UTF8Decode" and "BIG5Decode", without the view:
// what they turn the view's text into, and when they refuse. A refusal leaves the view as it
// was, and the window says CannotDecodeMessage.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The words of a refusal (UTF-8), in a box captioned CannotDecodeCaption.
inline constexpr std::string_view CannotDecodeMessage = "不能解码！";
inline constexpr std::string_view CannotDecodeCaption = "提示";

// "UTF8Decode": the view's text as local text, or nothing when it is not well-formed UTF-8 or
// gives no text at all (an empty view).
std::optional<std::string> Utf8DecodeCommand(std::string_view viewText);

// "BIG5Decode": the view's text read as Big5 up to its first zero byte, or nothing when that
// gives no text (an empty view, or one that starts with a zero byte). Big5 decoding substitutes
// what it cannot read, so nothing else refuses.
std::optional<std::string> Big5DecodeCommand(std::string_view viewText);
