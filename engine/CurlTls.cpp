#include "engine/CurlTls.h"

#include "engine/DateTime.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace {

struct FreeX509 {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct FreeBio {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// "CN=127.0.0.1,O=Example", as RFC 2253 writes a name on one line.
std::string OneLine(const X509_NAME* name) {
    std::unique_ptr<BIO, FreeBio> bio(BIO_new(BIO_s_mem()));
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0) return {};
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

// "yyyy-MM-dd hh:mm:ss" in UTC.
std::string Utc(const ASN1_TIME* time) {
    std::tm t{};
    if (!time || ASN1_TIME_to_tm(time, &t) != 1) return {};
    return FormatCalendarTime({t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec});
}

void DescribeCertificate(X509* cert, TlsFacts& facts) {
    facts.subject = OneLine(X509_get_subject_name(cert));
    facts.issuer = OneLine(X509_get_issuer_name(cert));
    facts.validFrom = Utc(X509_get0_notBefore(cert));
    facts.expiry = Utc(X509_get0_notAfter(cert));
}

// Where a context keeps its witness, for the verify callback, which is handed the connection only.
int WitnessIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Why a CA file cannot be read, or "" when it can.
std::string WhyCaFileFails(const std::string& path) {
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
        return "no certificate could be read from CA file " + path;
    }
    return "cannot read CA file " + path + ": " + std::strerror(errno);
}

TlsCheck CheckOfVerifyError(long error) {
    switch (error) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return TlsCheck::SelfSigned;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return TlsCheck::UnknownIssuer;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return TlsCheck::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return TlsCheck::NotYetValid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return TlsCheck::HostName;
    default:
        return TlsCheck::Certificate;
    }
}

} // namespace

std::optional<TlsFacts> TlsFactsOf(CURL* easy) {
    curl_tlssessioninfo* info = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info ||
        info->backend != CURLSSLBACKEND_OPENSSL || !info->internals)
        return std::nullopt;
    auto* ssl = static_cast<SSL*>(info->internals);
    TlsFacts facts;
    facts.protocol = SSL_get_version(ssl);
    if (const char* cipher = SSL_get_cipher_name(ssl)) facts.cipher = cipher;
    if (std::unique_ptr<X509, FreeX509> cert(SSL_get1_peer_certificate(ssl)); cert)
        DescribeCertificate(cert.get(), facts);
    return facts;
}

CURLcode TlsWitness::OnSslContext(CURL*, void* sslContext, void* witness) {
    auto* context = static_cast<SSL_CTX*>(sslContext);
    auto* self = static_cast<TlsWitness*>(witness);
    for (const std::string& file : self->caFiles) {
        if (SSL_CTX_load_verify_locations(context, file.c_str(), nullptr) != 1) {
            self->caFileProblem_ = WhyCaFileFails(file);
            return CURLE_SSL_CACERT_BADFILE;
        }
    }
    SSL_CTX_set_ex_data(context, WitnessIndex(), self);
    SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), &TlsWitness::OnVerify);
    return CURLE_OK;
}

// Called by OpenSSL for each certificate of the chain and each problem found; returns OpenSSL's
// own verdict, so nothing is accepted or refused here.
int TlsWitness::OnVerify(int preverified, x509_store_ctx_st* store) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (ssl)
        if (auto* self = static_cast<TlsWitness*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), WitnessIndex())))
            self->Saw(preverified, store);
    return preverified;
}

void TlsWitness::Saw(int preverified, x509_store_ctx_st* store) {
    if (!presented_)
        if (X509* leaf = X509_STORE_CTX_get0_cert(store)) {
            TlsFacts facts;
            DescribeCertificate(leaf, facts);
            facts.verified = false;
            presented_ = std::move(facts);
        }
    if (!preverified && firstError_ == 0) firstError_ = X509_STORE_CTX_get_error(store);
}

TlsFailure DescribeTlsFailure(CURLcode code, long verifyResult, std::string_view errorText,
                              const TlsWitness& witness, bool verifying) {
    TlsFailure failure;
    failure.detail = errorText;
    if (code == CURLE_SSL_CACERT_BADFILE) {
        failure.check = TlsCheck::CaFile;
        if (!witness.CaFileProblem().empty()) failure.detail = witness.CaFileProblem();
        return failure;
    }
    // What OpenSSL itself found, as the witness saw it, else what libcurl kept of it (libcurl
    // keeps "unspecified" for a refusal of its own). Without verification, what OpenSSL found
    // wrong with the certificate refused nothing.
    const long kept = verifyResult == X509_V_ERR_UNSPECIFIED ? X509_V_OK : verifyResult;
    const long error = !verifying                          ? X509_V_OK
                       : witness.FirstError() != X509_V_OK ? witness.FirstError()
                                                           : kept;
    // libcurl checks the host name itself once OpenSSL is content, and says so only in its text.
    const bool nameRefused = errorText.find("host name") != std::string_view::npos ||
                             errorText.find("subject name") != std::string_view::npos;
    if (nameRefused && error == X509_V_OK) {
        failure.check = TlsCheck::HostName;
        return failure;
    }
    if (code == CURLE_PEER_FAILED_VERIFICATION || error != X509_V_OK) {
        failure.check = error != X509_V_OK ? CheckOfVerifyError(error) : TlsCheck::Certificate;
        if (failure.detail.empty() && error != X509_V_OK)
            failure.detail = X509_verify_cert_error_string(error);
        return failure;
    }
    failure.check = TlsCheck::Handshake;
    return failure;
}
