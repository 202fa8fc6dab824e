// UTF-8 to local text: the lenient decoder takes anything; the strict one accepts exactly the
// well-formed texts, agrees with the lenient one on them, and those come back unchanged.
#include "FuzzCheck.h"
#include "text/CodePage.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string lenient = Utf8ToLocal(text);
    std::string strict = "left over";
    const bool accepted = Utf8ToLocalStrict(text, strict);
    FUZZ_CHECK(accepted == IsValidUtf8(text));
    if (accepted) {
        FUZZ_CHECK(strict == lenient);
        FUZZ_CHECK(LocalToUtf8(lenient) == text);
    } else {
        FUZZ_CHECK(strict.empty());
    }
    return 0;
}
