#include "engine/CookieJar.h"

#include "engine/DateTime.h"
#include "text/Ascii.h"
#include "text/Hex.h"

#include <array>
#include <charconv>
#include <ctime>
#include <optional>
#include <string_view>

namespace {

// Cookie attributes, matched by their whole name in any letter case; none is stored as a cookie.
constexpr std::array<std::string_view, 11> CookieAttributes = {"domain",  "expires",  "max-age",    "path",
                                                               "secure",  "httponly", "samesite",   "version",
                                                               "comment", "priority", "partitioned"};

// The name part of a piece ("Path" of "Path=/", "Secure" of "Secure"), trailing blanks dropped.
std::string_view AttributeName(std::string_view piece) {
    std::string_view name = piece.substr(0, piece.find('='));
    while (!name.empty() && IsAsciiSpaceOrBelow(name.back()))
        name.remove_suffix(1);
    return name;
}

std::string_view AttributeValue(std::string_view piece) {
    size_t eq = piece.find('=');
    return eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
}

// The pieces of a cookie text: split at ';', empty pieces skipped, leading blanks and control
// bytes removed (trailing ones stay).
std::vector<std::string_view> Pieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        size_t semicolon = text.find(';');
        std::string_view piece = text.substr(0, semicolon);
        text = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
        if (piece.empty()) continue;
        while (!piece.empty() && IsAsciiSpaceOrBelow(piece.front()))
            piece.remove_prefix(1);
        pieces.push_back(piece);
    }
    return pieces;
}

// Max-Age as a number of seconds; nullopt when it is not one (the attribute is then ignored). A
// count too large for the clock keeps its sign: it still means "long after now" or "gone".
std::optional<long long> ParseMaxAge(std::string_view value) {
    while (!value.empty() && IsAsciiSpaceOrBelow(value.back()))
        value.remove_suffix(1);
    long long seconds = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (value.empty() || error == std::errc::invalid_argument || end != value.data() + value.size())
        return std::nullopt;
    if (error == std::errc::result_out_of_range) return value.front() == '-' ? -1 : 1;
    return seconds;
}

// Whether the text's cookies are already gone: a Max-Age of 0 or less, else an Expires date that
// has passed or cannot be read. A positive Max-Age wins over Expires.
bool IsExpired(const std::vector<std::string_view>& pieces) {
    std::optional<std::string_view> expires;
    std::optional<long long> maxAge;
    for (std::string_view piece : pieces) {
        std::string_view name = AttributeName(piece);
        if (!expires && EqualsNoCase(name, "expires")) expires = AttributeValue(piece);
        if (!maxAge && EqualsNoCase(name, "max-age")) maxAge = ParseMaxAge(AttributeValue(piece));
    }
    if (maxAge) return *maxAge <= 0;
    if (expires && !expires->empty()) {
        const std::optional<std::time_t> date = ReadHttpDate(*expires);
        return !date || *date < std::time(nullptr);
    }
    return false;
}

// The last non-empty Domain attribute, without the leading dot a server may write; empty when
// there is none, and the cookie then goes to its setter only.
std::string DomainAttribute(const std::vector<std::string_view>& pieces) {
    std::string domain;
    for (std::string_view piece : pieces) {
        if (!EqualsNoCase(AttributeName(piece), "domain")) continue;
        std::string_view value = TrimBlanks(AttributeValue(piece));
        if (!value.empty() && value.front() == '.') value.remove_prefix(1);
        if (!value.empty()) domain = value;
    }
    return domain;
}

bool HasSecureAttribute(const std::vector<std::string_view>& pieces) {
    for (std::string_view piece : pieces)
        if (EqualsNoCase(AttributeName(piece), "secure")) return true;
    return false;
}

// An IPv6 address, or a host whose last label is a number, which URL parsers read as an IPv4
// address ("127.0.0.1", "127.1", "0x7f.1").
bool IsIpAddress(std::string_view host) {
    if (host.find(':') != std::string_view::npos || (!host.empty() && host.front() == '[')) return true;
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    std::string_view last = host.substr(host.rfind('.') + 1);
    if (StartsWithNoCase(last, "0x")) {
        last.remove_prefix(2);
        for (char c : last)
            if (!IsAsciiHexDigit(c)) return false;
        return true;
    }
    if (last.empty()) return false;
    for (char c : last)
        if (!IsAsciiDigit(c)) return false;
    return true;
}

// RFC 6265 5.1.3: the host is the domain, or ends with "." and the domain; an address matches only
// itself. Letter case does not count.
bool DomainMatches(std::string_view host, std::string_view domain) {
    if (domain.empty()) return false;
    if (EqualsNoCase(host, domain)) return true;
    if (IsIpAddress(host) || host.size() <= domain.size()) return false;
    const size_t dot = host.size() - domain.size() - 1;
    return host[dot] == '.' && EqualsNoCase(host.substr(dot + 1), domain);
}

} // namespace

void TCookieMgr::AddCookieText(const std::string& text) {
    AddCookieText(text, std::string());
}

void TCookieMgr::AddCookieText(const std::string& text, const std::string& setterHost) {
    std::string_view view(text);
    view = view.substr(0, view.find('\0'));
    const std::vector<std::string_view> pieces = Pieces(view);
    FExpired = IsExpired(pieces);
    parsing_ = {setterHost, DomainAttribute(pieces), HasSecureAttribute(pieces)};
    for (std::string_view piece : pieces)
        AddPair(std::string(piece));
    FExpired = false;
    parsing_ = {};
}

void TCookieMgr::AddPair(const std::string& pair) {
    std::string_view name = AttributeName(pair);
    for (std::string_view attribute : CookieAttributes)
        if (EqualsNoCase(name, attribute)) return;
    size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) return; // flags without a value and nameless pairs
    // Such a cookie could not be sent: the transport refuses a header line holding these bytes,
    // and with it every other cookie of the request.
    if (HoldsLineBreakOrNul(pair)) return;
    SetValue(pair.substr(0, eq), FExpired ? std::string() : pair.substr(eq + 1));
}

void TCookieMgr::SetFirstRequestHost(const std::string& host) {
    if (firstRequestHost_.empty()) firstRequestHost_ = host;
}

std::string TCookieMgr::CookieHeader() const {
    std::string header;
    for (const Cookie& cookie : cookies_) {
        if (!header.empty()) header += "; ";
        header += cookie.line;
    }
    return header;
}

std::string TCookieMgr::CookieHeaderFor(const std::string& host, bool https) const {
    std::string header;
    for (const Cookie& cookie : cookies_) {
        if (!GoesTo(cookie, host, https)) continue;
        if (!header.empty()) header += "; ";
        header += cookie.line;
    }
    return header;
}

std::vector<std::string> TCookieMgr::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(cookies_.size());
    for (const Cookie& cookie : cookies_)
        lines.push_back(cookie.line);
    return lines;
}

// A Domain counts only when the setter itself lies in it; otherwise the cookie stays with its
// setter, so that no host can plant or harvest cookies for another.
bool TCookieMgr::GoesTo(const Cookie& cookie, const std::string& host, bool https) const {
    const Scope& scope = cookie.scope;
    if (scope.secure && !https) return false;
    const std::string& setter = scope.setterHost.empty() ? firstRequestHost_ : scope.setterHost;
    if (setter.empty()) return false;
    if (EqualsNoCase(host, setter)) return true;
    return DomainMatches(setter, scope.domain) && DomainMatches(host, scope.domain);
}

// Replaces the line of that name (any letter case) in place, appends when there is none; an
// empty value removes the line instead. A replaced line takes the new text's scope. Names are
// unique in any letter case, so the index finds the line at once: a server can send thousands of
// cookies in one response.
void TCookieMgr::SetValue(const std::string& name, const std::string& value) {
    std::string key = AsciiLower(name);
    auto found = index_.find(key);
    if (value.empty()) {
        if (found == index_.end()) return;
        const size_t at = found->second;
        cookies_.erase(cookies_.begin() + static_cast<std::ptrdiff_t>(at));
        index_.erase(found);
        for (auto& entry : index_)
            if (entry.second > at) --entry.second;
        return;
    }
    Cookie cookie{name + "=" + value, parsing_};
    if (found != index_.end()) {
        cookies_[found->second] = std::move(cookie);
    } else {
        index_.emplace(std::move(key), cookies_.size());
        cookies_.push_back(std::move(cookie));
    }
}
