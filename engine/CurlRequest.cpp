#include "engine/CurlRequest.h"

#include "engine/CurlTls.h"
#include "engine/UrlText.h"
#include "text/Ascii.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Body bytes held for the caller: curl's deliveries are gathered up to this much before the
// transfer pauses until the caller has taken them all. Large enough that pausing is rare, small
// enough that memory stays flat whatever the body's size.
constexpr size_t MaxHeldBody = 256 * 1024;
// How much curl asks the socket for at once. Its default of 16 KiB costs a receive and a poll for
// every 16 KiB of a large body; a larger buffer takes whatever the connection has ready.
constexpr long ReceiveBufferBytes = 256 * 1024;

// curl refuses a response whose header lines pass 300 KiB in all, with the error it also gives
// for a broken connection, and one whose single line passes 100 KiB, as if out of memory. Both
// are a server's fault and reported as the platform client reports its own header limit.
constexpr long CurlMaxResponseHeaderBytes = 300 * 1024;

} // namespace

void EnsureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void CancelSignal::Cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (watched_) curl_multi_wakeup(watched_);
}

void CancelSignal::Watch(CURLM* multi) {
    std::lock_guard lock(mutex_);
    watched_ = multi;
}

void CancelSignal::Unwatch(CURLM* multi) {
    std::lock_guard lock(mutex_);
    if (watched_ == multi) watched_ = nullptr;
}

void Request::Release() {
    // A Cancel from another thread must never wake a multi handle that is being cleaned up.
    if (multi_) settings.cancel->Unwatch(multi_);
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    if (headerList_) curl_slist_free_all(headerList_);
    easy_ = nullptr;
    multi_ = nullptr;
    headerList_ = nullptr;
}

bool Request::Fail(TransportStep step) {
    if (stopped_ == Stop::Cancelled)
        SetLastError(ERROR_WINHTTP_OPERATION_CANCELLED);
    else if (stopped_ == Stop::TimedOut)
        SetLastError(ERROR_WINHTTP_TIMEOUT);
    else if (step == TransportStep::Receive && HeadersTooLarge())
        SetLastError(ERROR_WINHTTP_HEADER_SIZE_OVERFLOW);
    else
        SetLastError(MapCurlError(result_, step, errorText_));
    if (GetLastError() == ERROR_WINHTTP_SECURE_FAILURE) {
        long verifyResult = 0;
        curl_easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        tlsFailure_ = DescribeTlsFailure(result_, verifyResult, errorText_, tlsWitness_, settings.verifyTls);
    }
    return false;
}

bool Request::BodyRefused() const {
    return response_.Complete() && response_.Status() >= 300;
}

bool Request::HeadersTooLarge() const {
    if (result_ == CURLE_OUT_OF_MEMORY) return true;
    long received = 0;
    return result_ == CURLE_RECV_ERROR &&
           curl_easy_getinfo(easy_, CURLINFO_HEADER_SIZE, &received) == CURLE_OK &&
           received > CurlMaxResponseHeaderBytes;
}

// Through a plain-HTTP proxy the request line holds the absolute URL; every other route gets the
// target alone, as the origin server expects it.
std::string Request::RequestTargetForWire() const {
    std::string target = EncodeRequestTarget(objectName, targetBytes);
    if (!route_.absoluteForm) return target;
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

bool Request::Setup(uint64_t totalLength) {
    EnsureCurlInitialised();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_) return false;
    route_ = ChooseProxyRoute(secure, host, settings.namedProxy ? settings.proxy : std::string(),
                              settings.noProxy, [](const char* name) { return std::getenv(name); });
    const std::string url =
        std::string(secure ? "https://" : "http://") + HostAndPort(host, port, secure) + "/";
    const std::string target = RequestTargetForWire();
    headerList_ = BuildHeaderList();

    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_REQUEST_TARGET, target.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Every request gets a connection of its own: the transport keeps nothing alive.
    curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // A stop during a slow name lookup must not wait for the resolver thread: it is left to end
    // on its own.
    curl_easy_setopt(easy_, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, ReceiveBufferBytes);
    curl_easy_setopt(easy_, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeoutMs));
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);

    SetTlsOptions();

    // The route as decided here, and nothing for libcurl to decide again: "" is no proxy at all,
    // and an empty no-proxy list keeps the environment's from overruling the choice.
    curl_easy_setopt(easy_, CURLOPT_PROXY, route_.proxy.c_str());
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, "");
    if (settings.namedProxy && !route_.proxy.empty()) {
        if (!proxyUser.empty()) curl_easy_setopt(easy_, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
        if (!proxyPassword.empty()) curl_easy_setopt(easy_, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
    }
    SetTransferOptions(totalLength);
    SetCallbacks();
    settings.cancel->Watch(multi_);
    return curl_multi_add_handle(multi_, easy_) == CURLM_OK;
}

// Peer and host name verified against the system's CA store, unless the user switched that off
// for the submission. WENDROP_CA_BUNDLE and the session's CA file are trusted besides the store;
// the witness loads them and sees the peer's certificate, also one that verification refuses.
void Request::SetTlsOptions() {
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, settings.verifyTls ? 1L : 0L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, settings.verifyTls ? 2L : 0L);
    // Without verification no CA is asked, so a CA file that cannot be read stops nothing.
    if (settings.verifyTls) {
        if (const char* bundle = std::getenv("WENDROP_CA_BUNDLE"); bundle && *bundle)
            tlsWitness_.caFiles.emplace_back(bundle);
        if (!settings.caFile.empty()) tlsWitness_.caFiles.push_back(settings.caFile);
    }
    curl_easy_setopt(easy_, CURLOPT_SSL_CTX_FUNCTION, &TlsWitness::OnSslContext);
    curl_easy_setopt(easy_, CURLOPT_SSL_CTX_DATA, &tlsWitness_);
}

// The method, and the body that follows when there is one: curl takes it through OnRead.
void Request::SetTransferOptions(uint64_t totalLength) {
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
}

void Request::SetCallbacks() {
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
}

// Runs the transfer until `ready()` holds or the transfer ends. Before the connection is up,
// the connect timeout rules; after it, the transfer ends once nothing has moved for the progress
// timeout. A cancel and the session's deadline are looked at on every turn, before anything else
// and whether or not data moved: a server sending as fast as loopback allows keeps every turn
// busy, and a turn takes in no more than MaxHeldBody before the caller is back here. What had
// arrived before a stop is still taken in.
template <class Ready> void Request::Pump(Ready ready) {
    auto idleSince = Clock::now();
    uint64_t seen = progress_;
    while (!done_) {
        if (const Stop why = StopDue(); why != Stop::None) return StopTransfer(why);
        if (ready()) return;
        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                done_ = true;
                result_ = msg->data.result;
            }
        }
        if (done_ || ready()) continue;
        const auto now = Clock::now();
        if (progress_ != seen) {
            seen = progress_;
            idleSince = now;
        }
        const long idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - idleSince).count();
        if (connectionReady_ && idle >= settings.progressTimeoutMs) return StopTransfer(Stop::TimedOut);
        int events = 0;
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(WaitMs(idle)), &events);
        if (events > 0) ++progress_;
    }
}

// A cancel, the session's deadline, or a connect that has taken its whole limit. curl keeps a
// connect timeout of its own, but only the pump sees it while a slow name lookup holds curl.
Request::Stop Request::StopDue() const {
    if (settings.cancel->Cancelled()) return Stop::Cancelled;
    if (!settings.deadline && connectionReady_) return Stop::None;
    const auto now = Clock::now();
    if (settings.deadline && now >= *settings.deadline) return Stop::TimedOut;
    if (!connectionReady_ && now >= ConnectDeadline()) return Stop::TimedOut;
    return Stop::None;
}

Request::Clock::time_point Request::ConnectDeadline() const {
    return sendStart_ + std::chrono::milliseconds(settings.connectTimeoutMs);
}

// Bytes arriving (or leaving) count as life even before they make a whole header line, so the
// wait runs until the silence would be too long rather than in slices: a slice that ends as a
// byte arrives lets curl take the byte unseen, and a server that sends at the slice's pace would
// seem silent. The wait never runs past the deadline or the end of the connect limit; a cancel
// interrupts it at once.
long Request::WaitMs(long idleMs) const {
    const auto now = Clock::now();
    auto until = [&now](Clock::time_point moment) {
        return static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(moment - now).count());
    };
    long wait = connectionReady_ ? settings.progressTimeoutMs - idleMs : until(ConnectDeadline());
    if (settings.deadline) wait = std::min(wait, until(*settings.deadline));
    return std::max(wait, 1L);
}

void Request::StopTransfer(Stop why) {
    done_ = true;
    stopped_ = why;
    result_ = why == Stop::Cancelled ? CURLE_ABORTED_BY_CALLBACK : CURLE_OPERATION_TIMEDOUT;
    curl_multi_remove_handle(multi_, easy_);
}

bool Request::Send(uint64_t totalLength) {
    if (sent_) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return false;
    }
    sent_ = true;
    sendStart_ = Clock::now();
    if (settings.progress) settings.progress->BeginHop();
    if (settings.cancel->Cancelled()) {
        stopped_ = Stop::Cancelled; // nothing has gone out
        return Fail(TransportStep::Send);
    }
    if (!Setup(totalLength)) {
        SetLastError(ERROR_WINHTTP_INTERNAL_ERROR);
        return false;
    }
    Pump([this] { return headersOut_; });
    if (headersOut_) return true;
    return Fail(TransportStep::Send);
}

bool Request::Write(const void* data, uint64_t length, uint64_t* written) {
    if (written) *written = 0;
    if (!headersOut_) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return false;
    }
    if (done_ && result_ != CURLE_OK) return Fail(TransportStep::Write);
    pending_ = static_cast<const char*>(data);
    pendingLength_ = length;
    if (readPaused_) {
        readPaused_ = false;
        curl_easy_pause(easy_, writePaused_ ? CURLPAUSE_RECV : CURLPAUSE_CONT);
    }
    // An answer that refuses the body (300 and above, libcurl's own rule) ends the write: the
    // server may have stopped reading, and its answer must be read for the transfer to end.
    Pump([this] { return pendingLength_ == 0 || BodyRefused(); });
    const uint64_t taken = length - pendingLength_;
    pending_ = nullptr;
    pendingLength_ = 0;
    if (taken < length) return Fail(TransportStep::Write);
    if (written) *written = taken;
    return true;
}

bool Request::Receive() {
    if (!headersOut_) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return false;
    }
    Pump([this] { return response_.Complete(); });
    if (response_.Complete()) return true;
    return Fail(TransportStep::Receive);
}

bool Request::Read(void* buffer, uint32_t toRead, uint32_t* read) {
    if (read) *read = 0;
    if (!response_.Complete()) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return false;
    }
    Pump([this] { return chunkTaken_ < chunk_.size(); });
    if (chunkTaken_ < chunk_.size()) {
        const size_t n = std::min<size_t>(toRead, chunk_.size() - chunkTaken_);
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
    if (result_ == CURLE_OK && stopped_ == Stop::None) { // end of the body
        if (settings.progress) settings.progress->BodyEnded();
        return true;
    }
    return Fail(TransportStep::Read);
}

int Request::OnPrereq(void* self, char*, char*, int, int) {
    auto* r = static_cast<Request*>(self);
    r->connectionReady_ = true;
    if (r->secure) r->tls_ = TlsFactsOf(r->easy_);
    if (r->tls_) r->tls_->verified = r->settings.verifyTls;
    return CURL_PREREQFUNC_OK;
}

// Before the connection is ready, what goes out is a proxy's CONNECT, not the request.
int Request::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto* r = static_cast<Request*>(self);
    if (!r->connectionReady_) return 0;
    if (type == CURLINFO_HEADER_OUT) {
        r->requestHead_.append(data, size);
        r->headersOut_ = true;
        ++r->progress_;
    } else if (type == CURLINFO_DATA_OUT) {
        r->requestBodyBytes_ += size;
    }
    return 0;
}

size_t Request::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<Request*>(self);
    const size_t n = size * count;
    ++r->progress_;
    r->firstByteSeen_ = true;
    const bool wasComplete = r->response_.Complete();
    r->response_.AddLine(std::string_view(data, n));
    if (r->settings.progress && !wasComplete && r->response_.Complete())
        r->settings.progress->HeadReceived(r->response_.AnnouncedLength());
    return n;
}

size_t Request::OnWrite(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<Request*>(self);
    const size_t n = size * count;
    if (r->chunkTaken_ == r->chunk_.size()) {
        r->chunk_.clear();
        r->chunkTaken_ = 0;
    }
    if (r->chunk_.size() - r->chunkTaken_ >= MaxHeldBody) {
        r->writePaused_ = true;
        return CURL_WRITEFUNC_PAUSE; // curl keeps the data and hands it over again when resumed
    }
    r->chunk_.append(data, n);
    r->bodyBytes_ += n;
    ++r->progress_;
    if (r->settings.progress) r->settings.progress->BodyReceived(r->bodyBytes_);
    return n;
}

size_t Request::OnRead(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<Request*>(self);
    if (r->BodyRefused()) return 0; // the rest of the body is not sent
    if (r->pendingLength_ == 0) {
        r->readPaused_ = true;
        return CURL_READFUNC_PAUSE;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size * count, r->pendingLength_));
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

HttpExchange Request::Exchange() const {
    HttpExchange e;
    // Credentials that libcurl added for the proxy are not shown; a header the user gave is theirs.
    const bool proxyCredentials = !route_.proxy.empty() && !headers.Has("Proxy-Authorization");
    e.requestHead = proxyCredentials ? HideProxyCredentials(requestHead_) : requestHead_;
    e.proxy = route_.shown;
    e.requestBodyBytes = requestBodyBytes_;
    // A handshake that did not finish still shows the certificate the peer presented.
    e.tls = tls_ ? tls_ : tlsWitness_.Presented();
    e.tlsFailure = tlsFailure_;
    e.status = response_.Status();
    e.responseHead = response_.Block();
    e.bodyBytes = bodyBytes_;
    if (!easy_) return e;
    const char* ip = nullptr;
    long remotePort = 0;
    if (curl_easy_getinfo(easy_, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip && *ip &&
        curl_easy_getinfo(easy_, CURLINFO_PRIMARY_PORT, &remotePort) == CURLE_OK) {
        const std::string address = ip;
        e.remote = (address.find(':') == std::string::npos ? address : "[" + address + "]") + ":" +
                   std::to_string(remotePort);
    }
    e.timings = Timings();
    return e;
}

// libcurl counts microseconds from the start of the transfer; a phase never reached is -1.
ExchangeTimings Request::Timings() const {
    auto us = [this](CURLINFO info) {
        curl_off_t value = 0;
        curl_easy_getinfo(easy_, info, &value);
        return static_cast<int64_t>(value);
    };
    ExchangeTimings t;
    const int64_t dns = us(CURLINFO_NAMELOOKUP_TIME_T);
    t.dnsUs = connectionReady_ || dns > 0 ? dns : -1;
    if (connectionReady_) {
        t.connectUs = us(CURLINFO_CONNECT_TIME_T);
        t.tlsUs = secure ? us(CURLINFO_APPCONNECT_TIME_T) : 0;
    }
    if (firstByteSeen_) t.firstByteUs = us(CURLINFO_STARTTRANSFER_TIME_T);
    // curl brings the total up to date as the transfer moves; a transfer stopped early may lag.
    t.totalUs = std::max({us(CURLINFO_TOTAL_TIME_T), t.firstByteUs, t.connectUs, t.dnsUs, int64_t{0}});
    return t;
}
