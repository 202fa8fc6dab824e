// Every conversion of the text library takes any bytes, and none grows its input past a bound:
// GB18030, UTF-8 and Big5 characters take one to four bytes, so twice the input at most, except
// that Microsoft's Big5 table gives some lone bytes (80, FF) a character that GB18030 writes in
// four bytes, and that the local byte 80 alone is the euro sign, three bytes in UTF-8.
#include "FuzzCheck.h"
#include "text/CodePage.h"
#include "text/ScriptMap.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int value : {0, 1, 2, 3, 4, 9}) { // every code page and one outside the enumeration
        const auto codePage = static_cast<TCodePage>(value);
        const std::string decoded = DecodeText(text, codePage);
        const std::string encoded = EncodeText(text, codePage);
        FUZZ_CHECK(decoded.size() <= (codePage == cpBig5 ? 4 : 2) * size);
        FUZZ_CHECK(encoded.size() <= (codePage == cpUTF8 ? 3 : 2) * size);
        if (codePage != cpUTF8 && codePage != cpBig5) {
            FUZZ_CHECK(decoded == text);
            FUZZ_CHECK(encoded == text);
        }
    }
    // These four stop at the first zero byte.
    const size_t prefix = text.substr(0, text.find('\0')).size();
    FUZZ_CHECK(GBKToBIG5(text).size() <= 2 * prefix);
    FUZZ_CHECK(BIG5ToGBK(text).size() <= 4 * prefix);
    FUZZ_CHECK(ChsToCht(text).size() <= 2 * prefix);
    FUZZ_CHECK(ChtToChs(text).size() <= 2 * prefix);
    FUZZ_CHECK(Utf16Length(text) <= size);
    return 0;
}
