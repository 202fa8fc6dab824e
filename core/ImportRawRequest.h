// A raw HTTP/1.x request as a proxy, a packet capture or a colleague's message shows it: the
// request line, header lines, an empty line and the body, with CR LF or LF line ends. The target
// is an absolute URL or a path with the Host header naming the host.
#pragma once

#include "core/ImportedRequest.h"

#include <string_view>

ImportOutcome ParseRawRequest(std::string_view text);

// Whether the first line of `text` reads as an HTTP/1.x request line ("GET /a HTTP/1.1").
bool StartsWithRequestLine(std::string_view text);
