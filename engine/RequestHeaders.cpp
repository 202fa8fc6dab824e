/*
 * Splits header text into lines and keeps the accepted ones, in order, in a single list. AddLines
 * passes each line to AddLine, which asks Accepts before it changes the list, so a refused line
 * leaves no trace. Names are compared without regard to case throughout.
 */
#include "engine/RequestHeaders.h"

#include "text/Ascii.h"

namespace {

// A header name is an HTTP token: letters, digits and !#$%&'*+-.^_`|~ only.
bool IsToken(std::string_view name) {
    static constexpr std::string_view Marks = "!#$%&'*+-.^_`|~";
    for (char c : name) {
        if (!IsAsciiLetterOrDigit(c) && Marks.find(c) == std::string_view::npos) return false;
    }
    return !name.empty();
}

} // namespace

bool RequestHeaders::AddLines(std::string_view text, bool replace) {
    bool allAdded = true;
    while (!text.empty()) {
        size_t end = text.find("\r\n");
        std::string_view line = text.substr(0, end);
        // The last line may have no CR LF; adding 2 to npos would wrap to 1 and read the text
        // again from its second byte.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
        if (line.empty()) continue;
        if (!AddLine(line, replace)) allAdded = false;
    }
    return allAdded;
}

bool RequestHeaders::Accepts(std::string_view line) {
    const size_t colon = line.find(':');
    // A token name also keeps out a request line pasted among the extra headers.
    return !HoldsLineBreakOrNul(line) && colon != std::string_view::npos &&
           IsToken(TrimBlanks(line.substr(0, colon)));
}

bool RequestHeaders::AddLine(std::string_view line, bool replace) {
    if (!Accepts(line)) return false;
    // Accepts has made sure of a colon. The first one splits the line, so "Host: a:80" keeps
    // "a:80" as its value.
    const size_t colon = line.find(':');
    std::string_view name = TrimBlanks(line.substr(0, colon));
    std::string_view value = TrimBlanks(line.substr(colon + 1));
    // Overwrites the first header of that name where it stands; without `replace` a repeated name
    // is appended as a further header.
    if (replace) {
        for (Header& h : headers_) {
            if (EqualsNoCase(h.name, name)) {
                h.name = name;
                h.value = value;
                return true;
            }
        }
    }
    headers_.push_back({std::string(name), std::string(value)});
    return true;
}

void RequestHeaders::AddIfAbsent(std::string_view name, std::string_view value) {
    if (!Has(name)) headers_.push_back({std::string(name), std::string(value)});
}

bool RequestHeaders::Has(std::string_view name) const {
    for (const Header& h : headers_)
        if (EqualsNoCase(h.name, name)) return true;
    return false;
}
