// Where local text may be cut so that it can be converted piece by piece, for output that must
// never hold a second whole copy of a large body.
#pragma once

#include <cstddef>
#include <string_view>

// The first place at or before `limit` (or, when there is none, the first after it) where local
// (GB18030) text may be cut so that LocalToUtf8 of the two parts, joined, is exactly LocalToUtf8
// of the whole. Always more than 0 for a non-empty text; the text's size when `limit` reaches it.
size_t LocalCut(std::string_view local, size_t limit);
