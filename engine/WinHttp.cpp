#include "WinHttp.h"

#include "Ascii.h"
#include "FuncLib.h"
#include "HugePages.h"
#include "UrlCodec.h"
#include "UrlText.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {

// Position of the first occurrence of `lowerNeedle` in `text`, ignoring the case of ASCII letters,
// without copying the text.
size_t FindNoCase(std::string_view text, std::string_view lowerNeedle) {
    if (lowerNeedle.empty() || text.size() < lowerNeedle.size()) return std::string_view::npos;
    const char first = lowerNeedle[0];
    const char firstUpper = AsciiUpper(first);
    const size_t last = text.size() - lowerNeedle.size();
    for (size_t i = 0; i <= last; ++i) {
        char c = text[i];
        if ((c == first || c == firstUpper) && StartsWithNoCase(text.substr(i), lowerNeedle)) return i;
    }
    return std::string_view::npos;
}

// The code page a charset label starts with, "utf8" and "x-gbk" among them; longer names with a
// matching start count ("big5-hkscs", "gb2312-80"), blanks are not skipped.
TCodePage CodePageOfCharset(std::string_view value) {
    if (!value.empty() && (value[0] == '"' || value[0] == '\'')) value.remove_prefix(1);
    for (std::string_view gbk : {"gbk", "gb2312", "gb18030", "x-gbk"})
        if (StartsWithNoCase(value, gbk)) return cpGBK;
    for (std::string_view utf8 : {"utf-8", "utf8"})
        if (StartsWithNoCase(value, utf8)) return cpUTF8;
    if (StartsWithNoCase(value, "big5")) return cpBig5;
    return cpNone;
}

// A body that needs no conversion is handed on without a copy: bodies can be very large.
std::string Decoded(std::string body, TCodePage codePage) {
    if (codePage == cpUTF8 || codePage == cpBig5) return ::DecodeText(body, codePage);
    return body;
}

bool IsFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

THTTP::THTTP(const std::string& proxy, const std::string& proxyUser, const std::string& proxyPassword,
             const std::string& userAgent) {
    FUserAgent = userAgent.empty() ? std::string(DefaultUserAgent) : userAgent;
    if (!proxy.empty()) {
        FUseProxy = true;
        FProxyUser = proxyUser;
        FProxyPassword = proxyPassword;
        FSession = WinHttpOpen(FUserAgent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy, 0);
    } else {
        FSession = WinHttpOpen(FUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, "", 0);
    }
    if (!FSession) throw std::runtime_error("InternetOpen Error!");
    FCookies = std::make_unique<TCookieMgr>();
}

THTTP::~THTTP() {
    FAborted = true;
    CloseRequest(false);
    // FSession closes with its holder.
}

void THTTP::BeginOperation() {
    FExchanges.clear();
    FBodyComplete = false;
    FTraceLines.clear();
    FLastFailure = 0;
}

void THTTP::Trace(const std::string& msg) {
    const uint32_t code = GetLastError();
    const std::string line = DebugTraceLine(msg, code);
    FTraceLines.push_back(line);
    FLastFailure = code;
    WriteDebugTraceLine(line);
}

void THTTP::ResetResponse() {
    FResponseHeaders.clear();
    FLocation.clear();
    FServerDate.clear();
    FBytesRead = 0;
    FElapsedMs = 0;
    FCodePage = cpNone;
}

void THTTP::CloseRequest(bool stopClock) {
    if (FRequest) {
        HttpExchange exchange;
        if (WinHttpQueryExchange(FRequest, exchange)) FExchanges.push_back(std::move(exchange));
    }
    FRequest.Close();
    FConnection.Close();
    // Unsigned 32-bit subtraction stays right across the tick counter's wrap-around.
    if (stopClock && FElapsedMs == 0) FElapsedMs = GetTickCount() - FStartTick;
}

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
    // The first eight characters are never searched: they hold "http://" and the host's first
    // character, or "https://".
    if (FAutoRedirect) FBaseUrl = url.substr(0, url.find('/', 8));
    if (!FExtraHeaders.empty() && FExtraHeaders.back() != '\n') FExtraHeaders += "\r\n";

    const std::optional<std::string> requestLineTarget = RequestLineTarget();
    uint32_t flags = WINHTTP_FLAG_REFRESH;
    if (UsesTls(parts)) flags |= WINHTTP_FLAG_SECURE;
    if (!requestLineTarget && bytes == TargetBytes::Raw) flags |= WINHTTP_FLAG_NULL_CODEPAGE;
    if (OpenRequest(parts, verb, requestLineTarget.value_or(parts.path), flags)) {
        AddRequestHeaders(verb);
        if (WinHttpSendRequest(FRequest, totalLength)) return true;
    }
    Trace("SendRequest Fail!");
    return false;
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

// A request line pasted among the extra headers ("GET /path HTTP/1.1", the verb in any letter
// case) overrides the path: only a line that itself begins with "GET ", so that "GET " inside a
// header's value changes nothing. The first such line counts; the path is taken as typed.
std::optional<std::string> THTTP::RequestLineTarget() const {
    for (size_t start = 0; start < FExtraHeaders.size();) {
        const size_t next = FExtraHeaders.find('\n', start);
        const std::string_view line = std::string_view(FExtraHeaders).substr(start, next - start);
        if (StartsWithNoCase(line, "GET ")) {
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
// earlier one: the extra lines can override every default before them.
void THTTP::AddRequestHeaders(const std::string& verb) {
    const uint32_t modifiers = WINHTTP_ADDREQ_FLAG_REPLACE | WINHTTP_ADDREQ_FLAG_ADD;
    WinHttpAddRequestHeaders(FRequest, "Accept: */*", modifiers);
    WinHttpAddRequestHeaders(FRequest, "Accept-Language: zh-cn", modifiers);
    WinHttpAddRequestHeaders(FRequest, "Cookie: " + FCookies->CookieHeader(), modifiers);
    if (verb == "POST") {
        const std::string type = FContentType.empty() ? "application/x-www-form-urlencoded" : FContentType;
        WinHttpAddRequestHeaders(FRequest, "Content-Type: " + type, modifiers);
    }
    std::string rest = FExtraHeaders;
    for (;;) {
        const std::string line = ::SplitBetween(rest, "", "\r\n", rest);
        if (line.empty() && rest.empty()) break;
        if (!line.empty()) WinHttpAddRequestHeaders(FRequest, line, modifiers);
    }
}

uint64_t THTTP::WriteBody(const void* data, uint64_t length) {
    uint64_t written = 0;
    if (WinHttpWriteData(FRequest, data, length, &written)) return written;
    Trace("WriteData Fail!");
    return 0;
}

bool THTTP::ReceiveResponse() {
    if (!WinHttpReceiveResponse(FRequest)) {
        Trace("RecvReponse Fail!");
        return false;
    }
    ReadSetCookies();
    ReadDateHeader();
    ReadLocationHeader();
    ReadRawHeaders();
    const int status = ResponseStatus();
    if (!FAutoRedirect || FLocation.empty() || FRedirectsLeft <= 0 || !IsFollowedRedirect(status))
        return true;

    --FRedirectsLeft;
    const std::string target = ResolveLocation(FLocation);
    CloseRequest(false);
    FLocation = target;
    // 307 and 308 repeat the method and the body; the others continue as a GET without body.
    const bool repeat = status == 307 || status == 308;
    const std::string verb = repeat ? FRequestVerb : std::string("GET");
    if (!repeat) FRequestBody = {};
    const std::string_view body = FRequestBody;
    if (!SendRequestTo(FLocation, verb, body.size(), RequestOrigin::Redirect)) return false;
    if (!body.empty() && WriteBody(body.data(), body.size()) == 0) return false;
    return ReceiveResponse();
}

void THTTP::ReadSetCookies() {
    if (!FRequest) return;
    uint32_t index = 0;
    for (;;) {
        uint32_t size = 0;
        WinHttpQueryHeaders(FRequest, WINHTTP_QUERY_SET_COOKIE, nullptr, &size, &index);
        if (size == 0) break;
        std::string value(size, '\0');
        if (!WinHttpQueryHeaders(FRequest, WINHTTP_QUERY_SET_COOKIE, value.data(), &size, &index)) break;
        value.resize(size);
        FCookies->AddCookieText(value);
    }
}

void THTTP::ReadHeaderInto(uint32_t infoLevel, std::string& field) {
    field.clear();
    if (!FRequest) return;
    uint32_t size = 0;
    WinHttpQueryHeaders(FRequest, infoLevel, nullptr, &size, nullptr);
    if (size == 0) return;
    std::string value(size, '\0');
    if (!WinHttpQueryHeaders(FRequest, infoLevel, value.data(), &size, nullptr)) return;
    value.resize(size);
    field = std::move(value);
}

void THTTP::ReadDateHeader() {
    ReadHeaderInto(WINHTTP_QUERY_DATE, FServerDate);
}
void THTTP::ReadLocationHeader() {
    ReadHeaderInto(WINHTTP_QUERY_LOCATION, FLocation);
}
void THTTP::ReadRawHeaders() {
    ReadHeaderInto(WINHTTP_QUERY_RAW_HEADERS_CRLF, FResponseHeaders);
}

bool THTTP::ResponseHeadersArrived() {
    uint32_t size = 0;
    WinHttpQueryHeaders(FRequest, WINHTTP_QUERY_STATUS_CODE, nullptr, &size, nullptr);
    return size != 0;
}

int THTTP::ResponseStatus() {
    std::string status;
    ReadHeaderInto(WINHTTP_QUERY_STATUS_CODE, status);
    return std::atoi(status.c_str());
}

std::string THTTP::ResolveLocation(const std::string& location) const {
    return ResolveReference(FRequestUrl.empty() ? FBaseUrl + "/" : FRequestUrl, location);
}

void THTTP::Cancel() {
    // FSession lives as long as the session, so another thread may reach it.
    WinHttpCancel(FSession);
}

std::string THTTP::GetCookies() const {
    return FCookies->CookieHeader();
}

void THTTP::SetCookies(const std::string& text) {
    FCookies->AddCookieText(text);
}

std::string THTTP::ReadBody(TCodePage codePage, uint64_t limit) {
    std::string body;
    ReserveForBody(body);
    size_t used = 0;
    FBodyComplete = false;
    try {
        while (FBytesRead < limit) {
            // Read straight into the text: a body can be very large, and each copy costs.
            body.resize(used + ReadChunk);
            uint32_t count = 0;
            if (!WinHttpReadData(FRequest, body.data() + used, ReadChunk, &count)) {
                // Cut short: what came is still returned, and the trace says why.
                Trace("ReadData Fail!");
                break;
            }
            if (FAborted) break;
            if (count == 0) {
                FBodyComplete = true;
                break;
            }
            count = static_cast<uint32_t>(std::min<uint64_t>(count, limit - FBytesRead));
            FBytesRead += count;
            used += count; // every byte, zero bytes included
        }
    } catch (const std::bad_alloc&) {
        // A body larger than memory can hold is refused with a reason rather than cut silently.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        Trace("ReadData Fail!");
    }
    if (FBytesRead >= limit) FBodyComplete = true; // all that was asked for
    body.resize(used);
    return DetectAndDecode(std::move(body), codePage);
}

// Room for the announced body, so it never has to be copied while it grows. Only room is taken
// from the announcement: the body is still read until the transport reports its end.
void THTTP::ReserveForBody(std::string& body) const {
    const std::string length = ::Between(AsciiLower(FResponseHeaders), "\ncontent-length:", "\r");
    const unsigned long long announced = std::strtoull(length.c_str(), nullptr, 10);
    try {
        ReserveLarge(body, static_cast<size_t>(std::min<unsigned long long>(announced, MaxBodyReservation)) +
                               ReadChunk);
    } catch (const std::bad_alloc&) {
        // The body then grows as it comes.
    }
}

std::string THTTP::DetectAndDecode(std::string body, TCodePage codePage) {
    if (codePage != cpAuto) {
        FCodePage = codePage;
        return Decoded(std::move(body), codePage);
    }
    FCodePage = cpNone;
    std::string_view charset;
    bool found = false;
    // The first Content-Type header decides whenever it names a charset at all.
    const std::string contentType = ::Between(AsciiLower(FResponseHeaders), "\ncontent-type:", "\r");
    if (size_t at = contentType.find("charset="); at != std::string::npos) {
        charset = std::string_view(contentType).substr(at + 8);
        found = true;
    }
    if (!found) {
        // Otherwise the body's first "charset=", and only when it stands inside a meta tag (or
        // before any tag at all).
        size_t at = FindNoCase(body, "charset=");
        if (at != std::string::npos && at > 0) {
            size_t tag = body.rfind('<', at - 1);
            if (tag != std::string::npos && !StartsWithNoCase(std::string_view(body).substr(tag + 1), "meta"))
                at = std::string::npos;
        }
        if (at != std::string::npos) {
            charset = std::string_view(body).substr(at + 8);
            found = true;
        }
    }
    if (found) FCodePage = CodePageOfCharset(charset);
    return Decoded(std::move(body), FCodePage);
}

std::string THTTP::Get(const std::string& url, TCodePage codePage) {
    struct Finish {
        THTTP* http;
        ~Finish() { http->CloseRequest(true); }
    } finish{this};
    BeginOperation();
    FRequestBody = {};
    if (SendRequest(url, "GET", 0) && ReceiveResponse()) return ReadBody(codePage, NoReadLimit);
    return {};
}

std::string THTTP::Post(const std::string& url, const std::string& data, TCodePage codePage) {
    return PostBuffer(url, data.data(), data.size(), codePage);
}

std::string THTTP::PostBuffer(const std::string& url, const void* data, uint64_t length, TCodePage codePage) {
    struct Finish {
        THTTP* http;
        ~Finish() {
            http->FRequestBody = {};
            http->CloseRequest(true);
        }
    } finish{this};
    BeginOperation();
    FRequestBody = std::string_view(static_cast<const char*>(data), length);
    if (!SendRequest(url, "POST", length)) return {};
    // A server may answer before it has read the whole body (413 Content Too Large): the body's
    // failure is traced, and the answer is still taken.
    if (length > 0 && WriteBody(data, length) == 0 && !ResponseHeadersArrived()) return {};
    if (!ReceiveResponse()) return {};
    return ReadBody(codePage, NoReadLimit);
}

std::string THTTP::Between(std::string_view text, std::string_view startMark, std::string_view endMark) {
    return ::Between(text, startMark, endMark);
}

std::string THTTP::SplitBetween(const std::string& text, std::string_view startMark, std::string_view endMark,
                                std::string& rest) {
    return ::SplitBetween(text, startMark, endMark, rest);
}

bool THTTP::CrackUrl(const std::string& url, std::string& host, std::string& path, uint16_t& port) {
    UrlComponents parts;
    if (!WinHttpCrackUrl(url, HostCapacity, PathCapacity, parts)) return false;
    host = std::move(parts.host);
    path = std::move(parts.path);
    port = parts.port;
    return true;
}

TDateTime THTTP::ParseHttpDate(std::string_view text) {
    return ::ParseHttpDate(text);
}

std::string THTTP::DecodeText(std::string_view text, TCodePage codePage) {
    return ::DecodeText(text, codePage);
}

std::string THTTP::EncodeText(std::string_view text, TCodePage codePage) {
    return ::EncodeText(text, codePage);
}

std::string THTTP::UrlEncode(std::string_view text, TCodePage codePage) {
    return ::UrlEncode(text, codePage);
}

std::string THTTP::UrlDecode(std::string_view text, TCodePage codePage) {
    return ::UrlDecode(text, codePage);
}
