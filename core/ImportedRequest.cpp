#include "core/ImportedRequest.h"

#include "text/Ascii.h"

namespace {

// Headers that describe how this one connection carries the body; the tool sets its own.
constexpr std::string_view FramingHeaders[] = {"Content-Length", "Connection", "Transfer-Encoding"};

bool HoldsLineBreakOrZero(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

std::optional<ImportError> TakeHeader(ImportedRequest& request, std::string_view name,
                                      std::string_view value) {
    if (name.find('\0') != std::string_view::npos || value.find('\0') != std::string_view::npos)
        return ImportError{ImportError::NulInHeader, std::string(name)};
    if (HoldsLineBreakOrZero(name) || HoldsLineBreakOrZero(value))
        return ImportError{ImportError::LineBreakInHeader, std::string(name)};
    for (std::string_view framing : FramingHeaders)
        if (EqualsNoCase(name, framing)) return std::nullopt;
    if (EqualsNoCase(name, "User-Agent")) {
        request.userAgent = std::string(value);
    } else if (EqualsNoCase(name, "Cookie")) {
        // A request split into several Cookie headers (as HTTP/2 allows) means them joined.
        request.cookie = request.cookie ? *request.cookie + "; " + std::string(value) : std::string(value);
    } else if (EqualsNoCase(name, "Referer")) {
        request.referer = std::string(value);
    } else if (EqualsNoCase(name, "Host")) {
        request.host = std::string(value);
    } else {
        request.headers.emplace_back(name, value);
    }
    return std::nullopt;
}
