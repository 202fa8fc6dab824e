// wendrop-cli's options resolved: each sets one control of the main window or one thing a
// command-line user expects. Files named on the command line are read here.
#pragma once

#include "cli/CliArguments.h"
#include "core/Seconds.h" // ParseSeconds, for -m and --connect-timeout
#include "core/Submission.h"

#include <cstdint>
#include <string>
#include <string_view>

struct CliOptions {
    SubmissionSettings settings;
    std::string outputFile;      // -o FILE: what standard output would get goes there; empty for none
    bool outputToStdout = false; // -o - (or /dev/stdout): standard output, as without -o
    std::string harFile;         // --har FILE: the submission written as HAR; empty for none
    bool include = false;        // -i
    bool raw = false;            // --raw: the body's bytes as they came on the wire, coding kept
    bool verbose = false;        // -v
    bool json = false;
    // The progress meter on standard error: -s keeps it off, --progress shows it wherever it
    // would not be shown (and wins over -s); ProgressMeterWanted decides.
    bool silent = false;
    bool progress = false;
    bool help = false;
    bool version = false;
};

// Checks what the arguments say and reads the files that --data-file and --header-file name, to
// their end ("-" for --data-file is standard input). On a usage error (an unreadable file among
// them, a header line the transport refuses) returns false with the message for standard error.
bool ResolveCliOptions(const CliArguments& arguments, CliOptions& options, std::string& error);

// A header argument as the header editor's line "KEY=VALUE": curl's "Name: value" (blanks after
// the colon dropped) or "KEY=VALUE", whichever of ":" and "=" comes first. False with a message
// when it has neither or no name.
bool HeaderArgumentLine(std::string_view argument, std::string& line, std::string& error);

extern const char* const CliUsage;
