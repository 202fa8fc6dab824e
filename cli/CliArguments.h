// wendrop-cli's command line read as typed: which options were given and their texts, nothing read
// from files and nothing checked beyond the option syntax. CliOptions.h turns this into settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CliArguments {
    std::optional<std::string> method;     // -X
    std::optional<std::string> data;       // -d
    std::optional<std::string> dataFile;   // --data-file
    std::optional<std::string> referer;    // -e
    std::optional<std::string> cookie;     // -b
    std::vector<std::string> headers;      // -H, in order
    std::optional<std::string> headerFile; // --header-file
    std::optional<std::string> output;     // -o
    std::optional<std::string> maxTime;    // -m
    std::optional<std::string> connectTimeout;
    std::optional<std::string> charset;    // --charset
    std::optional<std::string> proxy;      // -x
    std::optional<std::string> noProxy;    // --noproxy
    std::optional<std::string> caCert;     // --cacert
    std::optional<std::string> importFile; // --import
    std::optional<std::string> harEntry;   // --har-entry
    std::optional<std::string> harFile;    // --har
    bool insecure = false;                 // -k
    bool noRedirect = false;
    bool noDecode = false;
    bool include = false; // -i
    bool verbose = false; // -v
    bool json = false;
    bool raw = false;              // --raw
    bool compressed = false;       // --compressed
    bool silent = false;           // -s
    bool progress = false;         // --progress
    bool help = false;             // -h: the rest of the line is not read
    bool version = false;          // -V: likewise
    std::vector<std::string> urls; // every argument that is no option

    bool operator==(const CliArguments&) const = default;
};

// Reads `args` (the arguments after the program's name). Options may follow the URL, short ones may
// be clustered ("-iv"), "--" ends the options. On a usage error returns false with the message for
// standard error. Can be called any number of times in one process.
bool ParseCliArguments(const std::vector<std::string>& args, CliArguments& parsed, std::string& error);
