// A scripted HTTP server for tests, on 127.0.0.1 and a port of the system's choice. Each
// connection reads one request, records it byte for byte, and answers with the exact bytes of a
// scripted reply. Every wait is bounded; destruction stops everything promptly.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_server {

// One request as it arrived on the wire.
struct ReceivedRequest {
    std::string raw;         // every byte read on the connection (head and body)
    std::string head;        // request line and headers, up to and including the empty line
    std::string body;        // the bytes after the head (read by Content-Length, else what came)
    std::string requestLine; // e.g. "GET /a?b=1 HTTP/1.1", without CR LF
    std::string method;      // "GET"
    std::string target;      // "/a?b=1"
    std::vector<std::pair<std::string, std::string>> headers; // in wire order, value without leading blanks
    bool complete = false; // the head ended with an empty line and the body had its announced length

    // Value of the first header of that name (case-insensitive), or "" when absent.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
    // Header names in wire order.
    std::vector<std::string> HeaderNames() const;
};

// One piece of a reply: wait `delayBefore`, then, when `sendWhen` is given, until it holds (looked
// at every few milliseconds, for at most SendWhenLimit; it runs on the connection's thread), then
// write `bytes` (may be empty).
struct ReplyStep {
    std::string bytes;
    std::chrono::milliseconds delayBefore{0};
    std::function<bool()> sendWhen;
    static constexpr std::chrono::seconds SendWhenLimit{10};
};

// How the server answers one connection.
struct Reply {
    std::vector<ReplyStep> steps;
    // What happens after the last step. Stream sends body bytes without a pause, as fast as the
    // client takes them, until the client closes or the server stops.
    enum class End { Close, Reset, Hold, Stream } end = End::Close;
    static constexpr std::chrono::seconds StreamLimit{20};
    // Stream's pace in bytes a second (0: as fast as the client takes them), and the text it
    // repeats (empty: blocks of 'x').
    uint64_t streamBytesPerSecond = 0;
    std::string streamText;
    // When true the server answers without reading the request (and records nothing). Only a reply
    // given to ScriptedServer(Reply) can do this: a handler needs the request to choose its reply.
    bool skipRequest = false;

    // The exact bytes, then close.
    static Reply Raw(std::string bytes);
    // "HTTP/1.1 <status>\r\n" + each header line + "Content-Length: N\r\n\r\n" + body, then close.
    // `headerLines` are complete lines without CR LF, e.g. {"Content-Type: text/html"}.
    static Reply Http(std::string status, std::vector<std::string> headerLines, std::string body);
    // Reads the request and then sends nothing, keeping the connection open until the server stops.
    static Reply Silent();
    // A 200 response announcing a body of `announced` bytes, then body bytes sent without a pause
    // (End::Stream) for at most StreamLimit, so that even a client that never stops cannot keep
    // a test running.
    static Reply Endless(uint64_t announced);
    // Appends a step; returns *this for chaining.
    Reply& Then(std::string bytes, std::chrono::milliseconds delayBefore = std::chrono::milliseconds(0));
    // Appends a step sent once `condition` holds (ReplyStep::sendWhen), after `delayBefore`: a
    // test can hold the rest of a body back until it has seen what came so far.
    Reply& ThenWhen(std::function<bool()> condition, std::string bytes,
                    std::chrono::milliseconds delayBefore = std::chrono::milliseconds(0));
};

class ScriptedServer {
  public:
    // Called once per connection with the request it read, after that request was recorded. Runs on
    // the connection's thread, so calls for different connections may overlap. A connection that
    // closes before sending a single byte is neither recorded nor answered.
    using Handler = std::function<Reply(const ReceivedRequest&)>;

    // Binds 127.0.0.1:0 and starts accepting. Aborts the test process with a message if it cannot bind.
    explicit ScriptedServer(Handler handler);
    // Convenience: every connection gets the same reply.
    explicit ScriptedServer(Reply reply);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(std::string_view path = "/") const;

    // Snapshot of every request received so far, in arrival order.
    std::vector<ReceivedRequest> Requests() const;
    // Waits until at least `count` requests were recorded or `timeout` passed; true when reached.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    uint16_t port_ = 0;
};

} // namespace testing_server
