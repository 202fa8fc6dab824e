// The transport operations on libcurl's multi interface. Each request owns one easy handle and
// one multi handle; every operation pumps the transfer just until its own condition holds, so
// the caller pulls the response at its own pace and memory stays flat whatever the body size.
#include "WinHttp_h.h"

#include "Ascii.h"
#include "CodePage.h"
#include "RequestHeaders.h"
#include "UrlText.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

thread_local uint32_t LastError = 0;
std::function<uint32_t()> TickSource;

using Clock = std::chrono::steady_clock;

// Body bytes held for the caller: curl's deliveries are gathered up to this much before the
// transfer pauses until the caller has taken them all. Large enough that pausing is rare, small
// enough that memory stays flat whatever the body's size.
constexpr size_t MaxHeldBody = 256 * 1024;

enum class Phase { Send, Write, Receive, Read };

// curl refuses a response whose header lines pass 300 KiB in all, with the error it also gives
// for a broken connection, and one whose single line passes 100 KiB, as if out of memory. Both
// are a server's fault and reported as the platform client reports its own header limit.
constexpr long CurlMaxResponseHeaderBytes = 300 * 1024;

// The platform client's error for a libcurl failure at a given step.
uint32_t MapCurlError(CURLcode code, Phase phase) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_WINHTTP_TIMEOUT;
    case CURLE_URL_MALFORMAT:
        return ERROR_WINHTTP_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
        return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return ERROR_WINHTTP_SECURE_FAILURE;
    case CURLE_UNSUPPORTED_PROTOCOL: // at send: a scheme curl lacks; later: no status line
        return phase == Phase::Send ? ERROR_WINHTTP_INVALID_URL : ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_OUT_OF_MEMORY:
        return ERROR_WINHTTP_INTERNAL_ERROR;
    default:
        return phase == Phase::Send ? ERROR_WINHTTP_CANNOT_CONNECT : ERROR_WINHTTP_CONNECTION_ERROR;
    }
}

bool HasControlBytes(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

struct InternetHandle {
    enum class Kind { Session, Connection, Request } kind;
    explicit InternetHandle(Kind k) : kind(k) {}
    virtual ~InternetHandle() = default;
};

namespace {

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

class Request : public InternetHandle {
  public:
    Request() : InternetHandle(Kind::Request) {}
    ~Request() override { Release(); }

    SessionSettings settings;
    std::string host;
    uint16_t port = 0;
    bool secure = false;
    std::string verb, objectName, referrer, proxyUser, proxyPassword;
    RequestHeaders headers;

    bool Send(uint32_t totalLength);
    bool Write(const void* data, uint32_t length, uint32_t* written);
    bool Receive();
    bool Read(void* buffer, uint32_t toRead, uint32_t* read);
    bool FinalHeadersComplete() const { return finalComplete_; }
    const std::string& FinalHeaders() const { return finalHeaders_; }
    // Value of the final response's header `name` at `wanted` (0 = first) among those of its name.
    bool FindHeader(std::string_view name, uint32_t wanted, std::string& value) const;

  private:
    bool Setup(uint32_t totalLength);
    curl_slist* BuildHeaderList() const;
    std::string RequestTargetForWire() const;
    template <class Ready> void Pump(Ready ready);
    void Release();
    bool Fail(Phase phase) {
        if (timedOut_)
            SetLastError(ERROR_WINHTTP_TIMEOUT);
        else if (phase == Phase::Receive && HeadersTooLarge())
            SetLastError(ERROR_WINHTTP_HEADER_SIZE_OVERFLOW);
        else
            SetLastError(MapCurlError(result_, phase));
        return false;
    }
    bool HeadersTooLarge() const {
        if (result_ == CURLE_OUT_OF_MEMORY) return true;
        long received = 0;
        return result_ == CURLE_RECV_ERROR &&
               curl_easy_getinfo(easy_, CURLINFO_HEADER_SIZE, &received) == CURLE_OK &&
               received > CurlMaxResponseHeaderBytes;
    }
    void IndexFinalHeaders();

    static int OnPrereq(void* self, char*, char*, int, int);
    static int OnDebug(CURL*, curl_infotype type, char*, size_t, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static size_t OnRead(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);

    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* headerList_ = nullptr;
    bool sent_ = false;
    bool done_ = false;
    bool timedOut_ = false;
    CURLcode result_ = CURLE_OK;
    bool connectionReady_ = false;
    bool headersOut_ = false;
    uint64_t progress_ = 0; // grows with every sign of life on the connection

    // Request body handed over by Write and not yet taken by curl.
    const char* pending_ = nullptr;
    size_t pendingLength_ = 0;
    bool readPaused_ = false;

    // Response headers: the block of the response being received, then the final one.
    std::string block_;
    long blockStatus_ = 0;
    bool finalComplete_ = false;
    std::string finalHeaders_;
    // The final block's header values by lower-case name, in block order, so that reading every
    // Set-Cookie of a response costs one pass however many there are. Views into finalHeaders_,
    // which never changes once complete.
    std::map<std::string, std::vector<std::string_view>, std::less<>> finalIndex_;

    // Body bytes curl delivered; those from chunkTaken_ on are not taken by the caller yet.
    std::string chunk_;
    size_t chunkTaken_ = 0;
    bool writePaused_ = false;

    curl_off_t lastDownloaded_ = 0, lastUploaded_ = 0;
};

void Request::Release() {
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    if (headerList_) curl_slist_free_all(headerList_);
    easy_ = nullptr;
    multi_ = nullptr;
    headerList_ = nullptr;
}

// Through a plain-HTTP proxy the request line needs the absolute URL. Whether curl will use a
// proxy from the environment is not asked; sending the absolute form to an origin server is
// harmless, as HTTP/1.1 servers must accept it.
std::string Request::RequestTargetForWire() const {
    std::string target = EncodeRequestTarget(objectName);
    bool proxied = settings.namedProxy;
    for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value) proxied = true;
    }
    if (secure || !proxied) return target;
    return "http://" + HostAndPort(host, port, false) + (target.front() == '/' ? "" : "/") + target;
}

// The request's headers in their order, then the referrer, user agent and Host unless the caller
// set its own. curl's own Accept, Content-Type, Expect and Proxy-Connection are switched off.
curl_slist* Request::BuildHeaderList() const {
    RequestHeaders all = headers;
    if (!referrer.empty()) all.AddIfAbsent("Referer", referrer);
    all.AddIfAbsent("User-Agent", settings.userAgent);
    all.AddIfAbsent("Host", HostAndPort(host, port, secure));
    curl_slist* list = nullptr;
    auto append = [&list](const std::string& line) {
        if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
    };
    for (const auto& h : all.Headers()) {
        // An empty Cookie or Referer is left out; any other empty header goes out empty ("Name;"
        // is curl's way of saying so).
        if (h.value.empty()) {
            if (!EqualsNoCase(h.name, "Cookie") && !EqualsNoCase(h.name, "Referer"))
                append(h.name + ";");
            else
                append(h.name + ":"); // and curl must not add one of its own
        } else {
            append(h.name + ": " + h.value);
        }
    }
    for (const char* name : {"Accept", "Content-Type", "Expect", "Proxy-Connection"})
        if (!all.Has(name)) append(std::string(name) + ":");
    return list;
}

bool Request::Setup(uint32_t totalLength) {
    GlobalInit();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_) return false;
    std::string url = std::string(secure ? "https://" : "http://") + HostAndPort(host, port, secure) + "/";
    std::string target = RequestTargetForWire();
    headerList_ = BuildHeaderList();

    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_REQUEST_TARGET, target.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeoutMs));
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");

    // TLS is always verified. WENDROP_CA_BUNDLE adds a CA file; the system's store stays trusted
    // through its hashed directory.
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* bundle = std::getenv("WENDROP_CA_BUNDLE"); bundle && *bundle) {
        curl_easy_setopt(easy_, CURLOPT_CAINFO, bundle);
        curl_easy_setopt(easy_, CURLOPT_CAPATH, "/etc/ssl/certs");
    }

    if (settings.namedProxy) {
        curl_easy_setopt(easy_, CURLOPT_PROXY, settings.proxy.c_str());
        if (!proxyUser.empty()) curl_easy_setopt(easy_, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
        if (!proxyPassword.empty()) curl_easy_setopt(easy_, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
    }

    if (totalLength > 0 || verb == "POST") {
        curl_easy_setopt(easy_, CURLOPT_POST, 1L);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(totalLength));
        curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &Request::OnRead);
        curl_easy_setopt(easy_, CURLOPT_READDATA, this);
    } else {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    }
    if (verb != "GET" && verb != "POST")
        curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, verb.c_str());
    else if (verb == "GET" && totalLength > 0)
        curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, "GET");

    curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &Request::OnPrereq);
    curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(easy_, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy_, CURLOPT_DEBUGFUNCTION, &Request::OnDebug);
    curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Request::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Request::OnWrite);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Request::OnProgress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    return curl_multi_add_handle(multi_, easy_) == CURLM_OK;
}

// Runs the transfer until `ready()` holds or the transfer ends. Before the connection is up,
// curl's connect timeout rules; after it, the transfer ends once nothing has moved for the
// progress timeout.
template <class Ready> void Request::Pump(Ready ready) {
    auto idleSince = Clock::now();
    uint64_t seen = progress_;
    while (!done_ && !ready()) {
        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                done_ = true;
                result_ = msg->data.result;
            }
        }
        if (done_ || ready()) break;
        auto now = Clock::now();
        if (progress_ != seen) {
            seen = progress_;
            idleSince = now;
        }
        auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - idleSince).count();
        if (connectionReady_ && idle >= settings.progressTimeoutMs) {
            done_ = true;
            timedOut_ = true;
            result_ = CURLE_OPERATION_TIMEDOUT;
            curl_multi_remove_handle(multi_, easy_);
            break;
        }
        // Bytes arriving (or leaving) count as life even before they make a whole header line, so
        // the wait runs until the deadline rather than in slices: a slice that ends as a byte
        // arrives lets curl take the byte unseen, and a server that sends at the slice's pace
        // would seem silent.
        long remaining = connectionReady_ ? settings.progressTimeoutMs - idle : 100;
        int waitMs = static_cast<int>(std::max(remaining, 1L));
        int events = 0;
        curl_multi_poll(multi_, nullptr, 0, waitMs, &events);
        if (events > 0) ++progress_;
    }
}

bool Request::Send(uint32_t totalLength) {
    if (sent_) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return false;
    }
    sent_ = true;
    if (!Setup(totalLength)) {
        SetLastError(ERROR_WINHTTP_INTERNAL_ERROR);
        return false;
    }
    Pump([this] { return headersOut_; });
    if (headersOut_) return true;
    return Fail(Phase::Send);
}

bool Request::Write(const void* data, uint32_t length, uint32_t* written) {
    if (written) *written = 0;
    if (!headersOut_) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return false;
    }
    if (done_ && result_ != CURLE_OK) return Fail(Phase::Write);
    pending_ = static_cast<const char*>(data);
    pendingLength_ = length;
    if (readPaused_) {
        readPaused_ = false;
        curl_easy_pause(easy_, writePaused_ ? CURLPAUSE_RECV : CURLPAUSE_CONT);
    }
    Pump([this] { return pendingLength_ == 0; });
    size_t taken = length - pendingLength_;
    pending_ = nullptr;
    pendingLength_ = 0;
    if (taken < length) return Fail(Phase::Write);
    if (written) *written = static_cast<uint32_t>(taken);
    return true;
}

bool Request::Receive() {
    if (!headersOut_) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return false;
    }
    Pump([this] { return finalComplete_; });
    if (finalComplete_) return true;
    return Fail(Phase::Receive);
}

bool Request::Read(void* buffer, uint32_t toRead, uint32_t* read) {
    if (read) *read = 0;
    if (!finalComplete_) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return false;
    }
    Pump([this] { return chunkTaken_ < chunk_.size(); });
    if (chunkTaken_ < chunk_.size()) {
        size_t n = std::min<size_t>(toRead, chunk_.size() - chunkTaken_);
        std::memcpy(buffer, chunk_.data() + chunkTaken_, n);
        chunkTaken_ += n;
        if (read) *read = static_cast<uint32_t>(n);
        if (chunkTaken_ == chunk_.size() && writePaused_ && !done_) {
            // curl hands the held data back to OnWrite from inside this call.
            writePaused_ = false;
            curl_easy_pause(easy_, readPaused_ ? CURLPAUSE_SEND : CURLPAUSE_CONT);
        }
        return true;
    }
    if (result_ == CURLE_OK && !timedOut_) return true; // end of the body
    return Fail(Phase::Read);
}

int Request::OnPrereq(void* self, char*, char*, int, int) {
    static_cast<Request*>(self)->connectionReady_ = true;
    return CURL_PREREQFUNC_OK;
}

int Request::OnDebug(CURL*, curl_infotype type, char*, size_t, void* self) {
    auto* r = static_cast<Request*>(self);
    if (type == CURLINFO_HEADER_OUT && r->connectionReady_) {
        r->headersOut_ = true;
        ++r->progress_;
    }
    return 0;
}

size_t Request::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<Request*>(self);
    size_t n = size * count;
    ++r->progress_;
    if (r->finalComplete_) return n; // trailers of a chunked body
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        r->block_.clear();
        r->blockStatus_ = 0;
        size_t space = line.find(' ');
        if (space != std::string_view::npos)
            r->blockStatus_ = std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    }
    r->block_.append(line);
    r->block_.append("\r\n");
    if (line.empty()) {
        if (r->blockStatus_ >= 200) {
            r->finalComplete_ = true;
            r->finalHeaders_ = std::move(r->block_);
            r->IndexFinalHeaders();
        }
        r->block_.clear();
    }
    return n;
}

// Every "Name: value" line after the status line; values without surrounding blanks.
void Request::IndexFinalHeaders() {
    finalIndex_.clear();
    std::string_view block = finalHeaders_;
    size_t lineStart = block.find("\r\n"); // skip the status line
    while (lineStart != std::string_view::npos && lineStart + 2 < block.size()) {
        lineStart += 2;
        size_t lineEnd = block.find("\r\n", lineStart);
        std::string_view line =
            block.substr(lineStart, lineEnd == std::string_view::npos ? lineEnd : lineEnd - lineStart);
        if (size_t colon = line.find(':'); colon != std::string_view::npos) {
            finalIndex_[AsciiLower(line.substr(0, colon))].push_back(TrimBlanks(line.substr(colon + 1)));
        }
        lineStart = lineEnd;
    }
}

bool Request::FindHeader(std::string_view name, uint32_t wanted, std::string& value) const {
    auto found = finalIndex_.find(AsciiLower(name));
    if (found == finalIndex_.end() || wanted >= found->second.size()) return false;
    value = found->second[wanted];
    return true;
}

size_t Request::OnWrite(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<Request*>(self);
    size_t n = size * count;
    if (r->chunkTaken_ == r->chunk_.size()) {
        r->chunk_.clear();
        r->chunkTaken_ = 0;
    }
    if (r->chunk_.size() - r->chunkTaken_ >= MaxHeldBody) {
        r->writePaused_ = true;
        return CURL_WRITEFUNC_PAUSE; // curl keeps the data and hands it over again when resumed
    }
    r->chunk_.append(data, n);
    ++r->progress_;
    return n;
}

size_t Request::OnRead(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<Request*>(self);
    if (r->pendingLength_ == 0) {
        r->readPaused_ = true;
        return CURL_READFUNC_PAUSE;
    }
    size_t n = std::min(size * count, r->pendingLength_);
    std::memcpy(data, r->pending_, n);
    r->pending_ += n;
    r->pendingLength_ -= n;
    ++r->progress_;
    return n;
}

int Request::OnProgress(void* self, curl_off_t, curl_off_t dlNow, curl_off_t, curl_off_t ulNow) {
    auto* r = static_cast<Request*>(self);
    if (dlNow != r->lastDownloaded_ || ulNow != r->lastUploaded_) {
        r->lastDownloaded_ = dlNow;
        r->lastUploaded_ = ulNow;
        ++r->progress_;
    }
    return 0;
}

template <class T> T* As(HINTERNET handle, InternetHandle::Kind kind) {
    if (!handle || handle->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<T*>(handle);
}

} // namespace

uint32_t GetLastError() {
    return LastError;
}
void SetLastError(uint32_t code) {
    LastError = code;
}

uint32_t GetTickCount() {
    if (TickSource) return TickSource();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

void SetTickSourceForTesting(std::function<uint32_t()> source) {
    TickSource = std::move(source);
}

HINTERNET WinHttpOpen(std::string_view userAgent, uint32_t accessType, std::string_view proxyName, uint32_t) {
    bool named = accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    if (HasControlBytes(userAgent) || (named && (proxyName.empty() || HasControlBytes(proxyName))) ||
        (!named && accessType != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    GlobalInit();
    auto* session = new Session;
    session->settings.userAgent = userAgent;
    session->settings.namedProxy = named;
    if (named) session->settings.proxy = proxyName;
    return session;
}

bool WinHttpSetTimeouts(HINTERNET handle, int connectTimeoutMs, int progressTimeoutMs) {
    auto* session = As<Session>(handle, InternetHandle::Kind::Session);
    if (!session) return false;
    session->settings.connectTimeoutMs = std::max(1, connectTimeoutMs);
    session->settings.progressTimeoutMs = std::max(1, progressTimeoutMs);
    return true;
}

bool WinHttpCrackUrl(std::string_view url, size_t hostCapacity, size_t pathCapacity, UrlComponents& parts) {
    UrlComponents cracked;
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
    if (host.empty() || HasControlBytes(host)) {
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return nullptr;
    }
    auto* connection = new Connection;
    connection->settings = session->settings;
    connection->host = host;
    connection->port = port;
    return connection;
}

HINTERNET WinHttpOpenRequest(HINTERNET handle, std::string_view verb, std::string_view objectName,
                             std::string_view referrer, uint32_t flags) {
    auto* connection = As<Connection>(handle, InternetHandle::Kind::Connection);
    if (!connection) return nullptr;
    if (verb.empty() || HasControlBytes(verb) || verb.find(' ') != std::string_view::npos ||
        HasControlBytes(referrer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* request = new Request;
    request->settings = connection->settings;
    request->host = connection->host;
    request->port = connection->port;
    request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
    request->verb = verb;
    request->objectName = objectName;
    request->referrer = referrer;
    return request;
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

bool WinHttpSendRequest(HINTERNET handle, uint32_t totalLength) {
    auto* request = As<Request>(handle, InternetHandle::Kind::Request);
    return request && request->Send(totalLength);
}

bool WinHttpWriteData(HINTERNET handle, const void* data, uint32_t length, uint32_t* written) {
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
    if (!request->FinalHeadersComplete()) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return false;
    }
    const std::string& block = request->FinalHeaders();
    std::string value;
    bool found = false;
    switch (infoLevel) {
    case WINHTTP_QUERY_RAW_HEADERS_CRLF:
        value = block;
        found = true;
        break;
    case WINHTTP_QUERY_STATUS_CODE: {
        std::string_view statusLine(block.data(), block.find("\r\n"));
        size_t space = statusLine.find(' ');
        found = space != std::string_view::npos;
        if (found) value = statusLine.substr(space + 1, 3);
        break;
    }
    case WINHTTP_QUERY_DATE:
        found = request->FindHeader("Date", 0, value);
        break;
    case WINHTTP_QUERY_LOCATION:
        found = request->FindHeader("Location", 0, value);
        break;
    case WINHTTP_QUERY_SET_COOKIE:
        found = request->FindHeader("Set-Cookie", index ? *index : 0, value);
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!found) {
        SetLastError(ERROR_WINHTTP_HEADER_NOT_FOUND);
        return false;
    }
    uint32_t needed = static_cast<uint32_t>(value.size() + 1);
    if (!buffer || *bufferLength < needed) {
        *bufferLength = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(buffer, value.data(), value.size());
    static_cast<char*>(buffer)[value.size()] = '\0';
    *bufferLength = static_cast<uint32_t>(value.size());
    if (index) ++*index;
    return true;
}

bool WinHttpReadData(HINTERNET handle, void* buffer, uint32_t toRead, uint32_t* read) {
    auto* request = As<Request>(handle, InternetHandle::Kind::Request);
    return request && request->Read(buffer, toRead, read);
}

bool WinHttpCloseHandle(HINTERNET handle) {
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    delete handle;
    return true;
}

bool WinHttpTimeToSystemTime(std::string_view httpDate, std::time_t& utc) {
    std::string text(httpDate.substr(0, httpDate.find('\0')));
    std::time_t t = curl_getdate(text.c_str(), nullptr);
    if (t == -1) return false;
    utc = t;
    return true;
}
