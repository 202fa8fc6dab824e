// URL text handling for the transport and the session: splitting an http(s) URL, the request
// target as it goes on the wire, and resolving a redirect's Location.
#pragma once

#include "engine/UrlComponents.h"

#include <string>
#include <string_view>

// Splits an http or https URL (scheme in any letter case; user information dropped; a bracketed
// IPv6 host comes back without brackets; a fragment is dropped). False for anything else.
bool CrackHttpUrl(std::string_view url, UrlComponents& parts);

// Requests go over TLS for the https scheme and for port 443 whatever the scheme.
bool UsesTls(const UrlComponents& parts);

// Where the bytes of 0x80 and above in an object name come from: text typed in the local code
// page, or a server's Location, whose bytes are its own.
enum class TargetBytes { Local, Raw };

// The request target for an object name: the root for an empty one, and spaces, control bytes and
// bytes of 0x80 and above percent-encoded (local text as the UTF-8 of its characters, as browsers
// send them; raw bytes as they are). Nothing else is touched.
std::string EncodeRequestTarget(std::string_view objectName, TargetBytes bytes = TargetBytes::Local);

// The URL as it goes on the wire: scheme, host and port, and the target EncodeRequestTarget gives
// the path. A relative Location resolves against this, so that the bytes of the base keep the form
// they were sent in.
std::string WireUrl(const UrlComponents& parts, TargetBytes bytes);

// "host" or "[v6::host]" followed by ":port" unless it is the scheme's default.
std::string HostAndPort(std::string_view host, uint16_t port, bool secure);

// RFC 3986 reference resolution of `reference` against the absolute URL `base`. A reference with
// a scheme of its own ("http:", "ftp:") is taken as it is; "://" inside a query does not count.
std::string ResolveReference(std::string_view base, std::string_view reference);
