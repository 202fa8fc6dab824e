// What stands behind a HINTERNET: a session, a connection or a request. Internal to the transport.
#pragma once

#include "engine/TransferProgress.h"
#include "engine/Transport.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct InternetHandle {
    enum class Kind { Session, Connection, Request } kind;
    explicit InternetHandle(Kind k) : kind(k) {}
    virtual ~InternetHandle() = default;
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
};

// A session's stop signal, shared with every request under it: the one thing another thread may
// touch while a request runs.
class CancelSignal {
  public:
    // From any thread: raises the signal and wakes the pump waiting under the session, if any.
    void Cancel();
    bool Cancelled() const { return cancelled_.load(); }
    // The multi handle a request pumps, so that Cancel can wake it; Unwatch before it is cleaned up.
    void Watch(CURLM* multi);
    void Unwatch(CURLM* multi);

  private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    CURLM* watched_ = nullptr;
};

// What every request under a session inherits.
struct SessionSettings {
    std::string userAgent;
    bool namedProxy = false;
    std::string proxy;
    // Hosts that go direct (libcurl's no-proxy list); unset, the environment's no_proxy.
    std::optional<std::string> noProxy;
    // Certificates verified (peer and host name); a CA file trusted besides the system's store.
    bool verifyTls = true;
    std::string caFile;
    int connectTimeoutMs = DefaultConnectTimeoutMs;
    int progressTimeoutMs = DefaultProgressTimeoutMs;
    // When every operation under the session must have ended, redirect hops included.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::shared_ptr<CancelSignal> cancel = std::make_shared<CancelSignal>();
    // Where requests report how far they have come, when anyone reads it; it outlives the session.
    TransferProgress* progress = nullptr;
};

struct Session : InternetHandle {
    Session() : InternetHandle(Kind::Session) {}
    SessionSettings settings;
};

struct Connection : InternetHandle {
    Connection() : InternetHandle(Kind::Connection) {}
    SessionSettings settings;
    std::string host;
    uint16_t port = 0;
};
