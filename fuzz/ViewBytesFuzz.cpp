// The response view's encoding keeps every byte: any local text comes back from the view's UTF-8
// unchanged, and that UTF-8 is well formed; any UTF-8 at all can be read back.
#include "FuzzCheck.h"
#include "text/CodePage.h"
#include "text/ViewBytes.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string view = ToViewUtf8(text);
    FUZZ_CHECK(IsValidUtf8(view));
    FUZZ_CHECK(FromViewUtf8(view) == text);
    FromViewUtf8(text);
    return 0;
}
