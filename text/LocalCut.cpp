#include "text/LocalCut.h"

#include "text/Gb18030.h"

#include <cstdint>

namespace {

// Neither a lead byte nor a trail byte of any local character: whatever the converter takes as one
// unit (a character or an invalid sequence) ends with such a byte at the latest.
bool EndsEveryUnit(uint8_t b) {
    return b < 0x30 || b == 0x7F || b == 0xFF;
}

// A cut before p[i] that holds whatever came before it: right after a byte that ends every unit,
// or after two bytes below 0x80 in a row (the first is no lead, so the second begins a unit of its
// own, and a byte below 0x80 that begins a unit is a whole character).
bool CutsAnywhere(const uint8_t* p, size_t i) {
    return i >= 1 && (EndsEveryUnit(p[i - 1]) || (i >= 2 && p[i - 1] < 0x80 && p[i - 2] < 0x80));
}

// How far back from the limit a cut is looked for before following the characters from the start.
constexpr size_t NearWindow = 4096;

} // namespace

size_t LocalCut(std::string_view local, size_t limit) {
    const auto* p = reinterpret_cast<const uint8_t*>(local.data());
    const size_t n = local.size();
    if (limit >= n) return n;
    // Most texts have such a byte, or two ASCII bytes in a row, near any place.
    for (size_t i = limit; i >= 2 && limit - i < NearWindow; --i)
        if (CutsAnywhere(p, i)) return i;
    // Otherwise (a long run of multi-byte characters) the text is read character by character from
    // its start, which is a cut: the end of each well-formed character is one, until a byte does
    // not fit; from there only CutsAnywhere finds cuts again.
    size_t cut = 0;
    bool inStep = true;
    for (size_t i = 0; i < n;) {
        size_t next;
        const size_t length = inStep ? Gb18030CharLength(p + i, n - i) : 0;
        if (length > 0) {
            next = i + length;
        } else {
            next = i + 1;
            inStep = CutsAnywhere(p, next);
        }
        if (inStep) {
            if (next > limit) return cut > 0 ? cut : next;
            cut = next;
        }
        i = next;
    }
    return cut > 0 ? cut : n;
}
