#include "core/Submission.h"

#include "core/ViewText.h"
#include "engine/Session.h"
#include "text/Ascii.h"
#include "text/Charset.h"
#include "text/MarkSplit.h"

#include <algorithm>
#include <memory>

namespace {

// Calls `take` with each header editor line as the session takes it: the "useragent" line (key
// in any case) as the user agent, every other line as an extra header "key: value". A blank line
// is no header at all.
template <class Take> void ForEachHeaderLine(const std::vector<std::string>& lines, Take&& take) {
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        std::string value;
        std::string key = SplitBetween(line, "", "=", value);
        if (AsciiLower(key) == "useragent")
            take(value, true);
        else
            take(key + ": " + value, false);
    }
}

// --compressed's Accept-Encoding, unless the header editor's lines name one of their own.
void AddAcceptEncoding(const SubmissionSettings& settings, std::string& extraHeaders) {
    if (!settings.compressed) return;
    if (settings.customHeader)
        for (const std::string& line : settings.headerLines) {
            std::string value;
            if (EqualsNoCase(SplitBetween(line, "", "=", value), "Accept-Encoding")) return;
        }
    extraHeaders += std::string("Accept-Encoding: ") + CompressedAcceptEncoding + "\r\n";
}

void SplitHeaderLines(const std::vector<std::string>& lines, std::string& userAgent,
                      std::string& extraHeaders) {
    ForEachHeaderLine(lines, [&](const std::string& text, bool isUserAgent) {
        if (isUserAgent)
            userAgent = text;
        else
            extraHeaders += text + "\r\n";
    });
}

} // namespace

std::vector<std::string> RefusedHeaderLines(const std::vector<std::string>& headerLines) {
    std::vector<std::string> refused;
    ForEachHeaderLine(headerLines, [&](const std::string& text, bool isUserAgent) {
        if (!isUserAgent && THTTP::IsRefusedHeaderLine(text)) refused.push_back(text);
    });
    return refused;
}

std::string AddressToFetch(const std::string& urlField) {
    // Typed with its scheme, in any letter case, the address is fetched as typed; anything else
    // is taken as host and path of a plain http address, so "ftp://x" still fails.
    if (StartsWithNoCase(urlField, "http://") || StartsWithNoCase(urlField, "https://")) return urlField;
    return "http://" + urlField;
}

std::string StatusText(size_t viewLength, uint32_t elapsedMs, const std::string& server,
                       const std::string& date, char decimalSeparator) {
    // Kilobytes of 1000 bytes with two decimals, rounded half up in decimal. The byte count is
    // exact, so it is rounded as an integer: as a double, 1015 / 1000.0 lies just below 1.015
    // and would round to 1.01.
    const size_t hundredths = viewLength / 10 + (viewLength % 10 >= 5 ? 1 : 0);
    const size_t fraction = hundredths % 100;
    std::string sizeText = std::to_string(hundredths / 100);
    sizeText += decimalSeparator;
    sizeText += static_cast<char>('0' + fraction / 10);
    sizeText += static_cast<char>('0' + fraction % 10);
    return " " + sizeText + "KB / " + std::to_string(static_cast<int32_t>(elapsedMs)) + "ms / " + server +
           " / " + date;
}

void StopSwitch::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (http_) http_->Cancel();
}

void StopSwitch::Attach(THTTP* http) {
    std::lock_guard lock(mutex_);
    http_ = http;
    if (stopped_) http_->Cancel();
}

void StopSwitch::Detach() {
    std::lock_guard lock(mutex_);
    http_ = nullptr;
}

namespace {

// The settings of the session that the window's controls do not hold, and wendrop-cli's limits.
void ConfigureSession(THTTP& http, const SubmissionSettings& settings, const std::string& extraHeaders) {
    http.FExtraHeaders = extraHeaders;
    if (settings.customCookie) http.SetCookies(settings.cookieText);
    http.FAutoRedirect = settings.autoRedirect;
    http.FReferer = settings.referer;
    if (!settings.charset.empty()) http.FReadAs = CharsetNamed(settings.charset);
    WinHttpSetTimeouts(http.FSession, settings.connectTimeoutMs, DefaultProgressTimeoutMs);
    WinHttpSetTlsTrust(http.FSession, settings.verifyTls, settings.caFile);
    if (settings.noProxy) WinHttpSetProxyBypass(http.FSession, *settings.noProxy);
    if (settings.maxTimeMs > 0) WinHttpSetTimeLimit(http.FSession, settings.maxTimeMs);
}

// Everything the window shows afterwards, and what the session recorded of the exchange.
void TakeResults(const THTTP& http, const SubmissionSettings& settings, SubmissionResult& result) {
    result.codePage = http.FCodePage;
    result.charset = http.FCharsetName;
    result.caption = "HTML-" + CharsetCaptionName(Charset{http.FCodePage, http.FCharsetName});
    result.contentDecoding = http.FContentDecoding;
    const TDateTime serverDate = THTTP::ParseHttpDate(http.FServerDate);
    result.date = serverDate != 0 ? FormatDateTime(serverDate) : std::string();
    result.server = THTTP::Between(http.FResponseHeaders, "Server:", "\r\n");
    result.elapsedMs = http.FElapsedMs;
    result.statusText = StatusText(ViewReadBackLength(result.body, http.FBodyLineBreaks), result.elapsedMs,
                                   result.server, result.date, settings.decimalSeparator);
    result.cookieBoxWritten = !settings.customCookie;
    result.cookieText = settings.customCookie ? settings.cookieText : http.GetCookies();
    result.headersText = http.FResponseHeaders;
    result.refererText = http.FLocation;
    result.received = !http.FResponseHeaders.empty();
    result.complete = result.received && http.FBodyComplete;
    result.errorCode = http.FLastFailure;
    result.exchanges = http.FExchanges;
    result.redirectLimitReached = http.FRedirectLimitReached;
    if (result.errorCode == ERROR_WINHTTP_SECURE_FAILURE && !result.exchanges.empty())
        result.tlsFailure = result.exchanges.back().tlsFailure;
    result.tlsNotVerified =
        !settings.verifyTls &&
        std::any_of(result.exchanges.begin(), result.exchanges.end(),
                    [](const HttpExchange& e) { return e.tls && !e.tls->protocol.empty(); });
    result.trace = http.FTraceLines;
}

} // namespace

SubmissionResult RunSubmission(const SubmissionSettings& settings, THTTP** current, StopSwitch* stop,
                               TransferProgress* progress) {
    std::string userAgent, extraHeaders;
    if (settings.customHeader) SplitHeaderLines(settings.headerLines, userAgent, extraHeaders);
    AddAcceptEncoding(settings, extraHeaders);

    SubmissionResult result;
    std::unique_ptr<THTTP> http;
    try {
        http = std::make_unique<THTTP>(settings.proxy, settings.proxyUser, settings.proxyPassword, userAgent);
    } catch (const std::runtime_error& e) {
        // Only the session's creation throws, and the transport has said why.
        result.sessionOpenFailure = e.what();
        result.errorCode = GetLastError();
        if (current) *current = nullptr;
        return result;
    }
    struct Release {
        THTTP** current;
        StopSwitch* stop;
        ~Release() {
            if (stop) stop->Detach();
            if (current) *current = nullptr;
        }
    } release{current, stop};
    if (current) *current = http.get();
    if (stop) stop->Attach(http.get());

    ConfigureSession(*http, settings, extraHeaders);
    http->ReportProgressTo(progress);
    if (settings.customHeader) result.refusedHeaders = RefusedHeaderLines(settings.headerLines);
    const TCodePage codePage = settings.autoCodePage ? cpAuto : cpNone;
    const std::string address = AddressToFetch(settings.url);
    result.body = settings.method == "GET" ? http->Get(address, codePage)
                                           : http->Post(address, settings.postData, codePage);
    TakeResults(*http, settings, result);
    result.receivedBytes = std::move(http->FReceivedBody);
    result.receivedIsUtf8Text = http->FReceivedIsUtf8Text; // only ever set beside the bytes
    result.wireBytes = std::move(http->FWireBody);
    return result;
}
