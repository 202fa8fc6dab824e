#include "CliOptions.h"

#include "CodePage.h"
#include "HeaderList.h"

#include <fstream>
#include <getopt.h>
#include <iterator>
#include <sys/stat.h>

const char* const CliUsage =
    "Usage: wendrop-cli [options] URL\n"
    "Sends one request the way Wendrop's Submit does and prints what came back.\n"
    "\n"
    "  -X, --method TEXT        GET (the default) sends a GET, any other text a POST\n"
    "  -d, --data TEXT          POST data, UTF-8, sent in the local code page (GB18030);\n"
    "                           implies POST unless -X is given\n"
    "      --data-file FILE     POST data from FILE, bytes as they are; implies POST too\n"
    "  -e, --referer TEXT       Referer of the request and of every redirect\n"
    "  -b, --cookie TEXT        cookies to send, e.g. \"a=1; b=2\"\n"
    "  -H, --header KEY=VALUE   custom header (repeatable); UserAgent=TEXT sets the user agent\n"
    "      --header-file FILE   custom headers from FILE, one KEY=VALUE per line (CustomHead.ini)\n"
    "      --no-redirect        do not follow redirects\n"
    "      --no-decode          keep the body in the character set it came in\n"
    "  -o, --output FILE        write the body's bytes (local code page) to FILE\n"
    "      --json               print every result as one JSON object\n"
    "  -h, --help               show this help\n"
    "  -V, --version            show the program's name and version\n"
    "\n"
    "Without --json the body goes to standard output in UTF-8, the caption and the status line\n"
    "(size / time / server / date) to standard error. \"http://\" is put in front of a URL that\n"
    "does not begin with it.\n"
    "Exit status: 0 a response came, 1 the request failed, 2 usage error.\n"
    "\n"
    "Examples:\n"
    "  wendrop-cli http://www.example.com/\n"
    "  wendrop-cli -d 'q=中文' -H 'UserAgent=Baiduspider' --json http://127.0.0.1:8080/search\n";

namespace {

enum LongOnly { DataFile = 1000, HeaderFile, NoRedirect, NoDecode, Json };

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    if (!IsRegularFile(path)) {
        error = "cannot read file: " + path;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read file: " + path;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read file: " + path;
        return false;
    }
    return true;
}

} // namespace

bool ParseCliOptions(int argc, char** argv, CliOptions& options, std::string& error) {
    static const option longOptions[] = {{"method", required_argument, nullptr, 'X'},
                                         {"data", required_argument, nullptr, 'd'},
                                         {"data-file", required_argument, nullptr, DataFile},
                                         {"referer", required_argument, nullptr, 'e'},
                                         {"cookie", required_argument, nullptr, 'b'},
                                         {"header", required_argument, nullptr, 'H'},
                                         {"header-file", required_argument, nullptr, HeaderFile},
                                         {"no-redirect", no_argument, nullptr, NoRedirect},
                                         {"no-decode", no_argument, nullptr, NoDecode},
                                         {"output", required_argument, nullptr, 'o'},
                                         {"json", no_argument, nullptr, Json},
                                         {"help", no_argument, nullptr, 'h'},
                                         {"version", no_argument, nullptr, 'V'},
                                         {nullptr, 0, nullptr, 0}};

    SubmissionSettings& s = options.settings;
    bool methodGiven = false, dataGiven = false;
    std::string headerFile;
    std::vector<std::string> headerArguments;
    optind = 1;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":X:d:e:b:H:o:hV", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'X':
            s.method = Utf8ToLocal(optarg);
            methodGiven = true;
            break;
        case 'd':
        case DataFile:
            if (dataGiven) {
                error = "give the POST data once, with --data or --data-file";
                return false;
            }
            dataGiven = true;
            if (c == 'd')
                s.postData = Utf8ToLocal(optarg);
            else if (!ReadWholeFile(optarg, s.postData, error))
                return false;
            break;
        case 'e':
            s.referer = Utf8ToLocal(optarg);
            break;
        case 'b':
            s.customCookie = true;
            s.cookieText = Utf8ToLocal(optarg);
            break;
        case 'H':
            headerArguments.push_back(Utf8ToLocal(optarg));
            break;
        case HeaderFile:
            headerFile = optarg;
            break;
        case NoRedirect:
            s.autoRedirect = false;
            break;
        case NoDecode:
            s.autoCodePage = false;
            break;
        case 'o':
            options.outputFile = optarg;
            break;
        case Json:
            options.json = true;
            break;
        case 'h':
            options.help = true;
            return true;
        case 'V':
            options.version = true;
            return true;
        case ':':
            error = std::string("option ") + argv[optind - 1] + " needs a value";
            return false;
        default:
            error = std::string("unknown option ") + argv[optind - 1];
            return false;
        }
    }
    if (optind >= argc) {
        error = "no URL given";
        return false;
    }
    if (optind + 1 < argc) {
        error = std::string("more than one URL: ") + argv[optind + 1];
        return false;
    }
    s.url = Utf8ToLocal(argv[optind]);
    if (dataGiven && !methodGiven) s.method = "POST";

    if (!headerFile.empty() || !headerArguments.empty()) {
        // The same rules as the header editor: keys unique without regard to case.
        HeaderList headers;
        headers.Clear();
        try {
            if (!headerFile.empty()) {
                // The list itself takes a missing file as no file; here it is a mistake.
                if (!IsRegularFile(headerFile)) {
                    error = "cannot read file: " + headerFile;
                    return false;
                }
                headers.Load(headerFile);
            }
            for (const std::string& line : headerArguments)
                headers.Insert(line, "", headers.Count());
        } catch (const HeaderListError& e) {
            error = LocalToUtf8(e.what());
            return false;
        }
        s.customHeader = true;
        s.headerLines = headers.Lines();
    }
    return true;
}
