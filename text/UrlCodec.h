// Percent-encoding combined with a code-page step.
#pragma once

#include "text/CodePage.h"

#include <string>
#include <string_view>

// EncodeText(text, codePage), then every byte but the 62 ASCII letters and digits as "%XX"
// (upper-case hex; a space is "%20", never "+").
std::string UrlEncode(std::string_view text, TCodePage codePage);

// "+" becomes a space first; then "%" with one or two hex digits is that byte, "%00" and a
// malformed escape vanish together with the two characters after the "%"; the bytes are then
// DecodeText'ed from `codePage`.
std::string UrlDecode(std::string_view text, TCodePage codePage);
