#include "CookieMgr_u.h"

#include "Ascii.h"
#include "DateTime.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

namespace {

// Cookie attributes, matched by their whole name in any letter case; none is stored as a cookie.
constexpr std::array<std::string_view, 11> CookieAttributes = {"domain",  "expires",  "max-age",    "path",
                                                               "secure",  "httponly", "samesite",   "version",
                                                               "comment", "priority", "partitioned"};

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// The name part of a piece ("Path" of "Path=/", "Secure" of "Secure"), trailing blanks dropped.
std::string_view AttributeName(std::string_view piece) {
    std::string_view name = piece.substr(0, piece.find('='));
    while (!name.empty() && IsBlank(name.back()))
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
        while (!piece.empty() && IsBlank(piece.front()))
            piece.remove_prefix(1);
        pieces.push_back(piece);
    }
    return pieces;
}

// Max-Age as a number of seconds; nullopt when it is not one (the attribute is then ignored).
std::optional<long long> ParseMaxAge(std::string_view value) {
    while (!value.empty() && IsBlank(value.back()))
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
    if (expires && !expires->empty()) return NowLocal() > ParseHttpDate(*expires);
    return false;
}

} // namespace

void TCookieMgr::AddCookieText(const std::string& text) {
    std::string_view view(text);
    view = view.substr(0, view.find('\0'));
    std::vector<std::string_view> pieces = Pieces(view);
    FExpired = IsExpired(pieces);
    for (std::string_view piece : pieces)
        AddPair(std::string(piece));
    FExpired = false;
}

void TCookieMgr::AddPair(const std::string& pair) {
    std::string_view name = AttributeName(pair);
    for (std::string_view attribute : CookieAttributes)
        if (EqualsNoCase(name, attribute)) return;
    size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) return; // flags without a value and nameless pairs
    SetValue(pair.substr(0, eq), FExpired ? std::string() : pair.substr(eq + 1));
}

std::string TCookieMgr::CookieHeader() const {
    std::string header;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) header += "; ";
        header += lines_[i];
    }
    return header;
}

// Replaces the line of that name (any letter case) in place, appends when there is none; an
// empty value removes the line instead. Names are unique in any letter case, so the index finds
// the line at once: a server can send thousands of cookies in one response.
void TCookieMgr::SetValue(const std::string& name, const std::string& value) {
    std::string key = AsciiLower(name);
    auto found = index_.find(key);
    if (value.empty()) {
        if (found == index_.end()) return;
        const size_t at = found->second;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
        index_.erase(found);
        for (auto& entry : index_)
            if (entry.second > at) --entry.second;
        return;
    }
    std::string line = name + "=" + value;
    if (found != index_.end()) {
        lines_[found->second] = std::move(line);
    } else {
        index_.emplace(std::move(key), lines_.size());
        lines_.push_back(std::move(line));
    }
}
