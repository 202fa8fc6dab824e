#include "core/OutcomeText.h"

#include "core/Outcome.h"
#include "text/Ascii.h"
#include "text/CodePage.h"

#include <string_view>

namespace {

// The status line's code and reason ("200 OK") from the raw header block, whose first line is
// "HTTP/1.1 200 OK". The reason is the server's text: control bytes are not shown.
std::string StatusAndReason(std::string_view headers) {
    std::string_view line = headers.substr(0, headers.find("\r\n"));
    size_t space = line.find(' ');
    if (space == std::string_view::npos) return {};
    std::string status = LocalToUtf8(line.substr(space + 1));
    for (char& c : status)
        if (IsAsciiControl(c)) c = '?';
    while (!status.empty() && status.back() == ' ')
        status.pop_back();
    return status;
}

// "1,024": sizes are read more easily with thousands marked.
std::string Grouped(uint64_t number) {
    std::string digits = std::to_string(number);
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

std::string Hops(size_t count) {
    return " → " + std::to_string(count) + (count == 1 ? " hop" : " hops");
}

// The content coding the body came in: undone ("gzip"), or left on it with a word why not.
std::string Coding(const ContentDecoding& decoding) {
    if (decoding.undone) return " · " + LocalToUtf8(decoding.encoding);
    if (!decoding.unknown.empty())
        return " · " + LocalToUtf8(decoding.unknown) + " " + std::string(CodingNotUndone.chinese);
    return {};
}

} // namespace

std::string OutcomeText(const SubmissionResult& result) {
    if (result.received && result.complete) {
        std::string text = StatusAndReason(result.headersText);
        // The record holds the first request and every hop after it.
        if (result.exchanges.size() > 1) text += Hops(result.exchanges.size() - 1);
        return text + Coding(result.contentDecoding);
    }
    const uint32_t code = result.errorCode;
    const std::string_view words = result.contentDecoding.error != ContentDecodeError::None
                                       ? ContentDecodeFailure(result.contentDecoding).chinese
                                   : result.received ? CutShortReason(code).chinese
                                                     : FailureReason(code).chinese;
    std::string text(words);
    if (code != 0) text += " (" + std::to_string(code) + ")";
    return text;
}

std::string ContentCodingText(const HttpExchange& exchange) {
    if (exchange.contentEncoding.empty()) return {};
    std::string text = LocalToUtf8(exchange.contentEncoding) + ": " + Grouped(exchange.wireBytes) + " bytes";
    if (exchange.contentDecoded) return text + " → " + Grouped(exchange.bodyBytes) + " bytes";
    return text + ", not undone";
}
