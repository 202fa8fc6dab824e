// The response view's text as the rest of the program reads it back: lines split at CR LF, lone
// CR and lone LF, joined by CR LF, with no line break after the last line. Zero bytes are kept,
// since the view keeps every byte.
#pragma once

#include "text/LineBreaks.h"

#include <optional>
#include <string>
#include <string_view>

std::string ViewReadBack(std::string_view text);

// The length of ViewReadBack(text), without building it; from `counted` when those are the text's
// line breaks, counted as it came (a body of hundreds of megabytes need not be read again).
size_t ViewReadBackLength(std::string_view text,
                          const std::optional<LineBreakCounter>& counted = std::nullopt);

// The length in bytes of the longest line of `text` (lines end at LF; a CR stays with its line).
size_t LongestLineBytes(std::string_view text);

// What the response view holds for local text: its lines as ViewReadBack joins them, as the view's
// UTF-8 (text/ViewBytes.h). Needs no widget, so a worker thread can build it.
std::string ViewTextOf(std::string_view local);
