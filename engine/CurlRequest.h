// One request on libcurl: an easy handle driven by a multi handle of its own. Every operation
// pumps the transfer just until its own condition holds, so the caller pulls the response at its
// own pace and memory stays flat whatever the body size. Internal to the transport.
#pragma once

#include "engine/CurlErrors.h"
#include "engine/CurlTls.h"
#include "engine/Exchange.h"
#include "engine/ProxyRoute.h"
#include "engine/RequestHeaders.h"
#include "engine/ResponseHead.h"
#include "engine/TransportHandles.h"
#include "engine/UrlText.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// curl's process-wide setup, once, before the first handle.
void EnsureCurlInitialised();

class Request : public InternetHandle {
  public:
    Request() : InternetHandle(Kind::Request) {}
    ~Request() override { Release(); }

    SessionSettings settings;
    std::string host;
    uint16_t port = 0;
    bool secure = false;
    TargetBytes targetBytes = TargetBytes::Local;
    std::string verb, objectName, referrer, proxyUser, proxyPassword;
    RequestHeaders headers;

    // Connects and sends the request line and headers.
    bool Send(uint64_t totalLength);
    // Hands the body bytes to the transfer and pumps until curl has taken them all.
    bool Write(const void* data, uint64_t length, uint64_t* written);
    // Pumps until the final response's headers are in.
    bool Receive();
    // Up to `toRead` body bytes; *read is 0 at the end of the body.
    bool Read(void* buffer, uint32_t toRead, uint32_t* read);

    const ResponseHead& Response() const { return response_; }
    // What went out and came back so far, with libcurl's times.
    HttpExchange Exchange() const;

  private:
    bool Setup(uint64_t totalLength);
    void SetTransferOptions(uint64_t totalLength);
    void SetTlsOptions();
    void SetCallbacks();
    curl_slist* BuildHeaderList() const;
    std::string RequestTargetForWire() const;
    template <class Ready> void Pump(Ready ready);
    void Release();
    bool Fail(TransportStep step);
    bool HeadersTooLarge() const;
    // The final answer came before the whole body was sent and does not want the rest.
    bool BodyRefused() const;
    // Ends the transfer early, for `why`.
    enum class Stop { None, TimedOut, Cancelled };
    void StopTransfer(Stop why);
    // Why the transfer must end now, if it must.
    Stop StopDue() const;
    using Clock = std::chrono::steady_clock;
    Clock::time_point ConnectDeadline() const;
    // How long the pump may wait for curl before it must look at its clocks again.
    long WaitMs(long idleMs) const;
    ExchangeTimings Timings() const;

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
    char errorText_[CURL_ERROR_SIZE] = {};
    bool sent_ = false;
    Clock::time_point sendStart_;
    bool done_ = false;
    Stop stopped_ = Stop::None;
    CURLcode result_ = CURLE_OK;
    bool connectionReady_ = false;
    bool headersOut_ = false;
    uint64_t progress_ = 0; // grows with every sign of life on the connection

    // Request body handed over by Write and not yet taken by curl.
    const char* pending_ = nullptr;
    uint64_t pendingLength_ = 0;
    bool readPaused_ = false;

    ResponseHead response_;
    ProxyRoute route_; // decided when the request is set up

    // Body bytes curl delivered; those from chunkTaken_ on are not taken by the caller yet.
    std::string chunk_;
    size_t chunkTaken_ = 0;
    bool writePaused_ = false;

    curl_off_t lastDownloaded_ = 0, lastUploaded_ = 0;

    // The exchange record: the request head as curl wrote it, the body bytes each way, and the TLS
    // facts, taken while the connection is up.
    std::string requestHead_;
    uint64_t requestBodyBytes_ = 0;
    uint64_t bodyBytes_ = 0;
    bool firstByteSeen_ = false;
    std::optional<TlsFacts> tls_;
    TlsWitness tlsWitness_;
    TlsFailure tlsFailure_;
};
