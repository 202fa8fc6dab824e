// Text from the server on its way to the user's terminal. A server must not be able to drive the
// terminal (set its title, clear lines, move the cursor) through a header or a reason phrase.
#pragma once

#include <string>
#include <string_view>

// `utf8` as well-formed UTF-8: each invalid sequence becomes "?", as everywhere in the program.
std::string WellFormedUtf8(std::string_view utf8);

// WellFormedUtf8(utf8) with every control character escaped: C0 controls and DEL as "\x1b", C1
// controls (U+0080 to U+009F) as "\u009b". Line breaks are escaped too, so the text stays on one line.
std::string EscapeControls(std::string_view utf8);
