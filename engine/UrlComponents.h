// The parts of a cracked http or https URL, shared by the URL text helpers and the transport.
#pragma once

#include <cstdint>
#include <string>

// Schemes of a cracked URL.
constexpr uint32_t INTERNET_SCHEME_HTTP = 1;
constexpr uint32_t INTERNET_SCHEME_HTTPS = 2;

// Host without brackets; Path from the first "/" after the authority (or "?" when there is no
// "/") up to a "#", query included; "" when the URL has none.
struct UrlComponents {
    uint32_t scheme = 0;
    std::string host;
    uint16_t port = 0;
    std::string path;
};
