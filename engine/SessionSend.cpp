// Sending a request (a first one or a redirect hop): the URL cracked, the connection and request
// opened with the session's settings, the headers in their order, then the request line and
// headers sent; and a POST's body written.
#include "engine/Session.h"

#include "engine/RequestHeaders.h"
#include "engine/UrlText.h"
#include "text/Ascii.h"
#include "text/Hex.h"
#include "text/MarkSplit.h"

namespace {

// A request line pasted among the extra headers ("GET /path HTTP/1.1", the verb in any letter
// case): only a line that itself begins with "GET ", so that "GET " inside a value counts for
// nothing.
bool IsPastedRequestLine(std::string_view line) {
    return StartsWithNoCase(line, "GET ");
}

} // namespace

bool THTTP::SendRequest(const std::string& url, const std::string& verb, uint64_t totalLength) {
    return SendRequestTo(url, verb, totalLength, RequestOrigin::Typed);
}

bool THTTP::SendRequestTo(const std::string& urlText, const std::string& verb, uint64_t totalLength,
                          RequestOrigin origin) {
    // A hop passes the session's own FLocation, which the reset below empties.
    const std::string url = urlText;
    ResetResponse();
    FAborted = false;
    FStartTick = GetTickCount();
    FRequestUrl = url;
    FRequestVerb = verb;

    UrlComponents parts;
    if (!WinHttpCrackUrl(url, HostCapacity, PathCapacity, parts)) {
        Trace(origin == RequestOrigin::Redirect ? "Redirect Fail!" : "CrackUrl Fail!");
        return false;
    }
    // A Location's bytes are the server's own and go out as they are; typed text is local.
    const TargetBytes bytes = origin == RequestOrigin::Redirect ? TargetBytes::Raw : TargetBytes::Local;
    FRequestUrl = WireUrl(parts, bytes);
    // Cookies go only where they belong: the jar needs to know whom this request goes to, and the
    // user's own cookies belong to the host of the session's first request.
    FCookies->SetFirstRequestHost(parts.host);
    requestHost_ = parts.host;
    requestOverTls_ = UsesTls(parts);
    // The first eight characters are never searched: they hold "http://" and the host's first
    // character, or "https://".
    if (FAutoRedirect) FBaseUrl = url.substr(0, url.find('/', 8));
    if (!FExtraHeaders.empty() && FExtraHeaders.back() != '\n') FExtraHeaders += "\r\n";

    const std::optional<std::string> requestLineTarget = RequestLineTarget();
    uint32_t flags = WINHTTP_FLAG_REFRESH;
    if (UsesTls(parts)) flags |= WINHTTP_FLAG_SECURE;
    if (!requestLineTarget && bytes == TargetBytes::Raw) flags |= WINHTTP_FLAG_NULL_CODEPAGE;
    if (OpenRequest(parts, verb, requestLineTarget.value_or(parts.path), flags)) {
        AddRequestHeaders(verb, origin);
        if (WinHttpSendRequest(FRequest, totalLength)) return true;
    }
    Trace("SendRequest Fail!");
    TraceTlsFailure();
    return false;
}

// A refused TLS connection has one code for every reason; the line after it says which check
// refused it.
void THTTP::TraceTlsFailure() {
    HttpExchange exchange;
    if (FLastFailure != ERROR_WINHTTP_SECURE_FAILURE || !FRequest ||
        !WinHttpQueryExchange(FRequest, exchange) || exchange.tlsFailure.check == TlsCheck::None)
        return;
    TraceLine("TLS: " + exchange.tlsFailure.detail);
}

// The connection and the request with the options every request of the session gets.
bool THTTP::OpenRequest(const UrlComponents& parts, const std::string& verb, const std::string& objectName,
                        uint32_t flags) {
    FConnection = WinHttpConnect(FSession, parts.host, parts.port);
    if (!FConnection) return false;
    // Refuses, among others, a referrer that would break the request's framing.
    FRequest = WinHttpOpenRequest(FConnection, verb, objectName, FReferer, flags);
    if (!FRequest) return false;
    if (FUseProxy) {
        WinHttpSetOption(FRequest, WINHTTP_OPTION_PROXY_USERNAME, FProxyUser);
        WinHttpSetOption(FRequest, WINHTTP_OPTION_PROXY_PASSWORD, FProxyPassword);
    }
    uint32_t disabled = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
    if (!FKeepAlive) disabled |= WINHTTP_DISABLE_KEEP_ALIVE;
    WinHttpSetOption(FRequest, WINHTTP_OPTION_DISABLE_FEATURE, disabled);
    return true;
}

// A request line pasted among the extra headers overrides the path. The first such line counts;
// the path is taken as typed.
std::optional<std::string> THTTP::RequestLineTarget() const {
    for (size_t start = 0; start < FExtraHeaders.size();) {
        const size_t next = FExtraHeaders.find('\n', start);
        const std::string_view line = std::string_view(FExtraHeaders).substr(start, next - start);
        if (IsPastedRequestLine(line)) {
            const size_t end = AsciiUpper(line).find(" HTTP/1.", 4);
            if (end == std::string::npos || end == 4) return std::nullopt;
            return std::string(line.substr(4, end - 4));
        }
        if (next == std::string::npos) break;
        start = next + 1;
    }
    return std::nullopt;
}

// Each added with replace-and-add, so a later header of a name already present replaces the
// earlier one: the extra lines can override every default before them. An extra line the
// transport refuses is left out, never in silence: it is traced once, on the operation's first
// request (every hop leaves it out alike), without failing the operation.
void THTTP::AddRequestHeaders(const std::string& verb, RequestOrigin origin) {
    const uint32_t modifiers = WINHTTP_ADDREQ_FLAG_REPLACE | WINHTTP_ADDREQ_FLAG_ADD;
    WinHttpAddRequestHeaders(FRequest, "Accept: */*", modifiers);
    WinHttpAddRequestHeaders(FRequest, "Accept-Language: zh-cn", modifiers);
    WinHttpAddRequestHeaders(FRequest, "Cookie: " + FCookies->CookieHeaderFor(requestHost_, requestOverTls_),
                             modifiers);
    if (verb == "POST") {
        const std::string type = FContentType.empty() ? "application/x-www-form-urlencoded" : FContentType;
        WinHttpAddRequestHeaders(FRequest, "Content-Type: " + type, modifiers);
    }
    std::string rest = FExtraHeaders;
    for (;;) {
        const std::string line = ::SplitBetween(rest, "", "\r\n", rest);
        if (line.empty() && rest.empty()) break;
        if (line.empty() || WinHttpAddRequestHeaders(FRequest, line, modifiers)) continue;
        if (origin == RequestOrigin::Typed && !IsPastedRequestLine(line))
            TraceNote("AddHeader Fail! " + EscapeControlBytes(line));
    }
}

bool THTTP::IsRefusedHeaderLine(std::string_view line) {
    return !RequestHeaders::Accepts(line) && !IsPastedRequestLine(line);
}

uint64_t THTTP::WriteBody(const void* data, uint64_t length) {
    uint64_t written = 0;
    if (WinHttpWriteData(FRequest, data, length, &written)) return written;
    Trace("WriteData Fail!");
    return 0;
}

// A server may answer before it has read the whole body (413 Content Too Large) and stop reading
// it, on the first request as on a 307 or 308 hop that sends the body again. The write then ends
// short, and the answer is what counts: it is read whole and reported by what it is, so only a
// write that fails with no answer in sight is traced as a failure.
bool THTTP::SendBody(std::string_view body) {
    if (body.empty()) return true;
    uint64_t written = 0;
    if (WinHttpWriteData(FRequest, body.data(), body.size(), &written)) return true;
    const uint32_t why = GetLastError();
    if (ResponseHeadersArrived()) return true;
    SetLastError(why);
    Trace("WriteData Fail!");
    return false;
}
