// URL text handling for the transport and the session: splitting an http(s) URL, the request
// target as it goes on the wire, and resolving a redirect's Location.
#pragma once

#include "UrlComponents.h"

#include <string>
#include <string_view>

// Splits an http or https URL (scheme in any letter case; user information dropped; a bracketed
// IPv6 host comes back without brackets; a fragment is dropped). False for anything else.
bool CrackHttpUrl(std::string_view url, UrlComponents& parts);

// Requests go over TLS for the https scheme and for port 443 whatever the scheme.
bool UsesTls(const UrlComponents& parts);

// The request target for an object name: the root for an empty one, and spaces, control bytes and
// bytes of 0x80 and above percent-encoded (those as the UTF-8 of the characters, as browsers
// send them). Nothing else is touched.
std::string EncodeRequestTarget(std::string_view objectName);

// "host" or "[v6::host]" followed by ":port" unless it is the scheme's default.
std::string HostAndPort(std::string_view host, uint16_t port, bool secure);

// RFC 3986 reference resolution of `reference` against the absolute URL `base`. A reference with
// a scheme of its own ("http:", "ftp:") is taken as it is; "://" inside a query does not count.
std::string ResolveReference(std::string_view base, std::string_view reference);
