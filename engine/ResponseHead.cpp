/*
 * Gathers a response's head line by line and keeps the first block whose status is 200 or more.
 * AddLine fills a working block until an empty line ends it, then either makes it the final one
 * and indexes it, or drops it. Find answers from that index, while AnnouncedLength and
 * JoinedHeaderValues scan a block's text directly.
 */
#include "engine/ResponseHead.h"

#include "text/Ascii.h"

#include <charconv>

namespace {

// The three digits after the first blank of a status line; 0 when there are none.
int StatusOf(std::string_view statusLine) {
    const size_t space = statusLine.find(' ');
    if (space == std::string_view::npos) return 0;
    const std::string_view digits = statusLine.substr(space + 1, 3);
    int status = 0;
    // Leaves the status at 0 when no digit is there; "HTTP/1.1 404 Not Found" gives 404.
    std::from_chars(digits.data(), digits.data() + digits.size(), status);
    return status;
}

} // namespace

void ResponseHead::AddLine(std::string_view line) {
    if (complete_) return; // trailers of a chunked body
    // Line endings are taken off here and a CR LF is put back below, so the stored block is
    // uniform and the empty line that ends a head is recognised however it was ended.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        block_.clear();
        blockStatus_ = StatusOf(line);
    }
    block_.append(line);
    block_.append("\r\n");
    if (!line.empty()) return;
    // Interim answers do not count: after "100 Continue" and its empty line the block is dropped,
    // and a following 200 becomes the final head.
    if (blockStatus_ >= 200) {
        complete_ = true;
        final_ = std::move(block_);
        finalStatus_ = blockStatus_;
        IndexFinalBlock();
    }
    block_.clear();
    blockStatus_ = 0;
}

// Every "Name: value" line after the status line.
void ResponseHead::IndexFinalBlock() {
    index_.clear();
    const std::string_view block = final_;
    size_t lineStart = block.find("\r\n"); // skip the status line
    while (lineStart != std::string_view::npos && lineStart + 2 < block.size()) {
        lineStart += 2;
        const size_t lineEnd = block.find("\r\n", lineStart);
        const std::string_view line =
            block.substr(lineStart, lineEnd == std::string_view::npos ? lineEnd : lineEnd - lineStart);
        if (const size_t colon = line.find(':'); colon != std::string_view::npos)
            index_[AsciiLower(line.substr(0, colon))].push_back(TrimBlanks(line.substr(colon + 1)));
        lineStart = lineEnd;
    }
}

bool ResponseHead::Find(std::string_view name, uint32_t index, std::string& value) const {
    // The index holds lower-case names, so the name sought is lowered too. `index` picks among
    // repeated headers, 0 being the first, and `value` is left alone on failure.
    const auto found = index_.find(AsciiLower(name));
    if (found == index_.end() || index >= found->second.size()) return false;
    value = found->second[index];
    return true;
}

std::optional<uint64_t> ResponseHead::AnnouncedLength() const {
    // The leading "::" reaches the free function, which this member's own name would otherwise
    // hide.
    return ::AnnouncedLength(final_);
}

std::optional<uint64_t> AnnouncedLength(std::string_view block) {
    const std::string value = JoinedHeaderValues(block, "Content-Length");
    // With a Transfer-Encoding the body's end is set by that coding, so a Content-Length beside it
    // is ignored.
    if (!JoinedHeaderValues(block, "Transfer-Encoding").empty()) return std::nullopt;
    uint64_t length = 0;
    const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), length);
    // The whole value must be one number that fits 64 bits. Two Content-Length lines of 5 join as
    // "5, 5", where reading stops at the comma, so no length is given.
    if (value.empty() || failure != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return length;
}

std::string JoinedHeaderValues(std::string_view block, std::string_view name) {
    std::string joined;
    // Starts at the first CR LF, which skips the status line; a block without any gives an empty
    // result.
    for (size_t lineStart = block.find("\r\n"); lineStart != std::string_view::npos;) {
        lineStart += 2;
        const size_t lineEnd = block.find("\r\n", lineStart);
        const std::string_view line =
            block.substr(lineStart, lineEnd == std::string_view::npos ? lineEnd : lineEnd - lineStart);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && EqualsNoCase(line.substr(0, colon), name)) {
            if (!joined.empty()) joined += ", ";
            joined += TrimBlanks(line.substr(colon + 1));
        }
        lineStart = lineEnd;
    }
    return joined;
}
