// What a request's TLS handshake agreed on, read from the connection libcurl holds. Internal to the
// transport.
#pragma once

#include "engine/Exchange.h"

#include <curl/curl.h>

#include <optional>

// The facts of `easy`'s TLS connection; nothing when it has none (yet). Ask while the connection
// is up: it is gone once the transfer is done.
std::optional<TlsFacts> TlsFactsOf(CURL* easy);
