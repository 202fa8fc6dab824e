// The engine against a real web server: nginx, started for this suite on two loopback ports,
// serves a GBK page over http and https and reports what a POST delivered. The https side uses
// a certificate from a CA made for the run, so only a transport told about that CA may trust it.
#include "support/EngineTest.h"
#include "support/Processes.h"
#include "support/TestCertificates.h"

#include "support/CliProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using testing_certificates::MakeCaAndServerRequest;
using testing_certificates::ServerExtensions;
using testing_process::Ended;
using testing_process::MakeTempDir;
using testing_process::ReadFile;
using testing_process::RunCommand;
using testing_process::SpawnLogged;
using testing_process::StopProcess;
using testing_process::WriteFile;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where Debian installs the server.
constexpr const char* NginxPath = "/usr/sbin/nginx";
// The page, with "中文" in GBK bytes; nginx labels it "charset=gbk".
const std::string PageBody = "<html><body>\xD6\xD0\xCE\xC4</body></html>";
// A page of some MiB, which nginx sends compressed in chunks as it compresses.
std::string BigPage() {
    std::string page;
    for (int i = 0; page.size() < 3 * 1024 * 1024; ++i)
        page += "<p>" + std::to_string(i) + PageBody + "</p>\n";
    return page;
}
// nginx listens within a second on an idle machine; a loaded one gets some slack.
constexpr auto StartLimit = 5s;
// A fast shutdown takes milliseconds; after this the whole process group is killed.
constexpr auto StopLimit = 3s;
// Short transport timeouts keep a broken server from stalling a test for a minute.
constexpr int ConnectTimeoutMs = 3000;
constexpr int ProgressTimeoutMs = 5000;

// Distinct ports free on 127.0.0.1 at the time of asking; every socket stays bound until all
// numbers are known, so the system cannot hand out the same one twice.
bool PickFreePorts(std::vector<uint16_t>& ports) {
    std::vector<int> fds;
    bool ok = true;
    for (uint16_t& port : ports) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        fds.push_back(fd);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        ok = ok && fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
             getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0;
        port = ntohs(addr.sin_port);
    }
    for (int fd : fds)
        if (fd >= 0) close(fd);
    return ok;
}

bool Accepts(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// Replaces every `key` in `text` with `value`.
std::string ReplaceAll(std::string text, const std::string& key, const std::string& value) {
    for (size_t at = 0; (at = text.find(key, at)) != std::string::npos; at += value.size())
        text.replace(at, key.size(), value);
    return text;
}

// Every path nginx writes to lies inside the temp directory. /post keeps each request body in a
// file of its own and answers, by way of /echo, with the method, the Content-Length and
// Content-Type that arrived and the file's name: nginx reads a body only for a module that
// consumes it, such as the proxy.
constexpr const char* NginxConfigTemplate = R"(@USER@
worker_processes 1;
pid @DIR@/nginx.pid;
error_log @DIR@/error.log;
events { worker_connections 64; }
http {
    access_log @DIR@/access.log;
    client_body_temp_path @DIR@/client_body;
    proxy_temp_path @DIR@/proxy;
    fastcgi_temp_path @DIR@/fastcgi;
    uwsgi_temp_path @DIR@/uwsgi;
    scgi_temp_path @DIR@/scgi;
    types { text/html html; }
    default_type text/plain;
    charset gbk;
    # Compressed only for a request that asks for it, as a browser's Accept-Encoding does.
    gzip on;
    gzip_min_length 1;
    server {
        listen 127.0.0.1:@HTTP@;
        listen 127.0.0.1:@HTTPS@ ssl;
        ssl_certificate @DIR@/server.pem;
        ssl_certificate_key @DIR@/server.key;
        root @DIR@/www;
        client_max_body_size 16m;
        location = /post {
            client_body_in_file_only on;
            proxy_pass_request_body off;
            proxy_set_header Content-Length "";
            proxy_set_header X-Echo-Length $content_length;
            proxy_set_header X-Echo-Type $content_type;
            proxy_set_header X-Echo-File $request_body_file;
            proxy_pass http://127.0.0.1:@HTTP@/echo;
        }
        location = /echo {
            return 200 "$request_method $http_x_echo_length $http_x_echo_type\n$http_x_echo_file";
        }
    }
@FAILING@}
)";

// Servers whose certificate fails one check each, beside the good one; each has a port of its own.
struct FailingServer {
    const char* certificate; // made by MakeFailingServerCertificates
    TlsCheck check;          // what refuses it (with the test CA trusted)
    const char* detail;      // in libcurl's sentence
};
constexpr FailingServer FailingServers[] = {
    {"expired.pem", TlsCheck::Expired, "certificate has expired"},
    {"notyet.pem", TlsCheck::NotYetValid, "certificate is not yet valid"},
    {"otherhost.pem", TlsCheck::HostName, "no alternative certificate subject name matches"},
    {"selfsigned.pem", TlsCheck::SelfSigned, "self-signed certificate"},
};
constexpr size_t FailingCount = std::size(FailingServers);

std::string NginxConfig(const fs::path& dir, uint16_t httpPort, uint16_t httpsPort,
                        const std::vector<uint16_t>& failingPorts) {
    std::string failing;
    for (size_t i = 0; i < FailingCount; ++i)
        failing += "    server {\n        listen 127.0.0.1:" + std::to_string(failingPorts[i]) +
                   " ssl;\n        ssl_certificate @DIR@/" + FailingServers[i].certificate +
                   ";\n        ssl_certificate_key @DIR@/server.key;\n        root @DIR@/www;\n    }\n";
    std::string conf = ReplaceAll(NginxConfigTemplate, "@FAILING@", failing);
    // As root, workers would switch to "nobody" and could not read the private temp directory.
    conf = ReplaceAll(conf, "@USER@", geteuid() == 0 ? "user root;" : "");
    conf = ReplaceAll(conf, "@DIR@", dir.string());
    conf = ReplaceAll(conf, "@HTTPS@", std::to_string(httpsPort));
    return ReplaceAll(conf, "@HTTP@", std::to_string(httpPort));
}

class NginxTest : public EngineTest {
  protected:
    static void SetUpTestSuite() {
        dir = MakeTempDir("wendrop-nginx");
        if (dir.empty()) {
            failure = "mkdtemp failed";
            return;
        }
        failure = MakeCertificates();
        if (failure.empty()) failure = StartServer();
        if (!failure.empty()) TearDownTestSuite();
    }

    static void TearDownTestSuite() {
        StopServer();
        if (!dir.empty()) {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
            dir.clear();
        }
    }

    void SetUp() override {
        EngineTest::SetUp();
        unsetenv("WENDROP_CA_BUNDLE");
        if (!failure.empty()) FAIL() << failure;
    }

    void TearDown() override {
        unsetenv("WENDROP_CA_BUNDLE");
        EngineTest::TearDown();
    }

    static std::string HttpUrl(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(httpPort) + path;
    }
    static std::string HttpsUrl(const std::string& path) {
        return "https://127.0.0.1:" + std::to_string(httpsPort) + path;
    }
    static fs::path CaFile() { return dir / "ca.pem"; }
    static std::string FailingUrl(size_t server) {
        return "https://127.0.0.1:" + std::to_string(failingPorts[server]) + "/";
    }

    static void ShortTimeouts(THTTP& http) {
        WinHttpSetTimeouts(http.FSession, ConnectTimeoutMs, ProgressTimeoutMs);
    }

    static inline fs::path dir;
    static inline pid_t pid = -1;
    static inline uint16_t httpPort = 0;
    static inline uint16_t httpsPort = 0;
    static inline std::vector<uint16_t> failingPorts = std::vector<uint16_t>(FailingCount);
    static inline std::string failure; // why the server could not be set up; fails every test

  private:
    // A CA and a server certificate it signed for 127.0.0.1 and localhost, valid for a day.
    static std::string MakeCertificates() {
        const std::string d = "'" + dir.string() + "'";
        if (!WriteFile(dir / "server.ext", ServerExtensions("IP:127.0.0.1,DNS:localhost")))
            return "cannot write server.ext";
        if (std::string error = MakeCaAndServerRequest(dir, "Wendrop Test CA", 1); !error.empty())
            return error;
        if (std::string error = RunCommand("openssl x509 -req -days 1 -in " + d + "/server.csr -CA " + d +
                                           "/ca.pem -CAkey " + d + "/ca.key -CAcreateserial -extfile " + d +
                                           "/server.ext -out " + d + "/server.pem");
            !error.empty())
            return error;
        return testing_certificates::MakeFailingServerCertificates(dir, "IP:127.0.0.1,DNS:localhost");
    }

    static std::string ServerLogs() {
        return "\nerror.log:\n" + ReadFile(dir / "error.log") + "\nnginx output:\n" +
               ReadFile(dir / "nginx.out");
    }

    // Runs nginx in the foreground as a child in its own process group, and waits until both
    // ports accept connections.
    static std::string StartServer() {
        std::vector<uint16_t> ports(2 + FailingCount);
        if (!PickFreePorts(ports)) return "no free loopback ports";
        httpPort = ports[0];
        httpsPort = ports[1];
        failingPorts.assign(ports.begin() + 2, ports.end());
        std::error_code ec;
        fs::create_directory(dir / "www", ec);
        if (ec || !WriteFile(dir / "www" / "index.html", PageBody) ||
            !WriteFile(dir / "www" / "big.html", BigPage()))
            return "cannot write the pages";
        if (!WriteFile(dir / "nginx.conf", NginxConfig(dir, httpPort, httpsPort, failingPorts)))
            return "cannot write nginx.conf";

        const std::string d = dir.string();
        pid = SpawnLogged(
            {NginxPath, "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log", "-g", "daemon off;"},
            dir / "nginx.out", true);
        if (pid < 0) return std::string("cannot start ") + NginxPath + ": " + std::strerror(errno);

        const auto deadline = std::chrono::steady_clock::now() + StartLimit;
        for (;;) {
            if (std::string how; Ended(pid, &how)) {
                pid = -1;
                return "nginx exited " + how + " before listening" + ServerLogs();
            }
            if (Accepts(httpPort) && Accepts(httpsPort) &&
                std::all_of(failingPorts.begin(), failingPorts.end(), Accepts))
                return {};
            if (std::chrono::steady_clock::now() >= deadline)
                return "nginx did not listen within " + std::to_string(StartLimit.count()) + " s" +
                       ServerLogs();
            std::this_thread::sleep_for(20ms);
        }
    }

    // Stops the master; after StopLimit the whole process group, workers included, is killed.
    static void StopServer() {
        StopProcess(pid, StopLimit);
        pid = -1;
    }
};

TEST_F(NginxTest, GetOverHttpReturnsThePageBytesAndTheirCodePage) {
    THTTP http;
    ShortTimeouts(http);
    EXPECT_EQ(http.Get(HttpUrl("/"), cpAuto), PageBody);
    EXPECT_EQ(http.FCodePage, cpGBK);
    EXPECT_EQ(http.FBytesRead, PageBody.size());
    EXPECT_EQ(http.FResponseHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << http.FResponseHeaders;
    EXPECT_NE(http.FResponseHeaders.find("\r\nServer: nginx"), std::string::npos) << http.FResponseHeaders;
    EXPECT_NE(http.FResponseHeaders.find("\r\nContent-Type: text/html; charset=gbk\r\n"), std::string::npos)
        << http.FResponseHeaders;
    EXPECT_TRUE(http.FResponseHeaders.ends_with("\r\n\r\n")) << http.FResponseHeaders;
    EXPECT_TRUE(http.FServerDate.ends_with(" GMT")) << http.FServerDate;
    EXPECT_TRUE(trace.empty()) << testing::PrintToString(trace);
}

// With a browser's Accept-Encoding nginx compresses the page (gzip on); it arrives decoded, with the
// bytes as they came on the wire beside it.
TEST_F(NginxTest, GzipFromNginxArrivesDecoded) {
    for (const char* path : {"/", "/big.html"}) {
        SCOPED_TRACE(path);
        THTTP http;
        ShortTimeouts(http);
        http.FExtraHeaders = "Accept-Encoding: gzip, deflate, br, zstd\r\n";
        const std::string page = std::string(path) == "/" ? PageBody : BigPage();
        EXPECT_TRUE(http.Get(HttpUrl(path), cpAuto) == page);
        EXPECT_EQ(http.FCodePage, cpGBK);
        EXPECT_NE(http.FResponseHeaders.find("\r\nContent-Encoding: gzip\r\n"), std::string::npos)
            << http.FResponseHeaders;
        ASSERT_TRUE(http.FWireBody.has_value());
        EXPECT_EQ(http.FWireBody->substr(0, 2), "\x1F\x8B");
        ASSERT_EQ(http.FExchanges.size(), 1u);
        EXPECT_EQ(http.FExchanges[0].contentEncoding, "gzip");
        EXPECT_EQ(http.FExchanges[0].bodyBytes, page.size());
        EXPECT_EQ(http.FExchanges[0].wireBytes, http.FWireBody->size());
        EXPECT_TRUE(trace.empty()) << testing::PrintToString(trace);
    }
}

// Bodies of all sizes reach the server whole: nginx saves each one to a file the test then reads.
TEST_F(NginxTest, PostOverHttpDeliversTheBodyWithItsLengthAndType) {
    std::string binary(3 * 1024 * 1024 + 17, '\0'); // several write chunks, zero bytes included
    uint32_t state = 12345;
    for (char& c : binary) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"empty", ""},
        {"form with GBK escapes", "a=1&b=%D6%D0%CE%C4"},
        {"3 MiB of binary", binary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        THTTP http;
        ShortTimeouts(http);
        const std::string reply = http.Post(HttpUrl("/post"), c.body, cpNone);
        const std::string expectedHead =
            "POST " + std::to_string(c.body.size()) + " application/x-www-form-urlencoded\n";
        ASSERT_EQ(reply.substr(0, expectedHead.size()), expectedHead) << reply;
        const fs::path saved = reply.substr(expectedHead.size());
        ASSERT_EQ(saved.parent_path(), dir / "client_body") << reply;
        const std::string received = ReadFile(saved);
        EXPECT_TRUE(received == c.body) << "nginx saved " << received.size() << " bytes that differ from the "
                                        << c.body.size() << " sent";
        EXPECT_TRUE(trace.empty()) << testing::PrintToString(trace);
    }
}

TEST_F(NginxTest, GetOverHttpsTrustsTheCaNamedByTheEnvironment) {
    setenv("WENDROP_CA_BUNDLE", CaFile().c_str(), 1);
    THTTP http;
    ShortTimeouts(http);
    EXPECT_EQ(http.Get(HttpsUrl("/"), cpAuto), PageBody);
    EXPECT_EQ(http.FCodePage, cpGBK);
    EXPECT_EQ(http.FResponseHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << http.FResponseHeaders;
    EXPECT_TRUE(trace.empty()) << testing::PrintToString(trace);

    // The exchange names what the handshake agreed on and whom it reached.
    ASSERT_EQ(http.FExchanges.size(), 1u);
    const HttpExchange& e = http.FExchanges[0];
    ASSERT_TRUE(e.tls.has_value());
    EXPECT_TRUE(e.tls->protocol == "TLSv1.2" || e.tls->protocol == "TLSv1.3") << e.tls->protocol;
    EXPECT_FALSE(e.tls->cipher.empty());
    EXPECT_EQ(e.tls->subject, "CN=127.0.0.1");
    EXPECT_EQ(e.tls->issuer, "CN=Wendrop Test CA");
    // Signed for one day from now, in UTC.
    const std::time_t now = std::time(nullptr);
    char low[32], high[32];
    std::tm utc{};
    std::strftime(low, sizeof low, "%Y-%m-%d %H:%M:%S", gmtime_r(&now, &utc));
    const std::time_t twoDays = now + 2 * 86400;
    std::strftime(high, sizeof high, "%Y-%m-%d %H:%M:%S", gmtime_r(&twoDays, &utc));
    EXPECT_GT(e.tls->expiry, low);
    EXPECT_LT(e.tls->expiry, high);
    EXPECT_EQ(e.remote, "127.0.0.1:" + std::to_string(httpsPort));
    EXPECT_GE(e.timings.tlsUs, e.timings.connectUs);
    EXPECT_LE(e.timings.tlsUs, e.timings.firstByteUs);
}

TEST_F(NginxTest, GetOverHttpsFailsAsASecureFailureWithoutTheCa) {
    THTTP http;
    ShortTimeouts(http);
    EXPECT_EQ(http.Get(HttpsUrl("/"), cpAuto), "");
    EXPECT_EQ(http.FResponseHeaders, "");
    EXPECT_EQ(trace, (std::vector<std::string>{
                         "SendRequest Fail! error:12175",
                         "TLS: SSL certificate problem: unable to get local issuer certificate"}));
    ASSERT_EQ(http.FExchanges.size(), 1u);
    EXPECT_EQ(http.FExchanges[0].tlsFailure.check, TlsCheck::UnknownIssuer);
    // The certificate that was refused is in the record all the same.
    ASSERT_TRUE(http.FExchanges[0].tls.has_value());
    EXPECT_EQ(http.FExchanges[0].tls->subject, "CN=127.0.0.1");
    EXPECT_EQ(http.FExchanges[0].tls->issuer, "CN=Wendrop Test CA");
    EXPECT_FALSE(http.FExchanges[0].tls->verified);
}

// With the test CA trusted, each server's certificate fails exactly one check: the trace's second
// line and the record say which, and the record holds the certificate presented.
TEST_F(NginxTest, EachRefusedCertificateSaysWhichCheckRefusedIt) {
    setenv("WENDROP_CA_BUNDLE", CaFile().c_str(), 1);
    for (size_t i = 0; i < FailingCount; ++i) {
        const FailingServer& server = FailingServers[i];
        SCOPED_TRACE(server.certificate);
        trace.clear();
        THTTP http;
        ShortTimeouts(http);
        EXPECT_EQ(http.Get(FailingUrl(i), cpAuto), "");
        ASSERT_EQ(trace.size(), 2u) << testing::PrintToString(trace);
        EXPECT_EQ(trace[0], "SendRequest Fail! error:12175");
        EXPECT_TRUE(trace[1].starts_with("TLS: ") && trace[1].find(server.detail) != std::string::npos)
            << trace[1];
        ASSERT_EQ(http.FExchanges.size(), 1u);
        const HttpExchange& e = http.FExchanges[0];
        EXPECT_EQ(e.tlsFailure.check, server.check) << e.tlsFailure.detail;
        ASSERT_TRUE(e.tls.has_value());
        EXPECT_EQ(e.tls->subject, "CN=127.0.0.1");
        EXPECT_EQ(e.tls->issuer,
                  server.check == TlsCheck::SelfSigned ? "CN=127.0.0.1" : "CN=Wendrop Test CA");
        EXPECT_FALSE(e.tls->verified);
        if (server.check == TlsCheck::Expired) {
            EXPECT_EQ(e.tls->validFrom, "2020-01-01 00:00:00");
            EXPECT_EQ(e.tls->expiry, "2020-01-02 00:00:00");
        }
    }
}

TEST_F(NginxTest, ACaFileThatCannotBeReadRefusesTheConnectionAndSaysWhy) {
    THTTP http;
    ShortTimeouts(http);
    ASSERT_TRUE(WinHttpSetTlsTrust(http.FSession, true, (dir / "missing.pem").string()));
    EXPECT_EQ(http.Get(HttpsUrl("/"), cpAuto), "");
    EXPECT_EQ(trace, (std::vector<std::string>{"SendRequest Fail! error:12175",
                                               "TLS: cannot read CA file " + (dir / "missing.pem").string() +
                                                   ": No such file or directory"}));
    EXPECT_EQ(http.FExchanges.at(0).tlsFailure.check, TlsCheck::CaFile);
}

// The session's own CA file is trusted as WENDROP_CA_BUNDLE is; without verification every
// certificate is taken, and the record says it was not verified.
TEST_F(NginxTest, TheSessionsCaFileIsTrustedAndWithoutVerificationAnyCertificateIsTaken) {
    THTTP trusting;
    ShortTimeouts(trusting);
    ASSERT_TRUE(WinHttpSetTlsTrust(trusting.FSession, true, CaFile().string()));
    EXPECT_EQ(trusting.Get(HttpsUrl("/"), cpAuto), PageBody);
    ASSERT_TRUE(trusting.FExchanges.at(0).tls.has_value());
    EXPECT_TRUE(trusting.FExchanges[0].tls->verified);

    for (size_t i = 0; i < FailingCount; ++i) {
        SCOPED_TRACE(FailingServers[i].certificate);
        THTTP http;
        ShortTimeouts(http);
        // No CA is asked without verification: one that cannot be read stops nothing.
        ASSERT_TRUE(WinHttpSetTlsTrust(http.FSession, false, (dir / "missing.pem").string()));
        EXPECT_EQ(http.Get(FailingUrl(i), cpAuto), PageBody);
        ASSERT_TRUE(http.FExchanges.at(0).tls.has_value());
        const TlsFacts& tls = *http.FExchanges[0].tls;
        EXPECT_FALSE(tls.verified);
        EXPECT_FALSE(tls.protocol.empty());
        EXPECT_EQ(tls.subject, "CN=127.0.0.1");
        EXPECT_EQ(http.FExchanges[0].tlsFailure.check, TlsCheck::None);
    }
    EXPECT_TRUE(trace.empty()) << testing::PrintToString(trace);
}

// wendrop-cli from the outside: the failure line and the JSON say which check refused the
// certificate; -k takes it and says it was not verified; --cacert trusts the test CA.
TEST_F(NginxTest, WendropCliNamesTheRefusedCheckAndOffersKAndCacert) {
    const size_t selfSigned = FailingCount - 1;
    testing_cli::CliCall call;
    call.args = {FailingUrl(selfSigned)};
    testing_cli::CliRun run = testing_cli::RunCli(WENDROP_CLI_PATH, call);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(
        run.err.ends_with("wendrop-cli: secure connection failed: self-signed certificate (error 12175)\n"))
        << run.err;

    call.args = {"--json", FailingUrl(selfSigned)};
    run = testing_cli::RunCli(WENDROP_CLI_PATH, call);
    EXPECT_NE(run.out.find(R"("error":{"code":12175,"text":"secure connection failed","detail":"self-signed )"
                           R"(certificate"})"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(R"("subject":"CN=127.0.0.1","issuer":"CN=127.0.0.1")"), std::string::npos)
        << run.out;

    call.args = {"-k", "-v", FailingUrl(selfSigned)};
    run = testing_cli::RunCli(WENDROP_CLI_PATH, call);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "<html><body>\xE4\xB8\xAD\xE6\x96\x87</body></html>"); // the page in UTF-8
    EXPECT_NE(run.err.find("\n* Certificate not verified\n"), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with(" / not verified\n")) << run.err;

    call.args = {"--cacert", CaFile().string(), "--json", HttpsUrl("/")};
    run = testing_cli::RunCli(WENDROP_CLI_PATH, call);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(R"("verified":true)"), std::string::npos) << run.out;
}

} // namespace
