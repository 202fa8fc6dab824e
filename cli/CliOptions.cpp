/*
 * Turns the parsed command line into one submission's settings plus the choices for its output,
 * stopping at the first mistake with a message. An imported request lays the base; the method,
 * body, headers, limits and network options are then written over it, so the order of the steps
 * decides which source wins. Request text typed as UTF-8 is converted to the local code page on
 * its way into the settings, while a data file's bytes go in unconverted. Resolving may read files
 * and standard input, but performs no request itself.
 */
#include "cli/CliOptions.h"

#include "cli/CliImport.h"
#include "cli/CliNetwork.h"
#include "cli/StandardStreams.h"
#include "cli/TerminalText.h"
#include "core/HeaderList.h"
#include "text/Charset.h"
#include "text/CodePage.h"
#include "text/FileBytes.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

const char* const CliUsage =
    "Usage: wendrop-cli [options] URL\n"
    "Sends one request the way Wendrop's Submit does and prints what came back.\n"
    "\n"
    "  -X, --method TEXT        GET (the default) sends a GET, any other text a POST\n"
    "  -d, --data TEXT          POST data, UTF-8, sent in the local code page (GB18030);\n"
    "                           implies POST unless -X is given\n"
    "      --data-file FILE     POST data from FILE ('-': standard input), bytes as they are;\n"
    "                           implies POST too\n"
    "  -e, --referer TEXT       Referer of the request and of every redirect\n"
    "  -b, --cookie TEXT        cookies to send, e.g. \"a=1; b=2\"\n"
    "  -H, --header 'NAME: VALUE'\n"
    "                           custom header (repeatable), also as NAME=VALUE: whichever of ':'\n"
    "                           and '=' comes first separates; UserAgent=TEXT sets the user agent;\n"
    "                           a line that cannot be sent as a header is a usage error\n"
    "      --header-file FILE   custom headers from FILE, one KEY=VALUE per line (CustomHead.ini)\n"
    "      --no-redirect        do not follow redirects\n"
    "      --no-decode          keep the body in the character set it came in: its bytes go out\n"
    "                           as they came\n"
    "      --charset NAME       read the body in character set NAME instead of detecting it\n"
    "                           (GBK, UTF-8, Big5, Shift_JIS, EUC-KR, windows-1252, ...; any name\n"
    "                           ICU knows: 'uconv -l' lists them)\n"
    "      --compressed         ask for a compressed body (Accept-Encoding: gzip, deflate, br,\n"
    "                           zstd) unless -H names an Accept-Encoding; a compressed body is\n"
    "                           always unpacked\n"
    "      --raw                write the body exactly as it came on the wire, content coding\n"
    "                           kept and no character set converted\n"
    "  -o, --output FILE        write to FILE what standard output would get ('-': standard\n"
    "                           output); a file is replaced only once the whole body came, an\n"
    "                           incomplete one goes to FILE.incomplete beside an existing FILE;\n"
    "                           pipes, terminals and /dev/fd/N are written in place\n"
    "  -i, --include            print the response's header block before the body\n"
    "  -v, --verbose            print each request and response head, the connection and the\n"
    "                           timings to standard error\n"
    "  -s, --silent             no progress meter; messages and the status line still go to\n"
    "                           standard error\n"
    "      --progress           show the progress meter whatever the outputs are, even when\n"
    "                           standard error is not a terminal (wins over -s)\n"
    "  -m, --max-time SECONDS   limit for the whole request, redirects included (0: none)\n"
    "      --connect-timeout SECONDS\n"
    "                           limit for each connect (default and 0: 60)\n"
    "  -x, --proxy URL          the proxy to use, http://[USER:PASSWORD@]HOST:PORT, instead of\n"
    "                           the environment's http_proxy, https_proxy or all_proxy\n"
    "      --noproxy LIST       hosts that go direct, comma-separated ('*': all), instead of\n"
    "                           the environment's no_proxy\n"
    "  -k, --insecure           take any certificate for https: nothing is verified, and every\n"
    "                           result says so\n"
    "      --cacert FILE        trust the CA certificates in FILE besides the system's\n"
    "      --json               print every result as one JSON object\n"
    "      --import FILE        the request from FILE ('-': standard input): a curl command\n"
    "                           line, a raw HTTP request or a HAR file; the other options\n"
    "                           change it\n"
    "      --har-entry N        the entry of a HAR file given with --import (from 1)\n"
    "      --har FILE           also write the submission to FILE as HAR 1.2\n"
    "  -h, --help               show this help\n"
    "  -V, --version            show the program's name and version\n"
    "\n"
    "Without --json the body goes to standard output in UTF-8, the caption and the status line\n"
    "(size / time / server / date) to standard error, and on a failure its reason and code.\n"
    "While the body arrives, a terminal on standard error shows a progress meter (bytes, percent\n"
    "of the announced length, rate, time so far) when the body goes to a file or standard output\n"
    "is not a terminal; it is cleared before anything else is printed.\n"
    "\"http://\" is put in front of a URL that begins with neither \"http://\" nor \"https://\".\n"
    "Exit status: 0 a whole response came and every output was written (--json: \"error\" is\n"
    "null), 1 the request failed, the body came incomplete or an output could not be written,\n"
    "2 usage error (nothing was sent).\n"
    "\n"
    "Examples:\n"
    "  wendrop-cli http://www.example.com/\n"
    "  wendrop-cli -d 'q=中文' -H 'User-Agent: Baiduspider' --json http://127.0.0.1:8080/search\n";

namespace {

// A file named on the command line, read to its end as curl reads it: "-" (where it stands for
// standard input) and the process's own descriptors (/dev/stdin, /dev/fd/N) as they are, a FIFO
// or a terminal waiting for its writer. A failure says why.
bool ReadNamedFile(const std::string& path, bool dashIsStandardInput, std::string& bytes,
                   std::string& error) {
    // The caller decides what "-" means: --data-file passes true and gets standard input,
    // --header-file passes false, so there "-" is an ordinary file name.
    const bool standardInput = dashIsStandardInput && path == "-";
    // A negative result means the path names none of the process's own descriptors, and the file
    // is then opened by its name.
    const int fd = standardInput ? 0 : OwnDescriptorOf(path);
    int cause = 0;
    try {
        if (fd >= 0 ? ReadDescriptorBytes(fd, bytes, cause)
                    : ReadFileBytes(path, bytes, cause, ReadUntil::End))
            return true;
    } catch (const std::exception&) {
        cause = ENOMEM; // a device that never ends, such as /dev/zero
    }
    // The system's reason is put in brackets at the end, as in "cannot read file: x.txt (No such
    // file or directory)".
    error = (standardInput ? std::string("cannot read standard input") : "cannot read file: " + path) + " (" +
            std::strerror(cause) + ")";
    return false;
}

// A line the session would leave out is a mistake of the command line: nothing is sent.
bool CheckHeadersSendable(const SubmissionSettings& s, std::string& error) {
    // Checks the finished list, so a line from a header file or an import is held to the same rule
    // as one from -H. Only the first refused line is reported.
    const std::vector<std::string> refused = RefusedHeaderLines(s.headerLines);
    if (refused.empty()) return true;
    // The lines are in the local code page by now, so the text goes back to UTF-8 for the message.
    // Controls are escaped because the line may be refused for holding a line break, which would
    // otherwise break up the message.
    error = "header '" + EscapeControls(LocalToUtf8(refused.front())) +
            "' cannot be sent (a name holds only letters, digits and !#$%&'*+-.^_`|~, and no header "
            "holds a line break or NUL)";
    return false;
}

// Without the option `milliseconds` keeps what the caller had in it, which for --max-time may be
// an imported limit. `name` is used only in the message.
bool ResolveLimit(const std::optional<std::string>& text, const char* name, int64_t& milliseconds,
                  std::string& error) {
    if (!text) return true;
    if (ParseSeconds(*text, milliseconds)) return true;
    error = std::string(name) + " needs a number of seconds, not '" + *text + "'";
    return false;
}

// The custom header lines of --header-file and -H, by the header editor's rules: keys unique
// without regard to case.
bool ResolveHeaders(const CliArguments& a, SubmissionSettings& s, std::string& error) {
    // With neither option given, the settings keep their header lines and their customHeader
    // switch, including those an import has set.
    if (!a.headerFile && a.headers.empty()) return true;
    HeaderList headers;
    // Starts from an empty list, so that only lines from the import, the header file and -H end up
    // in the request.
    headers.Clear();
    // An imported request's lines stay, but for those -H sets anew; --header-file replaces them.
    std::vector<std::string> given;
    // A first pass over -H, needed because the keys it sets must be known before the imported
    // lines are filtered. Malformed arguments are skipped silently here; the second pass below
    // reports them.
    for (const std::string& argument : a.headers)
        if (std::string line, ignored; HeaderArgumentLine(argument, line, ignored))
            given.push_back(Utf8ToLocal(line));
    // Imported lines count only while the settings have custom headers switched on. With
    // --header-file this list is empty, so LoadText below meets no imported lines.
    const std::vector<std::string> imported = a.importFile && !a.headerFile && s.customHeader
                                                  ? ImportedHeadersKept(s.headerLines, given)
                                                  : std::vector<std::string>();
    try {
        // Inserting at Count() appends, so imported lines keep their order and the -H lines come
        // last.
        for (const std::string& line : imported)
            headers.Insert(line, "", headers.Count());
        if (a.headerFile) {
            // Read here rather than by the list, which takes a missing file as no file and a FIFO
            // as what it holds now: on the command line the first is a mistake, the second is
            // read to its end.
            std::string text;
            if (!ReadNamedFile(*a.headerFile, false, text, error)) return false;
            headers.LoadText(text);
        }
        for (const std::string& argument : a.headers) {
            std::string line;
            if (!HeaderArgumentLine(argument, line, error)) return false;
            headers.Insert(Utf8ToLocal(line), "", headers.Count());
        }
    } catch (const HeaderListError& e) {
        // The list reports a line it refuses by an exception whose text is in the local code page;
        // messages for standard error are UTF-8.
        error = LocalToUtf8(e.what());
        return false;
    }
    // Reached only once every line was accepted: a failure above leaves the settings' header lines
    // as they were.
    s.customHeader = true;
    s.headerLines = headers.Lines();
    return CheckHeadersSendable(s, error);
}

// --charset names a set ICU knows; it cannot go with --no-decode, which asks for no set at all.
bool ResolveCharset(const CliArguments& a, SubmissionSettings& s, std::string& error) {
    // Without the option, a character set already in the settings is left as it is.
    if (!a.charset) return true;
    if (a.noDecode) {
        error = "--charset and --no-decode cannot go together";
        return false;
    }
    // The name is checked before anything is sent, so a misspelt one is a usage error and not a
    // failure after the body came. It is stored as typed.
    if (!CharsetNamed(*a.charset)) {
        error = "unknown character set '" + *a.charset + "' ('uconv -l' lists the names ICU knows)";
        return false;
    }
    s.charset = *a.charset;
    return true;
}

// The request the other options change: an imported one (--import), then the URL given, which
// may be left out only when a request is imported.
bool ResolveRequestBase(const CliArguments& a, SubmissionSettings& s, std::string& error) {
    // Must come before every other option is applied: ResolveImport replaces the settings as a
    // whole, and would wipe out anything written earlier.
    if (a.importFile && !ResolveImport(a, s, error)) return false;
    // Without an import nothing would read the entry number, so it is refused rather than silently
    // ignored.
    if (a.harEntry && !a.importFile) {
        error = "--har-entry needs --import";
        return false;
    }
    if (a.urls.empty() && !a.importFile) {
        error = "no URL given";
        return false;
    }
    // The message names the second URL, which is often a stray word from an option value that was
    // not quoted: -d a b URL leaves both "b" and "URL" here.
    if (a.urls.size() > 1) {
        error = "more than one URL: " + a.urls[1];
        return false;
    }
    // A URL typed beside --import replaces the imported one; the rest of the imported request
    // stays.
    if (!a.urls.empty()) s.url = Utf8ToLocal(a.urls[0]);
    return true;
}

// --har FILE: a file of its own, never standard output, which the body or the JSON may take.
bool ResolveHarFile(const std::string& file, CliOptions& options, std::string& error) {
    if (file.empty() || file == "-") {
        error = "--har needs a file name";
        return false;
    }
    options.harFile = file;
    return true;
}

} // namespace

// Brings both spellings of -H to the KEY=VALUE form the header list takes. The first separator
// wins, so "Cookie: a=1" becomes "Cookie=a=1" and "X-Time=10:30" keeps its colon in the value.
// `line` is written only on success.
bool HeaderArgumentLine(std::string_view argument, std::string& line, std::string& error) {
    const size_t separator = argument.find_first_of(":=");
    if (separator == std::string_view::npos) {
        error = "header '" + std::string(argument) + "' needs 'Name: value' or KEY=VALUE";
        return false;
    }
    // Also catches names that begin with a colon, such as ":path: /x", since the first separator
    // is then at position 0.
    if (separator == 0) {
        error = "header '" + std::string(argument) + "' has no name";
        return false;
    }
    // Blanks are dropped only after ':', where they are part of the usual header spelling; after
    // '=' the value is kept exactly. For a value of blanks alone find_first_not_of returns npos,
    // and the minimum with the size cuts it to empty: "X-A:  " becomes "X-A=".
    std::string_view value = argument.substr(separator + 1);
    if (argument[separator] == ':')
        value.remove_prefix(std::min(value.size(), value.find_first_not_of(" \t")));
    line = std::string(argument.substr(0, separator)) + "=" + std::string(value);
    return true;
}

// `options` is reset first, so nothing from an earlier call remains. When false is returned it may
// be partly filled and should not be used.
bool ResolveCliOptions(const CliArguments& a, CliOptions& options, std::string& error) {
    options = CliOptions{};
    options.help = a.help;
    options.version = a.version;
    // Parsing stops at -h or -V, so the remaining arguments may be incomplete: they are not
    // judged, and no file is read.
    if (a.help || a.version) return true;
    SubmissionSettings& s = options.settings;
    if (!ResolveRequestBase(a, s, error)) return false;
    if (a.method) s.method = Utf8ToLocal(*a.method);
    if (a.data) s.postData = Utf8ToLocal(*a.data);
    // The bytes go straight into the POST data without the code page conversion that -d gets, so
    // binary files survive.
    if (a.dataFile && !ReadNamedFile(*a.dataFile, true, s.postData, error)) return false;
    // Data given here makes the request a POST even over an imported method; only an explicit -X
    // prevents it, so -X GET with -d stays GET.
    if ((a.data || a.dataFile) && !a.method) s.method = "POST";
    if (a.referer) s.referer = Utf8ToLocal(*a.referer);
    // The text alone is not enough: customCookie switches its use on. An empty -b "" still counts
    // as given and replaces imported cookies.
    if (a.cookie) {
        s.customCookie = true;
        s.cookieText = Utf8ToLocal(*a.cookie);
    }
    if (!ResolveHeaders(a, s, error)) return false;
    // Switched off by their options; otherwise as they are (on, unless an imported request says).
    if (a.noRedirect) s.autoRedirect = false;
    if (a.noDecode) s.autoCodePage = false;
    if (a.compressed) s.compressed = true;
    if (!ResolveCharset(a, s, error)) return false;

    // Stays 0 when the option is absent, so absent and 0 are treated alike below.
    int64_t connectMs = 0;
    // --max-time is written straight into the settings, so a typed 0 lifts an imported limit.
    // --connect-timeout goes through connectMs, because there 0 means the default and not "no
    // limit".
    if (!ResolveLimit(a.maxTime, "-m/--max-time", s.maxTimeMs, error) ||
        !ResolveLimit(a.connectTimeout, "--connect-timeout", connectMs, error))
        return false;
    // A positive value replaces the timeout, 5 seconds becoming 5000; otherwise the one already in
    // the settings stands.
    if (connectMs > 0) s.connectTimeoutMs = static_cast<int>(connectMs);
    // Comes after the import, so that -x replaces an imported proxy together with its user and
    // password.
    if (!ResolveNetworkOptions(a, s, error)) return false;

    options.include = a.include;
    options.raw = a.raw;
    options.verbose = a.verbose;
    options.json = a.json;
    options.silent = a.silent;
    options.progress = a.progress;
    if (a.output) {
        // An empty name is typically an unset shell variable, as in -o "$OUT"; it is refused here,
        // before any request.
        if (a.output->empty()) {
            error = "-o needs a file name ('-' for standard output)";
            return false;
        }
        // Standard output by any of its names is standard output, written as it is.
        options.outputToStdout = *a.output == "-" || OwnDescriptorOf(*a.output) == 1;
        // outputFile is filled only for a real destination, so the two fields never both name one.
        if (!options.outputToStdout) options.outputFile = *a.output;
    }
    if (a.harFile && !ResolveHarFile(*a.harFile, options, error)) return false;
    // Both would mix in one stream. The message reads a.output, so outputToStdout may be true only
    // when -o was given. --json with -o to a file passes.
    if (options.json && options.outputToStdout) {
        error = "--json and -o " + *a.output + " would both write to standard output";
        return false;
    }
    return true;
}
