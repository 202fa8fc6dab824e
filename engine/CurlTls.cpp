#include "engine/CurlTls.h"

#include "engine/DateTime.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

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
    if (std::unique_ptr<X509, FreeX509> cert(SSL_get1_peer_certificate(ssl)); cert) {
        facts.subject = OneLine(X509_get_subject_name(cert.get()));
        facts.issuer = OneLine(X509_get_issuer_name(cert.get()));
        facts.expiry = Utc(X509_get0_notAfter(cert.get()));
    }
    return facts;
}
