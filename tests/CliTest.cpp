// wendrop-cli end to end: the built binary against scripted loopback servers.
#include "cli/StreamedText.h"
#include "core/HarRead.h"
#include "support/Bytes.h"
#include "support/Compress.h"
#include "support/MiniJson.h"
#include "support/Processes.h"
#include "support/ProxyEnvironment.h"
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
    int status = -1; // the exit status, or -1 when the program did not exit (a signal ended it)
    std::string out, err;
};

// What a run's standard streams are, besides two pipes for standard output and error.
struct Streams {
    std::string input; // written to standard input, which then ends
    // Standard output: a pipe read here, a pipe whose reader closed it at once, or closed itself.
    enum class Output { Read, ReaderGone, Closed } output = Output::Read;
};

// Runs `program` with `args`, collecting both output streams; killed after 20 s.
CliRun RunProgram(const char* program, std::vector<std::string> args, const Streams& streams = {}) {
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
    const bool outputRead = streams.output == Streams::Output::Read;
    if (!outputRead) close(outPipe[0]);
    // A program that leaves its input unread must not end this process by its feeder's write.
    std::signal(SIGPIPE, SIG_IGN);
    pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL); // the program meets a closed pipe as any program would
        dup2(inPipe[0], 0);
        if (streams.output == Streams::Output::Closed)
            close(1);
        else
            dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(inPipe[1]);
        if (outputRead) close(outPipe[0]);
        close(errPipe[0]);
        std::vector<char*> argv{const_cast<char*>(program)};
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        testing_environment::UnsetProxyEnvironment();
        execv(program, argv.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // Standard input from a thread of its own, so that a large input cannot block the reading.
    std::thread feeder([fd = inPipe[1], &streams] {
        for (std::string_view rest = streams.input; !rest.empty();) {
            const ssize_t n = write(fd, rest.data(), rest.size());
            if (n <= 0) break;
            rest.remove_prefix(static_cast<size_t>(n));
        }
        close(fd);
    });
    CliRun run;
    pollfd fds[2] = {{outputRead ? outPipe[0] : -1, POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int open = outputRead ? 2 : 1;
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
    feeder.join();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

CliRun RunBinary(std::vector<std::string> args, const Streams& streams = {}) {
    return RunProgram(WENDROP_CLI_PATH, std::move(args), streams);
}

// A bash command line with $CLI standing for the built wendrop-cli: process substitution needs bash.
CliRun RunBash(const std::string& script) {
    return RunProgram("/bin/bash", {"-c", "CLI='" + std::string(WENDROP_CLI_PATH) + "'; " + script});
}

mini_json::Value ParseJson(const std::string& text) {
    mini_json::Value value;
    EXPECT_TRUE(mini_json::Parser(text).Parse(value)) << text;
    return value;
}

// The exit status says what the object's "complete" says: 0 only for a whole response.
// A whole response: exit 0, complete, no error.
void ExpectWholeResponse(const CliRun& run, mini_json::Value& json) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(json.members["complete"].boolean);
    EXPECT_EQ(json.members["error"].kind, mini_json::Value::Kind::Null) << run.out;
}

const std::string Utf8Body = "<p>\xE4\xB8\xAD\xE6\x96\x87</p>"; // 中文
const std::string LocalBody = "<p>" + FromHex("D6 D0 CE C4") + "</p>";

TEST(Cli, HelpAndVersion) {
    CliRun run = RunBinary({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: wendrop-cli [options] URL", 0), 0u);
    EXPECT_NE(run.out.find("--json"), std::string::npos);
    run = RunBinary({"-V"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("wendrop-cli ") + WENDROP_VERSION + "\n");
}

TEST(Cli, UsageErrorsExitWith2AndSendNothing) {
    ScriptedServer server{Reply::Http("200 OK", {}, "ok")};
    const std::string url = server.Url("/");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no URL given"},
        {{"--bogus", url}, "unknown option --bogus"},
        {{"-gx", url}, "unknown option -g"},
        {{url, "-X"}, "option -X needs a value"},
        {{"-H", "Accept text/html", url}, "header 'Accept text/html' needs 'Name: value' or KEY=VALUE"},
        {{"-m", "soon", url}, "-m/--max-time needs a number of seconds, not 'soon'"},
        {{"--data-file", "/nonexistent/file", url},
         "cannot read file: /nonexistent/file (No such file or directory)"},
        {{"-H", "X-A: 1\nX-B: 2", url}, "header 'X-A: 1\\x0aX-B: 2' cannot be sent ("},
        {{"-H", "X D: e", url}, "header 'X D: e' cannot be sent ("},
        {{"-H", "X\x7F: e", url}, "header 'X\\x7f: e' cannot be sent ("},
        {{"-H", "X-A=1", "-H", "x-a=2", url}, "A key with the name of \"x-a\" already exists"},
        {{url, url}, "more than one URL"},
        {{"-o", "-", "--json", url}, "--json and -o - would both write to standard output"},
        {{"-o", "/nonexistent/dir/out", url}, "cannot write file: /nonexistent/dir/out"},
    };
    for (const auto& [args, message] : cases) {
        CliRun run = RunBinary(args);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_NE(run.err.find("wendrop-cli: " + message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST(Cli, JsonGivesEveryResultOfTheSubmission) {
    ScriptedServer server{Reply::Http("200 OK",
                                      {"Content-Type: text/html; charset=utf-8", "Server: demo",
                                       "Date: Sun, 06 Nov 1994 08:49:37 GMT", "Set-Cookie: sid=abc; path=/"},
                                      Utf8Body)};
    CliRun run = RunBinary({"--json", server.Url("/page")});
    mini_json::Value json = ParseJson(run.out);
    ExpectWholeResponse(run, json);
    EXPECT_EQ(json.order, (std::vector<std::string>{"body", "body_base64", "codepage", "charset", "caption",
                                                    "status_text", "elapsed_ms", "server", "date", "headers",
                                                    "cookies", "referer", "trace", "received", "complete",
                                                    "error", "exchanges", "redirect_limit_reached"}));
    EXPECT_EQ(json.members["body"].text, Utf8Body);
    EXPECT_EQ(json.members["body_base64"].text, Base64(Utf8Body)); // the bytes as they came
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
    EXPECT_EQ(json.members["exchanges"].kind, mini_json::Value::Kind::Array);
}

TEST(Cli, OptionsSetTheWindowsControls) {
    ScriptedServer server{Reply::Http("302 Found", {"Location: /next"}, "moved")};
    CliRun run =
        RunBinary({"-d", "q=\xE4\xB8\xAD", "-H", "UserAgent: Baiduspider", "-H", "X-A=1", "-b", "c=1", "-e",
                   "http://ref.example/", "--no-redirect", "--no-decode", "--json", server.Url("/form")});
    ASSERT_EQ(server.Requests().size(), 1u);
    auto request = server.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "q=" + FromHex("D6 D0")); // UTF-8 argument sent in the local code page
    EXPECT_EQ(request.Header("User-Agent"), "Baiduspider");
    EXPECT_EQ(request.Header("X-A"), "1");
    EXPECT_EQ(request.Header("Cookie"), "c=1");
    EXPECT_EQ(request.Header("Referer"), "http://ref.example/");
    mini_json::Value json = ParseJson(run.out);
    ExpectWholeResponse(run, json);
    EXPECT_EQ(json.members["referer"].text, "/next");
    EXPECT_EQ(json.members["cookies"].text, "c=1"); // custom cookies keep the user's text
    EXPECT_EQ(json.members["codepage"].text, "cpNone");
}

TEST(Cli, HeaderAndMethodOptionsGoOnTheWireAsCurlUsersExpect) {
    using testing_server::ReceivedRequest;
    using Check = std::function<void(const ReceivedRequest&)>;
    const std::vector<std::pair<std::vector<std::string>, Check>> cases = {
        {{"-X", "GET", "-d", "a=1"},
         [](const ReceivedRequest& r) {
             EXPECT_EQ(r.requestLine, "GET / HTTP/1.1");
             EXPECT_EQ(r.body, "");
             EXPECT_FALSE(r.HasHeader("Content-Length"));
         }},
        {{"-H", "Accept: text/html", "-H", "X-A:b=c", "-H", "X-B=d: e"},
         [](const ReceivedRequest& r) {
             EXPECT_NE(r.head.find("\r\nAccept: text/html\r\n"), std::string::npos) << r.head;
             EXPECT_EQ(r.Header("X-A"), "b=c");
             EXPECT_EQ(r.Header("X-B"), "d: e");
         }},
        {{"-H", "User-Agent: curl/8.0"},
         [](const ReceivedRequest& r) { EXPECT_EQ(r.Header("User-Agent"), "curl/8.0"); }},
    };
    for (const auto& [args, check] : cases) {
        ScriptedServer server{Reply::Http("200 OK", {}, "ok")};
        std::vector<std::string> withUrl = args;
        withUrl.push_back(server.Url("/"));
        RunBinary(withUrl);
        ASSERT_EQ(server.Requests().size(), 1u) << args[0];
        check(server.Requests()[0]);
    }
}

TEST(Cli, TheBodyGoesOutDecodedToUtf8OrAsItCame) {
    ScriptedServer utf8{Reply::Http("200 OK", {"Content-Type: text/html; charset=utf-8"}, Utf8Body)};
    ScriptedServer gbk{Reply::Http("200 OK", {"Content-Type: text/html; charset=gbk"}, LocalBody)};
    const std::vector<std::tuple<const ScriptedServer*, std::vector<std::string>, std::string>> cases = {
        {&utf8, {}, Utf8Body},
        {&utf8, {"--no-decode"}, Utf8Body}, // the bytes as they came, never read as GB18030
        {&utf8, {"-o", "-"}, Utf8Body},     // -o - is what standard output gets anyway
        {&utf8, {"--no-decode", "-o", "-"}, Utf8Body},
        {&gbk, {}, Utf8Body},
        {&gbk, {"-o", "/dev/stdout"}, Utf8Body}, // never the local code page
        {&gbk, {"--no-decode"}, LocalBody},
        {&gbk, {"--no-decode", "-o", "/dev/stdout"}, LocalBody},
    };
    for (const auto& [server, args, out] : cases) {
        std::vector<std::string> withUrl = args;
        withUrl.push_back(server->Url("/"));
        CliRun run = RunBinary(withUrl);
        EXPECT_EQ(run.out, out) << withUrl[0];
    }
}

TEST(Cli, AFailureSaysWhyAndLeavesTheOutputFileAlone) {
    const std::filesystem::path dir = testing_process::MakeTempDir("wendrop-cli");
    ASSERT_FALSE(dir.empty());
    const std::filesystem::path file = dir / "page.html";
    ASSERT_TRUE(testing_process::WriteFile(file, "precious"));

    CliRun run = RunBinary({"-o", file.string(), "127.0.0.1:1/"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("\nwendrop-cli: cannot connect (error 12029)\n"), std::string::npos) << run.err;
    EXPECT_EQ(testing_process::ReadFile(file), "precious");

    run = RunBinary({"--json", "127.0.0.1:1/"});
    EXPECT_EQ(run.status, 1);
    mini_json::Value json = ParseJson(run.out);
    EXPECT_FALSE(json.members["received"].boolean);
    EXPECT_EQ(json.members["trace"].items.at(0).text, "SendRequest Fail! error:12029");
    EXPECT_EQ(json.members["error"].members["code"].number, 12029);
    EXPECT_EQ(json.members["error"].members["text"].text, "cannot connect");

    // Once a whole response comes, the file is replaced with what standard output would get, and
    // nothing else is left.
    ScriptedServer server{Reply::Http("200 OK", {"Content-Type: text/html; charset=gbk"}, LocalBody)};
    run = RunBinary({"-o", file.string(), server.Url("/")});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(testing_process::ReadFile(file), Utf8Body);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              1);
    std::filesystem::remove_all(dir);
}

TEST(Cli, ABodyCutShortIsIncompleteAndKeepsWhatCame) {
    // Content-Length promises 100 bytes; ten come before the server closes.
    ScriptedServer server{Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")};
    CliRun run = RunBinary({"--json", server.Url("/")});
    EXPECT_EQ(run.status, 1) << run.err;
    mini_json::Value json = ParseJson(run.out);
    EXPECT_TRUE(json.members["received"].boolean);
    EXPECT_FALSE(json.members["complete"].boolean);
    EXPECT_EQ(json.members["body"].text, "0123456789");
    EXPECT_EQ(json.members["error"].members["text"].text, "incomplete response");
    ASSERT_EQ(json.members["trace"].items.size(), 1u) << run.out;
    EXPECT_EQ(json.members["trace"].items[0].text.rfind("ReadData Fail! error:", 0), 0u) << run.out;

    run = RunBinary({server.Url("/")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "0123456789");
    EXPECT_NE(run.err.find("wendrop-cli: incomplete response (error "), std::string::npos) << run.err;
}

TEST(Cli, TheServerCannotDriveTheTerminal) {
    ScriptedServer server{Reply::Http("200 OK", {"Server: \x1B]0;owned\x07\x1B[2K"}, "ok")};
    CliRun run = RunBinary({server.Url("/")});
    EXPECT_EQ(run.err.find_first_of("\x1B\x07"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("  \\x1b]0;owned\\x07\\x1b[2K / "), std::string::npos) << run.err;
}

TEST(Cli, ASessionThatCannotOpenStillGivesTheJsonObject) {
    ScriptedServer server{Reply::Http("200 OK", {}, "ok")};
    CliRun run = RunBinary({"-H", "UserAgent=a\r\nb", "--json", server.Url("/")});
    EXPECT_EQ(run.status, 1);
    mini_json::Value json = ParseJson(run.out);
    EXPECT_FALSE(json.members["received"].boolean);
    EXPECT_EQ(json.members["error"].members["code"].number, 87);
    EXPECT_NE(run.err.find("wendrop-cli: InternetOpen Error!\n"), std::string::npos) << run.err;
    EXPECT_TRUE(server.Requests().empty());
}

// A UTF-8 page with one byte that is no UTF-8: the text shows "?" there, the bytes as received
// keep it, and -o writes what standard output gets.
TEST(Cli, TheBytesAsReceivedStayExact) {
    const std::string received = "<p>\xE4\xB8\xAD\xFF</p>";
    ScriptedServer server{Reply::Http("200 OK", {"Content-Type: text/html; charset=utf-8"}, received)};
    const std::filesystem::path dir = testing_process::MakeTempDir("wendrop-cli");
    ASSERT_FALSE(dir.empty());
    const std::string file = (dir / "out.bin").string();
    for (const auto& [args, out] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{}, "<p>\xE4\xB8\xAD?</p>"}, {{"--no-decode"}, received}}) {
        std::vector<std::string> withUrl = args;
        withUrl.push_back(server.Url("/"));
        CliRun run = RunBinary(withUrl);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(testing_bytes::ToHex(run.out), testing_bytes::ToHex(out));
        withUrl.insert(withUrl.begin(), {"-o", file});
        EXPECT_EQ(RunBinary(withUrl).status, 0);
        EXPECT_EQ(testing_bytes::ToHex(testing_process::ReadFile(file)), testing_bytes::ToHex(out));
    }
    CliRun run = RunBinary({"--json", server.Url("/")});
    mini_json::Value json = ParseJson(run.out);
    EXPECT_EQ(json.members["body_base64"].text, Base64(received));
    EXPECT_EQ(json.members["body"].text, "<p>\xE4\xB8\xAD?</p>");
    std::filesystem::remove_all(dir);
}

// Content-Length promises 100 bytes and ten come: an existing file stays as it was, and what came
// goes beside it under a name the message gives.
TEST(Cli, AnIncompleteBodyNeverReplacesAnExistingFile) {
    ScriptedServer server{Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")};
    const std::filesystem::path dir = testing_process::MakeTempDir("wendrop-cli");
    ASSERT_FALSE(dir.empty());
    const std::filesystem::path file = dir / "page.html";
    ASSERT_TRUE(testing_process::WriteFile(file, "precious"));
    CliRun run = RunBinary({"-o", file.string(), server.Url("/")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(testing_process::ReadFile(file), "precious");
    EXPECT_EQ(testing_process::ReadFile(file.string() + ".incomplete"), "0123456789");
    EXPECT_NE(run.err.find("wendrop-cli: the incomplete body is in " + file.string() + ".incomplete; "),
              std::string::npos)
        << run.err;
    std::filesystem::remove_all(dir);
}

// Pipes, /dev/stdout, /dev/stderr, a FIFO and process substitution are written in place, after a
// check before sending that accepts them.
TEST(Cli, OutputsThatAreNoRegularFilesAreWrittenInPlace) {
    ScriptedServer server{Reply::Http("200 OK", {"Content-Type: text/html; charset=utf-8"}, Utf8Body)};
    CliRun run = RunBinary({"-o", "/dev/stdout", server.Url("/")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Utf8Body);
    run = RunBinary({"-o", "/dev/stderr", server.Url("/")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(Utf8Body + "HTML-cpUTF8\n")) << run.err;

    const std::filesystem::path dir = testing_process::MakeTempDir("wendrop-cli");
    ASSERT_FALSE(dir.empty());
    const std::string copy = (dir / "copy").string();
    run = RunBash("\"$CLI\" -o >(cat > '" + copy + "') '" + server.Url("/") +
                  "'; status=$?; wait $!; exit $status");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing_process::ReadFile(copy), Utf8Body);

    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string readBack;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary); // waits for the writer
        readBack.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    run = RunBinary({"-o", fifo, server.Url("/")});
    if (run.status != 0) std::ofstream(fifo).close(); // lets a reader still waiting go
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readBack, Utf8Body);
    std::filesystem::remove_all(dir);
}

// A reader that went away, or a full disk: a message and exit status 1, never a signal, and with
// --json an object whose error says what the exit status says.
TEST(Cli, AnOutputThatCannotBeWrittenEndsWithAMessage) {
    ScriptedServer server{Reply::Http("200 OK", {}, std::string(256 << 10, 'x'))};
    for (const auto output : {Streams::Output::ReaderGone, Streams::Output::Closed})
        for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--json"}, {"-i", "-v"}}) {
            std::vector<std::string> withUrl = args;
            withUrl.push_back(server.Url("/"));
            CliRun run = RunBinary(withUrl, Streams{"", output});
            EXPECT_EQ(run.status, 1) << "ended by a signal, or wrong status: " << run.err;
            EXPECT_TRUE(run.err.ends_with("wendrop-cli: cannot write to standard output\n")) << run.err;
        }
    CliRun run = RunBinary({"--json", "-o", "/dev/full", server.Url("/")});
    EXPECT_EQ(run.status, 1);
    mini_json::Value json = ParseJson(run.out);
    EXPECT_TRUE(json.members["complete"].boolean);
    EXPECT_EQ(json.members["error"].members["text"].text,
              "cannot write file: /dev/full (No space left on device)");
}

// A server that answers a large POST at once with 413 and reads no more: the answer is the result,
// whole and with no failure reported.
TEST(Cli, AnEarlyAnswerToALargePostIsTheResult) {
    Reply reply = Reply::Http("413 Content Too Large", {"Connection: close"}, "too large");
    reply.skipRequest = true;
    reply.end = Reply::End::Hold;
    ScriptedServer server{reply};
    const std::filesystem::path dir = testing_process::MakeTempDir("wendrop-cli");
    ASSERT_FALSE(dir.empty());
    const std::filesystem::path data = dir / "data.bin";
    ASSERT_TRUE(testing_process::WriteFile(data, std::string(16 << 20, 'd')));
    CliRun run = RunBinary({"--data-file", data.string(), server.Url("/")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "too large");
    EXPECT_EQ(run.err.find("wendrop-cli:"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Fail!"), std::string::npos) << run.err;
    std::filesystem::remove_all(dir);
}

// The POST data from standard input ("-" or /dev/stdin) and from process substitution, read to the
// end as curl reads them.
TEST(Cli, PostDataComesFromStandardInputAndPipes) {
    ScriptedServer server{Reply::Http("200 OK", {}, "ok")};
    const std::string data = "a=1&b=" + FromHex("00 FF") + std::string(200000, 'x');
    for (const std::string name : {"-", "/dev/stdin"}) {
        CliRun run = RunBinary({"--data-file", name, server.Url("/")}, Streams{data});
        EXPECT_EQ(run.status, 0) << name << run.err;
    }
    CliRun run = RunBash("\"$CLI\" --data-file <(printf 'from a pipe') '" + server.Url("/") + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].body == data) << requests[0].body.size();
    EXPECT_TRUE(requests[1].body == data) << requests[1].body.size();
    EXPECT_EQ(requests[2].body, "from a pipe");
    EXPECT_EQ(requests[2].method, "POST");
}

} // namespace

namespace {

namespace tc = testing_compress;

Reply CodedReply(const std::string& encoding, const std::string& wire,
                 const std::string& contentType = "text/html; charset=utf-8") {
    return Reply::Http("200 OK", {"Content-Type: " + contentType, "Content-Encoding: " + encoding}, wire);
}

TEST(Cli, CompressedBodiesComeOutDecodedByteForByte) {
    const std::pair<const char*, std::string> codings[] = {
        {"gzip", tc::Gzip(Utf8Body)},          {"deflate", tc::Zlib(Utf8Body)},
        {"deflate", tc::RawDeflate(Utf8Body)}, {"br", tc::Brotli(Utf8Body)},
        {"zstd", tc::Zstd(Utf8Body)},          {"gzip, br", tc::Brotli(tc::Gzip(Utf8Body))},
    };
    for (const auto& [encoding, wire] : codings) {
        ScriptedServer server{CodedReply(encoding, wire)};
        CliRun run = RunBinary({server.Url("/")});
        EXPECT_EQ(run.status, 0) << encoding << run.err;
        EXPECT_EQ(run.out, Utf8Body) << encoding;
    }
    // The bytes as received are those after unpacking, with --no-decode and in body_base64; with
    // --raw they are exactly what the server sent.
    ScriptedServer server{CodedReply("gzip, br", tc::Brotli(tc::Gzip(Utf8Body)))};
    EXPECT_EQ(RunBinary({"--no-decode", server.Url("/")}).out, Utf8Body);
    mini_json::Value json = ParseJson(RunBinary({"--json", server.Url("/")}).out);
    EXPECT_EQ(json.members["body_base64"].text, Base64(Utf8Body));
    EXPECT_EQ(RunBinary({"--raw", server.Url("/")}).out, tc::Brotli(tc::Gzip(Utf8Body)));
}

TEST(Cli, RawWritesTheWireBytesToTheOutputFileToo) {
    const std::filesystem::path dir = testing_process::MakeTempDir("wendrop-cli");
    ASSERT_FALSE(dir.empty());
    const std::string wire = tc::Gzip(Utf8Body);
    ScriptedServer server{CodedReply("gzip", wire)};
    CliRun run = RunBinary({"--raw", "-o", (dir / "page.gz").string(), server.Url("/")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing_process::ReadFile(dir / "page.gz"), wire);
    std::filesystem::remove_all(dir);
}

TEST(Cli, CompressedAsksForEveryCodingUnlessAHeaderSaysOtherwise) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, nullptr},
        {{"--compressed"}, "gzip, deflate, br, zstd"},
        {{"--compressed", "-H", "accept-encoding: identity"}, "identity"},
        {{"-H", "Accept-Encoding: br"}, "br"},
    };
    for (const auto& [args, expected] : cases) {
        ScriptedServer server{Reply::Http("200 OK", {}, "ok")};
        std::vector<std::string> withUrl = args;
        withUrl.push_back(server.Url("/"));
        RunBinary(withUrl);
        ASSERT_EQ(server.Requests().size(), 1u);
        const auto request = server.Requests()[0];
        EXPECT_EQ(request.HasHeader("Accept-Encoding"), expected != nullptr) << request.head;
        if (expected) {
            EXPECT_EQ(request.Header("Accept-Encoding"), expected) << request.head;
        }
    }
}

// Pages in sets beyond the three code pages: named on the command line, or by their own
// byte-order mark or XML declaration.
TEST(Cli, PagesInOtherSetsAreReadAsTheirSetSays) {
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC"; // 日本 in UTF-8
    const struct {
        std::vector<std::string> args;
        std::string contentType;
        std::string body;
        std::string out;
        const char* caption;
    } cases[] = {
        {{"--charset", "Shift_JIS"}, "text/html", FromHex("93 FA 96 7B"), japanese, "HTML-Shift_JIS"},
        {{"--charset", "euc-kr"},
         "text/html; charset=utf-8",
         FromHex("C7 D1"),
         "\xED\x95\x9C",
         "HTML-EUC-KR"}, // 한
        {{"--charset", "windows-1252"},
         "text/html",
         FromHex("63 61 66 E9 80"),
         "caf\xC3\xA9\xE2\x82\xAC",
         "HTML-windows-1252"},
        {{"--charset", "gbk"}, "text/html; charset=utf-8", LocalBody, Utf8Body, "HTML-cpGBK"},
        {{}, "text/plain", FromHex("FF FE E5 65 2C 67"), "\xEF\xBB\xBF" + japanese, "HTML-UTF-16LE"},
        {{},
         "text/xml",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + FromHex("93 FA 96 7B"),
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + japanese,
         "HTML-Shift_JIS"},
    };
    for (const auto& c : cases) {
        ScriptedServer server{Reply::Http("200 OK", {"Content-Type: " + c.contentType}, c.body)};
        std::vector<std::string> args = c.args;
        args.push_back(server.Url("/"));
        CliRun run = RunBinary(args);
        EXPECT_EQ(run.status, 0) << c.caption << run.err;
        EXPECT_EQ(run.out, c.out) << c.caption;
        EXPECT_EQ(run.err.rfind(std::string(c.caption) + "\n", 0), 0u) << run.err;
    }
}

TEST(Cli, ACharsetNoOneKnowsIsAUsageError) {
    ScriptedServer server{Reply::Http("200 OK", {}, "ok")};
    CliRun run = RunBinary({"--charset", "klingon", server.Url("/")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(
        run.err.find("wendrop-cli: unknown character set 'klingon' ('uconv -l' lists the names ICU knows)"),
        std::string::npos)
        << run.err;
    run = RunBinary({"--charset", "utf-8", "--no-decode", server.Url("/")});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(server.Requests().empty());
}

TEST(Cli, CodingsThatCannotBeUndoneSayWhyAndKeepTheBytesAsTheyCame) {
    std::string damaged = tc::Gzip(Utf8Body);
    damaged[damaged.size() - 6] ^= 0x55;
    const struct {
        std::string encoding;
        std::string wire;
        int status;
        const char* said;
    } cases[] = {
        {"gzip", damaged, 1, "wendrop-cli: gzip data damaged (error 12152)\n"},
        {"br", tc::Gzip(Utf8Body), 1, "wendrop-cli: br data damaged (error 12152)\n"},
        {"gzip", tc::ZeroBomb(), 1, "wendrop-cli: decoded body too large (error 12152)\n"},
        {"compress", tc::Gzip(Utf8Body), 0,
         "wendrop-cli: warning: Content-Encoding compress: not undone, the body is as it came\n"},
    };
    for (const auto& c : cases) {
        ScriptedServer server{CodedReply(c.encoding, c.wire)};
        CliRun run = RunBinary({server.Url("/")});
        EXPECT_EQ(run.status, c.status) << c.said;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // What came, as it came: a bomb is cut where the reading stopped.
        EXPECT_TRUE(!run.out.empty() && c.wire.compare(0, run.out.size(), run.out) == 0) << c.said;
        mini_json::Value json = ParseJson(RunBinary({"--json", server.Url("/")}).out);
        EXPECT_EQ(json.members["complete"].boolean, c.status == 0) << c.said;
    }
}

TEST(Cli, JsonAndVerboseShowTheCodingWithBothSizes) {
    const std::string wire = tc::Gzip(Utf8Body);
    ScriptedServer server{CodedReply("gzip", wire)};
    CliRun run = RunBinary({"--json", "-v", server.Url("/")});
    mini_json::Value json = ParseJson(run.out);
    ExpectWholeResponse(run, json);
    auto exchange = json.members["exchanges"].items.at(0).members;
    EXPECT_EQ(exchange["content_encoding"].text, "gzip");
    EXPECT_EQ(exchange["wire_bytes"].number, static_cast<double>(wire.size()));
    EXPECT_EQ(exchange["body_bytes"].number, static_cast<double>(Utf8Body.size()));
    EXPECT_EQ(json.members["body"].text, Utf8Body);
    EXPECT_NE(run.err.find("* Content-Encoding gzip: " + std::to_string(wire.size()) + " bytes → " +
                           std::to_string(Utf8Body.size()) + " bytes\n"),
              std::string::npos)
        << run.err;
}

TEST(Cli, AnImportedRawRequestGoesOutAsItsBytesAndTheSubmissionAsHar) {
    const std::filesystem::path dir = testing_process::MakeTempDir("wendrop-cli-import");
    ASSERT_FALSE(dir.empty());
    ScriptedServer server([](const testing_server::ReceivedRequest& r) {
        if (r.target == "/old") return Reply::Http("302 Found", {"Location: /new"}, "");
        return Reply::Http("200 OK", {"Content-Type: text/plain; charset=gbk"}, LocalBody);
    });
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    const std::string body = "q=" + FromHex("D6 D0 CE C4");
    const std::string request = "POST /old HTTP/1.1\r\nHost: " + host + "\r\nX-Gbk: " + FromHex("D6 D0") +
                                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ASSERT_TRUE(testing_process::WriteFile(dir / "request.txt", request));
    const std::string har = (dir / "out.har").string();
    const CliRun run =
        RunBinary({"--import", (dir / "request.txt").string(), "--har", har, "-o", "/dev/null"});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto& first = requests[0];
    EXPECT_EQ(first.requestLine, "POST /old HTTP/1.1");
    EXPECT_EQ(first.body, body);
    EXPECT_EQ(first.Header("X-Gbk"), FromHex("D6 D0"));
    const std::string text = testing_process::ReadFile(har);
    const HarEntries entries = ReadHar(text);
    ASSERT_TRUE(std::holds_alternative<std::vector<HarEntry>>(entries)) << text;
    const auto& list = std::get<std::vector<HarEntry>>(entries);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].status, 302);
    EXPECT_EQ(list[1].url, "http://" + host + "/new");
    EXPECT_NE(text.find("\"text\": \"<p>中文</p>\""), std::string::npos) << text; // the GBK body as text
    std::filesystem::remove_all(dir);
}

} // namespace
