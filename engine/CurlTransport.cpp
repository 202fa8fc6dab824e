// The transport operations on libcurl: the handles, their checks, the thread's last error and
// the clock. The request itself and its pump live in CurlRequest.cpp.
#include "engine/Transport.h"

#include "engine/CurlRequest.h"
#include "engine/UrlText.h"
#include "text/Ascii.h"
#include "text/CodePage.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// One value per thread, so a failure in one thread cannot hide another's. Nothing in these
// functions resets it on success, so it means something only right after a call that failed.
thread_local uint32_t LastError = 0;

// The clock seam: tests on one thread may set it while a submission's worker reads it.
std::mutex TickMutex;
// Guarded by TickMutex. While it is empty, GetTickCount reads the steady clock.
std::function<uint32_t()> TickSource;

// The kind tag is what makes the downcast valid, so T and kind must be given as a matching pair. A
// null handle and one of another kind both end in ERROR_INVALID_HANDLE, already set when the
// caller sees null, so callers just return. The tag is read from the object itself, so the handle
// must still be open.
template <class T> T* As(HINTERNET handle, InternetHandle::Kind kind) {
    if (!handle || handle->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<T*>(handle);
}

// The header value a query asks for, from the final response's complete block; 0, or the error
// when the level is unknown or the response has no such header.
uint32_t HeaderValue(const ResponseHead& response, uint32_t infoLevel, uint32_t index, std::string& value) {
    bool found = true;
    switch (infoLevel) {
    case WINHTTP_QUERY_RAW_HEADERS_CRLF:
        value = response.Block();
        break;
    case WINHTTP_QUERY_STATUS_CODE:
        value = std::to_string(response.Status());
        break;
    case WINHTTP_QUERY_DATE:
        // Date and Location are looked up with a fixed 0, so the caller's index has no effect on
        // them. Set-Cookie passes the index on, because a response may carry several.
        found = response.Find("Date", 0, value);
        break;
    case WINHTTP_QUERY_LOCATION:
        found = response.Find("Location", 0, value);
        break;
    case WINHTTP_QUERY_SET_COOKIE:
        found = response.Find("Set-Cookie", index, value);
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    return found ? 0 : ERROR_WINHTTP_HEADER_NOT_FOUND;
}

} // namespace

uint32_t GetLastError() {
    return LastError;
}
void SetLastError(uint32_t code) {
    LastError = code;
}

uint32_t GetTickCount() {
    {
        // The source runs with the lock held, so it must not call GetTickCount or
        // SetTickSourceForTesting itself: the mutex is not recursive.
        std::lock_guard lock(TickMutex);
        if (TickSource) return TickSource();
    }
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count wraps about every 49.7 days. Compare ticks by
    // unsigned subtraction, which survives the wrap: from 4294967290 to 4 gives 10 ms.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// An empty function brings the real clock back.
void SetTickSourceForTesting(std::function<uint32_t()> source) {
    std::lock_guard lock(TickMutex);
    TickSource = std::move(source);
}

HINTERNET WinHttpOpen(std::string_view userAgent, uint32_t accessType, std::string_view proxyName, uint32_t) {
    const bool named = accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    // A named proxy needs a name. With the default access type the name is neither checked nor
    // stored. A line break would end a header line early, and a NUL would cut a C string short.
    if (HoldsLineBreakOrNul(userAgent) || (named && (proxyName.empty() || HoldsLineBreakOrNul(proxyName))) ||
        (!named && accessType != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EnsureCurlInitialised();
    auto session = std::make_unique<Session>();
    session->settings.userAgent = userAgent;
    session->settings.namedProxy = named;
    if (named) session->settings.proxy = proxyName;
    return session.release(); // owned by the caller until WinHttpCloseHandle
}

bool WinHttpSetProxyBypass(HINTERNET handle, std::string_view hosts) {
    auto* session = As<Session>(handle, InternetHandle::Kind::Session);
    if (!session) return false;
    if (HoldsLineBreakOrNul(hosts)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    session->settings.noProxy = std::string(hosts);
    return true;
}

bool WinHttpSetTlsTrust(HINTERNET handle, bool verify, std::string_view caFile) {
    auto* session = As<Session>(handle, InternetHandle::Kind::Session);
    if (!session) return false;
    // A NUL alone is refused, as TlsWitness opens CA files through C strings, which would stop
    // there and name a different file. A line break is legal in a path.
    if (caFile.find('\0') != std::string_view::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    session->settings.verifyTls = verify;
    session->settings.caFile = caFile;
    return true;
}

bool WinHttpSetTimeouts(HINTERNET handle, int connectTimeoutMs, int progressTimeoutMs) {
    auto* session = As<Session>(handle, InternetHandle::Kind::Session);
    if (!session) return false;
    // Zero and negative values become 1 ms, the shortest limit, and do not mean "no limit": 0 and
    // -5 both give 1, 30000 stays as it is.
    session->settings.connectTimeoutMs = std::max(1, connectTimeoutMs);
    session->settings.progressTimeoutMs = std::max(1, progressTimeoutMs);
    return true;
}

bool WinHttpSetTimeLimit(HINTERNET handle, int64_t totalMs) {
    auto* session = As<Session>(handle, InternetHandle::Kind::Session);
    if (!session) return false;
    // The limit is fixed as a moment in time here, not when a request starts. With 60000, a
    // request sent 20 seconds after this call has 40 seconds left, and all requests that inherit
    // the setting share that one end.
    session->settings.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    return true;
}

bool WinHttpCancel(HINTERNET handle) {
    auto* session = As<Session>(handle, InternetHandle::Kind::Session);
    if (!session) return false;
    // This acts on the object behind the pointer and leaves the settings unchanged, so a copy of
    // the settings holding the same pointer sees the cancellation too.
    session->settings.cancel->Cancel();
    return true;
}

bool WinHttpSetProgress(HINTERNET handle, TransferProgress* progress) {
    auto* session = As<Session>(handle, InternetHandle::Kind::Session);
    if (!session) return false;
    // Just the pointer is kept, so the object must outlive every request that inherits it.
    session->settings.progress = progress;
    return true;
}

bool WinHttpCrackUrl(std::string_view url, size_t hostCapacity, size_t pathCapacity, UrlComponents& parts) {
    UrlComponents cracked;
    // Capacities count UTF-16 units and leave room for a terminator, hence >=: with a capacity of
    // 256, a host of 255 units fits and one of 256 is refused. The result is built in a local, so
    // a failure leaves the caller's parts untouched.
    if (!CrackHttpUrl(url, cracked) || Utf16Length(cracked.host) >= hostCapacity ||
        Utf16Length(cracked.path) >= pathCapacity) {
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return false;
    }
    parts = std::move(cracked);
    return true;
}

HINTERNET WinHttpConnect(HINTERNET handle, std::string_view host, uint16_t port) {
    auto* session = As<Session>(handle, InternetHandle::Kind::Session);
    if (!session) return nullptr;
    if (host.empty() || HoldsLineBreakOrNul(host)) {
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    // The settings are copied by value, so proxy, trust, timeouts, deadline and progress must be
    // set on the session before this call. Later changes to them do not reach this connection or
    // its requests.
    connection->settings = session->settings;
    connection->host = host;
    connection->port = port;
    return connection.release();
}

HINTERNET WinHttpOpenRequest(HINTERNET handle, std::string_view verb, std::string_view objectName,
                             std::string_view referrer, uint32_t flags) {
    auto* connection = As<Connection>(handle, InternetHandle::Kind::Connection);
    if (!connection) return nullptr;
    // A space in the verb would split the request line in the wrong place, so it is refused along
    // with line breaks and NUL.
    if (verb.empty() || HoldsLineBreakOrNul(verb) || verb.find(' ') != std::string_view::npos ||
        HoldsLineBreakOrNul(referrer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto request = std::make_unique<Request>();
    // The request takes its own copies and keeps no pointer to the connection, so the connection
    // handle may be closed first.
    request->settings = connection->settings;
    request->host = connection->host;
    request->port = connection->port;
    request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
    request->targetBytes = (flags & WINHTTP_FLAG_NULL_CODEPAGE) != 0 ? TargetBytes::Raw : TargetBytes::Local;
    request->verb = verb;
    request->objectName = objectName;
    request->referrer = referrer;
    return request.release();
}

bool WinHttpSetOption(HINTERNET handle, uint32_t option, std::string_view text) {
    auto* request = As<Request>(handle, InternetHandle::Kind::Request);
    if (!request) return false;
    if (option == WINHTTP_OPTION_PROXY_USERNAME)
        request->proxyUser = text;
    else if (option == WINHTTP_OPTION_PROXY_PASSWORD)
        request->proxyPassword = text;
    else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

bool WinHttpSetOption(HINTERNET handle, uint32_t option, uint32_t) {
    // Cookies, redirects and connection reuse are never done by the transport itself, so the
    // only numeric option there is asks for what is always the case.
    if (!As<Request>(handle, InternetHandle::Kind::Request)) return false;
    if (option != WINHTTP_OPTION_DISABLE_FEATURE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

bool WinHttpAddRequestHeaders(HINTERNET handle, std::string_view headers, uint32_t modifiers) {
    auto* request = As<Request>(handle, InternetHandle::Kind::Request);
    if (!request) return false;
    if (!request->headers.AddLines(headers, (modifiers & WINHTTP_ADDREQ_FLAG_REPLACE) != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

bool WinHttpSendRequest(HINTERNET handle, uint64_t totalLength) {
    auto* request = As<Request>(handle, InternetHandle::Kind::Request);
    // On a bad handle As has already set the error, and && keeps Send from running on null. The
    // order is send, write the body, receive, then query headers and read.
    return request && request->Send(totalLength);
}

bool WinHttpWriteData(HINTERNET handle, const void* data, uint64_t length, uint64_t* written) {
    auto* request = As<Request>(handle, InternetHandle::Kind::Request);
    return request && request->Write(data, length, written);
}

bool WinHttpReceiveResponse(HINTERNET handle) {
    auto* request = As<Request>(handle, InternetHandle::Kind::Request);
    return request && request->Receive();
}

bool WinHttpQueryHeaders(HINTERNET handle, uint32_t infoLevel, void* buffer, uint32_t* bufferLength,
                         uint32_t* index) {
    auto* request = As<Request>(handle, InternetHandle::Kind::Request);
    if (!request || !bufferLength) return false;
    const ResponseHead& response = request->Response();
    if (!response.Complete()) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return false;
    }
    std::string value;
    // A null index asks for the first match.
    if (const uint32_t error = HeaderValue(response, infoLevel, index ? *index : 0, value); error != 0) {
        SetLastError(error);
        return false;
    }
    // The size includes the terminating NUL. For status "200" a buffer of 3 fails and reports 4,
    // while a buffer of 4 succeeds and reports 3, the length without the NUL. A null buffer
    // therefore serves to ask for the size.
    const auto needed = static_cast<uint32_t>(value.size() + 1);
    if (!buffer || *bufferLength < needed) {
        *bufferLength = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(buffer, value.data(), value.size());
    static_cast<char*>(buffer)[value.size()] = '\0';
    *bufferLength = static_cast<uint32_t>(value.size());
    // The index advances after a successful copy and not before, so a size query and its retry see
    // the same cookie. A caller can repeat the Set-Cookie query until
    // ERROR_WINHTTP_HEADER_NOT_FOUND.
    if (index) ++*index;
    return true;
}

bool WinHttpReadData(HINTERNET handle, void* buffer, uint32_t toRead, uint32_t* read) {
    auto* request = As<Request>(handle, InternetHandle::Kind::Request);
    return request && request->Read(buffer, toRead, read);
}

bool WinHttpQueryExchange(HINTERNET handle, HttpExchange& exchange) {
    auto* request = As<Request>(handle, InternetHandle::Kind::Request);
    if (!request) return false;
    // Unlike WinHttpQueryHeaders, this does not ask for a complete response, so the record can
    // also be taken after a failure, as long as the handle is still open.
    exchange = request->Exchange();
    return true;
}

bool WinHttpCloseHandle(HINTERNET handle) {
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // This destroys one object and none of the handles opened from it, so each needs its own
    // close, exactly once. For a request, the destructor runs Release.
    delete handle;
    return true;
}
