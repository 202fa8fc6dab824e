// wendrop-cli -v: every exchange of the submission the way curl users read it, "> " for the
// request head as sent, "< " for the response head as received, "* " for the connection, TLS and
// timings. Everything is escaped for the terminal, since most of it comes from the server.
#pragma once

#include "engine/Exchange.h"

#include <string>
#include <vector>

// The lines, each ending in a line feed.
std::string VerboseText(const std::vector<HttpExchange>& exchanges);
