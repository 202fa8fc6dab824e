// Servers that misbehave on purpose: oversized headers, broken status lines, cut bodies, silence,
// drips and bad certificates; and request text made to break the request's framing. Every case
// ends, soon, with what came or with the error the platform client gives.
#include "support/EngineTest.h"
#include "support/Processes.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"

#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

using testing_certificates::MakeCaAndServerRequest;
using testing_certificates::ServerExtensions;
using testing_process::Ended;
using testing_process::MakeTempDir;
using testing_process::ReadFile;
using testing_process::RunCommand;
using testing_process::SpawnLogged;
using testing_process::StopProcess;
using testing_process::WriteFile;
using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

// Timeouts that no busy machine runs into by accident, for the cases that end by the server's own
// doing: a stalled test then fails in seconds rather than after the defaults.
constexpr int ConnectTimeoutMs = 10000;
constexpr int SilenceTimeoutMs = 10000;
// For the cases that end by silence: short, so the test is quick, and many times the gaps a
// server paced at DripMs leaves, so that a loaded machine does not make a steady server look silent.
constexpr int ShortSilenceMs = 1000;
constexpr auto DripMs = std::chrono::milliseconds(50);
// Far beyond what any of the cases takes to end.
constexpr auto Slack = std::chrono::seconds(10);

class HostileServerTest : public EngineTest {
  protected:
    static void ShortTimeouts(THTTP& http) {
        WinHttpSetTimeouts(http.FSession, ConnectTimeoutMs, SilenceTimeoutMs);
    }
    static void ShortSilence(THTTP& http) {
        WinHttpSetTimeouts(http.FSession, ConnectTimeoutMs, ShortSilenceMs);
    }
};

// CPU time of the calling thread: what the engine spends on a response, whatever else the
// machine is busy with (the server runs on threads of its own).
std::chrono::nanoseconds ThreadCpuTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// True when every CR and LF of `head` is part of a CR LF pair.
bool OnlyCrLfLineEnds(const std::string& head) {
    for (size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '\r' && (i + 1 == head.size() || head[i + 1] != '\n')) return false;
        if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) return false;
    }
    return true;
}

TEST_F(HostileServerTest, OversizedResponseHeadersFailTheResponseCleanly) {
    const std::string line99k = "X-Big: " + std::string(99 * 1000, 'a');
    std::string lines310k;
    for (int i = 0; i < 10; ++i)
        lines310k += "X-Big-" + std::to_string(i) + ": " + std::string(31 * 1000, 'b') + "\r\n";
    struct {
        const char* name;
        std::string head;
        bool received;
    } const cases[] = {
        {"a 99 KB line is kept", line99k + "\r\n", true},
        {"a 200 KB line", "X-Big: " + std::string(200 * 1000, 'a') + "\r\n", false},
        {"310 KB of lines", lines310k, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer s{
            Reply::Raw("HTTP/1.1 200 OK\r\nSet-Cookie: k=1\r\n" + c.head + "Content-Length: 2\r\n\r\nok")};
        THTTP http;
        ShortTimeouts(http);
        trace.clear();
        const std::string body = http.Get(s.Url("/"), cpNone);
        if (c.received) {
            EXPECT_EQ(body, "ok");
            EXPECT_TRUE(trace.empty()) << testing::PrintToString(trace);
            EXPECT_NE(http.FResponseHeaders.find("\r\n" + line99k + "\r\n"), std::string::npos);
            EXPECT_EQ(http.GetCookies(), "k=1");
        } else {
            EXPECT_EQ(body, "");
            EXPECT_EQ(trace, Lines{"RecvReponse Fail! error:12182"});
            EXPECT_EQ(http.FResponseHeaders, "");
            EXPECT_EQ(http.GetCookies(), "");
        }
    }
}

TEST_F(HostileServerTest, TenThousandSetCookiesReachTheJarInOrderAndFast) {
    constexpr int Count = 10000;
    std::string head = "HTTP/1.1 200 OK\r\n";
    Lines expected;
    for (int i = 0; i < Count; ++i) {
        char pair[32];
        std::snprintf(pair, sizeof pair, "c%05d=%d", i, i);
        head += "Set-Cookie: " + std::string(pair) + "\r\n";
        expected.push_back(pair);
    }
    ScriptedServer s{Reply::Raw(head + "Content-Length: 2\r\n\r\nok")};
    THTTP http;
    ShortTimeouts(http);
    const auto start = ThreadCpuTime();
    EXPECT_EQ(http.Get(s.Url("/"), cpNone), "ok");
    const auto spent = ThreadCpuTime() - start;
    EXPECT_TRUE(http.FCookies->Lines() == expected) << http.FCookies->Lines().size() << " lines in the jar";
    // Some milliseconds of CPU (a few hundred under the sanitizers) when each cookie is found at
    // once; over a second when every lookup searched the header block or the jar from the start.
    // CPU time rather than wall time: a loaded machine delays the thread but does not add to it.
    EXPECT_LT(spent, 1s);
}

// A body cut short is a failure with a reason, never a success: the bytes that came are still
// returned, and the session says the body is incomplete.
TEST_F(HostileServerTest, BodyCutShortKeepsWhatCameAndSaysWhy) {
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct {
        const char* name;
        std::string reply;
        const char* body;
        uint32_t error;
    } const cases[] = {
        {"fewer bytes than Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789",
         "0123456789", 12030},
        {"closed inside a chunk", chunked + "5\r\nhello\r\n10\r\nabc", "helloabc", 12030},
        {"closed inside a chunk's size line", chunked + "5\r\nhello\r\n1", "hello", 12030},
        {"a chunk size that is no number", chunked + "5\r\nhello\r\nzz\r\nabc\r\n0\r\n\r\n", "hello", 12152},
        {"closed before the last chunk", chunked + "5\r\nhello\r\n", "hello", 12030},
        {"a transfer coding that cannot be undone", "HTTP/1.1 200 OK\r\nTransfer-Encoding: foo\r\n\r\nhello",
         "", 12152},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer s{Reply::Raw(c.reply)};
        THTTP http;
        ShortTimeouts(http);
        trace.clear();
        EXPECT_EQ(http.Get(s.Url("/"), cpNone), c.body);
        EXPECT_EQ(http.FBytesRead, std::string(c.body).size());
        EXPECT_TRUE(http.FResponseHeaders.starts_with("HTTP/1.1 200 OK\r\n")) << http.FResponseHeaders;
        EXPECT_EQ(trace, Lines{"ReadData Fail! error:" + std::to_string(c.error)});
        EXPECT_FALSE(http.FBodyComplete);
        EXPECT_EQ(http.FLastFailure, c.error);
    }
}

TEST_F(HostileServerTest, ResponseWithoutAValidStatusLineIsAnInvalidResponse) {
    struct {
        const char* name;
        std::string reply;
    } const cases[] = {
        {"headers without a status line", "Set-Cookie: s=1\r\nContent-Length: 2\r\n\r\nok"},
        {"binary bytes", "\0\x01\x02\xFF\r\n\r\n"s},
        {"a two-digit status", "HTTP/1.1 99 OK\r\nSet-Cookie: s=1\r\nContent-Length: 2\r\n\r\nok"},
        {"a four-digit status", "HTTP/1.1 1000 OK\r\nSet-Cookie: s=1\r\nContent-Length: 2\r\n\r\nok"},
        {"a status that is no number", "HTTP/1.1 abc OK\r\nSet-Cookie: s=1\r\nContent-Length: 2\r\n\r\nok"},
        {"only interim responses",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nSet-Cookie: s=1\r\n\r\n"},
        {"a NUL inside a header", "HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\nX-A: a\0b\r\n\r\n"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer s{Reply::Raw(c.reply)};
        THTTP http;
        ShortTimeouts(http);
        trace.clear();
        EXPECT_EQ(http.Get(s.Url("/"), cpAuto), "");
        EXPECT_EQ(trace, Lines{"RecvReponse Fail! error:12152"});
        EXPECT_EQ(http.FResponseHeaders, "");
        EXPECT_EQ(http.GetCookies(), ""); // nothing of a refused response reaches the jar
    }
}

TEST_F(HostileServerTest, ServerThatAcceptsAndNeverAnswersTimesOut) {
    Reply reply = Reply::Silent();
    reply.skipRequest = true; // not even the request is read
    ScriptedServer s{reply};
    THTTP http;
    ShortSilence(http);
    const auto start = Clock::now();
    EXPECT_EQ(http.Get(s.Url("/"), cpNone), "");
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(trace, Lines{"RecvReponse Fail! error:12002"});
    EXPECT_GE(elapsed, std::chrono::milliseconds(ShortSilenceMs));
    EXPECT_LT(elapsed, Slack); // the session's own timeout, not the default of 30 s
}

// Bytes that arrive count as life even while they do not yet make a whole line: a status line
// dripped over three seconds must not run into a silence timeout of one.
TEST_F(HostileServerTest, ResponseDrippedFasterThanTheSilenceTimeoutCompletes) {
    const std::string statusLine = "HTTP/1.0 200 " + std::string(45, 'K') + "\r\n";
    Reply reply;
    for (char c : statusLine + "X-A: 1\r\n\r\nok")
        reply.Then(std::string(1, c), DripMs);
    ScriptedServer s{reply};
    THTTP http;
    ShortSilence(http);
    EXPECT_EQ(http.Get(s.Url("/"), cpNone), "ok");
    EXPECT_EQ(http.FResponseHeaders, statusLine + "X-A: 1\r\n\r\n");
    EXPECT_TRUE(trace.empty()) << testing::PrintToString(trace);
}

TEST_F(HostileServerTest, DripSlowerThanTheSilenceTimeoutEndsWithWhatCame) {
    struct {
        const char* name;
        std::string atOnce; // sent at once; then one byte every 30 s
        std::string dripped;
        const char* body;
        Lines trace;
    } const cases[] = {
        {"inside the body",
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab",
         "cdefghij",
         "ab",
         {"ReadData Fail! error:12002"}},
        {"inside the headers",
         "HTTP/1.1 200 OK\r\nX-A:",
         " slow\r\n\r\n",
         "",
         {"RecvReponse Fail! error:12002"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply = Reply::Raw(c.atOnce);
        for (char b : c.dripped)
            reply.Then(std::string(1, b), 3 * Slack);
        ScriptedServer s{reply};
        THTTP http;
        ShortSilence(http);
        trace.clear();
        const auto start = Clock::now();
        EXPECT_EQ(http.Get(s.Url("/"), cpNone), c.body);
        EXPECT_LT(Clock::now() - start, Slack); // long before the first dripped byte
        EXPECT_EQ(trace, c.trace);
    }
}

// Header text goes through the header rules, which keep the framing whole: a CR LF inside a text
// makes a separate header line by design, a lone CR or LF gets the line refused, and a cookie text
// ends at a NUL.
TEST_F(HostileServerTest, ControlBytesInRequestTextNeverBreakTheFraming) {
    using Names = std::vector<std::string>;
    struct {
        const char* name;
        std::string path;
        std::string cookies;
        std::string extraHeaders;
        const char* target;
        Names names;
        const char* cookieHeader;
    } const cases[] = {
        {"cookie with CR LF",
         "/",
         "a=1\r\nX-Injected: 1",
         "",
         "/",
         {"Host", "Accept", "Accept-Language", "User-Agent"},
         ""},
        {"cookie with a lone CR",
         "/",
         "a=1\rX-Injected: 1",
         "",
         "/",
         {"Host", "Accept", "Accept-Language", "User-Agent"},
         ""},
        {"cookie with a lone LF",
         "/",
         "a=1\nX-Injected: 1",
         "",
         "/",
         {"Host", "Accept", "Accept-Language", "User-Agent"},
         ""},
        {"cookie with a NUL",
         "/",
         "a=1\0\r\nX-Injected: 1"s,
         "",
         "/",
         {"Host", "Accept", "Accept-Language", "Cookie", "User-Agent"},
         "a=1"},
        {"extra header with a NUL",
         "/",
         "",
         "X-A: 1\0X-Injected: 1\r\nX-B: 2\r\n"s,
         "/",
         {"Host", "Accept", "Accept-Language", "X-B", "User-Agent"},
         ""},
        {"request line override with a lone CR",
         "/",
         "",
         "GET /x\ry HTTP/1.1\r\nX-B: 2\r\n",
         "/x%0Dy",
         {"Host", "Accept", "Accept-Language", "X-B", "User-Agent"},
         ""},
        {"path with CR LF",
         "/p\r\nX-Injected: 1",
         "",
         "",
         "/p%0D%0AX-Injected:%201",
         {"Host", "Accept", "Accept-Language", "User-Agent"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer s{Reply::Http("200 OK", {}, "ok")};
        THTTP http;
        ShortTimeouts(http);
        http.SetCookies(c.cookies);
        http.FExtraHeaders = c.extraHeaders;
        EXPECT_EQ(http.Get(s.Url(c.path), cpNone), "ok");
        ASSERT_EQ(s.Requests().size(), 1u);
        const ReceivedRequest r = s.Requests()[0];
        EXPECT_TRUE(r.complete);
        EXPECT_TRUE(OnlyCrLfLineEnds(r.head)) << r.head;
        EXPECT_EQ(r.target, c.target);
        EXPECT_EQ(r.HeaderNames(), c.names);
        EXPECT_EQ(r.Header("Cookie"), c.cookieHeader);
    }
}

// Requests go to a proxy taken from the environment, so a request for any host would show there.
TEST_F(HostileServerTest, OverlongHostOrPathIsRefusedBeforeAnythingIsSent) {
    ScriptedServer proxy{Reply::Http("200 OK", {}, "via proxy")};
    setenv("http_proxy", proxy.Url("").c_str(), 1);
    const std::string host255(255, 'h'), path2047 = "/" + std::string(2046, 'p');
    struct {
        const char* name;
        std::string url;
        bool sent;
    } const cases[] = {
        {"host of 255 and path of 2047 characters", "http://" + host255 + path2047, true},
        {"host of 256 characters", "http://" + host255 + "h/", false},
        {"path of 2048 characters", "http://h" + path2047 + "p", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        THTTP http;
        ShortTimeouts(http);
        trace.clear();
        const size_t before = proxy.Requests().size();
        EXPECT_EQ(http.Get(c.url, cpNone), c.sent ? "via proxy" : "");
        EXPECT_EQ(proxy.Requests().size(), before + (c.sent ? 1 : 0));
        EXPECT_EQ(trace, c.sent ? Lines{} : Lines{"CrackUrl Fail! error:12005"});
    }
    unsetenv("http_proxy");
}

// ---- TLS: certificates a client must refuse, served by `openssl s_server`. ----

// `openssl s_server -www` on a loopback port of the system's choice, serving one certificate.
class TlsServer {
  public:
    TlsServer(const fs::path& dir, const std::string& cert, const std::string& key) {
        const fs::path out = dir / ("s_server-" + cert + ".out");
        pid_ = SpawnLogged({"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", (dir / cert).string(),
                            "-key", (dir / key).string(), "-www"},
                           out, false);
        if (pid_ < 0) {
            error_ = "cannot start openssl s_server";
            return;
        }
        // It prints "ACCEPT 127.0.0.1:PORT" once it listens.
        const std::regex accept("ACCEPT 127\\.0\\.0\\.1:([0-9]+)");
        for (const auto deadline = Clock::now() + 5s; Clock::now() < deadline;) {
            std::smatch m;
            const std::string text = ReadFile(out);
            if (std::regex_search(text, m, accept)) {
                port_ = static_cast<uint16_t>(std::stoi(m[1]));
                return;
            }
            if (Ended(pid_)) {
                pid_ = -1;
                error_ = "openssl s_server exited:\n" + text;
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        error_ = "openssl s_server did not listen within 5 s:\n" + ReadFile(out);
    }
    ~TlsServer() { StopProcess(pid_, 3s); }
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    const std::string& Error() const { return error_; }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

  private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string error_;
};

class HostileTlsTest : public HostileServerTest {
  protected:
    static void SetUpTestSuite() {
        dir = MakeTempDir("wendrop-tls");
        if (dir.empty()) {
            failure = "mkdtemp failed";
            return;
        }
        failure = MakeCertificates();
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        if (!dir.empty()) fs::remove_all(dir, ignored);
        dir.clear();
    }
    void SetUp() override {
        HostileServerTest::SetUp();
        if (!failure.empty()) GTEST_FAIL() << failure;
        setenv("WENDROP_CA_BUNDLE", (dir / "ca.pem").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("WENDROP_CA_BUNDLE");
        HostileServerTest::TearDown();
    }

    static inline fs::path dir;
    static inline std::string failure;

  private:
    // A CA the client trusts and, all for 127.0.0.1 unless said otherwise: good.pem signed by it,
    // and the certificates that fail one check each (MakeFailingServerCertificates).
    static std::string MakeCertificates() {
        const std::string d = "'" + dir.string() + "'";
        if (!WriteFile(dir / "ip.ext", ServerExtensions("IP:127.0.0.1"))) return "cannot write ip.ext";
        if (std::string error = MakeCaAndServerRequest(dir, "Wendrop Hostile CA", 2); !error.empty())
            return error;
        if (std::string error =
                RunCommand("openssl x509 -req -days 1 -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " +
                           d + "/ca.key -CAcreateserial -extfile " + d + "/ip.ext -out " + d + "/good.pem");
            !error.empty())
            return error;
        return testing_certificates::MakeFailingServerCertificates(dir, "IP:127.0.0.1");
    }
};

TEST_F(HostileTlsTest, CertificatesThatDoNotHoldFailAsASecureFailureAtSend) {
    struct {
        const char* name;
        const char* cert;
        bool trusted;
        TlsCheck refusedBy;
    } const cases[] = {
        {"signed by the trusted CA", "good.pem", true, TlsCheck::None},
        {"untrusted (self-signed)", "selfsigned.pem", false, TlsCheck::SelfSigned},
        {"expired", "expired.pem", false, TlsCheck::Expired},
        {"for another name", "otherhost.pem", false, TlsCheck::HostName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server(dir, c.cert, "server.key");
        ASSERT_EQ(server.Error(), "");
        THTTP http;
        ShortTimeouts(http);
        trace.clear();
        const std::string body = http.Get(server.Url(), cpNone);
        if (c.trusted) {
            EXPECT_NE(body.find("<HTML>"), std::string::npos) << body;
            EXPECT_TRUE(trace.empty()) << testing::PrintToString(trace);
        } else {
            EXPECT_EQ(body, "");
            EXPECT_EQ(http.FResponseHeaders, "");
            // The failure line as ever, then the line that says which check refused the certificate.
            ASSERT_EQ(trace.size(), 2u) << testing::PrintToString(trace);
            EXPECT_EQ(trace[0], "SendRequest Fail! error:12175");
            EXPECT_TRUE(trace[1].starts_with("TLS: ")) << trace[1];
        }
        ASSERT_EQ(http.FExchanges.size(), 1u);
        EXPECT_EQ(http.FExchanges[0].tlsFailure.check, c.refusedBy) << http.FExchanges[0].tlsFailure.detail;
    }
}

} // namespace
