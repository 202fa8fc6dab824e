// Percent-encoding: UrlEncode leaves only letters, digits and escapes, and without a code-page
// step UrlDecode gives back every text without a zero byte ("%00" is dropped by design).
#include "FuzzCheck.h"
#include "text/UrlCodec.h"

#include <string>
#include <string_view>

namespace {

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string encoded = UrlEncode(text, cpNone);
    for (char c : encoded)
        FUZZ_CHECK(IsAlnum(c) || c == '%');
    if (text.find('\0') == std::string_view::npos) FUZZ_CHECK(UrlDecode(encoded, cpNone) == text);
    FUZZ_CHECK(UrlDecode(text, cpNone).size() <= size);
    for (TCodePage codePage : {cpGBK, cpUTF8, cpBig5}) {
        UrlDecode(text, codePage);
        UrlEncode(text, codePage);
    }
    return 0;
}
