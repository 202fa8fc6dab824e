/*
 * Cracks http and https URLs into host, port and path, writes them back as wire text, and resolves
 * a reference against a base URL. CrackHttpUrl fills a UrlComponents, from which WireUrl builds
 * text with HostAndPort and EncodeRequestTarget. ResolveReference works on text alone:
 * SplitReference cuts both URLs into views and RemoveDotSegments tidies the chosen path. Nothing
 * is kept between calls.
 */
#include "engine/UrlText.h"

#include "text/Ascii.h"
#include "text/CodePage.h"
#include "text/Hex.h"

#include <optional>

namespace {

// The parts of a URI reference (RFC 3986, appendix B); absent parts are nullopt.
struct Reference {
    std::optional<std::string_view> scheme, authority, query, fragment;
    std::string_view path;
};

// The views point into the caller's text, which must outlive the result.
Reference SplitReference(std::string_view s) {
    Reference r;
    // A scheme is letters, digits, "+", "-", "." before the first ":", and only when no "/", "?"
    // or "#" comes earlier; so "/next?to=http://x" has none.
    size_t colon = s.find(':');
    if (colon != std::string_view::npos && colon > 0 && IsAsciiLetter(s[0]) &&
        s.find_first_of("/?#") > colon) {
        // One bad character leaves the scheme unset and the text whole, so "a_b:c" is all path.
        bool valid = true;
        for (char c : s.substr(0, colon))
            if (!IsAsciiLetterOrDigit(c) && c != '+' && c != '-' && c != '.') valid = false;
        if (valid) {
            r.scheme = s.substr(0, colon);
            s.remove_prefix(colon + 1);
        }
    }
    if (s.substr(0, 2) == "//") {
        size_t end = s.find_first_of("/?#", 2);
        r.authority = s.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
        s = end == std::string_view::npos ? std::string_view() : s.substr(end);
    }
    // The fragment is cut before the query because a "?" after "#" belongs to the fragment:
    // "p#a?b" has no query.
    size_t hash = s.find('#');
    if (hash != std::string_view::npos) {
        r.fragment = s.substr(hash + 1);
        s = s.substr(0, hash);
    }
    size_t question = s.find('?');
    if (question != std::string_view::npos) {
        r.query = s.substr(question + 1);
        s = s.substr(0, question);
    }
    r.path = s;
    return r;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view in) {
    // For "/a/b/../c", "/a" and "/b" move to out, "/../" takes "/b" off again and leaves "/c",
    // giving "/a/c".
    std::string out;
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            // Only two of the three characters go, as the second slash starts the next segment.
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../" || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            // With no slash left in out everything is erased, so climbing above the root stops
            // there: "/../x" gives "/x".
            size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // The search skips a leading slash; otherwise it would find that slash at 0, move
            // nothing and loop forever.
            size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out.append(in.substr(0, next));
            in = next == std::string_view::npos ? std::string_view() : in.substr(next);
        }
    }
    return out;
}

} // namespace

bool CrackHttpUrl(std::string_view url, UrlComponents& parts) {
    size_t separator = url.find("://");
    if (separator == std::string_view::npos) return false;
    std::string_view scheme = url.substr(0, separator);
    // Filled apart from parts, so a URL refused halfway leaves the caller's value untouched.
    UrlComponents result;
    if (EqualsNoCase(scheme, "http")) {
        result.scheme = INTERNET_SCHEME_HTTP;
        result.port = 80;
    } else if (EqualsNoCase(scheme, "https")) {
        result.scheme = INTERNET_SCHEME_HTTPS;
        result.port = 443;
    } else {
        return false;
    }
    std::string_view rest = url.substr(separator + 3);
    size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view tail =
        authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    // Everything up to the last "@" is dropped, so "u:p@h:81" gives host "h" and port 81.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    std::string_view host, portText;
    // Brackets are handled first because an IPv6 address has colons of its own: "[::1]:8080" gives
    // "::1" and "8080".
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return false;
            portText = after.substr(1);
        }
    } else {
        size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
    }
    if (host.empty()) return false;
    if (!portText.empty()) {
        // Five digits reach at most 99999, so the sum can't overflow before the range check.
        if (portText.size() > 5) return false;
        unsigned port = 0;
        for (char c : portText) {
            if (!IsAsciiDigit(c)) return false;
            port = port * 10 + static_cast<unsigned>(c - '0');
        }
        if (port == 0 || port > 65535) return false;
        result.port = static_cast<uint16_t>(port);
    }
    result.host = host;
    result.path = tail.substr(0, tail.find('#'));
    parts = std::move(result);
    return true;
}

// Port 443 counts as TLS even under the http scheme.
bool UsesTls(const UrlComponents& parts) {
    return parts.port == 443 || parts.scheme == INTERNET_SCHEME_HTTPS;
}

std::string EncodeRequestTarget(std::string_view objectName, TargetBytes bytes) {
    std::string out;
    out.reserve(objectName.size() + 1);
    // A target must start with a slash, so "?q=1" goes out as "/?q=1".
    if (objectName.empty() || objectName[0] == '?') out.push_back('/');
    for (size_t i = 0; i < objectName.size();) {
        auto b = static_cast<unsigned char>(objectName[i]);
        if (b >= 0x80) {
            size_t end = i;
            while (end < objectName.size() && static_cast<unsigned char>(objectName[end]) >= 0x80)
                ++end;
            // The run is converted in one piece, since a character may take several bytes.
            const std::string_view run = objectName.substr(i, end - i);
            for (char c : bytes == TargetBytes::Local ? LocalToUtf8(run) : std::string(run))
                AppendPercentEscape(out, static_cast<unsigned char>(c));
            i = end;
            continue;
        }
        // "%" is not escaped, so escapes already in the path aren't doubled.
        if (b == ' ' || IsAsciiControl(b))
            AppendPercentEscape(out, b);
        else
            out.push_back(static_cast<char>(b));
        ++i;
    }
    return out;
}

std::string WireUrl(const UrlComponents& parts, TargetBytes bytes) {
    const bool https = parts.scheme == INTERNET_SCHEME_HTTPS;
    std::string url = https ? "https://" : "http://";
    url += HostAndPort(parts.host, parts.port, https);
    url += EncodeRequestTarget(parts.path, bytes);
    return url;
}

std::string HostAndPort(std::string_view host, uint16_t port, bool secure) {
    // Built by appending: GCC 12 at -O3 wrongly reports -Wrestrict for "literal" + std::string.
    std::string out;
    // CrackHttpUrl strips the brackets, so a colon in the host marks an IPv6 address that needs
    // them back before a port can follow.
    const bool literalIpv6 = host.find(':') != std::string_view::npos;
    if (literalIpv6) out += '[';
    out += host;
    if (literalIpv6) out += ']';
    if (port != (secure ? 443 : 80)) {
        out += ':';
        out += std::to_string(port);
    }
    return out;
}

std::string ResolveReference(std::string_view base, std::string_view reference) {
    reference = TrimBlanks(reference);
    Reference r = SplitReference(reference);
    // A reference with its own scheme ignores the base and keeps its dot segments.
    if (r.scheme) return std::string(reference);
    Reference b = SplitReference(base);

    std::string authority, path;
    std::optional<std::string_view> query;
    if (r.authority) {
        authority = *r.authority;
        path = RemoveDotSegments(r.path);
        query = r.query;
    } else {
        authority = b.authority.value_or("");
        if (r.path.empty()) {
            path = b.path;
            query = r.query ? r.query : b.query;
        } else {
            if (r.path.front() == '/') {
                path = RemoveDotSegments(r.path);
            } else {
                std::string merged;
                if (b.authority && b.path.empty()) {
                    merged = '/';
                    merged += r.path;
                } else {
                    // The base's last segment gives way to the reference: "/a/b" with "../c"
                    // merges to "/a/../c", which becomes "/c".
                    size_t slash = b.path.rfind('/');
                    merged = std::string(slash == std::string_view::npos ? std::string_view()
                                                                         : b.path.substr(0, slash + 1));
                    merged += r.path;
                }
                path = RemoveDotSegments(merged);
            }
            query = r.query;
        }
    }
    // Appended piece by piece for the same GCC 12 warning as in HostAndPort.
    std::string out(b.scheme.value_or("http"));
    out += "://";
    out += authority;
    out += path;
    // Tests presence, not content, so a bare "?" in the reference is kept.
    if (query) {
        out += '?';
        out += *query;
    }
    if (r.fragment) {
        out += '#';
        out += *r.fragment;
    }
    return out;
}
