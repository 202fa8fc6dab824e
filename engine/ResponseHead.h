// The response header blocks of one request, built from the lines libcurl hands over one at a time.
// Each "HTTP/" line begins a new block, so interim (1xx) responses vanish; the empty line ends a
// block, and the first block whose status is 200 or more is the final one. Lines after it (the
// trailers of a chunked body) are not part of it. Needs no socket, so tests and fuzzers can feed
// it directly.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ResponseHead {
  public:
    ResponseHead() = default;
    // Not copied: the index holds views into the final block, which a copy would still point at.
    ResponseHead(const ResponseHead&) = delete;
    ResponseHead& operator=(const ResponseHead&) = delete;

    // One header line as received, with or without its line end.
    void AddLine(std::string_view line);

    // The final block is complete.
    bool Complete() const { return complete_; }
    // Its status line and header lines, each ended by CR LF, then the empty line; "" until complete.
    const std::string& Block() const { return final_; }
    // Its status code; 0 until complete.
    int Status() const { return complete_ ? finalStatus_ : 0; }
    // The value (without surrounding blanks) of the final block's header `name` (any letter case)
    // at `index` among the headers of that name, counting from 0.
    bool Find(std::string_view name, uint32_t index, std::string& value) const;
    // The body length the final block announces: its Content-Length, unless a Transfer-Encoding
    // frames the body instead (RFC 9112 6.3); nullopt without one or with one that is no number.
    std::optional<uint64_t> AnnouncedLength() const;

  private:
    void IndexFinalBlock();

    std::string block_; // the block being received
    int blockStatus_ = 0;
    bool complete_ = false;
    std::string final_;
    int finalStatus_ = 0;
    // The final block's header values by lower-case name, in block order, so that reading every
    // Set-Cookie of a response costs one pass however many there are. Views into final_, which
    // never changes once complete.
    std::map<std::string, std::vector<std::string_view>, std::less<>> index_;
};

// Every value of header `name` (any letter case) in a raw header block (status line, header lines
// ended by CR LF), in order, joined by ", " as HTTP allows for a list.
std::string JoinedHeaderValues(std::string_view block, std::string_view name);

// The body length a header block announces, as ResponseHead::AnnouncedLength reads it.
std::optional<uint64_t> AnnouncedLength(std::string_view block);
