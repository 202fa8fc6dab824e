/*
 * Decides whether a request goes direct or through a proxy, and prepares the text that may be
 * shown of that choice. ChooseProxyRoute settles the no-proxy list first, and a match there ends
 * the search before a proxy is looked up. Otherwise the session's proxy or the environment's goes
 * into the route as written, while ShownProxy derives a separate text for display.
 * HideProxyCredentials stands apart and rewrites a finished request head. Nothing is kept between
 * calls, and the environment is read only through the reader passed in.
 */
#include "engine/ProxyRoute.h"

#include "engine/Exchange.h"
#include "text/Ascii.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

// libcurl's default ports of a proxy named without one.
constexpr const char* DefaultProxyPort = "1080";
constexpr const char* DefaultHttpsProxyPort = "443";

// Turns an empty value into nullptr, so a caller's chain of fallbacks moves on to the next name:
// an empty https_proxy still lets HTTPS_PROXY be used.
const char* Variable(const EnvironmentReader& environment, const char* name) {
    const char* value = environment(name);
    return value && *value ? value : nullptr;
}

// The environment's proxy for a request over TLS or not, as libcurl looks for it.
const char* EnvironmentProxy(bool secure, const EnvironmentReader& environment) {
    const char* proxy = secure ? Variable(environment, "https_proxy") : Variable(environment, "http_proxy");
    if (!proxy && secure) proxy = Variable(environment, "HTTPS_PROXY");
    // The general variables are read only while the scheme's own gave nothing, so http_proxy wins
    // over all_proxy for a plain request.
    if (!proxy) proxy = Variable(environment, "all_proxy");
    if (!proxy) proxy = Variable(environment, "ALL_PROXY");
    return proxy;
}

std::string_view SchemeOf(std::string_view proxy) {
    const size_t end = proxy.find("://");
    return end == std::string_view::npos ? std::string_view("http") : proxy.substr(0, end);
}

bool IsHttpProxy(std::string_view proxy) {
    const std::string_view scheme = SchemeOf(proxy);
    return EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https");
}

// Whether `address` is within `network` for its first `bits` bits (all of them for 0), the two
// being addresses of the family `family` in text.
bool InNetwork(int family, const std::string& address, const std::string& network, unsigned long bits) {
    std::array<unsigned char, 16> a{}, n{};
    const unsigned long size = family == AF_INET ? 4 : 16;
    if (bits > size * 8 || inet_pton(family, address.c_str(), a.data()) != 1 ||
        inet_pton(family, network.c_str(), n.data()) != 1)
        return false;
    if (bits == 0) bits = size * 8;
    for (unsigned long i = 0; i < size && bits > 0; ++i, bits -= std::min(bits, 8ul)) {
        const auto mask = static_cast<unsigned char>(0xFF << (8 - std::min(bits, 8ul)));
        if ((a[i] ^ n[i]) & mask) return false;
    }
    return true;
}

bool EntryMatchesAddress(int family, const std::string& host, std::string_view entry) {
    const size_t slash = entry.find('/');
    // Stays 0 when the entry has no slash, which InNetwork takes as the whole address.
    unsigned long bits = 0;
    if (slash != std::string_view::npos) {
        bits = std::strtoul(std::string(entry.substr(slash + 1)).c_str(), nullptr, 10);
        entry = entry.substr(0, slash);
    }
    return InNetwork(family, host, std::string(entry), bits);
}

// The host itself or a domain it is in; dots at either end of the entry, and one at the end of
// the host, do not count.
bool EntryMatchesName(std::string_view host, std::string_view entry) {
    if (!entry.empty() && entry.back() == '.') entry.remove_suffix(1);
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    // An entry of one or two dots is empty by now and must not match.
    if (entry.empty()) return false;
    if (entry.size() == host.size()) return EqualsNoCase(entry, host);
    return entry.size() < host.size() && host[host.size() - entry.size() - 1] == '.' &&
           EqualsNoCase(entry, host.substr(host.size() - entry.size()));
}

} // namespace

bool HostBypassesProxy(std::string_view host, std::string_view list) {
    if (host.empty() || list.empty()) return false;
    // The star counts only as the entire list; beside other entries it is compared like an
    // ordinary entry.
    if (list == "*") return true;
    unsigned char address[16];
    const std::string hostText(host);
    const int family = inet_pton(AF_INET, hostText.c_str(), address) == 1 ? AF_INET : 0;
    if (family == 0 && host.back() == '.') host.remove_suffix(1);
    constexpr std::string_view Separators = ", ";
    // Runs of separators are skipped as one, so "a.com,, b.com" yields two entries and none is
    // empty.
    for (size_t start = list.find_first_not_of(Separators); start != std::string_view::npos;) {
        const size_t end = std::min(list.find_first_of(Separators, start), list.size());
        const std::string_view entry = list.substr(start, end - start);
        if (family == AF_INET ? EntryMatchesAddress(family, hostText, entry) : EntryMatchesName(host, entry))
            return true;
        start = list.find_first_not_of(Separators, end);
    }
    return false;
}

std::string ShownProxy(std::string_view proxy) {
    std::string scheme = "http";
    if (const size_t end = proxy.find("://"); end != std::string_view::npos) {
        scheme = AsciiLower(proxy.substr(0, end));
        proxy.remove_prefix(end + 3);
    }
    proxy = proxy.substr(0, proxy.find_first_of("/?#"));
    // The last "@" ends the user information, so a password that itself holds an "@" is dropped
    // whole.
    if (const size_t at = proxy.rfind('@'); at != std::string_view::npos) proxy.remove_prefix(at + 1);
    // A port follows the last colon, unless that colon is inside an IPv6 address's brackets.
    const size_t colon = proxy.rfind(':');
    // "[::1]:8080" has a port; "[::1]" has none, as a bracket closes after its last colon, and
    // neither has a bare "::1", with several colons and no bracket.
    const bool hasPort = colon != std::string_view::npos &&
                         proxy.find(']', colon) == std::string_view::npos &&
                         (proxy.front() == '[' || proxy.find(':') == colon);
    std::string shown = scheme + "://" + std::string(proxy);
    if (!hasPort) shown += std::string(":") + (scheme == "https" ? DefaultHttpsProxyPort : DefaultProxyPort);
    return shown;
}

ProxyRoute ChooseProxyRoute(bool secure, std::string_view host, const std::string& namedProxy,
                            const std::optional<std::string>& noProxy, const EnvironmentReader& environment) {
    // A session list that is present but empty still shuts out the environment's: it matches no
    // host, and no_proxy is not read.
    const char* list = noProxy ? noProxy->c_str() : Variable(environment, "no_proxy");
    if (!noProxy && !list) list = Variable(environment, "NO_PROXY");
    if (list && HostBypassesProxy(host, list)) return {};
    const char* proxy = !namedProxy.empty() ? namedProxy.c_str() : EnvironmentProxy(secure, environment);
    if (!proxy) return {};
    return {proxy, ShownProxy(proxy), !secure && IsHttpProxy(proxy)};
}

std::string HideProxyCredentials(std::string_view head) {
    constexpr std::string_view Name = "Proxy-Authorization:";
    std::string hidden;
    while (!head.empty()) {
        const size_t end = std::min(head.find("\r\n"), head.size());
        std::string_view line = head.substr(0, end);
        if (StartsWithNoCase(line, Name)) {
            const std::string_view value = TrimBlanks(line.substr(Name.size()));
            const size_t space = value.find(' ');
            hidden += std::string(Name) + " ";
            // Without a blank the value has no separate scheme, so all of it is replaced.
            if (space != std::string_view::npos) hidden += std::string(value.substr(0, space)) + " ";
            hidden += HiddenCredentials;
        } else {
            hidden += line;
        }
        hidden += head.substr(end, 2);
        // The last line may lack its CR LF; removing more than is left would be undefined, hence
        // the limit.
        head.remove_prefix(std::min(end + 2, head.size()));
    }
    return hidden;
}
