// Local text converted to UTF-8 piece by piece: for any bytes and any piece size (the first byte),
// the pieces joined are exactly the conversion of the whole text, and every cut moves forward.
// The same bytes as a JSON string and as base64 read back to what went in (well-formed).
#include "FuzzCheck.h"
#include "cli/JsonOutput.h"
#include "cli/StreamedText.h"
#include "cli/TerminalText.h"
#include "text/CodePage.h"
#include "text/LocalCut.h"
#include "text/Utf8.h"

#include <string>
#include <string_view>

namespace {

// The text of a JSON string as this program writes it: quoted, with the escapes it uses.
std::string FromJsonString(std::string_view json) {
    FUZZ_CHECK(json.size() >= 2 && json.front() == '"' && json.back() == '"');
    std::string text;
    for (size_t i = 1; i + 1 < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        FUZZ_CHECK(c >= 0x20 && c != '"');
        if (c != '\\') {
            text += static_cast<char>(c);
            continue;
        }
        const char e = json[++i];
        if (e == 'n')
            text += '\n';
        else if (e == 'r')
            text += '\r';
        else if (e == 't')
            text += '\t';
        else if (e == '"' || e == '\\')
            text += e;
        else {
            FUZZ_CHECK(e == 'u' && json.substr(i + 1, 2) == "00");
            text += static_cast<char>(std::stoi(std::string(json.substr(i + 3, 2)), nullptr, 16));
            i += 4;
        }
    }
    return text;
}

std::string FromBase64(std::string_view text) {
    constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    FUZZ_CHECK(text.size() % 4 == 0);
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        const size_t value = Alphabet.find(c);
        FUZZ_CHECK(value != std::string_view::npos);
        bits = bits << 6 | static_cast<uint32_t>(value);
        if ((count += 6) >= 8) {
            count -= 8;
            bytes += static_cast<char>(bits >> count & 0xFF);
        }
    }
    return bytes;
}

} // namespace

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
    FUZZ_CHECK(IsValidUtf8(joined)); // the JSON body relies on it, without checking again

    const std::string json = JsonString(local);
    FUZZ_CHECK(IsValidUtf8(json));
    FUZZ_CHECK(FromJsonString(json) == WellFormedUtf8(local));
    FUZZ_CHECK(FromBase64(Base64(local)) == local);
    return 0;
}
