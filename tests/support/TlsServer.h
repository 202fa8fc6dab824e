// `openssl s_server -www` on a loopback port of the system's choice, serving one certificate: a
// TLS peer whose certificate a client may refuse. It answers every request with a page of its own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_tls {

class TlsServer {
  public:
    // `cert` and `key` are file names in `dir`; its output goes to a file there too.
    TlsServer(const std::filesystem::path& dir, const std::string& cert, const std::string& key);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    // "" once it listens, or why it does not.
    const std::string& Error() const { return error_; }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

  private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string error_;
};

} // namespace testing_tls
