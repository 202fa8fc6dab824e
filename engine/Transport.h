// The transport operations a session runs its request cycles with: a synchronous HTTP client
// with session, connection and request handles, options, header queries that report the size
// first and fetch second, and a thread-local last-error code. Implemented on libcurl in
// CurlTransport.cpp. All texts are bytes in the local code page and pass to the wire unchanged.
#pragma once

#include "engine/Exchange.h"
#include "engine/UrlComponents.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct InternetHandle;
using HINTERNET = InternetHandle*;
class TransferProgress;

// Access types of WinHttpOpen.
constexpr uint32_t WINHTTP_ACCESS_TYPE_DEFAULT_PROXY = 0; // the environment's proxy settings
constexpr uint32_t WINHTTP_ACCESS_TYPE_NAMED_PROXY = 3;

// Flags of WinHttpOpenRequest.
constexpr uint32_t WINHTTP_FLAG_REFRESH = 0x100;
// The object name's bytes of 0x80 and above are escaped as they are, not converted from the local
// code page first: a redirect's Location holds the server's own bytes.
constexpr uint32_t WINHTTP_FLAG_NULL_CODEPAGE = 0x8;
constexpr uint32_t WINHTTP_FLAG_SECURE = 0x800000;

// Options of WinHttpSetOption.
constexpr uint32_t WINHTTP_OPTION_DISABLE_FEATURE = 63;
constexpr uint32_t WINHTTP_OPTION_PROXY_USERNAME = 0x1002;
constexpr uint32_t WINHTTP_OPTION_PROXY_PASSWORD = 0x1003;
constexpr uint32_t WINHTTP_DISABLE_COOKIES = 1;
constexpr uint32_t WINHTTP_DISABLE_REDIRECTS = 2;
constexpr uint32_t WINHTTP_DISABLE_KEEP_ALIVE = 8;

// Modifiers of WinHttpAddRequestHeaders.
constexpr uint32_t WINHTTP_ADDREQ_FLAG_ADD = 0x20000000;
constexpr uint32_t WINHTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

// Info levels of WinHttpQueryHeaders.
constexpr uint32_t WINHTTP_QUERY_DATE = 9;
constexpr uint32_t WINHTTP_QUERY_STATUS_CODE = 19;
constexpr uint32_t WINHTTP_QUERY_RAW_HEADERS_CRLF = 22;
constexpr uint32_t WINHTTP_QUERY_LOCATION = 33;
constexpr uint32_t WINHTTP_QUERY_SET_COOKIE = 43;

// Last-error codes, with the numbers users of the platform client know from its messages.
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t ERROR_WINHTTP_TIMEOUT = 12002;
constexpr uint32_t ERROR_WINHTTP_INTERNAL_ERROR = 12004;
constexpr uint32_t ERROR_WINHTTP_INVALID_URL = 12005;
constexpr uint32_t ERROR_WINHTTP_NAME_NOT_RESOLVED = 12007;
constexpr uint32_t ERROR_WINHTTP_OPERATION_CANCELLED = 12017;
constexpr uint32_t ERROR_WINHTTP_INCORRECT_HANDLE_STATE = 12019;
constexpr uint32_t ERROR_WINHTTP_CANNOT_CONNECT = 12029;
constexpr uint32_t ERROR_WINHTTP_CONNECTION_ERROR = 12030;
constexpr uint32_t ERROR_WINHTTP_HEADER_NOT_FOUND = 12150;
constexpr uint32_t ERROR_WINHTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr uint32_t ERROR_WINHTTP_SECURE_FAILURE = 12175;
constexpr uint32_t ERROR_WINHTTP_HEADER_SIZE_OVERFLOW = 12182;

// Default transport timeouts: connecting (name lookup, TCP and TLS), then silence while sending
// or receiving.
constexpr int DefaultConnectTimeoutMs = 60000;
constexpr int DefaultProgressTimeoutMs = 30000;

// The calling thread's last error, set by every failing operation below.
uint32_t GetLastError();
void SetLastError(uint32_t code);

// Milliseconds since an arbitrary start, wrapping at 2^32. Tests may replace the source.
uint32_t GetTickCount();
void SetTickSourceForTesting(std::function<uint32_t()> source); // nullptr restores the clock

// A session: the user agent and the proxy choice for every request under it. A user agent or
// proxy name holding CR, LF or NUL is refused (ERROR_INVALID_PARAMETER): no handle.
HINTERNET WinHttpOpen(std::string_view userAgent, uint32_t accessType, std::string_view proxyName,
                      uint32_t flags);

// Hosts that requests opened afterwards under `session` reach directly, whatever proxy the
// session or the environment names: libcurl's no-proxy list ("*", hosts, domains, addresses),
// which replaces the environment's no_proxy. Refused (ERROR_INVALID_PARAMETER) with CR, LF or NUL.
bool WinHttpSetProxyBypass(HINTERNET session, std::string_view hosts);

// Certificates of the requests opened afterwards under `session`: verified (peer and host name)
// or taken as they come, and `caFile` ("" for none) trusted besides the system's CA store and
// WENDROP_CA_BUNDLE. Refused (ERROR_INVALID_PARAMETER) with a NUL in `caFile`.
bool WinHttpSetTlsTrust(HINTERNET session, bool verify, std::string_view caFile);

// Timeouts of the requests opened afterwards under `session`.
bool WinHttpSetTimeouts(HINTERNET session, int connectTimeoutMs, int progressTimeoutMs);
// A limit over everything done under `session` from now on: an operation still running
// `totalMs` from now fails with ERROR_WINHTTP_TIMEOUT, and so does every later one.
bool WinHttpSetTimeLimit(HINTERNET session, int64_t totalMs);
// From any thread: the operation in progress under `session` fails with
// ERROR_WINHTTP_OPERATION_CANCELLED within moments, and so does every later one. What a request
// received before stays readable.
bool WinHttpCancel(HINTERNET session);

// Requests opened afterwards under `session` report how far they have come to `progress` (nullptr:
// to nothing), which must outlive them; any thread may read it meanwhile.
bool WinHttpSetProgress(HINTERNET session, TransferProgress* progress);

// Splits `url`; fails (ERROR_WINHTTP_INVALID_URL) unless it is http or https with a host that fits
// `hostCapacity` characters and a path that fits `pathCapacity`, both counting a terminating zero.
bool WinHttpCrackUrl(std::string_view url, size_t hostCapacity, size_t pathCapacity, UrlComponents& parts);

HINTERNET WinHttpConnect(HINTERNET session, std::string_view host, uint16_t port);

// An empty `objectName` asks for the root. `referrer` may be empty.
HINTERNET WinHttpOpenRequest(HINTERNET connection, std::string_view verb, std::string_view objectName,
                             std::string_view referrer, uint32_t flags);

bool WinHttpSetOption(HINTERNET handle, uint32_t option, std::string_view text);
bool WinHttpSetOption(HINTERNET handle, uint32_t option, uint32_t value);

// Adds header lines (several may be given, separated by CR LF). With WINHTTP_ADDREQ_FLAG_REPLACE
// a header of the same name (any letter case) is replaced in place. A line without a name, or one
// holding a lone CR, LF or a NUL, is refused and the call reports failure; the other lines stay.
bool WinHttpAddRequestHeaders(HINTERNET request, std::string_view headers, uint32_t modifiers);

// Connects and sends the request line and headers; `totalLength` body bytes are to follow.
// Lengths are 64-bit: a body of 4 GiB or more is announced and sent whole.
bool WinHttpSendRequest(HINTERNET request, uint64_t totalLength);
bool WinHttpWriteData(HINTERNET request, const void* data, uint64_t length, uint64_t* written);
// Waits for the final response's status line and headers (1xx responses are skipped).
// Header lines past 100 KiB each or 300 KiB in all fail with ERROR_WINHTTP_HEADER_SIZE_OVERFLOW.
bool WinHttpReceiveResponse(HINTERNET request);

// Without a buffer, or with one too small, stores the size needed (terminating zero included) in
// *bufferLength and fails with ERROR_INSUFFICIENT_BUFFER. With a buffer large enough, copies the
// value and a zero, stores the value's length and advances *index when given. A header the
// response lacks fails with ERROR_WINHTTP_HEADER_NOT_FOUND and leaves *bufferLength alone.
bool WinHttpQueryHeaders(HINTERNET request, uint32_t infoLevel, void* buffer, uint32_t* bufferLength,
                         uint32_t* index);

// Up to `toRead` body bytes; *read is 0 at the end of the body.
bool WinHttpReadData(HINTERNET request, void* buffer, uint32_t toRead, uint32_t* read);

// What `request` sent and received so far, and the times libcurl measured for it.
bool WinHttpQueryExchange(HINTERNET request, HttpExchange& exchange);

bool WinHttpCloseHandle(HINTERNET handle);
