#include "cli/CliArguments.h"

#include <getopt.h>

namespace {

enum LongOnly {
    DataFile = 1000,
    HeaderFile,
    NoRedirect,
    NoDecode,
    Json,
    ConnectTimeout,
    NoProxy,
    CaCert,
    Raw,
    Compressed,
    CharsetName,
    Progress
};
// Requests in and out (files of other tools); numbered apart so that other additions need not move.
enum ImportExport { Import = 1100, HarEntry, Har };

constexpr char ShortOptions[] = ":X:d:e:b:H:o:ivm:x:kshV";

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
                              {"proxy", required_argument, nullptr, 'x'},
                              {"noproxy", required_argument, nullptr, NoProxy},
                              {"insecure", no_argument, nullptr, 'k'},
                              {"cacert", required_argument, nullptr, CaCert},
                              {"raw", no_argument, nullptr, Raw},
                              {"compressed", no_argument, nullptr, Compressed},
                              {"charset", required_argument, nullptr, CharsetName},
                              {"silent", no_argument, nullptr, 's'},
                              {"progress", no_argument, nullptr, Progress},
                              {"help", no_argument, nullptr, 'h'},
                              {"version", no_argument, nullptr, 'V'},
                              {"import", required_argument, nullptr, Import},
                              {"har-entry", required_argument, nullptr, HarEntry},
                              {"har", required_argument, nullptr, Har},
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

// Options whose text is kept as typed, and options that switch something on.
struct TextOption {
    int code;
    std::optional<std::string> CliArguments::*field;
};
constexpr TextOption TextOptions[] = {{'X', &CliArguments::method},
                                      {'e', &CliArguments::referer},
                                      {'b', &CliArguments::cookie},
                                      {HeaderFile, &CliArguments::headerFile},
                                      {'o', &CliArguments::output},
                                      {'m', &CliArguments::maxTime},
                                      {ConnectTimeout, &CliArguments::connectTimeout},
                                      {'x', &CliArguments::proxy},
                                      {NoProxy, &CliArguments::noProxy},
                                      {CaCert, &CliArguments::caCert},
                                      {CharsetName, &CliArguments::charset},
                                      {Import, &CliArguments::importFile},
                                      {HarEntry, &CliArguments::harEntry},
                                      {Har, &CliArguments::harFile}};

struct FlagOption {
    int code;
    bool CliArguments::*field;
};
constexpr FlagOption FlagOptions[] = {{NoRedirect, &CliArguments::noRedirect},
                                      {NoDecode, &CliArguments::noDecode},
                                      {'i', &CliArguments::include},
                                      {'v', &CliArguments::verbose},
                                      {Json, &CliArguments::json},
                                      {'k', &CliArguments::insecure},
                                      {Raw, &CliArguments::raw},
                                      {Compressed, &CliArguments::compressed},
                                      {'s', &CliArguments::silent},
                                      {Progress, &CliArguments::progress}};

// The POST data comes once, as text or from a file.
bool SetPostData(std::optional<std::string>& field, CliArguments& parsed, std::string& error) {
    if (parsed.data || parsed.dataFile) {
        error = "give the POST data once, with --data or --data-file";
        return false;
    }
    field = optarg;
    return true;
}

// The usage error for what getopt_long returned in place of an option: ':' for a missing value,
// anything else for an unknown option or a value given to one that takes none.
std::string UsageError(int c, char** argv) {
    if (c == ':') return "option " + OffendingOption(argv, true) + " needs a value";
    if (optopt >= DataFile || IsShortOption(optopt))
        return "option " + OffendingOption(argv, false) + " takes no value";
    return "unknown option " + OffendingOption(argv, false);
}

enum class OptionStep { Next, Stop, Fail };

// Records one option getopt_long returned, its value in `optarg`; -h and -V end the reading.
OptionStep TakeOption(int c, char** argv, CliArguments& parsed, std::string& error) {
    for (const auto& [code, field] : TextOptions)
        if (c == code) {
            parsed.*field = optarg;
            return OptionStep::Next;
        }
    for (const auto& [code, field] : FlagOptions)
        if (c == code) {
            parsed.*field = true;
            return OptionStep::Next;
        }
    switch (c) {
    case 'd':
        return SetPostData(parsed.data, parsed, error) ? OptionStep::Next : OptionStep::Fail;
    case DataFile:
        return SetPostData(parsed.dataFile, parsed, error) ? OptionStep::Next : OptionStep::Fail;
    case 'H':
        parsed.headers.push_back(optarg);
        return OptionStep::Next;
    case 'h':
        parsed.help = true;
        return OptionStep::Stop;
    case 'V':
        parsed.version = true;
        return OptionStep::Stop;
    default:
        error = UsageError(c, argv);
        return OptionStep::Fail;
    }
}

// The arguments as getopt_long takes them: the program's name first, a null pointer last, and
// copies of the texts, since getopt_long reorders the vector it is given.
class GetoptVector {
  public:
    explicit GetoptVector(const std::vector<std::string>& args) {
        texts_.reserve(args.size() + 1);
        texts_.push_back("wendrop-cli");
        texts_.insert(texts_.end(), args.begin(), args.end());
        for (std::string& text : texts_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    GetoptVector(const GetoptVector&) = delete;
    GetoptVector& operator=(const GetoptVector&) = delete;

    int argc() const { return static_cast<int>(texts_.size()); }
    char** argv() { return pointers_.data(); }

  private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

} // namespace

bool ParseCliArguments(const std::vector<std::string>& args, CliArguments& parsed, std::string& error) {
    parsed = CliArguments{};
    GetoptVector vector(args);
    char** argv = vector.argv();
    // 0, not 1: glibc then also forgets a cluster ("-iX") that an earlier call left half read.
    optind = 0;
    opterr = 0;
    int c;
    while ((c = getopt_long(vector.argc(), argv, ShortOptions, LongOptions, nullptr)) != -1) {
        const OptionStep step = TakeOption(c, argv, parsed, error);
        if (step != OptionStep::Next) return step == OptionStep::Stop;
    }
    for (int i = optind; i < vector.argc(); ++i)
        parsed.urls.push_back(argv[i]);
    return true;
}
