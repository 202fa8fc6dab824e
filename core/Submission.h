// One submission, as the main window's Submit runs it, without any widget: the window's settings
// go in, everything the window shows afterwards comes out. The window and wendrop-cli both run
// submissions through here.
#pragma once

#include "engine/ContentDecoder.h"
#include "engine/Exchange.h"
#include "engine/TransferProgress.h"
#include "text/CodePage.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class THTTP;

// The controls a submission reads. Texts are local-code-page bytes.
struct SubmissionSettings {
    std::string url;                      // the URL field
    std::string method = "GET";           // the method box: exactly "GET" sends a GET, anything else a POST
    std::string postData;                 // the POST data box
    std::string referer;                  // the Referer field
    bool customCookie = false;            // "自定义Cookie"
    std::string cookieText;               // the Cookie box
    bool customHeader = false;            // "自定义HTTP头"
    std::vector<std::string> headerLines; // the header editor's key=value lines, in order
    bool autoRedirect = true;             // "自动重定向"
    bool autoCodePage = true;             // "自动解码"
    char decimalSeparator = '.';          // of the size in the status line
    // Limits of wendrop-cli's -m and --connect-timeout; running out fails with 12002.
    int connectTimeoutMs = 60000; // each connect (name lookup, TCP and TLS)
    int64_t maxTimeMs = 0;        // the whole submission, redirect hops included; 0 for none
    // wendrop-cli's --compressed: ask for compressed bodies (CompressedAcceptEncoding) unless the
    // custom headers name an Accept-Encoding of their own.
    bool compressed = false;
    // wendrop-cli's --charset: read the body in this set (a name CharsetNamed knows) instead of
    // as autoCodePage says; empty for that.
    std::string charset;
    // wendrop-cli's -x and --noproxy: a named proxy ("http://host:port", "" for the environment's
    // http_proxy, https_proxy and all_proxy) with its user and password, and the hosts that go
    // direct (unset: the environment's no_proxy). The password is a secret: no result holds it.
    std::string proxy;
    std::string proxyUser;
    std::string proxyPassword;
    std::optional<std::string> noProxy;
    // Certificates verified (peer and host name). Off (wendrop-cli's -k, the window's retry
    // without verification), any certificate is taken and every result says "not verified".
    bool verifyTls = true;
    std::string caFile; // a CA file trusted besides the system's store (--cacert); "" for none
};

// What --compressed asks for: every coding the engine undoes.
inline constexpr const char* CompressedAcceptEncoding = "gzip, deflate, br, zstd";

// What the submission writes back into the window, in local-code-page bytes.
struct SubmissionResult {
    std::string body; // the body as Get or Post returned it, for the response view
    // The body's bytes as received, after its content codings were undone, when they differ from
    // `body` (a body decoded to local text); nullopt when `body` holds them. Read them through
    // ReceivedBody().
    std::optional<std::string> receivedBytes;
    // `receivedBytes` are well-formed UTF-8 and `body` is their exact image in local text: the
    // body's text in UTF-8 is then those bytes. Read it through Utf8Text().
    bool receivedIsUtf8Text = false;
    // The body's bytes exactly as they came on the wire, when content codings were undone;
    // nullopt when the bytes received are those. Read them through WireBody().
    std::optional<std::string> wireBytes;
    // What became of the final response's content codings.
    ContentDecoding contentDecoding;
    TCodePage codePage = cpNone;
    // The set beyond the code pages the body was read in ("Shift_JIS"), codePage being cpNone
    // then; "" when codePage names it.
    std::string charset;
    std::string caption;           // of the response group: "HTML-" + the code page's or the set's name
    std::string statusText;        // " %fKB / %dms / %s / %s"
    bool cookieBoxWritten = false; // the Cookie box is rewritten only with custom cookies off
    std::string cookieText;        // the Cookie box afterwards
    std::string headersText;       // the Header box
    std::string refererText;       // the Referer field afterwards: the last response's Location
    uint32_t elapsedMs = 0;
    std::string server;             // the status line's server part (with its leading blank)
    std::string date;               // "yyyy-MM-dd hh:mm:ss" in local time, or ""
    std::vector<std::string> trace; // the debugger lines written during the submission
    // The custom header lines the transport refused, left out of every request ("X D: e").
    std::vector<std::string> refusedHeaders;
    bool received = false;               // a response arrived
    bool complete = false;               // a response arrived and its whole body came
    uint32_t errorCode = 0;              // the last failure's code (12029, 12002, ...), 0 when none
    std::vector<HttpExchange> exchanges; // each request of the submission as it went out and came back
    // The redirect budget (MaxRedirects) ran out: the final response is a redirect that was not
    // followed. Not a failure; every view says so.
    bool redirectLimitReached = false;
    // Which TLS check refused the request that failed, when one did (errorCode 12175).
    TlsFailure tlsFailure;
    // A TLS connection of this submission was made without verifying its certificate
    // (verifyTls off): every view says "not verified".
    bool tlsNotVerified = false;
    // The session's message ("InternetOpen Error!") when no session could be opened, with
    // `errorCode` saying why; nothing was sent then and every other field is empty.
    std::string sessionOpenFailure;

    // The body's bytes exactly as received: what a hex view, a saved body or base64 show.
    std::string_view ReceivedBody() const { return receivedBytes ? *receivedBytes : body; }
    // The body's text in UTF-8 when it is the bytes received, without converting `body` back.
    std::optional<std::string_view> Utf8Text() const {
        if (!receivedIsUtf8Text || !receivedBytes) return std::nullopt;
        return std::string_view(*receivedBytes);
    }
    // The body's bytes as they came on the wire, content coding kept: what --raw writes.
    std::string_view WireBody() const { return wireBytes ? std::string_view(*wireBytes) : ReceivedBody(); }
};

// The custom header lines (the header editor's "key=value" lines) that the session will leave
// out of its requests, as it gets them ("X D: e"): THTTP::IsRefusedHeaderLine decides. A blank
// line is none: it never becomes a header.
std::vector<std::string> RefusedHeaderLines(const std::vector<std::string>& headerLines);

// The URL actually fetched: the text as typed when it begins with "http://" or "https://" in any
// letter case, otherwise "http://" put in front of it.
std::string AddressToFetch(const std::string& urlField);

// The status panel's text for a body that reads back as `viewLength` bytes: its size in
// kilobytes of 1000 bytes, two decimals rounded half up.
std::string StatusText(size_t viewLength, uint32_t elapsedMs, const std::string& server,
                       const std::string& date, char decimalSeparator);

// Lets another thread stop a running submission: Stop() cancels the session's operation in
// progress, or, before the session exists, makes it stop as soon as it does.
class StopSwitch {
  public:
    void Stop();

    // For RunSubmission: the session that a Stop() reaches, and its release.
    void Attach(THTTP* http);
    void Detach();

  private:
    mutable std::mutex mutex_;
    THTTP* http_ = nullptr;
    bool stopped_ = false;
};

// Runs one submission. The session is created here and freed on every path; `current`, when
// given, points at it while it runs (nullptr otherwise); `stop`, when given, can cancel it from
// another thread; `progress`, when given, says how far its requests have come, for any thread
// to read while it runs (it must outlive the call). A session that cannot be created ends it at
// once, with `sessionOpenFailure`.
SubmissionResult RunSubmission(const SubmissionSettings& settings, THTTP** current = nullptr,
                               StopSwitch* stop = nullptr, TransferProgress* progress = nullptr);
