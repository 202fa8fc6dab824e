// The exchange record: for each request of a submission (the first and every redirect hop), what
// went out on the wire, what came back, and where the time went. A debugging tool must be able
// to show the request exactly as it was sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the TLS handshake agreed on, and who the peer said it was (https only). The certificate is
// recorded as it was presented, also when verification refused it; the protocol and cipher only
// once the handshake was done.
struct TlsFacts {
    std::string protocol;  // "TLSv1.3"; empty when the handshake did not finish
    std::string cipher;    // "TLS_AES_256_GCM_SHA384"; likewise
    std::string subject;   // of the peer's certificate, one line ("CN=localhost")
    std::string issuer;    // likewise
    std::string expiry;    // the certificate's notAfter, "yyyy-MM-dd hh:mm:ss" in UTC
    std::string validFrom; // its notBefore, likewise
    // The certificate was verified and found good. False when the submission took any certificate
    // (verification switched off by the user) and when verification refused it.
    bool verified = true;
};

// Which check refused a TLS connection.
enum class TlsCheck {
    None,          // none did
    SelfSigned,    // the certificate, or one in its chain, signs itself and is not trusted
    UnknownIssuer, // no trusted authority issued it
    Expired,       // past its notAfter
    NotYetValid,   // before its notBefore
    HostName,      // issued for another host name
    CaFile,        // a CA file to trust could not be read
    Handshake,     // the handshake itself failed: protocol, cipher, a peer that speaks no TLS
    Certificate,   // another certificate problem (revoked, bad signature, wrong purpose, ...)
};

struct TlsFailure {
    TlsCheck check = TlsCheck::None;
    // libcurl's or OpenSSL's own sentence ("SSL certificate problem: self-signed certificate"),
    // or which CA file could not be read and why.
    std::string detail;
};

// Microseconds (libcurl's own unit) from the start of the request to the end of each phase; -1
// when the request ended before that phase. Whole milliseconds would hide every phase of a request
// on loopback or a near network, and the exchange record draws them to scale.
struct ExchangeTimings {
    int64_t dnsUs = -1;       // name lookup done
    int64_t connectUs = -1;   // TCP connected (to the proxy, when there is one)
    int64_t tlsUs = -1;       // TLS handshake done (0 for plain http)
    int64_t firstByteUs = -1; // first response byte
    int64_t totalUs = -1;     // the request's end
};

// Stands in a recorded request head for the credentials of a proxy that libcurl sent
// ("Proxy-Authorization: Basic (hidden)"): a proxy's password is a secret, and the record is shown
// and copied.
inline constexpr std::string_view HiddenCredentials = "(hidden)";

struct HttpExchange {
    std::string requestHead;       // request line and header lines exactly as sent, CR LF, final empty line
    uint64_t requestBodyBytes = 0; // body bytes sent
    std::string remote;            // "address:port" of the peer connected to ("[::1]:8080" for IPv6)
    // The proxy the request went through, "http://127.0.0.1:3128" (never its user or password);
    // empty when it went direct.
    std::string proxy;
    std::optional<TlsFacts> tls; // absent for plain http, and when no certificate came
    TlsFailure tlsFailure;       // why the TLS connection was refused, when it was (error 12175)
    int status = 0;              // of the final (non-1xx) response; 0 when none came
    std::string responseHead;    // its status line and header lines as received, CR LF, final empty line
    std::string contentEncoding; // its Content-Encoding ("gzip, br"), "" for none
    uint64_t wireBytes = 0;      // body bytes received, as they came on the wire
    bool contentDecoded = false; // its content codings were undone
    uint64_t bodyBytes = 0;      // body bytes after the codings were undone (wireBytes when they were not)
    ExchangeTimings timings;
};
