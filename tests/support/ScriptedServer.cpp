#include "support/ScriptedServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testing_server {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A client that stalls must not keep a connection thread busy for long, and a runaway client must
// not fill memory: the head gets 5 s and 1 MiB, the body another 5 s and 64 MiB.
constexpr milliseconds HeadTimeout{5000};
constexpr size_t MaxHead = 1 << 20;
constexpr milliseconds BodyTimeout{5000};
constexpr size_t MaxBody = size_t{64} << 20;
// Shutting a socket down wakes every wait on it; the slice only bounds a wait that missed that.
constexpr milliseconds PollSlice{100};
// After our FIN, unread client bytes are drained for this long so that close() does not turn into a
// reset that could destroy reply bytes the client has not read yet.
constexpr milliseconds CloseDrain{500};
constexpr size_t ReadChunk = 4096;
// How often a step's condition is looked at.
constexpr milliseconds SendWhenSlice{2};
// What an endless reply sends with each call: large enough that loopback runs at full speed.
constexpr size_t StreamBlock = 256 * 1024;

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Request line and header lines; only lines that arrived with their CR LF count, except a request
// line that never got one.
void ParseHead(std::string_view head, ReceivedRequest& req) {
    size_t pos = 0;
    bool first = true;
    while (pos < head.size()) {
        size_t eol = head.find("\r\n", pos);
        if (eol == std::string_view::npos) {
            if (first) req.requestLine = std::string(head.substr(pos));
            break;
        }
        std::string_view line = head.substr(pos, eol - pos);
        pos = eol + 2;
        if (first) {
            req.requestLine = std::string(line);
            first = false;
            continue;
        }
        if (line.empty()) break;
        size_t colon = line.find(':');
        std::string_view name = line.substr(0, colon);
        std::string_view value =
            colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        req.headers.emplace_back(std::string(name), std::string(value));
    }
    std::string_view rl = req.requestLine;
    size_t sp1 = rl.find(' ');
    req.method = std::string(rl.substr(0, sp1));
    if (sp1 != std::string_view::npos) {
        size_t sp2 = rl.find(' ', sp1 + 1);
        req.target = std::string(
            rl.substr(sp1 + 1, sp2 == std::string_view::npos ? std::string_view::npos : sp2 - sp1 - 1));
    }
}

enum class Chunked { Done, NeedMore, Malformed };

// Appends the chunks of `in` that arrived whole to `out`, starting at `pos` and leaving it at the
// first chunk still missing bytes, so that a large body is decoded once rather than per read.
Chunked DecodeChunked(std::string_view in, size_t& pos, std::string& out) {
    for (;;) {
        size_t eol = in.find("\r\n", pos);
        if (eol == std::string_view::npos) return Chunked::NeedMore;
        std::string_view sizeLine = in.substr(pos, eol - pos);
        std::string_view sizeText = TrimBlanks(sizeLine.substr(0, sizeLine.find(';'))); // no extensions
        if (sizeText.empty()) return Chunked::Malformed;
        size_t size = 0;
        for (char c : sizeText) {
            int v = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (v < 0) return Chunked::Malformed;
            size = size * 16 + static_cast<size_t>(v);
            if (size > MaxBody) return Chunked::Malformed;
        }
        size_t data = eol + 2;
        if (size == 0) {
            // Trailer lines up to the empty line; they are read but not kept.
            for (size_t line = data;;) {
                size_t end = in.find("\r\n", line);
                if (end == std::string_view::npos) return Chunked::NeedMore;
                if (end == line) return Chunked::Done;
                line = end + 2;
            }
        }
        if (in.size() < data + size + 2) return Chunked::NeedMore;
        if (in.substr(data + size, 2) != "\r\n") return Chunked::Malformed;
        out.append(in.substr(data, size));
        pos = data + size + 2;
    }
}

bool ParseContentLength(std::string_view text, size_t& value) {
    text = TrimBlanks(text);
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<size_t>(c - '0');
        if (value > MaxBody) return false;
    }
    return true;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "ScriptedServer: %s: %s\n", what, std::strerror(errno));
    std::abort();
}

} // namespace

std::string ReceivedRequest::Header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (EqualsNoCase(n, name)) return v;
    return {};
}

bool ReceivedRequest::HasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return EqualsNoCase(h.first, name); });
}

std::vector<std::string> ReceivedRequest::HeaderNames() const {
    std::vector<std::string> names;
    for (const auto& h : headers)
        names.push_back(h.first);
    return names;
}

Reply Reply::Raw(std::string bytes) {
    Reply r;
    r.steps.push_back({std::move(bytes), milliseconds(0), {}});
    return r;
}

Reply Reply::Http(std::string status, std::vector<std::string> headerLines, std::string body) {
    std::string bytes = "HTTP/1.1 " + status + "\r\n";
    for (const auto& line : headerLines)
        bytes += line + "\r\n";
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    bytes += body;
    return Raw(std::move(bytes));
}

Reply Reply::Silent() {
    Reply r;
    r.end = End::Hold;
    return r;
}

Reply Reply::Endless(uint64_t announced) {
    Reply r = Raw("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                  std::to_string(announced) + "\r\n\r\n");
    r.end = End::Stream;
    return r;
}

Reply& Reply::Then(std::string bytes, milliseconds delayBefore) {
    steps.push_back({std::move(bytes), delayBefore, {}});
    return *this;
}

Reply& Reply::ThenWhen(std::function<bool()> condition, std::string bytes, milliseconds delayBefore) {
    steps.push_back({std::move(bytes), delayBefore, std::move(condition)});
    return *this;
}

struct ScriptedServer::Impl {
    Impl(Handler h, bool read) : handler(std::move(h)), readRequest(read) {}

    const Handler handler;
    const bool readRequest;
    int listenFd = -1;
    std::thread acceptThread;

    mutable std::mutex mu;
    // Signalled when a request is recorded and when the server stops.
    mutable std::condition_variable cv;
    std::atomic<bool> stopping{false}; // written under mu so that cv waits cannot miss it
    std::vector<ReceivedRequest> requests;
    std::set<int> openFds; // connections whose thread has not closed them yet
    std::vector<std::thread> connections;

    uint16_t Start() {
        // Non-blocking, so a connection that vanishes between poll() and accept() cannot stall the loop.
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listenFd < 0) Fail("socket");
        int one = 1;
        if (::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) Fail("SO_REUSEADDR");
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Fail("bind 127.0.0.1:0");
        if (::listen(listenFd, SOMAXCONN) != 0) Fail("listen");
        socklen_t len = sizeof addr;
        if (::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) Fail("getsockname");
        acceptThread = std::thread([this] { AcceptLoop(); });
        return ntohs(addr.sin_port);
    }

    void Stop() {
        {
            std::lock_guard lock(mu);
            stopping = true;
            for (int fd : openFds)
                ::shutdown(fd, SHUT_RDWR);
        }
        cv.notify_all();
        ::shutdown(listenFd, SHUT_RDWR);
        acceptThread.join();
        ::close(listenFd);
        // The accept thread is gone, so nothing adds connections any more.
        for (auto& t : connections)
            t.join();
    }

    void AcceptLoop() {
        while (!stopping) {
            pollfd p{listenFd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(PollSlice.count())) <= 0) continue;
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Each reply step goes out when written, not when the previous one is acknowledged.
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard lock(mu);
            if (stopping) {
                ::close(fd);
                break;
            }
            openFds.insert(fd);
            connections.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // Appends what arrives before `deadline`: > 0 bytes read, 0 at the peer's end, < 0 on error,
    // timeout or stop.
    ssize_t RecvSome(int fd, std::string& buf, Clock::time_point deadline) {
        char tmp[ReadChunk];
        for (;;) {
            if (stopping) return -1;
            auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return -1;
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(std::min(left, PollSlice).count()) + 1);
            if (r < 0 && errno != EINTR) return -1;
            if (r <= 0) continue;
            ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) buf.append(tmp, static_cast<size_t>(n));
            return n;
        }
    }

    ReceivedRequest ReadRequest(int fd) {
        ReceivedRequest req;
        std::string& buf = req.raw;
        auto deadline = Clock::now() + HeadTimeout;
        size_t scanned = 0;
        size_t headEnd = std::string::npos;
        for (;;) {
            // Only the bytes new since the last look (and three before them) can hold the end.
            size_t found = buf.find("\r\n\r\n", scanned);
            scanned = buf.size() < 3 ? 0 : buf.size() - 3;
            if (found != std::string::npos) {
                headEnd = found + 4;
                break;
            }
            if (buf.size() >= MaxHead || RecvSome(fd, buf, deadline) <= 0) break;
        }
        if (headEnd == std::string::npos) {
            req.head = buf;
            ParseHead(req.head, req);
            return req;
        }
        req.head = buf.substr(0, headEnd);
        ParseHead(req.head, req);

        deadline = Clock::now() + BodyTimeout;
        std::string te(TrimBlanks(req.Header("Transfer-Encoding")));
        bool chunked = te.size() >= 7 && EqualsNoCase(std::string_view(te).substr(te.size() - 7), "chunked");
        size_t length = 0;
        if (chunked) {
            for (size_t pos = headEnd;;) {
                Chunked state = DecodeChunked(buf, pos, req.body);
                if (state != Chunked::NeedMore) {
                    req.complete = state == Chunked::Done;
                    break;
                }
                if (buf.size() - headEnd > MaxBody || RecvSome(fd, buf, deadline) <= 0) break;
            }
        } else if (req.HasHeader("Content-Length")) {
            if (ParseContentLength(req.Header("Content-Length"), length)) {
                while (buf.size() - headEnd < length && RecvSome(fd, buf, deadline) > 0) {
                }
                req.complete = buf.size() - headEnd >= length;
                req.body = buf.substr(headEnd, length);
            } else {
                req.body = buf.substr(headEnd);
            }
        } else {
            req.body = buf.substr(headEnd);
            req.complete = true;
        }
        return req;
    }

    // Waits for `delay` or the stop, whichever comes first; true when the server is stopping.
    bool WaitOrStop(milliseconds delay) {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, delay, [this] { return stopping.load(); });
    }

    // Waits until `condition` holds, the server stops or the step's limit passes; true when the
    // server is stopping.
    bool WaitForCondition(const std::function<bool()>& condition) {
        const auto until = Clock::now() + ReplyStep::SendWhenLimit;
        while (!condition() && Clock::now() < until)
            if (WaitOrStop(SendWhenSlice)) return true;
        return stopping;
    }

    void WaitForStop() {
        std::unique_lock lock(mu);
        cv.wait(lock, [this] { return stopping.load(); });
    }

    // Sends without a pause until the client goes away or the server stops. Stop() shuts the
    // socket down, which ends a send that waits for room.
    void Stream(int fd, const Reply& reply) {
        std::string block = reply.streamText.empty() ? std::string(StreamBlock, 'x') : reply.streamText;
        while (block.size() < StreamBlock)
            block += reply.streamText;
        const auto start = Clock::now();
        const auto until = start + Reply::StreamLimit;
        uint64_t sent = 0;
        while (!stopping && Clock::now() < until && SendAll(fd, block)) {
            sent += block.size();
            if (reply.streamBytesPerSecond == 0) continue;
            const auto due = start + std::chrono::microseconds(sent * 1000000 / reply.streamBytesPerSecond);
            if (due > Clock::now() && WaitOrStop(std::chrono::ceil<milliseconds>(due - Clock::now()))) break;
        }
    }

    void CloseFd(int fd) {
        {
            // Forget the descriptor before closing it, so Stop() never shuts down a reused number.
            std::lock_guard lock(mu);
            openFds.erase(fd);
        }
        ::close(fd);
    }

    void Serve(int fd) {
        ReceivedRequest req;
        if (readRequest) {
            req = ReadRequest(fd);
            if (req.raw.empty()) return CloseFd(fd);
            {
                std::lock_guard lock(mu);
                requests.push_back(req);
            }
            cv.notify_all();
            if (stopping) return CloseFd(fd);
        }
        Reply reply = handler(req);

        bool ok = true;
        for (const auto& step : reply.steps) {
            if (step.delayBefore.count() > 0 && WaitOrStop(step.delayBefore)) ok = false;
            if (ok && step.sendWhen && WaitForCondition(step.sendWhen)) ok = false;
            if (ok && !stopping && !SendAll(fd, step.bytes)) ok = false;
            if (!ok || stopping) break;
        }
        if (stopping) return CloseFd(fd);

        switch (reply.end) {
        case Reply::End::Close:
            if (ok) {
                ::shutdown(fd, SHUT_WR);
                std::string discard;
                auto until = Clock::now() + CloseDrain;
                while (RecvSome(fd, discard, until) > 0)
                    discard.clear();
            }
            break;
        case Reply::End::Reset: {
            linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            break;
        }
        case Reply::End::Hold:
            WaitForStop();
            break;
        case Reply::End::Stream:
            Stream(fd, reply);
            break;
        }
        CloseFd(fd);
    }
};

ScriptedServer::ScriptedServer(Handler handler) : impl_(std::make_unique<Impl>(std::move(handler), true)) {
    port_ = impl_->Start();
}

ScriptedServer::ScriptedServer(Reply reply)
    : impl_(std::make_unique<Impl>([reply](const ReceivedRequest&) { return reply; }, !reply.skipRequest)) {
    port_ = impl_->Start();
}

ScriptedServer::~ScriptedServer() {
    impl_->Stop();
}

std::string ScriptedServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<ReceivedRequest> ScriptedServer::Requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->requests;
}

bool ScriptedServer::WaitForRequests(size_t count, milliseconds timeout) const {
    std::unique_lock lock(impl_->mu);
    return impl_->cv.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

} // namespace testing_server
