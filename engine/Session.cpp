// THTTP, the session itself: construction, the frame of every request cycle, the GET and POST operations,
// cancel, and the class functions. Sending, the response and the body have files of their own.
#include "engine/Session.h"

#include "engine/ResponseHead.h"
#include "engine/TransferProgress.h"
#include "text/MarkSplit.h"
#include "text/UrlCodec.h"

#include <stdexcept>

// Runs one HTTP operation at a time on a session handle that lives as long as the object. Get and
// PostBuffer follow the same path: BeginOperation clears the old records, FRequestBody is set, the
// request is sent, ReceiveResponse settles redirects and ReadBody returns the text. A local guard
// then closes the request on each way out. Failures come back as an empty string with a trace
// line, except here, where a session that cannot open throws.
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

// The request and connection close here, before the members are destroyed and the session handle
// with them.
THTTP::~THTTP() {
    FAborted = true;
    CloseRequest(false);
    // FSession closes with its holder.
}

// FRedirectsLeft is left alone, so the redirect budget carries over from one operation to the
// next.
void THTTP::BeginOperation() {
    if (progress_) progress_->BeginOperation();
    FExchanges.clear();
    FBodyComplete = false;
    FRedirectLimitReached = false;
    FTraceLines.clear();
    FLastFailure = 0;
    FBodyLineBreaks.reset();
}

void THTTP::Trace(const std::string& msg) {
    // Read first, because building or writing the line could change the thread's last error.
    // Callers must likewise trace right after the failing call, or set the error themselves first.
    const uint32_t code = GetLastError();
    FLastFailure = code;
    TraceLine(DebugTraceLine(msg, code));
}

// Leaves FLastFailure as it was.
void THTTP::TraceNote(const std::string& msg) {
    TraceLine(DebugTraceLine(msg, GetLastError()));
}

void THTTP::TraceLine(const std::string& line) {
    FTraceLines.push_back(line);
    WriteDebugTraceLine(line);
}

void THTTP::Note(const std::string& line) {
    FTraceLines.push_back(line);
    WriteDebugTraceLine(line);
}

void THTTP::ResetResponse() {
    FResponseHeaders.clear();
    FLocation.clear();
    FServerDate.clear();
    // ReadBodyBytes counts up from this value to its limit, so a leftover count would end the next
    // body early.
    FBytesRead = 0;
    FReceivedBody.reset();
    FReceivedIsUtf8Text = false;
    FWireBody.reset();
    FContentDecoding = {};
    // Zero marks the clock as still running: CloseRequest writes the elapsed time only then.
    FElapsedMs = 0;
    FCodePage = cpNone;
    FCharsetName.clear();
}

// A redirect hop passes false, so the clock stops only at the operation's end. A start tick of
// 0xFFFFFFF0 and an end tick of 0x10 give 32 ms.
void THTTP::CloseRequest(bool stopClock) {
    if (FRequest) {
        // The record is queried through the request handle, so this must come before the handle
        // closes.
        HttpExchange exchange;
        if (WinHttpQueryExchange(FRequest, exchange))
            FExchanges.push_back(WithContentDecoding(std::move(exchange)));
    }
    FRequest.Close();
    FConnection.Close();
    // Unsigned 32-bit subtraction stays right across the tick counter's wrap-around.
    if (stopClock && FElapsedMs == 0) FElapsedMs = GetTickCount() - FStartTick;
}

// The exchange's sizes as the session saw them: the transport counts the bytes as they came; a
// body whose codings this session undid has its decoded size beside them. Hops whose bodies were
// never read keep what came.
HttpExchange THTTP::WithContentDecoding(HttpExchange exchange) const {
    exchange.contentEncoding = JoinedHeaderValues(exchange.responseHead, "Content-Encoding");
    // Saved before bodyBytes is overwritten: 1,000 bytes received that decode to 5,000 end as
    // wireBytes 1,000 and bodyBytes 5,000.
    exchange.wireBytes = exchange.bodyBytes;
    if (FContentDecoding.undone) {
        exchange.contentDecoded = true;
        exchange.bodyBytes = FContentDecoding.bodyBytes;
    }
    return exchange;
}

void THTTP::Cancel() {
    // FSession lives as long as the session, so another thread may reach it.
    WinHttpCancel(FSession);
}

void THTTP::ReportProgressTo(TransferProgress* progress) {
    progress_ = progress;
    WinHttpSetProgress(FSession, progress);
}

std::string THTTP::Get(const std::string& url, TCodePage codePage) {
    // The destructor runs after the return value is built, so CloseRequest already sees what
    // ReadBody recorded in FContentDecoding, and it runs on exceptions too.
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
            // The view points into the caller's buffer, which may be gone once this call returns.
            http->FRequestBody = {};
            http->CloseRequest(true);
        }
    } finish{this};
    BeginOperation();
    // Not a copy: the buffer must stay unchanged until the call ends, since a 307 or 308 sends it
    // again.
    FRequestBody = std::string_view(static_cast<const char*>(data), length);
    if (!SendRequest(url, "POST", length) || !SendBody(FRequestBody)) return {};
    if (!ReceiveResponse()) return {};
    return ReadBody(codePage, NoReadLimit);
}

// The leading :: picks the free function; without it this member would call itself without end.
// The same holds for the other wrappers of that form below.
std::string THTTP::Between(std::string_view text, std::string_view startMark, std::string_view endMark) {
    return ::Between(text, startMark, endMark);
}

std::string THTTP::SplitBetween(const std::string& text, std::string_view startMark, std::string_view endMark,
                                std::string& rest) {
    return ::SplitBetween(text, startMark, endMark, rest);
}

bool THTTP::CrackUrl(const std::string& url, std::string& host, std::string& path, uint16_t& port) {
    UrlComponents parts;
    // The outputs are assigned only after success, so a failed call leaves the caller's values
    // untouched.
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
