#include "CliArguments.h"

#include <getopt.h>

namespace {

enum LongOnly { DataFile = 1000, HeaderFile, NoRedirect, NoDecode, Json, ConnectTimeout };

constexpr char ShortOptions[] = ":X:d:e:b:H:o:ivm:hV";

const option LongOptions[] = {{"method", required_argument, nullptr, 'X'},
                              {"data", required_argument, nullptr, 'd'},
                              {"data-file", required_argument, nullptr, DataFile},
                              {"referer", required_argument, nullptr, 'e'},
                              {"cookie", required_argument, nullptr, 'b'},
                              {"header", required_argument, nullptr, 'H'},
                              {"header-file", required_argument, nullptr, HeaderFile},
                              {"no-redirect", no_argument, nullptr, NoRedirect},
                              {"no-decode", no_argument, nullptr, NoDecode},
                              {"output", required_argument, nullptr, 'o'},
                              {"include", no_argument, nullptr, 'i'},
                              {"verbose", no_argument, nullptr, 'v'},
                              {"max-time", required_argument, nullptr, 'm'},
                              {"connect-timeout", required_argument, nullptr, ConnectTimeout},
                              {"json", no_argument, nullptr, Json},
                              {"help", no_argument, nullptr, 'h'},
                              {"version", no_argument, nullptr, 'V'},
                              {nullptr, 0, nullptr, 0}};

bool IsShortOption(int c) {
    for (const char* p = ShortOptions; *p; ++p)
        if (*p != ':' && *p == c) return true;
    return false;
}

// The option a getopt_long error is about. getopt reports a short option by its letter in
// `optopt`, and a long one (unknown, given a value it does not take, or missing its value) after
// stepping past its argument; a long option's `optopt` is 0 or its value, never an unknown letter.
std::string OffendingOption(char** argv, bool missingValue) {
    const std::string previous = optind > 0 ? argv[optind - 1] : "";
    const bool longOption = missingValue ? previous.rfind("--", 0) == 0
                                         : optopt == 0 || optopt >= DataFile || IsShortOption(optopt);
    if (longOption) return previous.substr(0, previous.find('='));
    return std::string("-") + static_cast<char>(optopt);
}

bool SetOnce(std::optional<std::string>& data, const char* value, std::string& error) {
    if (data) {
        error = "give the POST data once, with --data or --data-file";
        return false;
    }
    data = value;
    return true;
}

} // namespace

bool ParseCliArguments(const std::vector<std::string>& args, CliArguments& parsed, std::string& error) {
    parsed = CliArguments{};
    // getopt_long reorders the vector it is given; it gets its own copy of the pointers.
    std::vector<std::string> texts;
    texts.reserve(args.size() + 1);
    texts.push_back("wendrop-cli");
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(texts.size());

    // 0, not 1: glibc then also forgets a cluster ("-iX") that an earlier call left half read.
    optind = 0;
    opterr = 0;
    std::optional<std::string> data;
    int c;
    while ((c = getopt_long(argc, argv.data(), ShortOptions, LongOptions, nullptr)) != -1) {
        switch (c) {
        case 'X':
            parsed.method = optarg;
            break;
        case 'd':
            if (!SetOnce(data, optarg, error)) return false;
            parsed.data = optarg;
            break;
        case DataFile:
            if (!SetOnce(data, optarg, error)) return false;
            parsed.dataFile = optarg;
            break;
        case 'e':
            parsed.referer = optarg;
            break;
        case 'b':
            parsed.cookie = optarg;
            break;
        case 'H':
            parsed.headers.push_back(optarg);
            break;
        case HeaderFile:
            parsed.headerFile = optarg;
            break;
        case 'o':
            parsed.output = optarg;
            break;
        case 'm':
            parsed.maxTime = optarg;
            break;
        case ConnectTimeout:
            parsed.connectTimeout = optarg;
            break;
        case NoRedirect:
            parsed.noRedirect = true;
            break;
        case NoDecode:
            parsed.noDecode = true;
            break;
        case 'i':
            parsed.include = true;
            break;
        case 'v':
            parsed.verbose = true;
            break;
        case Json:
            parsed.json = true;
            break;
        case 'h':
            parsed.help = true;
            return true;
        case 'V':
            parsed.version = true;
            return true;
        case ':':
            error = "option " + OffendingOption(argv.data(), true) + " needs a value";
            return false;
        default:
            if (optopt >= DataFile || IsShortOption(optopt))
                error = "option " + OffendingOption(argv.data(), false) + " takes no value";
            else
                error = "unknown option " + OffendingOption(argv.data(), false);
            return false;
        }
    }
    for (int i = optind; i < argc; ++i)
        parsed.urls.push_back(argv[static_cast<size_t>(i)]);
    return true;
}
