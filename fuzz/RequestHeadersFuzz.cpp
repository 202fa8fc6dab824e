// Any header text leaves a header list that cannot break a request's framing: no CR, LF or NUL
// inside a name or a value, every name a token, and with the replace rule no name twice in any
// ASCII letter case; and a single line is added exactly when RequestHeaders::Accepts says so. The
// first byte chooses the rule; the rest is the text, in pieces split at FF.
#include "FuzzCheck.h"
#include "engine/RequestHeaders.h"
#include "text/Ascii.h"

#include <set>
#include <string>
#include <string_view>

namespace {

bool IsTokenByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool replace = (data[0] & 1) != 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    RequestHeaders headers;
    while (!text.empty()) {
        const size_t split = text.find('\xFF');
        const std::string_view piece = text.substr(0, split);
        const bool added = headers.AddLines(piece, replace);
        // One line alone is added exactly when the rule the session and wendrop-cli ask accepts it.
        if (!piece.empty() && piece.find("\r\n") == std::string_view::npos)
            FUZZ_CHECK(added == RequestHeaders::Accepts(piece));
        text = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    }
    headers.AddIfAbsent("Host", "example");

    std::set<std::string> names;
    for (const auto& h : headers.Headers()) {
        FUZZ_CHECK(!h.name.empty());
        for (char c : h.name)
            FUZZ_CHECK(IsTokenByte(c));
        FUZZ_CHECK(h.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
        const bool fresh = names.insert(AsciiLower(h.name)).second;
        if (replace) FUZZ_CHECK(fresh);
    }
    FUZZ_CHECK(headers.Has("HOST"));
    return 0;
}
