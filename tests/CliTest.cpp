// wendrop-cli end to end: the built binary against scripted loopback servers.
#include "JsonOutput.h"
#include "support/Bytes.h"
#include "support/MiniJson.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testing_bytes::FromHex;
using testing_server::Reply;
using testing_server::ScriptedServer;

namespace {

struct CliRun {
    int status = -1;
    std::string out, err;
};

// Runs wendrop-cli with `args`, collecting both output streams; killed after 20 s.
CliRun RunCli(std::vector<std::string> args) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        std::vector<char*> argv{const_cast<char*>(WENDROP_CLI_PATH)};
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        execv(WENDROP_CLI_PATH, argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    CliRun run;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[65536];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (open > 0) kill(pid, SIGKILL);
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

mini_json::Value ParseJson(const std::string& text) {
    mini_json::Value value;
    EXPECT_TRUE(mini_json::Parser(text).Parse(value)) << text;
    return value;
}

const std::string Utf8Body = "<p>\xE4\xB8\xAD\xE6\x96\x87</p>"; // 中文

TEST(Cli, HelpPrintsTheUsage) {
    CliRun run = RunCli({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: wendrop-cli [options] URL", 0), 0u);
    EXPECT_NE(run.out.find("--json"), std::string::npos);
}

TEST(Cli, UsageErrorsExitWith2AndSendNothing) {
    ScriptedServer server{Reply::Http("200 OK", {}, "ok")};
    const std::string url = server.Url("/");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no URL given"},
        {{"--bogus", url}, "unknown option --bogus"},
        {{url, "-X"}, "option -X needs a value"},
        {{"--data-file", "/nonexistent/file", url}, "cannot read file: /nonexistent/file"},
        {{"--header-file", "/nonexistent/ini", url}, "cannot read file: /nonexistent/ini"},
        {{"-H", "X-A=1", "-H", "x-a=2", url}, "A key with the name of \"x-a\" already exists"},
        {{"-d", "a", "--data-file", "/etc/hostname", url}, "give the POST data once"},
        {{url, url}, "more than one URL"},
        {{"-o", "/nonexistent/dir/out", url}, "cannot write file"},
    };
    for (const auto& [args, message] : cases) {
        CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST(Cli, JsonGivesEveryResultOfTheSubmission) {
    ScriptedServer server{Reply::Http("200 OK",
                                      {"Content-Type: text/html; charset=utf-8", "Server: demo",
                                       "Date: Sun, 06 Nov 1994 08:49:37 GMT", "Set-Cookie: sid=abc; path=/"},
                                      Utf8Body)};
    CliRun run = RunCli({"--json", server.Url("/page")});
    EXPECT_EQ(run.status, 0) << run.err;
    mini_json::Value json = ParseJson(run.out);
    EXPECT_EQ(json.order, (std::vector<std::string>{"body", "body_base64", "codepage", "caption",
                                                    "status_text", "elapsed_ms", "server", "date", "headers",
                                                    "cookies", "referer", "trace", "received"}));
    EXPECT_EQ(json.members["body"].text, Utf8Body);
    EXPECT_EQ(json.members["body_base64"].text, Base64("<p>" + FromHex("D6 D0 CE C4") + "</p>"));
    EXPECT_EQ(json.members["codepage"].text, "cpUTF8");
    EXPECT_EQ(json.members["caption"].text, "HTML-cpUTF8");
    EXPECT_EQ(json.members["server"].text, " demo");
    EXPECT_EQ(json.members["date"].text, "1994-11-06 16:49:37");
    const std::string ms = std::to_string(static_cast<long>(json.members["elapsed_ms"].number));
    EXPECT_EQ(json.members["status_text"].text, " 0.01KB / " + ms + "ms /  demo / 1994-11-06 16:49:37");
    EXPECT_EQ(json.members["headers"].text.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(json.members["cookies"].text, "sid=abc");
    EXPECT_EQ(json.members["referer"].text, "");
    EXPECT_TRUE(json.members["trace"].items.empty());
    EXPECT_TRUE(json.members["received"].boolean);
}

TEST(Cli, OptionsSetTheWindowsControls) {
    ScriptedServer server{Reply::Http("302 Found", {"Location: /next"}, "moved")};
    CliRun run =
        RunCli({"-d", "q=\xE4\xB8\xAD", "-H", "UserAgent=Baiduspider", "-H", "X-A=1", "-b", "c=1", "-e",
                "http://ref.example/", "--no-redirect", "--no-decode", "--json", server.Url("/form")});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(server.Requests().size(), 1u);
    auto request = server.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "q=" + FromHex("D6 D0")); // UTF-8 argument sent in the local code page
    EXPECT_EQ(request.Header("User-Agent"), "Baiduspider");
    EXPECT_EQ(request.Header("X-A"), "1");
    EXPECT_EQ(request.Header("Cookie"), "c=1");
    EXPECT_EQ(request.Header("Referer"), "http://ref.example/");
    mini_json::Value json = ParseJson(run.out);
    EXPECT_EQ(json.members["referer"].text, "/next");
    EXPECT_EQ(json.members["cookies"].text, "c=1"); // custom cookies keep the user's text
    EXPECT_EQ(json.members["codepage"].text, "cpNone");
}

TEST(Cli, FailedRequestExitsWith1AndReportsTheTrace) {
    CliRun run = RunCli({"--json", "127.0.0.1:1/"});
    EXPECT_EQ(run.status, 1);
    mini_json::Value json = ParseJson(run.out);
    EXPECT_FALSE(json.members["received"].boolean);
    ASSERT_EQ(json.members["trace"].items.size(), 1u);
    EXPECT_EQ(json.members["trace"].items[0].text, "SendRequest Fail! error:12029");
}

TEST(Cli, PlainOutputIsUtf8BodyWithCaptionAndStatusOnStandardError) {
    ScriptedServer server{Reply::Http("200 OK", {"Content-Type: text/html; charset=utf-8"}, Utf8Body)};
    CliRun run = RunCli({server.Url("/")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Utf8Body);
    EXPECT_EQ(run.err.rfind("HTML-cpUTF8\n 0.01KB / ", 0), 0u) << run.err;

    char dir[] = "/tmp/wendrop-cli.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/body.bin";
    run = RunCli({"-o", file, server.Url("/")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "<p>" + FromHex("D6 D0 CE C4") + "</p>");
    std::remove(file.c_str());
    rmdir(dir);
}

TEST(CliJson, StringsAndBase64AreEncodedExactly) {
    EXPECT_EQ(JsonString(std::string("a\"b\\c\n\r\t\x01\0", 10)), "\"a\\\"b\\\\c\\n\\r\\t\\u0001\\u0000\"");
    EXPECT_EQ(Base64(""), "");
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("fo"), "Zm8=");
    EXPECT_EQ(Base64("foo"), "Zm9v");
    EXPECT_EQ(Base64(FromHex("FF FE FD FC")), "//79/A==");
}

} // namespace
