// How libcurl's failures become the platform client's error codes. Internal to the transport.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string_view>

// The transport operation a failure surfaced in: the same libcurl code can mean different things
// before and after the request went out.
enum class TransportStep { Send, Write, Receive, Read };

// The platform client's error for libcurl's `code` at `step`; `message` is libcurl's error text.
uint32_t MapCurlError(CURLcode code, TransportStep step, std::string_view message);
