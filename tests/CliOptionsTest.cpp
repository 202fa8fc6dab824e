// wendrop-cli's command line in-process: the option syntax, then the settings each option sets.
#include "cli/CliOptions.h"
#include "cli/CliArguments.h"
#include "support/Bytes.h"
#include "support/Processes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testing_bytes::FromHex;

namespace {

// Brackets keep argument borders and empty arguments visible in a failure message: {"-H", "X-D:",
// "u"} becomes "[-H] [X-D:] [u] ".
std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args)
        text += "[" + a + "] ";
    return text;
}

// Each row pairs a command line with the change it makes to a default CliArguments whose only URL
// is "u". The whole structs are compared, so a row also fails when an option touches a field it
// should leave alone.
TEST(CliArguments, OptionsAndTheirValuesAreReadAsTyped) {
    using Change = std::function<void(CliArguments&)>;
    const std::vector<std::pair<std::vector<std::string>, Change>> cases = {
        {{"u"}, [](CliArguments&) {}},
        {{"-X", "GET", "-d", "a=1", "u"},
         [](CliArguments& a) {
             a.method = "GET";
             a.data = "a=1";
         }},
        {{"--data-file", "f", "u"}, [](CliArguments& a) { a.dataFile = "f"; }},
        {{"u", "-vi"}, [](CliArguments& a) { a.verbose = a.include = true; }},
        {{"-ivo", "out", "u"},
         [](CliArguments& a) {
             // In the cluster -ivo, i and v are flags, while o takes a value. Nothing follows o
             // inside the cluster, so the next argument, "out", is its value; in -ofile below, the
             // rest of the argument is.
             a.include = a.verbose = true;
             a.output = "out";
         }},
        {{"-ofile", "u"}, [](CliArguments& a) { a.output = "file"; }},
        {{"--output=-", "u"}, [](CliArguments& a) { a.output = "-"; }},
        {{"-H", "Accept: text/html", "--header", "X=1", "u"},
         [](CliArguments& a) {
             // Header texts are kept in typed order with their separators untouched, ':' and '='
             // alike. Turning them into KEY=VALUE lines is left to ResolveCliOptions.
             a.headers = {"Accept: text/html", "X=1"};
         }},
        {{"-e", "r", "-b", "c=1", "--header-file", "h.ini", "u"},
         [](CliArguments& a) {
             a.referer = "r";
             a.cookie = "c=1";
             a.headerFile = "h.ini";
         }},
        {{"-m", "1.5", "--connect-timeout", "2", "u"},
         [](CliArguments& a) {
             // Times stay text at this stage, so a malformed number is not a syntax error; it is
             // refused when the options are resolved.
             a.maxTime = "1.5";
             a.connectTimeout = "2";
         }},
        {{"--no-redirect", "--no-decode", "--json", "u"},
         [](CliArguments& a) { a.noRedirect = a.noDecode = a.json = true; }},
        {{"--meth", "PUT", "u"},
         [](CliArguments& a) { a.method = "PUT"; }}, // a unique prefix, as getopt allows
        {{"--import", "req.txt", "--har-entry", "2", "--har", "out.har", "u"},
         [](CliArguments& a) {
             a.importFile = "req.txt";
             a.harEntry = "2";
             a.harFile = "out.har";
         }},
        {{"-X", "GET", "u", "--", "-d"},
         [](CliArguments& a) {
             a.method = "GET";
             // After "--" even "-d" is an operand, so it lands among the URLs. The parser accepts
             // two URLs; it is ResolveCliOptions that refuses more than one.
             a.urls.push_back("-d");
         }},
        {{"-x", "http://p:1", "--noproxy", "a,b", "-k", "--cacert", "ca.pem", "u"},
         [](CliArguments& a) {
             a.proxy = "http://p:1";
             a.noProxy = "a,b";
             a.insecure = true;
             a.caCert = "ca.pem";
         }},
        {{"--proxy=p:1", "-kv", "--insecure", "u"},
         [](CliArguments& a) {
             a.proxy = "p:1";
             // Giving a flag twice, here as -k in a cluster and as --insecure, is accepted and
             // means the same as giving it once.
             a.insecure = a.verbose = true;
         }},
        {{"-sv", "--progress", "u"}, [](CliArguments& a) { a.silent = a.verbose = a.progress = true; }},
        {{"--silent", "u"}, [](CliArguments& a) { a.silent = true; }},
    };
    for (const auto& [args, change] : cases) {
        CliArguments expected;
        // The URL is set before the change runs, because one row appends a second URL to this
        // list.
        expected.urls = {"u"};
        change(expected);
        CliArguments parsed;
        std::string error;
        EXPECT_TRUE(ParseCliArguments(args, parsed, error)) << Joined(args) << error;
        EXPECT_TRUE(parsed == expected) << Joined(args);
    }
    // Help and version end the reading: what follows them is not looked at.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-h", "--bogus"}, {"-V", "-X"}}) {
        // Here --bogus is unknown and -X lacks its value, so either would be an error if it were
        // read. The expected URL list stays empty, and a missing URL is no syntax error.
        CliArguments parsed, expected;
        (args[0] == "-h" ? expected.help : expected.version) = true;
        std::string error;
        EXPECT_TRUE(ParseCliArguments(args, parsed, error)) << Joined(args) << error;
        EXPECT_TRUE(parsed == expected) << Joined(args);
    }
}

// The message names the single option at fault, not the whole argument: -ig blames -g, -iX blames
// -X, and --bogus=1 is named without its value. A second source of POST data is refused here too,
// whether it repeats -d or mixes -d with --data-file.
TEST(CliArguments, SyntaxErrorsNameTheOptionAsTyped) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-gx", "u"}, "unknown option -g"},
        {{"-ig", "u"}, "unknown option -g"},
        {{"--json", "-gx", "u"}, "unknown option -g"},
        {{"--bogus=1", "u"}, "unknown option --bogus"},
        {{"--json=1", "u"}, "option --json takes no value"},
        {{"--include=yes", "u"}, "option --include takes no value"},
        {{"u", "-X"}, "option -X needs a value"},
        {{"u", "-iX"}, "option -X needs a value"},
        {{"u", "--method"}, "option --method needs a value"},
        {{"u", "--data-file"}, "option --data-file needs a value"},
        {{"-d", "a", "-d", "b", "u"}, "give the POST data once, with --data or --data-file"},
        {{"-d", "a", "--data-file", "f", "u"}, "give the POST data once, with --data or --data-file"},
    };
    for (const auto& [args, message] : cases) {
        CliArguments parsed;
        std::string error;
        EXPECT_FALSE(ParseCliArguments(args, parsed, error)) << Joined(args);
        EXPECT_EQ(error, message) << Joined(args);
    }
}

// getopt keeps its place inside a cluster in process-wide state, so a parse that stops early can
// leave letters behind for the next call. The second parse here must see only its own arguments.
TEST(CliArguments, AParseLeftInsideAClusterDoesNotReachTheNextOne) {
    // Each first parse stops with letters of its cluster unread: after -h, or at an unknown one.
    for (const std::vector<std::string>& first : {std::vector<std::string>{"-hv"}, {"-Vi"}, {"-gvi", "u"}}) {
        // The same object serves both parses. After -hv it has help set, and the comparison below
        // passes only if ParseCliArguments clears what an earlier parse left in it.
        CliArguments parsed;
        std::string error;
        // The result is ignored because the rows differ: -hv and -Vi end in success at their first
        // letter, -gvi in an error.
        ParseCliArguments(first, parsed, error);
        ASSERT_TRUE(ParseCliArguments({"-e", "r", "u"}, parsed, error)) << error;
        CliArguments expected;
        expected.referer = "r";
        expected.urls = {"u"};
        EXPECT_TRUE(parsed == expected) << Joined(first);
    }
}

// The options a command line resolves to, as text, so that a table can compare them whole.
std::string Describe(const CliOptions& o) {
    // The option tests compare only what is written here. A field added to CliOptions or
    // SubmissionSettings goes unchecked by them until it is printed too.
    const SubmissionSettings& s = o.settings;
    std::ostringstream text;
    text << "url=" << s.url << " method=" << s.method << " data=" << s.postData << " referer=" << s.referer
         << " customCookie=" << s.customCookie << " cookie=" << s.cookieText
         << " customHeader=" << s.customHeader << " headers=";
    // Brackets around each line keep the count and the borders of the lines visible, so two
    // headers cannot look like one long one.
    for (const std::string& line : s.headerLines)
        text << "[" << line << "]";
    text << " redirect=" << s.autoRedirect << " decode=" << s.autoCodePage
         << " connectMs=" << s.connectTimeoutMs << " maxMs=" << s.maxTimeMs << " file=" << o.outputFile
         << " stdout=" << o.outputToStdout << " include=" << o.include << " verbose=" << o.verbose
         << " json=" << o.json << " har=" << o.harFile << " silent=" << o.silent
         << " progress=" << o.progress;
    // An unset noProxy prints "none" and an empty one "[]". The two must stay apart, since
    // --noproxy "" sets an empty list, which is not the same as leaving the option out.
    text << " proxy=" << s.proxy << " user=" << s.proxyUser << " password=" << s.proxyPassword
         << " noproxy=" << (s.noProxy ? "[" + *s.noProxy + "]" : "none") << " verify=" << s.verifyTls
         << " cacert=" << s.caFile;
    return text.str();
}

// Runs both stages as the program's input would pass through them. A syntax error ends it at the
// first stage, so `error` then holds the parser's message and `options` is not touched by the
// resolver.
bool Resolve(const std::vector<std::string>& args, CliOptions& options, std::string& error) {
    CliArguments parsed;
    return ParseCliArguments(args, parsed, error) && ResolveCliOptions(parsed, options, error);
}

// googletest builds a new fixture object for each test, so each gets its own temporary folder. A
// failed assertion in SetUp skips the test body, and no test then writes to paths built from an
// empty folder name.
class CliOptionsTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Returns the path as text, ready to be put on a command line. The check is EXPECT because the
    // ASSERT macros can't be used in a function that returns a value.
    std::string File(const std::string& name, const std::string& bytes) {
        EXPECT_TRUE(testing_process::WriteFile(dir / name, bytes));
        return (dir / name).string();
    }
    std::filesystem::path dir = testing_process::MakeTempDir("wendrop-cli-options");
};

// Each row runs through parsing and resolving, and the result is compared with a default
// CliOptions plus the row's change. An effect beyond the named ones, such as a switch turned on by
// the wrong option, shows up in the Describe texts.
TEST_F(CliOptionsTest, EachOptionSetsItsControl) {
    // The length 5 is given because the text holds a NUL: built from the bare literal, the string
    // would end after "a".
    const std::string data = File("data.bin", std::string("a\0\xFF\r\n", 5));
    const std::string ini = File("CustomHead.ini", "UserAgent=Bot\r\nX-A=1\r\n");
    using Change = std::function<void(CliOptions&)>;
    const std::vector<std::pair<std::vector<std::string>, Change>> cases = {
        {{"u"}, [](CliOptions&) {}},
        {{"-X", "GET", "-d", "a=1", "u"}, [](CliOptions& o) { o.settings.postData = "a=1"; }},
        {{"-d", "a=1", "u"},
         [](CliOptions& o) {
             // Data without -X turns the method into POST. In the row above, -X GET wins over that
             // and the data is still kept.
             o.settings.method = "POST";
             o.settings.postData = "a=1";
         }},
        {{"-X", "PUT", "-d", "q=\xE4\xB8\xAD", "u"},
         [](CliOptions& o) {
             o.settings.method = "PUT";
             // The three UTF-8 bytes E4 B8 AD are one character, which is D6 D0 in GBK; the ASCII
             // "q=" is the same in both.
             o.settings.postData = "q=" + FromHex("D6 D0"); // UTF-8 typed, sent in the local code page
         }},
        {{"--data-file", data, "u"},
         [](CliOptions& o) {
             o.settings.method = "POST";
             o.settings.postData = std::string("a\0\xFF\r\n", 5); // bytes as they are
         }},
        {{"-H", "Accept: text/html", "-H", "X-A:b=c", "-H", "X-B=c: d", "-H", "X-C:\t v ", "-H", "X-D:", "u"},
         [](CliOptions& o) {
             o.settings.customHeader = true;
             // Whichever of ':' and '=' comes first ends the name, so "X-A:b=c" gives the value
             // "b=c" and "X-B=c: d" gives "c: d". Blanks after the colon go, trailing ones stay
             // ("\t v " becomes "v "), and an empty value is allowed.
             o.settings.headerLines = {"Accept=text/html", "X-A=b=c", "X-B=c: d", "X-C=v ", "X-D="};
         }},
        {{"--header-file", ini, "-H", "User-Agent: curl", "u"},
         [](CliOptions& o) {
             o.settings.customHeader = true;
             // Lines of the file come first, then those of -H. UserAgent and User-Agent count as
             // different names, so both stay and no duplicate is reported.
             o.settings.headerLines = {"UserAgent=Bot", "X-A=1", "User-Agent=curl"};
         }},
        {{"-b", "a=1; b=2", "-e", "http://r/", "u"},
         [](CliOptions& o) {
             o.settings.customCookie = true;
             o.settings.cookieText = "a=1; b=2";
             o.settings.referer = "http://r/";
         }},
        {{"--no-redirect", "--no-decode", "-i", "-v", "--json", "u"},
         [](CliOptions& o) {
             o.settings.autoRedirect = false;
             o.settings.autoCodePage = false;
             o.include = o.verbose = o.json = true;
         }},
        {{"-m", "1.5", "--connect-timeout", "0.25", "u"},
         [](CliOptions& o) {
             o.settings.maxTimeMs = 1500;
             o.settings.connectTimeoutMs = 250;
         }},
        {{"-m", "0", "--connect-timeout", "0", "u"},
         [](CliOptions&) {}}, // no limit; the default connect limit
        {{"-o", "-", "u"}, [](CliOptions& o) { o.outputToStdout = true; }},
        // Standard output by any of its names; other descriptors are files of their own.
        {{"-o", "/dev/stdout", "u"}, [](CliOptions& o) { o.outputToStdout = true; }},
        {{"-o", "/proc/self/fd/1", "u"}, [](CliOptions& o) { o.outputToStdout = true; }},
        {{"-o", "/dev/fd/2", "u"}, [](CliOptions& o) { o.outputFile = "/dev/fd/2"; }},
        {{"-o", "out.html", "u"}, [](CliOptions& o) { o.outputFile = "out.html"; }},
        {{"-x", "http://proxy.example:3128", "u"},
         [](CliOptions& o) { o.settings.proxy = "http://proxy.example:3128"; }},
        // The session's named-proxy form: the user and password apart, percent-decoded as curl does.
        {{"-x", "http://me%40home:p%3Ass:w@proxy.example:3128/", "--noproxy", "", "u"},
         [](CliOptions& o) {
             // The login is split at its first plain ':' and decoded only afterwards.
             // "me%40home:p%3Ass:w" thus gives the user "me@home" and the password "p:ss:w";
             // decoding first would make the encoded characters look like separators. Scheme,
             // host, port and the final slash stay in the URL.
             o.settings.proxy = "http://proxy.example:3128/";
             o.settings.proxyUser = "me@home";
             o.settings.proxyPassword = "p:ss:w";
             o.settings.noProxy = "";
         }},
        {{"-x", "socks5h://u@proxy:1080", "--noproxy", "*", "u"},
         [](CliOptions& o) {
             // A login without ':' is a user alone, and the password stays empty. In the row after
             // this one the '@' comes after the first '/', so it belongs to the path and nothing
             // is split off.
             o.settings.proxy = "socks5h://proxy:1080";
             o.settings.proxyUser = "u";
             o.settings.noProxy = "*";
         }},
        {{"-x", "proxy:3128/p@th", "u"}, [](CliOptions& o) { o.settings.proxy = "proxy:3128/p@th"; }},
        {{"-k", "--cacert", "/etc/ca.pem", "u"},
         [](CliOptions& o) {
             // The two options are independent: -k turns verification off, yet the file given with
             // --cacert is still recorded.
             o.settings.verifyTls = false;
             o.settings.caFile = "/etc/ca.pem";
         }},
        {{"-s", "--progress", "u"}, [](CliOptions& o) { o.silent = o.progress = true; }},
    };
    for (const auto& [args, change] : cases) {
        CliOptions expected;
        // Moved in from a std::string: GCC 12 at -O3 wrongly reports -Wrestrict for the literal here.
        expected.settings.url = std::string("u");
        change(expected);
        CliOptions options;
        std::string error;
        EXPECT_TRUE(Resolve(args, options, error)) << Joined(args) << error;
        EXPECT_EQ(Describe(options), Describe(expected)) << Joined(args);
    }
}

TEST_F(CliOptionsTest, UsageErrorsSayWhatIsWrong) {
    // The common end of each refusal of a header. The header before it is shown as "Name: value"
    // even when typed with '=', so "X\x01=y" appears as 'X\x01: y', and a name read as GBK from
    // the ini file appears in UTF-8.
    const std::string Refused =
        " (a name holds only letters, digits and !#$%&'*+-.^_`|~, and no header holds a line break or NUL)";
    // Messages are compared whole, which also pins what they leave out: a proxy URL without a host
    // is not repeated, so its password is not printed. Header names are compared without regard to
    // case, so X-A and x-a clash, and the later one is named. The /dev/fd/987 row relies on that
    // descriptor not being open in the test process.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no URL given"},
        {{"u", "v"}, "more than one URL: v"},
        {{"-H", "NoSeparator", "u"}, "header 'NoSeparator' needs 'Name: value' or KEY=VALUE"},
        {{"-H", ": v", "u"}, "header ': v' has no name"},
        {{"-H", "=v", "u"}, "header '=v' has no name"},
        {{"-H", "X-A=1", "-H", "x-a: 2", "u"}, "A key with the name of \"x-a\" already exists"},
        {{"--data-file", "/nonexistent/file", "u"},
         "cannot read file: /nonexistent/file (No such file or directory)"},
        {{"--data-file", dir.string(), "u"}, "cannot read file: " + dir.string() + " (Is a directory)"},
        {{"--header-file", "/nonexistent/ini", "u"},
         "cannot read file: /nonexistent/ini (No such file or directory)"},
        {{"--data-file", "/dev/fd/987", "u"}, "cannot read file: /dev/fd/987 (Bad file descriptor)"},
        // A line the transport would refuse, from either source, named with its control bytes shown.
        {{"-H", "X D: e", "u"}, "header 'X D: e' cannot be sent" + Refused},
        {{"-H", "X-A: 1\nX-B: 2", "u"}, "header 'X-A: 1\\x0aX-B: 2' cannot be sent" + Refused},
        {{"-H", "X\x01=y", "u"}, "header 'X\\x01: y' cannot be sent" + Refused},
        {{"-H", "X-A: a\r", "u"}, "header 'X-A: a\\x0d' cannot be sent" + Refused},
        {{"--header-file", File("bad.ini", "X-A=1\r\n\xD6\xD0=2\r\n"), "u"},
         "header '\xE4\xB8\xAD: 2' cannot be sent" + Refused},
        {{"-m", "abc", "u"}, "-m/--max-time needs a number of seconds, not 'abc'"},
        {{"--connect-timeout", "1s", "u"}, "--connect-timeout needs a number of seconds, not '1s'"},
        {{"-o", "-", "--json", "u"}, "--json and -o - would both write to standard output"},
        {{"-o", "", "u"}, "-o needs a file name ('-' for standard output)"},
        {{"-x", "", "u"}, "-x needs a proxy URL"},
        {{"-x", "http://me:secret@", "u"}, "proxy URL has no host"},
        {{"-x", "me:secret@/path", "u"}, "proxy URL has no host"},
        {{"-x", "http://p:1\r\nX: y", "u"}, "proxy URL holds control characters"},
        {{"--noproxy", "a\nb", "u"}, "--noproxy list holds control characters"},
        {{"--cacert", "", "u"}, "--cacert needs a file name"},
    };
    for (const auto& [args, message] : cases) {
        CliOptions options;
        std::string error;
        EXPECT_FALSE(Resolve(args, options, error)) << Joined(args);
        EXPECT_EQ(error, message) << Joined(args);
    }
}

// The import supplies the starting settings and the other options are laid over them, wherever
// they stand: -e comes before --import in the second row and still wins.
TEST_F(CliOptionsTest, AnImportedRequestIsWhatTheOtherOptionsChange) {
    const std::string curl =
        File("curl.txt", "curl 'http://h/p?q=1' -X POST -L -H 'X-A: 1' -H 'X-B: 2' "
                         "-b 'sid=abc' -e http://r/ -A 'Bot/1' --data-raw 'a=\xE4\xB8\xAD'\n");
    // A raw request's bytes are sent as they are: its body is GBK already.
    const std::string raw = File("raw.txt", "POST /f HTTP/1.1\r\nHost: h:81\r\nContent-Length: 4\r\n\r\n" +
                                                FromHex("D6 D0 CE C4"));
    const std::string har =
        File("two.har", R"({"log":{"entries":[{"request":{"method":"GET","url":"http://h/1"}},
        {"request":{"method":"POST","url":"http://h/2","postData":{"mimeType":"text/plain","text":"x"}}}]}})");
    const std::string ini = File("CustomHead.ini", "X-C=3\r\n");
    // The route and the trust as -x, --noproxy and -k set them, the proxy's password apart.
    const std::string network =
        File("network.txt", "curl -k -x http://u%40x:pw@proxy:3128 --noproxy 'a.test,b.test' https://h/");
    using Change = std::function<void(CliOptions&)>;
    // The settings curl.txt gives by itself. Later rows call this first and then overwrite only
    // what their options change, so whatever they don't mention must survive from the import.
    auto imported = [](CliOptions& o) {
        o.settings.url = "http://h/p?q=1";
        o.settings.method = "POST";
        o.settings.postData = "a=" + FromHex("D6 D0"); // UTF-8 text, sent in the local code page as -d is
        o.settings.referer = "http://r/";
        o.settings.customCookie = true;
        o.settings.cookieText = "sid=abc";
        o.settings.customHeader = true;
        // The value of -A becomes a UserAgent line and comes first, although it was typed after
        // both -H options.
        o.settings.headerLines = {"UserAgent=Bot/1", "X-A=1", "X-B=2"};
    };
    const std::vector<std::pair<std::vector<std::string>, Change>> cases = {
        {{"--import", curl}, imported},
        {{"-e", "http://r2/", "--import", curl, "-X", "GET", "-H", "x-a: new", "-b", "c=2", "--no-redirect",
          "http://other/"},
         [&](CliOptions& o) {
             imported(o);
             o.settings.url = "http://other/";
             o.settings.method = "GET";
             o.settings.referer = "http://r2/";
             o.settings.cookieText = "c=2";
             // A -H replaces an imported header of the same name in any case and goes to the end:
             // X-A=1 leaves, x-a=new is appended. Only two -H options naming the same header are
             // an error.
             o.settings.headerLines = {"UserAgent=Bot/1", "X-B=2", "x-a=new"};
             o.settings.autoRedirect = false;
         }},
        {{"--import", curl, "--header-file", ini, "-d", "z"},
         [&](CliOptions& o) {
             imported(o);
             o.settings.postData = "z";
             // --header-file replaces the whole imported list, UserAgent included, whereas -d
             // replaces just the body. Cookie, referer and method stay as imported.
             o.settings.headerLines = {"X-C=3"};
         }},
        {{"--import", network},
         [](CliOptions& o) {
             o.settings.url = "https://h/";
             o.settings.proxy = "http://proxy:3128";
             o.settings.proxyUser = "u@x";
             o.settings.proxyPassword = "pw";
             o.settings.noProxy = "a.test,b.test";
             o.settings.verifyTls = false;
         }},
        {{"--import", network, "-x", "http://other:8080", "--noproxy", ""},
         [](CliOptions& o) {
             o.settings.url = "https://h/";
             // A new -x replaces the imported proxy together with its user and password; keeping
             // them would hand one proxy's login to another. The empty --noproxy likewise replaces
             // the imported list, while the imported -k stays in force.
             o.settings.proxy = "http://other:8080";
             o.settings.noProxy = "";
             o.settings.verifyTls = false;
         }},
        {{"--import", raw},
         [](CliOptions& o) {
             // The URL is put together from the Host line and the request target. Neither Host nor
             // Content-Length stays behind as a custom header, so customHeader keeps its default.
             o.settings.url = "http://h:81/f";
             o.settings.method = "POST";
             o.settings.postData = FromHex("D6 D0 CE C4");
         }},
        {{"--import", har, "--har-entry", "2", "--har", "out.har"},
         [](CliOptions& o) {
             o.settings.url = "http://h/2";
             o.settings.method = "POST";
             o.settings.postData = "x";
             o.settings.customHeader = true;
             // Entries count from 1, so 2 picks the POST. It has no headers of its own; this line
             // comes from the mimeType of its postData.
             o.settings.headerLines = {"Content-Type=text/plain"};
             o.harFile = "out.har";
         }},
    };
    for (const auto& [args, change] : cases) {
        CliOptions expected;
        change(expected);
        CliOptions options;
        std::string error;
        EXPECT_TRUE(Resolve(args, options, error)) << Joined(args) << error;
        EXPECT_EQ(Describe(options), Describe(expected)) << Joined(args);
    }
}

TEST_F(CliOptionsTest, WhatAnImportCannotSendIsAUsageErrorNamingIt) {
    // Two separate problems in one command, the form and the method: the message lists both,
    // joined by "; ", instead of stopping at the first.
    const std::string put = File("put.txt", "curl -X PUT -F f=@a.txt http://h/");
    const std::string file = File("file.txt", "curl --data-binary @body.bin -k https://h/");
    const std::string words = File("words.txt", "GET me a page");
    const std::string proxy = File("proxy.txt", "curl -x http://u:p@ http://h/");
    const std::string har =
        File("three.har", R"({"log":{"entries":[{"request":{"method":"GET","url":"http://h/1"}},
        {"request":{"method":"GET","url":"http://h/2"}},{"request":{"method":"GET","url":"http://h/3"}}]}})");
    // A HAR file with several entries needs a choice, and the message lists them with the numbers
    // to use. --har-entry 0 is refused before any range is mentioned, and for put.txt the misuse
    // of --har-entry is reported ahead of what the command itself can't send. Unreadable imports
    // are named without the system's reason, unlike --data-file.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--import", put},
         "cannot import " + put +
             ": wendrop-cli cannot send a multipart form (-F f=@a.txt); the method PUT: Wendrop sends only "
             "GET "
             "and POST (POST when there is a body, else GET)"},
        {{"--import", file},
         "cannot import " + file +
             ": wendrop-cli cannot send --data-binary @body.bin: a file reference, not read"},
        {{"--import", proxy}, "cannot import " + proxy + ": proxy URL has no host"},
        {{"--import", words},
         "cannot import " + words + ": not a curl command, an HTTP request or a HAR file"},
        {{"--import", har},
         "cannot import " + har +
             ": the HAR file holds 3 entries: choose one with --har-entry N\n  1  GET http://h/1\n  2  GET "
             "http://h/2\n  3  GET http://h/3"},
        {{"--import", har, "--har-entry", "4"}, "cannot import " + har + ": no entry 4 (1-3)"},
        {{"--import", har, "--har-entry", "0"},
         "--har-entry needs the number of an entry (from 1) of a HAR file given with --import"},
        {{"--import", put, "--har-entry", "1"},
         "--har-entry needs the number of an entry (from 1) of a HAR file given with --import"},
        {{"--har-entry", "1", "u"}, "--har-entry needs --import"},
        {{"--import", "/nonexistent/req.txt"}, "cannot read file: /nonexistent/req.txt"},
        {{"--import", dir.string()}, "cannot read file: " + dir.string()},
        {{"--har", "", "u"}, "--har needs a file name"},
        {{"--har", "-", "u"}, "--har needs a file name"},
    };
    for (const auto& [args, message] : cases) {
        CliOptions options;
        std::string error;
        EXPECT_FALSE(Resolve(args, options, error)) << Joined(args);
        EXPECT_EQ(error, message) << Joined(args);
    }
}

// Writes `bytes` into the FIFO at `path` once a reader has opened it (for at most ten seconds), in
// two parts with a pause between, then closes it.
std::thread FifoWriter(const std::string& path, std::string bytes) {
    // Path and bytes are captured by copy, because the thread goes on running after this function
    // has returned.
    return std::thread([path, bytes] {
        int fd = -1;
        for (int tries = 0; fd < 0 && tries < 1000; ++tries) {
            // Opening a FIFO for writing with O_NONBLOCK fails while it has no reader. A blocking
            // open would wait without end if the code under test never opened the path, and the
            // join in the test would hang with it.
            fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(fd, 0) << path;
        // Back to blocking writes: a non-blocking one could write only part of a large half once
        // the pipe is full, and the length checks below would fail.
        ASSERT_EQ(::fcntl(fd, F_SETFL, 0), 0);
        const size_t half = bytes.size() / 2;
        EXPECT_EQ(::write(fd, bytes.data(), half), static_cast<ssize_t>(half));
        // The pause lets the reader empty the pipe while the writer still has it open. A reader
        // that took a short read for the end would return only the first half.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(::write(fd, bytes.data() + half, bytes.size() - half),
                  static_cast<ssize_t>(bytes.size() - half));
        ::close(fd);
    });
}

// The files the options name are read to their end as curl reads them: a FIFO waits for its
// writer, and a descriptor of the process (process substitution gives /dev/fd/N) is read as it is.
TEST_F(CliOptionsTest, FifosAndDescriptorsAreReadToTheirEnd) {
    const std::string data = (dir / "data").string(), ini = (dir / "ini").string();
    ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
    // More than the 64 KiB a Linux pipe holds by default, so the body can't arrive in one filling
    // of the pipe.
    const std::string body(100000, 'b');
    // The writer must be running before Resolve is called, since Resolve waits on the FIFO in this
    // thread.
    std::thread dataWriter = FifoWriter(data, body);
    CliOptions options;
    std::string error;
    EXPECT_TRUE(Resolve({"--data-file", data, "u"}, options, error)) << error;
    // Joined whatever Resolve returned, which is why the check above is EXPECT: leaving the test
    // with a joinable thread would end the whole process.
    dataWriter.join();
    // Compared with == so that a failure prints the size received, not 100000 letters.
    EXPECT_TRUE(options.settings.postData == body) << options.settings.postData.size();

    std::thread iniWriter = FifoWriter(ini, "X-A=1\r\nX-B=2\r\n");
    EXPECT_TRUE(Resolve({"--header-file", ini, "u"}, options, error)) << error;
    iniWriter.join();
    EXPECT_EQ(options.settings.headerLines, (std::vector<std::string>{"X-A=1", "X-B=2"}));

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Three bytes fit in the pipe's buffer, so this write does not wait for a reader. The write
    // end is then closed before Resolve runs; left open, it would keep the reader from ever seeing
    // the end.
    ASSERT_EQ(::write(ends[1], "a=1", 3), 3);
    ::close(ends[1]);
    EXPECT_TRUE(Resolve({"--data-file", "/dev/fd/" + std::to_string(ends[0]), "u"}, options, error)) << error;
    ::close(ends[0]);
    EXPECT_EQ(options.settings.postData, "a=1");
}

TEST(CliSeconds, DecimalsAsCurlTakesThem) {
    // A positive time below a millisecond becomes 1, not 0, because 0 stands for no limit: 0.0001
    // s is 0.1 ms and gives 1. The largest value here, 2147483 s, is 2147483000 ms and still fits
    // a signed 32-bit integer; one second more would not.
    const std::pair<const char*, int64_t> valid[] = {
        {"5", 5000},   {"0.25", 250}, {".5", 500},      {"0.001", 1},
        {"0.0001", 1}, {"0", 0},      {"1e3", 1000000}, {"2147483", 2147483000},
    };
    for (const auto& [text, ms] : valid) {
        // Starting from -1 shows that the value is really written, which matters most for "0".
        int64_t parsed = -1;
        EXPECT_TRUE(ParseSeconds(text, parsed)) << text;
        EXPECT_EQ(parsed, ms) << text;
    }
    // The whole text must be a plain decimal number. Several of these, such as "+1", " 1", "inf",
    // "nan" and "0x10", would pass strtod, so its acceptance alone is not enough; "1e400" is too
    // large for a double.
    for (const char* text : {"", "-1", "+1", " 1", "1 ", "inf", "nan", "1e400", "2147484", "0x10", "1,5"}) {
        int64_t parsed = -1;
        EXPECT_FALSE(ParseSeconds(text, parsed)) << text;
    }
}

} // namespace
