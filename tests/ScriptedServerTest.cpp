/*
 * Checks the scripted HTTP server that the engine tests rely on, using plain sockets so that no
 * part of the engine is involved. In each test a Client connects to the server's port, sends
 * literal bytes or none, and reads what comes back along with how the stream ended. The server's
 * own record is then compared with what was sent. Connections are served alongside the test, so
 * WaitForRequests holds a test until an expected request is on record.
 */
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;

namespace {

using Clock = std::chrono::steady_clock;

// How a client's reading ended.
enum class Ending { Eof, Reset, Timeout, OtherError };

// The bytes are kept whatever the ending, because a stream can deliver data and then be reset or
// time out.
struct Received {
    std::string bytes;
    Ending ending;
};

// A bare blocking TCP client, so the server is checked against plain socket calls only.
class Client {
  public:
    // A failure does not throw: the outcome goes to connected_, which tests ask for through
    // Connected().
    explicit Client(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would hold the same descriptor, and the second destructor would close a number that
    // may already belong to another connection.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return connected_; }

    // A send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
    // turns a connection closed by the server into a false result; without it SIGPIPE would end
    // the test program.
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    // Closes one direction only: the server sees the end of the request while the reply can still
    // be read.
    void EndSending() { ::shutdown(fd_, SHUT_WR); }

    // True when nothing (not even the end of the stream) arrives within `wait`.
    bool QuietFor(std::chrono::milliseconds wait) {
        pollfd p{fd_, POLLIN, 0};
        // A result of 0 means that the time ran out. Data, the end of the stream and errors give
        // another result and so count as not quiet.
        return ::poll(&p, 1, static_cast<int>(wait.count())) == 0;
    }

    // The bytes of one read, or "" when none came within `wait` or the stream ended.
    std::string ReadSome(std::chrono::milliseconds wait) {
        if (QuietFor(wait)) return {};
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }

    // Everything until the stream ends, fails, or `wait` passes.
    Received ReadAll(std::chrono::milliseconds wait) {
        Received r{{}, Ending::Timeout};
        // One deadline covers all the reads, so a server that trickles bytes cannot stretch the
        // wait.
        auto deadline = Clock::now() + wait;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || QuietFor(left)) return r;
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n > 0) {
                r.bytes.append(buf, static_cast<size_t>(n));
                continue;
            }
            // A read of 0 bytes is an orderly end. For a failure errno is read at once, before
            // another call can change it.
            r.ending = n == 0 ? Ending::Eof : errno == ECONNRESET ? Ending::Reset : Ending::OtherError;
            return r;
        }
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(ScriptedServer, RecordsAGetByteForByteAndSendsTheExactReply) {
    ScriptedServer server(Reply::Http("200 OK", {"Content-Type: text/plain", "X-Empty:"}, "hello"));
    EXPECT_EQ(server.Url("/a?b=1"), "http://127.0.0.1:" + std::to_string(server.Port()) + "/a?b=1");

    const std::string request = "GET /a?b=1 HTTP/1.1\r\n"
                                "Host: 127.0.0.1\r\n"
                                "x-tabbed:\t  v 1 \r\n"
                                "Accept: */*\r\n"
                                "X-Bare:\r\n"
                                "\r\n";
    Client client(server.Port());
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(request));
    Received reply = client.ReadAll(2s);
    EXPECT_EQ(reply.bytes,
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Empty:\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_EQ(reply.ending, Ending::Eof);

    ASSERT_TRUE(server.WaitForRequests(1, 2s));
    const std::vector<ReceivedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const ReceivedRequest& got = requests[0];
    EXPECT_EQ(got.raw, request);
    EXPECT_EQ(got.head, request);
    EXPECT_EQ(got.body, "");
    EXPECT_TRUE(got.complete);
    EXPECT_EQ(got.requestLine, "GET /a?b=1 HTTP/1.1");
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.target, "/a?b=1");
    // Blanks and tabs before a value are dropped and the blank after it is kept, so x-tabbed holds
    // "v 1 ". Names keep their spelling and order, while the lookups below ignore case.
    EXPECT_EQ(got.headers,
              (Headers{{"Host", "127.0.0.1"}, {"x-tabbed", "v 1 "}, {"Accept", "*/*"}, {"X-Bare", ""}}));
    EXPECT_EQ(got.HeaderNames(), (std::vector<std::string>{"Host", "x-tabbed", "Accept", "X-Bare"}));
    EXPECT_EQ(got.Header("X-TABBED"), "v 1 ");
    EXPECT_TRUE(got.HasHeader("x-bare"));
    EXPECT_FALSE(got.HasHeader("Content-Length"));
    // Header gives "" for a missing header as well as for an empty one such as X-Bare; HasHeader
    // tells them apart.
    EXPECT_EQ(got.Header("Content-Length"), "");
}

TEST(ScriptedServer, ReadsTheBodyTheHeadAnnounces) {
    struct {
        const char* name;
        std::vector<std::string> pieces; // sent with pauses between them
        bool endSending;                 // the client then shuts down its sending side
        const char* body;
        bool complete;
    } const cases[] = {
        {"length across two writes",
         {"POST /up HTTP/1.1\r\nContent-Length: 11\r\n\r\nhel", "lo world"},
         false,
         "hello world",
         true},
        {"zero length", {"POST /up HTTP/1.1\r\nContent-Length: 0\r\n\r\n"}, false, "", true},
        {"chunked with extension and trailer",
         {"POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhel",
          "lo\r\nA\r\n world 123\r\n0\r\nX-Trailer: 1\r\n\r\n"},
         false,
         "hello world 123",
         true},
        {"length cut short", {"POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabcd"}, true, "abcd", false},
        {"chunked cut short",
         {"POST / HTTP/1.1\r\ntransfer-encoding: Chunked\r\n\r\n5\r\nhello\r\n"},
         true,
         "hello",
         false},
        {"head cut short", {"POST / HTTP/1.1\r\nContent-Length: 3\r\n"}, true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(Reply::Raw("HTTP/1.1 204 No Content\r\n\r\n"));
        Client client(server.Port());
        ASSERT_TRUE(client.Connected());
        std::string sent;
        for (const auto& piece : c.pieces) {
            // The pause gives the server time to read the first piece alone, so a body or chunk
            // cut in the middle has to be joined from two reads.
            if (!sent.empty()) std::this_thread::sleep_for(30ms);
            ASSERT_TRUE(client.Send(piece));
            sent += piece;
        }
        // A request cut short is known as such only once the sending side ends; its complete flag
        // then stays false.
        if (c.endSending) client.EndSending();

        // Even a request that never completed gets its reply.
        EXPECT_EQ(client.ReadAll(2s).bytes, "HTTP/1.1 204 No Content\r\n\r\n");
        ASSERT_TRUE(server.WaitForRequests(1, 2s));
        const ReceivedRequest got = server.Requests().at(0);
        // The raw text holds the bytes as sent, chunk sizes and trailer included, while the body
        // is decoded: chunks of 5 and A, which is 10, give the 15 bytes of "hello world 123".
        EXPECT_EQ(got.raw, sent);
        EXPECT_EQ(got.method, "POST");
        EXPECT_EQ(got.body, c.body);
        EXPECT_EQ(got.complete, c.complete);
    }
}

TEST(ScriptedServer, HandlerAnswersConnectionsInParallelAndRequestsKeepArrivalOrder) {
    ScriptedServer server([](const ReceivedRequest& req) {
        return req.target == "/wait" ? Reply::Silent() : Reply::Http("200 OK", {}, "you asked " + req.target);
    });
    // A held connection must not keep the others from being answered.
    Client held(server.Port());
    ASSERT_TRUE(held.Send("GET /wait HTTP/1.1\r\n\r\n"));
    // Waits until /wait is on record, so that it is first in the order checked at the end. Each
    // later client reads its reply to the end before the next one connects, which fixes the rest.
    ASSERT_TRUE(server.WaitForRequests(1, 2s));

    for (std::string target : {"/one", "/two", "/three"}) {
        Client client(server.Port());
        ASSERT_TRUE(client.Send("GET " + target + " HTTP/1.1\r\nHost: h\r\n\r\n"));
        std::string body = "you asked " + target;
        EXPECT_EQ(client.ReadAll(2s).bytes,
                  "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    std::vector<std::string> targets;
    for (const auto& r : server.Requests())
        targets.push_back(r.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"/wait", "/one", "/two", "/three"}));
}

TEST(ScriptedServer, SilentAndHeldConnectionsStayOpenAndStillStopPromptly) {
    // Held by pointer so that the test can destroy the server while the clients are still
    // connected, and time it.
    auto server = std::make_unique<ScriptedServer>([](const ReceivedRequest& req) {
        if (req.target == "/silent") return Reply::Silent();
        Reply partial = Reply::Raw("HTTP/1.1 200 OK\r\n");
        // Hold sends the bytes and then leaves the connection open, so the client gets one status
        // line and neither more data nor an end.
        partial.end = Reply::End::Hold;
        return partial;
    });
    Client silent(server->Port());
    Client held(server->Port());
    Client idle(server->Port()); // connects and never sends a byte
    ASSERT_TRUE(silent.Send("GET /silent HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(held.Send("GET /held HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(idle.Connected());

    // Both requests are on record although neither reply ever finishes.
    ASSERT_TRUE(server->WaitForRequests(2, 2s));
    EXPECT_TRUE(silent.QuietFor(200ms));
    EXPECT_EQ(held.ReadSome(2s), "HTTP/1.1 200 OK\r\n");
    EXPECT_TRUE(held.QuietFor(200ms));

    auto start = Clock::now();
    server.reset();
    EXPECT_LT(Clock::now() - start, 1s);

    for (Client* c : {&silent, &held, &idle}) {
        // Stopping has to end each connection in order, without stray bytes or a reset, including
        // the one that sent no request.
        Received rest = c->ReadAll(1s);
        EXPECT_EQ(rest.bytes, "");
        EXPECT_EQ(rest.ending, Ending::Eof);
    }
}

TEST(ScriptedServer, EndsTheConnectionWithFinOrReset) {
    // On Linux the bytes sent before a reset are still delivered; the reset shows up after them.
    struct {
        Reply::End end;
        Ending ending;
    } const cases[] = {{Reply::End::Close, Ending::Eof}, {Reply::End::Reset, Ending::Reset}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.end));
        // Both rows send the same text and differ only in how the connection ends, so a different
        // ending can come from nothing else.
        Reply reply = Reply::Raw("HTTP/1.1 200 OK\r\n");
        reply.end = c.end;
        ScriptedServer server(reply);
        Client client(server.Port());
        ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\n\r\n"));
        ASSERT_TRUE(server.WaitForRequests(1, 2s));
        std::this_thread::sleep_for(50ms); // let the whole reply and its ending arrive before reading
        Received got = client.ReadAll(2s);
        EXPECT_EQ(got.bytes, "HTTP/1.1 200 OK\r\n");
        EXPECT_EQ(got.ending, c.ending);
    }
}

TEST(ScriptedServer, DelayedStepsArriveAsSeparateReads) {
    ScriptedServer server(Reply::Raw("first").Then("second", 150ms).Then("third"));
    Client client(server.Port());
    // Timed from before the request, so a client slow to read cannot make the pause look short.
    auto start = Clock::now();
    ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\n\r\n"));

    // The 150 ms pause comes before "second", so the first read holds "first" alone. "third" has
    // no pause and may arrive joined to "second", which is why ReadAll collects both.
    EXPECT_EQ(client.ReadSome(2s), "first");
    Received rest = client.ReadAll(2s);
    EXPECT_GE(Clock::now() - start, 150ms);
    EXPECT_EQ(rest.bytes, "secondthird");
    EXPECT_EQ(rest.ending, Ending::Eof);
}

TEST(ScriptedServer, SkipRequestAnswersBeforeTheClientSendsAnything) {
    Reply greeting = Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    greeting.skipRequest = true;
    ScriptedServer server(greeting);
    Client client(server.Port());
    ASSERT_TRUE(client.Connected());

    Received got = client.ReadAll(2s);
    EXPECT_EQ(got.bytes, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(got.ending, Ending::Eof);
    // The connection was answered without a request being read, so nothing is recorded.
    EXPECT_TRUE(server.Requests().empty());
}

} // namespace
