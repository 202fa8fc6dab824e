// A raw HTTP request from any bytes: reading never crashes; a request read has an http(s) URL, a
// head free of line breaks and zero bytes, and a body no longer than the text it came in.
#include "FuzzCheck.h"
#include "core/ImportRawRequest.h"
#include "text/Ascii.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ImportOutcome outcome = ParseRawRequest(text);
    if (!outcome) return 0;
    const ImportedRequest& r = *outcome.request;
    FUZZ_CHECK(StartsWithNoCase(r.url, "http://") || StartsWithNoCase(r.url, "https://"));
    FUZZ_CHECK(r.url.find('\0') == std::string::npos);
    FUZZ_CHECK(r.body.size() <= size);
    FUZZ_CHECK(r.hasBody || r.body.empty());
    for (const auto& [name, value] : r.headers) {
        FUZZ_CHECK(!name.empty());
        FUZZ_CHECK(name.find_first_of(std::string_view("\r\n\0:", 4)) == std::string::npos);
        FUZZ_CHECK(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    }
    FUZZ_CHECK(StartsWithRequestLine(text));
    return 0;
}
