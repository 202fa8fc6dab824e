// The exchange record: for each request of a submission (the first and every redirect hop), what
// went out on the wire, what came back, and where the time went. A debugging tool must be able
// to show the request exactly as it was sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the TLS handshake agreed on, and who the peer said it was (https only).
struct TlsFacts {
    std::string protocol; // "TLSv1.3"
    std::string cipher;   // "TLS_AES_256_GCM_SHA384"
    std::string subject;  // of the peer's certificate, one line ("CN=localhost")
    std::string issuer;   // likewise
    std::string expiry;   // the certificate's notAfter, "yyyy-MM-dd hh:mm:ss" in UTC
};

// Milliseconds from the start of the request to the end of each phase, as libcurl measures them;
// -1 when the request ended before that phase.
struct ExchangeTimings {
    int64_t dns = -1;       // name lookup done
    int64_t connect = -1;   // TCP connected
    int64_t tls = -1;       // TLS handshake done (0 for plain http)
    int64_t firstByte = -1; // first response byte
    int64_t total = -1;     // the request's end
};

struct HttpExchange {
    std::string requestHead;       // request line and header lines exactly as sent, CR LF, final empty line
    uint64_t requestBodyBytes = 0; // body bytes sent
    std::string remote;            // "address:port" of the peer connected to ("[::1]:8080" for IPv6)
    std::optional<TlsFacts> tls;   // absent for plain http
    int status = 0;                // of the final (non-1xx) response; 0 when none came
    std::string responseHead;      // its status line and header lines as received, CR LF, final empty line
    std::string contentEncoding;   // its Content-Encoding ("gzip, br"), "" for none
    uint64_t wireBytes = 0;        // body bytes received, as they came on the wire
    bool contentDecoded = false;   // its content codings were undone
    uint64_t bodyBytes = 0;        // body bytes after the codings were undone (wireBytes when they were not)
    ExchangeTimings timings;
};
