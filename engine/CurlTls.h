// TLS on the OpenSSL connection libcurl holds: what a request's handshake agreed on, the
// certificate the peer presented (seen from inside the verification, so it is known also when it
// was refused), extra CA files, and which check refused a connection. Internal to the transport.
#pragma once

#include "engine/Exchange.h"

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct x509_store_ctx_st; // OpenSSL's X509_STORE_CTX

// The facts of `easy`'s TLS connection; nothing when it has none (yet). Ask while the connection
// is up: it is gone once the transfer is done.
std::optional<TlsFacts> TlsFactsOf(CURL* easy);

// Watches one request's TLS connections from inside OpenSSL, leaving every verdict as OpenSSL and
// libcurl reach it. Give OnSslContext to CURLOPT_SSL_CTX_FUNCTION and the witness as its data.
class TlsWitness {
  public:
    // CA files trusted besides the system's store.
    std::vector<std::string> caFiles;

    // Loads the CA files and installs the watch on a connection's context. A CA file that cannot
    // be read fails the connection (CURLE_SSL_CACERT_BADFILE), as libcurl's own CA file would.
    static CURLcode OnSslContext(CURL* easy, void* sslContext, void* witness);

    // The certificate the peer presented: subject, issuer and validity; nothing when none came.
    const std::optional<TlsFacts>& Presented() const { return presented_; }
    // The first error verification found (an X509_V_ERR_* code), 0 when none.
    long FirstError() const { return firstError_; }
    // Which CA file could not be read and why; empty when all were read.
    const std::string& CaFileProblem() const { return caFileProblem_; }

  private:
    static int OnVerify(int preverified, x509_store_ctx_st* store);
    void Saw(int preverified, x509_store_ctx_st* store);

    std::optional<TlsFacts> presented_;
    long firstError_ = 0;
    std::string caFileProblem_;
};

// Which check refused the TLS connection of a transfer that failed with `code`: from OpenSSL's
// verification result (libcurl's, or else the witness's first error) and libcurl's error text,
// which alone names a host name mismatch (libcurl checks the name itself, after OpenSSL).
// `verifying` says whether the certificate was being verified at all.
TlsFailure DescribeTlsFailure(CURLcode code, long verifyResult, std::string_view errorText,
                              const TlsWitness& witness, bool verifying);
