// URL text on any input: a cracked URL has a host without delimiters and a request target that
// cannot break a request line; a reference resolved against an http base is an absolute URL. The
// input before its first FF byte is the base (or the URL), the rest the reference.
#include "FuzzCheck.h"
#include "engine/Session.h"
#include "engine/UrlText.h"

#include <string>
#include <string_view>

namespace {

bool StartsWithScheme(std::string_view s) {
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (s.empty() || !alpha(s[0])) return false;
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ':') return true;
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\xFF');
    const std::string_view base = input.substr(0, split);
    const std::string_view reference =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    UrlComponents parts;
    if (CrackHttpUrl(base, parts)) {
        FUZZ_CHECK(parts.scheme == INTERNET_SCHEME_HTTP || parts.scheme == INTERNET_SCHEME_HTTPS);
        FUZZ_CHECK(!parts.host.empty());
        FUZZ_CHECK(parts.host.find_first_of("/?#@") == std::string::npos);
        FUZZ_CHECK(parts.port != 0);
        const std::string target = EncodeRequestTarget(parts.path);
        FUZZ_CHECK(!target.empty() && target[0] == '/');
        for (char c : target)
            FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F);
        HostAndPort(parts.host, parts.port, UsesTls(parts));
        FUZZ_CHECK(StartsWithScheme(ResolveReference(base, reference)));
    }
    std::string host, path;
    uint16_t port = 0;
    THTTP::CrackUrl(std::string(base), host, path, port);
    ResolveReference(reference, base);
    return 0;
}
