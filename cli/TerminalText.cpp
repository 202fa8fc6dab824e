#include "cli/TerminalText.h"

#include "text/Ascii.h"
#include "text/CodePage.h"

#include <cstdint>
#include <cstdio>

std::string WellFormedUtf8(std::string_view utf8) {
    if (IsValidUtf8(utf8)) return std::string(utf8);
    // The local code page holds every character, so the round trip changes nothing but the
    // invalid sequences.
    return LocalToUtf8(Utf8ToLocal(utf8));
}

std::string EscapeControls(std::string_view utf8) {
    const std::string text = WellFormedUtf8(utf8);
    std::string out;
    out.reserve(text.size());
    char escape[8];
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (IsAsciiControl(b)) {
            std::snprintf(escape, sizeof escape, "\\x%02x", b);
            out += escape;
        } else if (b == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) < 0xA0) {
            // U+0080 to U+009F: the C1 controls, CSI (U+009B) among them.
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<uint8_t>(text[++i]));
            out += escape;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}
