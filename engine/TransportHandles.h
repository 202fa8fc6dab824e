// What stands behind a HINTERNET: a session, a connection or a request. Internal to the transport.
#pragma once

#include "WinHttp_h.h"

#include <cstdint>
#include <string>

struct InternetHandle {
    enum class Kind { Session, Connection, Request } kind;
    explicit InternetHandle(Kind k) : kind(k) {}
    virtual ~InternetHandle() = default;
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
};

// What every request under a session inherits.
struct SessionSettings {
    std::string userAgent;
    bool namedProxy = false;
    std::string proxy;
    int connectTimeoutMs = DefaultConnectTimeoutMs;
    int progressTimeoutMs = DefaultProgressTimeoutMs;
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
