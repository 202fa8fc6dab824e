#include "core/ImportRawRequest.h"

#include "text/Ascii.h"
#include "text/Hex.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

// A chunk size line longer than this is no size line.
constexpr size_t MaxChunkSizeDigits = 16;

ImportOutcome Failed(ImportError::Kind kind, std::string detail = {}) {
    return ImportOutcome{std::nullopt, ImportError{kind, std::move(detail)}};
}

// RFC 9110's token characters: what a method or a header name is made of.
bool IsTokenChar(char c) {
    return IsAsciiLetterOrDigit(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

// The line at `at` without its line end (LF, or CR LF); `at` moves past it. Nothing when the text
// ends there.
std::optional<std::string_view> NextLine(std::string_view text, size_t& at) {
    if (at >= text.size()) return std::nullopt;
    const size_t end = text.find('\n', at);
    std::string_view line =
        text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool IsAbsolute(std::string_view target) {
    return StartsWithNoCase(target, "http://") || StartsWithNoCase(target, "https://");
}

struct RequestLine {
    std::string_view method, target;
};

std::optional<RequestLine> ReadRequestLine(std::string_view line) {
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    if (first == std::string_view::npos || last == first) return std::nullopt;
    const std::string_view version = line.substr(last + 1);
    const bool http1 = version.size() == 8 && version.starts_with("HTTP/1.") && IsAsciiDigit(version[7]);
    const std::string_view target = TrimBlanks(line.substr(first + 1, last - first - 1));
    // An origin-form path or an absolute URL; a CONNECT's authority or "*" asks for no page.
    if (!http1 || !IsToken(line.substr(0, first)) || target.empty() ||
        (target[0] != '/' && !IsAbsolute(target)))
        return std::nullopt;
    return RequestLine{line.substr(0, first), target};
}

// The body of a chunked message: each chunk's size in hexadecimal on a line, its bytes and a line
// end, up to a chunk of size 0 and the trailer lines after it.
std::optional<std::string> Unchunk(std::string_view text) {
    std::string body;
    size_t at = 0;
    for (;;) {
        const std::optional<std::string_view> line = NextLine(text, at);
        if (!line) return std::nullopt;
        const std::string_view digits = TrimBlanks(line->substr(0, line->find(';')));
        uint64_t size = 0;
        const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
        if (digits.empty() || digits.size() > MaxChunkSizeDigits || failure != std::errc() ||
            end != digits.data() + digits.size())
            return std::nullopt;
        if (size == 0) break;
        if (size > text.size() - at) return std::nullopt;
        body.append(text.substr(at, size));
        at += size;
        const std::optional<std::string_view> rest = NextLine(text, at);
        if (!rest || !rest->empty()) return std::nullopt;
    }
    // Trailer lines, if any, up to the empty line or the end.
    while (const std::optional<std::string_view> trailer = NextLine(text, at))
        if (trailer->empty()) break;
    if (!TrimBlanks(text.substr(at)).empty()) return std::nullopt;
    return body;
}

// A pasted request often ends with a line break after its body; that is no part of it.
std::string_view WithoutFinalLineBreak(std::string_view body) {
    if (body.ends_with("\r\n")) return body.substr(0, body.size() - 2);
    if (body.ends_with('\n')) return body.substr(0, body.size() - 1);
    return body;
}

// The body after the head, framed as the head says.
std::optional<ImportError> ReadBody(ImportedRequest& request, std::string_view rest,
                                    std::optional<std::string_view> contentLength, bool chunked) {
    if (chunked) {
        std::optional<std::string> body = Unchunk(rest);
        if (!body) return ImportError{ImportError::BadChunks, {}};
        request.hasBody = true;
        request.body = std::move(*body);
        return std::nullopt;
    }
    if (!contentLength) {
        rest = WithoutFinalLineBreak(rest);
        request.hasBody = !TrimBlanks(rest).empty();
        if (request.hasBody) request.body = rest;
        return std::nullopt;
    }
    uint64_t length = 0;
    const std::string_view digits = *contentLength;
    const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    if (digits.empty() || failure != std::errc() || end != digits.data() + digits.size())
        return ImportError{ImportError::BadContentLength, std::string(digits)};
    if (rest.size() > length && WithoutFinalLineBreak(rest).size() == length) rest = rest.substr(0, length);
    if (rest.size() != length)
        return ImportError{ImportError::BodyLength,
                           std::to_string(rest.size()) + " ≠ " + std::to_string(length)};
    request.hasBody = true;
    request.body = rest;
    return std::nullopt;
}

// The URL a target means: itself when absolute, else the Host's address and the path (https when
// the Host names port 443, which then goes without saying).
std::optional<std::string> UrlOf(std::string_view target, const std::optional<std::string>& host) {
    if (IsAbsolute(target)) return std::string(target);
    if (!host || host->empty()) return std::nullopt;
    std::string_view name = *host;
    if (name.ends_with(":443"))
        return "https://" + std::string(name.substr(0, name.size() - 4)) + std::string(target);
    return "http://" + std::string(name) + std::string(target);
}

} // namespace

bool StartsWithRequestLine(std::string_view text) {
    const size_t start = text.find_first_not_of("\r\n");
    if (start == std::string_view::npos) return false;
    size_t at = start;
    const std::optional<std::string_view> line = NextLine(text, at);
    return line && ReadRequestLine(*line).has_value();
}

ImportOutcome ParseRawRequest(std::string_view text) {
    size_t at = text.find_first_not_of("\r\n");
    if (at == std::string_view::npos) return Failed(ImportError::Unrecognised);
    const std::string_view firstLine = *NextLine(text, at);
    if (firstLine.find('\0') != std::string_view::npos) return Failed(ImportError::NulByte);
    const std::optional<RequestLine> requestLine = ReadRequestLine(firstLine);
    if (!requestLine) return Failed(ImportError::BadRequestLine, std::string(firstLine));
    ImportedRequest request;
    request.method = requestLine->method;
    std::optional<std::string_view> contentLength;
    bool chunked = false;
    while (const std::optional<std::string_view> line = NextLine(text, at)) {
        if (line->empty()) break;
        const size_t colon = line->find(':');
        if (colon == std::string_view::npos || !IsToken(line->substr(0, colon))) {
            if (line->find('\0') != std::string_view::npos) return Failed(ImportError::NulByte);
            return Failed(ImportError::BadHeaderLine, std::string(*line));
        }
        const std::string_view name = line->substr(0, colon), value = TrimBlanks(line->substr(colon + 1));
        if (EqualsNoCase(name, "Content-Length")) contentLength = value;
        // The last coding decides: "gzip, chunked" is framed in chunks too.
        if (EqualsNoCase(name, "Transfer-Encoding"))
            chunked = value.size() >= 7 && EqualsNoCase(value.substr(value.size() - 7), "chunked");
        if (std::optional<ImportError> error = TakeHeader(request, name, value))
            return ImportOutcome{std::nullopt, *error};
    }
    const std::optional<std::string> url = UrlOf(requestLine->target, request.host);
    if (!url) return Failed(ImportError::NoHost);
    if (url->find('\0') != std::string::npos) return Failed(ImportError::NulByte);
    request.url = *url;
    if (std::optional<ImportError> error = ReadBody(request, text.substr(at), contentLength, chunked))
        return ImportOutcome{std::nullopt, *error};
    return ImportOutcome{std::move(request), {}};
}
