// The copy-as-command lines, run the way a user runs them: under sh, against a scripted loopback
// server, comparing the bytes that arrive with the bytes of the request they copy; and the other
// way, a pasted curl command submitted as Wendrop reads it next to the same command run by curl.
#include "core/CommandLine.h"
#include "core/ImportApply.h"
#include "core/ImportCurl.h"
#include "core/ImportWords.h"
#include "core/Submission.h"
#include "support/Bytes.h"
#include "support/EngineTest.h"
#include "support/Processes.h"
#include "support/ScriptedServer.h"
#include "text/CodePage.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

using testing_bytes::FromHex;
using testing_bytes::ToHex;
using testing_server::Reply;
using testing_server::ScriptedServer;
namespace fs = std::filesystem;

namespace {

// Every command gets this long before `timeout` ends it; a loopback request takes milliseconds.
constexpr int CommandLimitSeconds = 30;

class CommandLineTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        dir_ = testing_process::MakeTempDir("wendrop-command");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        fs::remove_all(dir_);
        EngineTest::TearDown();
    }

    // Runs `command` as a script under `shell` (sh unless said), with wendrop-cli on the PATH; its
    // standard output.
    std::string RunUnderSh(const std::string& command, const std::string& shell = "sh") {
        const fs::path script = dir_ / "command.sh";
        EXPECT_TRUE(testing_process::WriteFile(script, command + "\n"));
        const fs::path output = dir_ / "output";
        const std::string run = "PATH='" WENDROP_CLI_DIR "':\"$PATH\" timeout " +
                                std::to_string(CommandLimitSeconds) + " " + shell + " " + script.string() +
                                " > " + output.string();
        if (std::string error = testing_process::RunCommand(run); !error.empty())
            ADD_FAILURE() << error << "\nscript: " << command;
        return testing_process::ReadFile(output);
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(server.Port()); }

    ScriptedServer server{Reply::Http("200 OK", {"Content-Type: text/plain"}, "ok")};

  private:
    fs::path dir_;
};

TEST_F(CommandLineTest, ShellWordGivesTheShellBackTheSameText) {
    const std::string texts[] = {
        "plain",       "",         "a b",        "it's",        "\"double\"", "$HOME `id` $(id)",
        "back\\slash", "*?[a]~",   "x;y&z|w",    "line\nbreak", "-n",         Utf8ToLocal("中文"),
        "tab\there",   "!history", "trailing\n", "%s%d",
    };
    for (const std::string& text : texts)
        EXPECT_EQ(ToHex(RunUnderSh("printf %s " + ShellWord(text))), ToHex(text)) << ShellWord(text);
    EXPECT_EQ(ShellWord("http://127.0.0.1:80/a=b,c"), "http://127.0.0.1:80/a=b,c"); // nothing to quote
}

TEST_F(CommandLineTest, CurlCommandSendsTheSameRequestBytes) {
    const std::string gbk = FromHex("D6 D0 CE C4"); // 中文 in the local code page
    struct Case {
        const char* name;
        std::string head; // "HOST" stands for the server's address, "LENGTH" for the body's size
        std::string body;
    } cases[] = {
        {"a POST with a local cookie, a custom header and a body with line breaks",
         "POST /form?q=1 HTTP/1.1\r\nHost: HOST\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
         "Cookie: sid=abc; name=" +
             gbk +
             "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
             "User-Agent: Baiduspider\r\nX-Quote: it's \"quoted\" $HOME %s\\n\r\nContent-Length: "
             "LENGTH\r\n\r\n",
         "a=1\r\nb=" + gbk + "\r\n%00'\\" + std::string(1, '\0')},
        {"a GET without a user agent, an empty header and a target curl would rewrite",
         "GET /a/../b/[1-2]/{x,y}?k=%41 HTTP/1.1\r\nHost: HOST\r\nAccept: */*\r\nX-Empty:\r\n\r\n", ""},
        {"a printable body that curl would read as a file name",
         "POST / HTTP/1.1\r\nHost: HOST\r\nContent-Length: LENGTH\r\n\r\n", "@/etc/pwd"},
        {"a POST without a body",
         "POST /empty HTTP/1.1\r\nHost: HOST\r\nAccept: */*\r\nContent-Length: 0\r\n\r\n", ""},
        {"a method curl does not infer", "PUT /p HTTP/1.1\r\nHost: HOST\r\nContent-Length: LENGTH\r\n\r\n",
         "abc"},
    };
    size_t sent = 0;
    for (Case& c : cases) {
        for (size_t at; (at = c.head.find("HOST")) != std::string::npos;)
            c.head.replace(at, 4, Host());
        if (size_t at = c.head.find("LENGTH"); at != std::string::npos)
            c.head.replace(at, 6, std::to_string(c.body.size()));
        HttpExchange exchange;
        exchange.requestHead = c.head;
        exchange.requestBodyBytes = c.body.size();
        exchange.remote = Host();
        RunUnderSh(CurlCommand(exchange, c.body));
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), ++sent) << c.name;
        EXPECT_EQ(requests.back().raw, c.head + c.body) << c.name << "\n" << CurlCommand(exchange, c.body);
    }
}

TEST_F(CommandLineTest, CurlCommandIsPlainTextAndNamesTheAddress) {
    HttpExchange exchange;
    exchange.requestHead =
        "GET /x HTTP/1.1\r\nHost: example.com\r\nCookie: a=" + FromHex("D6 D0") + "\r\n\r\n";
    exchange.tls = TlsFacts{};
    const std::string command = CurlCommand(exchange, "");
    for (char c : command)
        EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << ToHex(std::string(1, c));
    EXPECT_NE(command.find("https://example.com/x"), std::string::npos) << command;
}

TEST_F(CommandLineTest, WendropCliCommandRunsTheSameSubmission) {
    struct Case {
        const char* name;
        SubmissionSettings settings;
    } cases[6];
    cases[0].name = "a GET with a Referer, no redirects and no decoding";
    cases[0].settings.referer = "http://ref.example/it's";
    cases[0].settings.autoRedirect = false;
    cases[0].settings.autoCodePage = false;
    cases[1].name = "a POST of local text with line breaks, custom cookies and headers";
    cases[1].settings.method = "POST";
    cases[1].settings.postData = "q=" + Utf8ToLocal("中文") + "\r\nx='$HOME'\r\n";
    cases[1].settings.customCookie = true;
    cases[1].settings.cookieText = "sid=abc; n=" + Utf8ToLocal("值");
    cases[1].settings.customHeader = true;
    // Lines that never reach the wire (no key, a key the transport refuses) are left out of both.
    cases[1].settings.headerLines = {"UserAgent=Baidu spider", "",        "orphan", "=v",
                                     "Accept=text/html",       "X-A=1=2", "X Bad=1"};
    cases[2].name = "any other method text with no data";
    cases[2].settings.method = "post";
    cases[3].name = "a GET that keeps POST data out";
    cases[3].settings.postData = "ignored";
    cases[3].settings.customCookie = true; // an empty Cookie box of its own
    cases[4].name = "a named proxy that the host bypasses, and the TLS switches";
    cases[4].settings.proxy = "http://127.0.0.1:9"; // never reached: the host goes direct
    cases[4].settings.proxyPassword = "secret";
    cases[4].settings.noProxy = "localhost, 127.0.0.1";
    cases[4].settings.verifyTls = false;
    cases[4].settings.caFile = "/etc/ssl/certs/ca-certificates.crt";
    cases[5].name = "wendrop-cli's own --compressed and --charset";
    cases[5].settings.compressed = true;
    cases[5].settings.charset = "Shift_JIS";
    size_t sent = 0;
    for (Case& c : cases) {
        c.settings.url = Host() + "/path?q=" + Utf8ToLocal("中");
        RunSubmission(c.settings);
        RunUnderSh(WendropCliCommand(c.settings));
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), sent += 2) << c.name;
        const auto& fromWindow = requests[requests.size() - 2];
        const auto& fromCommand = requests.back();
        EXPECT_EQ(ToHex(fromCommand.raw), ToHex(fromWindow.raw)) << c.name << "\n"
                                                                 << WendropCliCommand(c.settings);
        EXPECT_EQ(WendropCliCommand(c.settings).find("secret"), std::string::npos);
    }
}

// A request's header values by their name in lower case, in the order they went on the wire. The
// letter case of a name is no part of the comparison: the Referer field and the UserAgent line
// send their headers as Wendrop spells them, whatever the command wrote.
std::map<std::string, std::vector<std::string>> HeaderValues(const testing_server::ReceivedRequest& request) {
    std::map<std::string, std::vector<std::string>> values;
    for (const auto& [name, value] : request.headers) {
        std::string key = name;
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        values[key].push_back(value);
    }
    return values;
}

// The header names a parsed command gives values for, in lower case.
std::set<std::string> NamesGiven(const ImportedRequest& request) {
    std::set<std::string> names;
    for (const auto& [name, value] : request.headers) {
        std::string key = name;
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.insert(key);
    }
    if (request.userAgent) names.insert("user-agent");
    if (request.referer) names.insert("referer");
    if (request.cookie) names.insert("cookie");
    return names;
}

// What two tools may write differently and still mean the same: the letter case of %XX escapes
// (curl 7.88 writes a -G query's in lower case), and the blanks between cookies (the Cookie box
// goes through Wendrop's cookie jar, which writes "; ").
std::string Canonical(std::string text, bool cookie) {
    for (size_t at = text.find('%'); at != std::string::npos && at + 2 < text.size();
         at = text.find('%', at + 1)) {
        text[at + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at + 1])));
        text[at + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at + 2])));
    }
    if (cookie)
        for (size_t at; (at = text.find("; ")) != std::string::npos;)
            text.erase(at + 1, 1);
    return text;
}

TEST_F(CommandLineTest, APastedCurlCommandSendsWhatCurlSends) {
    std::vector<std::string> commands;
    for (const char* browser : {"chrome", "edge", "firefox"})
        for (const char* request : {"get", "form", "json", "cookies"})
            commands.push_back(testing_process::ReadFile(
                fs::path(WENDROP_IMPORT_FIXTURES) / (std::string(browser) + "-" + request + ".bash.txt")));
    commands.insert(commands.end(),
                    {"curl -sS -G --data-urlencode 'q=中 文' -d page=2 --compressed -u 'user:p@ss' "
                     "'https://www.example.com/search'",
                     "curl -b 'a=1' -b 'b=2' -e 'https://www.example.com/;auto' -A 'Bot/1.0' -H 'X-Empty;' "
                     "--data-binary $'line1\\r\\nline2\\u0021' -L 'https://www.example.com/post?x=1'",
                     "curl --json '{\"k\":[1,2]}' -H 'Accept: */*' https://api.example.com/v1/"});
    // Headers each tool sends of its own accord when the command names none, and the one Wendrop
    // never copies: it keeps no connection open.
    const std::set<std::string> ownDefaults = {"user-agent", "accept", "accept-language", "content-type",
                                               "connection"};
    for (std::string command : commands) {
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
            command.pop_back();
        for (const std::string site : {"https://www.example.com", "https://api.example.com"})
            for (size_t at; (at = command.find(site)) != std::string::npos;)
                command.replace(at, site.size(), "http://" + Host());
        const ImportOutcome outcome = ParseCurlCommand(command);
        ASSERT_TRUE(outcome) << ErrorText(outcome.error, Words::English) << "\n" << command;
        const AppliedImport applied = ApplyImport(*outcome.request, SubmissionSettings{}, ImportedText::Utf8,
                                                  ImportTarget::CommandLine);
        EXPECT_TRUE(applied.gaps.empty()) << command;
        RunSubmission(applied.settings);
        // Browsers copy for bash: $'...' is bash's, not every sh's.
        RunUnderSh(command + " -o /dev/null", "bash");
        const auto requests = server.Requests();
        ASSERT_GE(requests.size(), 2u);
        const auto& fromWendrop = requests[requests.size() - 2];
        const auto& fromCurl = requests.back();
        EXPECT_EQ(Canonical(fromWendrop.requestLine, false), Canonical(fromCurl.requestLine, false))
            << command;
        EXPECT_EQ(ToHex(fromWendrop.body), ToHex(fromCurl.body)) << command;
        auto ours = HeaderValues(fromWendrop), theirs = HeaderValues(fromCurl);
        const std::set<std::string> given = NamesGiven(*outcome.request);
        for (const auto& [name, values] : theirs) {
            if (ours.count(name) && (given.count(name) || !ownDefaults.count(name))) {
                ASSERT_EQ(ours[name].size(), values.size()) << name << ": " << command;
                for (size_t i = 0; i < values.size(); ++i)
                    EXPECT_EQ(Canonical(ours[name][i], name == "cookie"),
                              Canonical(values[i], name == "cookie"))
                        << name << ": " << command;
            } else if (!ours.count(name)) {
                EXPECT_TRUE(ownDefaults.count(name)) << name << " only from curl: " << command;
            }
        }
        for (const auto& [name, lines] : ours)
            EXPECT_TRUE(theirs.count(name) || ownDefaults.count(name))
                << name << " only from Wendrop: " << command;
    }
}

} // namespace
