// Local text converted to UTF-8 piece by piece: for any bytes and any piece size (the first byte),
// the pieces joined are exactly the conversion of the whole text, and every cut moves forward.
#include "FuzzCheck.h"
#include "cli/StreamedText.h"
#include "text/CodePage.h"
#include "text/LocalCut.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t pieceBytes = data[0] % 16 + 1;
    const std::string_view local(reinterpret_cast<const char*>(data + 1), size - 1);
    for (std::string_view rest = local; !rest.empty();) {
        const size_t cut = LocalCut(rest, pieceBytes);
        FUZZ_CHECK(cut > 0 && cut <= rest.size());
        rest.remove_prefix(cut);
    }
    std::string joined;
    WriteUtf8Pieces(
        local,
        [&](std::string_view piece) {
            joined += piece;
            return true;
        },
        pieceBytes);
    FUZZ_CHECK(joined == LocalToUtf8(local));
    return 0;
}
