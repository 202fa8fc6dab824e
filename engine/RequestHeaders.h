// The request's own ordered header list: a later header of a name already present (any letter
// case) replaces the earlier one in place, and nothing that could break the request's framing
// (a lone CR or LF, a NUL) ever enters a header.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class RequestHeaders {
  public:
    struct Header {
        std::string name;
        std::string value;
    };

    // Adds the header lines of `text`, separated by CR LF (an empty line is skipped). Each line is
    // "Name: value" with a token for a name; a line without one, or holding a lone CR, LF or a
    // NUL, is refused. Returns false when any line was refused; the others are added all the same.
    bool AddLines(std::string_view text, bool replace);

    // Whether AddLines takes `line`, one line without its CR LF: "Name: value" with a token for a
    // name, and no lone CR, LF or NUL anywhere. The one rule for what the transport sends.
    static bool Accepts(std::string_view line);

    // Adds "name: value" unless a header of that name is already present.
    void AddIfAbsent(std::string_view name, std::string_view value);

    bool Has(std::string_view name) const;
    const std::vector<Header>& Headers() const { return headers_; }

  private:
    bool AddLine(std::string_view line, bool replace);
    std::vector<Header> headers_;
};
