// Certificates made for one test run with the `openssl` command: a CA the client may be told to
// trust and a server key with its signing request; each test signs what it needs from them.
#pragma once

#include <filesystem>
#include <string>

namespace testing_certificates {

// In `dir`: ca.key and ca.pem, a self-signed P-256 CA named `caName` valid for `caDays` days, and
// server.key and server.csr, a P-256 key and its request for CN=127.0.0.1; "" or what failed.
std::string MakeCaAndServerRequest(const std::filesystem::path& dir, const std::string& caName, int caDays);
// Text of an openssl extension file for a server (not CA) certificate for `subjectAltName`.
std::string ServerExtensions(const std::string& subjectAltName);

// In `dir`, after MakeCaAndServerRequest: certificates for server.key that fail one check each,
// all for `subjectAltName` but the one for another host: expired.pem (the CA's, valid for a day in
// 2020), notyet.pem (the CA's, from 2099), otherhost.pem (the CA's, for DNS:other.example only)
// and selfsigned.pem (signed by server.key itself). "" or what failed.
std::string MakeFailingServerCertificates(const std::filesystem::path& dir,
                                          const std::string& subjectAltName);

} // namespace testing_certificates
