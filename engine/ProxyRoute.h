// Which proxy a request goes through. libcurl would decide this itself from the environment, but
// it cannot say afterwards what it decided (CURLINFO_USED_PROXY came after 7.88), and the request
// line must be in absolute form exactly when the request goes through an HTTP proxy. So the
// decision is made here, by libcurl's own rules, and handed to libcurl explicitly (a proxy, or ""
// for none, with its no-proxy list switched off): the route, the request line and the exchange
// record can never disagree.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct ProxyRoute {
    std::string proxy; // what libcurl is given, user information included; "" for a direct route
    // For the exchange record: scheme://host:port, never user information or a password; "" when
    // direct.
    std::string shown;
    // An HTTP (or HTTPS) proxy that takes a plain http request as it is, so the request line holds
    // the absolute URL. An https request goes through such a proxy in a tunnel (CONNECT), and a
    // SOCKS proxy is always a tunnel: the request line is then the one the server gets.
    bool absoluteForm = false;
};

// Reads an environment variable; nullptr when it is not set.
using EnvironmentReader = std::function<const char*(const char*)>;

// The route of a request to `host` (without brackets for IPv6) over TLS or not. `namedProxy` is
// the session's own proxy ("" for none, then the environment's http_proxy, https_proxy or
// HTTPS_PROXY, all_proxy or ALL_PROXY, as libcurl reads them; never HTTP_PROXY, which a CGI
// server's "Proxy:" request header could set). `noProxy` is the session's list of hosts that go
// direct; without one, no_proxy or NO_PROXY from the environment. Empty variables count as unset.
ProxyRoute ChooseProxyRoute(bool secure, std::string_view host, const std::string& namedProxy,
                            const std::optional<std::string>& noProxy, const EnvironmentReader& environment);

// True when `host` is in the no-proxy `list`, by libcurl's rules: "*" alone matches every host;
// otherwise each entry (separated by commas or blanks) matches the host itself or a domain it is
// in ("example.com" and ".example.com" match "www.example.com", never "notexample.com"), without
// regard to letter case or a final dot. An IPv4 host is matched by address, an entry with a
// "/bits" suffix by that many leading bits; an entry with a port never matches.
bool HostBypassesProxy(std::string_view host, std::string_view list);

// `proxy` as the exchange record names it: scheme://host:port, the scheme http and the port
// libcurl's default (1080, 443 for https) when not given, user information left out.
std::string ShownProxy(std::string_view proxy);

// `head` with the credentials of every Proxy-Authorization line replaced by HiddenCredentials
// (the scheme before them is kept).
std::string HideProxyCredentials(std::string_view head);
