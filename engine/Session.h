// THTTP, the HTTP session: one transport session, one cookie jar, the settings that shape every
// request, the handles of the request in progress and what the last response brought back.
// The class functions (Between, CrackUrl, DecodeText, ...) need no session object.
#pragma once

#include "engine/ContentDecoder.h"
#include "engine/CookieJar.h"
#include "engine/DateTime.h"
#include "engine/Exchange.h"
#include "engine/InternetHandleHolder.h"
#include "engine/Transport.h"
#include "text/Charset.h"
#include "text/CodePage.h"
#include "text/LineBreaks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct BodyPlan;
struct BodyOutcome;
class BodyPipeline;
class ReservedRoomFiller;

// A session follows at most this many redirects in all, however many requests it makes.
constexpr int32_t MaxRedirects = 8;
// Body bytes asked for by each read.
constexpr uint32_t ReadChunk = 4096;
// The most room taken ahead for a body from its announced length; a larger body still grows.
constexpr uint64_t MaxBodyReservation = 1ull << 30;
// ReadBody's limit meaning "the whole body". Sizes are 64-bit throughout: a body or a POST of
// 4 GiB or more is read and sent whole, never cut at 32 bits.
constexpr uint64_t NoReadLimit = ~uint64_t{0};

// Capacities CrackUrl gives the host and path, a terminating zero included.
constexpr size_t HostCapacity = 256;
constexpr size_t PathCapacity = 2048;

inline constexpr const char* DefaultUserAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Writes one line to the debugger output: `msg`, followed by " error:<code>" when the thread's
// last error is not 0.
void DebugTrace(const std::string& msg);
// The line DebugTrace writes for `msg` and the error `code`.
std::string DebugTraceLine(const std::string& msg, uint32_t code);
// Writes a finished line to the debugger output.
void WriteDebugTraceLine(const std::string& line);
// Where debugger lines go: standard error by default; nullptr restores that. Lines from any
// thread reach the sink one at a time; the sink must not write debugger lines itself.
using DebugTraceSink = std::function<void(const std::string& line)>;
void SetDebugTraceSink(DebugTraceSink sink);

class THTTP {
  public:
    // Raises std::runtime_error("InternetOpen Error!") when the transport cannot open a session.
    THTTP(const std::string& proxy = "", const std::string& proxyUser = "",
          const std::string& proxyPassword = "", const std::string& userAgent = "");
    ~THTTP();
    THTTP(const THTTP&) = delete;
    THTTP& operator=(const THTTP&) = delete;

    // Set only while the session is destroyed, and read by the body loop between chunks; a
    // request in progress is stopped by Cancel(), not by this.
    bool FAborted = false;
    std::string FBaseUrl;     // scheme://host:port of the last URL sent while auto-redirecting
    std::string FContentType; // POST content type; empty means form-urlencoded
    // Kept as a setting of the session, which the program never changes: the transport opens a
    // fresh connection for every request and closes it afterwards whatever its value.
    bool FKeepAlive = false;
    bool FAutoRedirect = true; // follow redirects
    int32_t FRedirectsLeft = MaxRedirects;
    std::string FReferer;         // referrer of every request, redirect hops included
    std::string FExtraHeaders;    // extra header lines, each ended by CR LF
    std::string FResponseHeaders; // status line and headers of the last response
    std::string FLocation;        // Location of the last response (resolved just before a hop)
    std::string FServerDate;      // Date of the last response, as received
    uint32_t FStartTick = 0;      // tick count at the latest send
    uint32_t FElapsedMs = 0;      // from the latest send to the stop of the clock
    uint64_t FBytesRead = 0;      // body bytes taken from the last response
    // The last body's bytes as received (after its content codings were undone), when they were
    // converted to local text and so differ from the text returned; nullopt when the text returned
    // is those bytes.
    std::optional<std::string> FReceivedBody;
    // FReceivedBody is well-formed UTF-8 and the text returned its exact image in local text.
    bool FReceivedIsUtf8Text = false;
    // The line breaks of the text returned for the last body, counted as it came; nullopt when
    // they were not counted.
    std::optional<LineBreakCounter> FBodyLineBreaks;
    // The last body's bytes exactly as they came on the wire, when content codings were undone;
    // nullopt when the bytes received are those.
    std::optional<std::string> FWireBody;
    // What became of the last body's content codings (Content-Encoding).
    ContentDecoding FContentDecoding;
    TCodePage FCodePage = cpNone; // what the last body was decoded from
    // The set beyond the code pages the last body was read in ("Shift_JIS"), FCodePage then being
    // cpNone; empty when FCodePage names it.
    std::string FCharsetName;
    // When set, bodies are read in this set instead of the code page Get or Post asks for.
    std::optional<Charset> FReadAs;
    // The session owns its handles: each is closed when replaced and at destruction, the request
    // before the connection before the session.
    InternetHandleHolder FSession;
    InternetHandleHolder FConnection;
    InternetHandleHolder FRequest;
    bool FUseProxy = false;
    std::string FProxyUser;
    std::string FProxyPassword;
    std::string FUserAgent;
    std::unique_ptr<TCookieMgr> FCookies;
    // The URL and verb of the request in progress, and the body of the POST in progress: a relative
    // Location resolves against that URL, and a 307 or 308 sends the same method and body again.
    std::string FRequestUrl;
    std::string FRequestVerb;
    std::string_view FRequestBody;
    // One record per request of the last Get or Post (redirect hops included), reset with it.
    std::vector<HttpExchange> FExchanges;
    // True when the last Get or Post read its response's body to the end (or ReadBody its limit);
    // false when it got no response, or the body came short (cut, broken framing, silence,
    // cancel), in which case the bytes that came are still returned.
    bool FBodyComplete = false;
    // True when the last Get or Post met a redirect it would have followed but for the spent
    // budget: its final response is that redirect.
    bool FRedirectLimitReached = false;
    // The error code of the last failure traced by this session, 0 when none.
    uint32_t FLastFailure = 0;
    // The debugger lines this session wrote during its last Get or Post, in order; another session
    // on another thread never adds to them.
    std::vector<std::string> FTraceLines;

    // From any thread: the operation in progress fails with ERROR_WINHTTP_OPERATION_CANCELLED within
    // moments, with its trace line, keeping what came so far; so does every later one.
    void Cancel();
    // Every later Get or Post reports how far its requests have come to `progress` (nullptr: to
    // nothing), which must outlive the session; another thread may read it meanwhile.
    void ReportProgressTo(TransferProgress* progress);

    void ResetResponse();
    bool SendRequest(const std::string& url, const std::string& verb, uint64_t totalLength);
    uint64_t WriteBody(const void* data, uint64_t length);
    bool SendBody(std::string_view body);
    bool ReceiveResponse();
    std::string ReadBody(TCodePage codePage, uint64_t limit);
    std::string DetectAndDecode(std::string body, TCodePage codePage);
    void CloseRequest(bool stopClock);
    std::string Get(const std::string& url, TCodePage codePage);
    std::string Post(const std::string& url, const std::string& data, TCodePage codePage);
    std::string PostBuffer(const std::string& url, const void* data, uint64_t length, TCodePage codePage);
    std::string GetCookies() const;
    void SetCookies(const std::string& text);
    void ReadSetCookies();
    void ReadDateHeader();
    void ReadLocationHeader();
    void ReadRawHeaders();
    std::string ResolveLocation(const std::string& location) const;

    // Whether the session leaves `line`, one of its extra header lines, out of its requests and
    // traces it ("AddHeader Fail! X D: e error:87"): the transport refuses it, and it is no pasted
    // request line ("GET /path HTTP/1.1"), which serves as the request line instead.
    static bool IsRefusedHeaderLine(std::string_view line);

    static std::string Between(std::string_view text, std::string_view startMark, std::string_view endMark);
    static std::string SplitBetween(const std::string& text, std::string_view startMark,
                                    std::string_view endMark, std::string& rest);
    static bool CrackUrl(const std::string& url, std::string& host, std::string& path, uint16_t& port);
    static TDateTime ParseHttpDate(std::string_view text);
    static std::string DecodeText(std::string_view text, TCodePage codePage);
    static std::string EncodeText(std::string_view text, TCodePage codePage);
    static std::string UrlEncode(std::string_view text, TCodePage codePage);
    static std::string UrlDecode(std::string_view text, TCodePage codePage);

  private:
    // Host and transport of the request in progress: the cookies it may carry, and the host that
    // its response's cookies belong to.
    std::string requestHost_;
    bool requestOverTls_ = false;
    TransferProgress* progress_ = nullptr;

    // Forgets what the previous Get or Post recorded.
    void BeginOperation();
    // Writes a debugger line for `msg` with the thread's last error, and keeps it for this session
    // as its last failure.
    void Trace(const std::string& msg);
    // Writes and keeps a finished line that says more of the failure just traced.
    void TraceLine(const std::string& line);
    void TraceTlsFailure();
    // The same line for something left out that does not fail the operation.
    void TraceNote(const std::string& msg);
    // Where a request's URL came from: typed by the user, or a redirect's Location.
    enum class RequestOrigin { Typed, Redirect };
    bool SendRequestTo(const std::string& url, const std::string& verb, uint64_t totalLength,
                       RequestOrigin origin);
    bool OpenRequest(const UrlComponents& parts, const std::string& verb, const std::string& objectName,
                     uint32_t flags);
    std::optional<std::string> RequestLineTarget() const;
    void AddRequestHeaders(const std::string& verb, RequestOrigin origin);
    void ReadHeaderInto(uint32_t infoLevel, std::string& field);
    void ReserveForBody(std::string& body) const;
    HttpExchange WithContentDecoding(HttpExchange exchange) const;
    // Writes a debugger line that reports no failure, and keeps it for this session.
    void Note(const std::string& line);
    BodyPlan PlanBody(TCodePage codePage);
    bool ReadBodyBytes(std::string& body, size_t& used, uint64_t limit, BodyPipeline& pipeline,
                       ReservedRoomFiller& filler);
    std::string TakeBody(std::string wire, BodyOutcome outcome);
    std::string SettleText(std::string bytes, const Charset& charset, std::optional<std::string> text);
    int ResponseStatus();
    bool ResponseHeadersArrived();
};
