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

} // namespace testing_certificates
