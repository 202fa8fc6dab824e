// wendrop-cli's command line: each option sets one control of the main window.
#pragma once

#include "Submission.h"

#include <string>
#include <vector>

struct CliOptions {
    SubmissionSettings settings;
    std::string outputFile; // -o: the body's bytes go there
    bool json = false;
    bool help = false;
    bool version = false;
};

// Parses argv. On a usage error returns false with a message for standard error; reads the
// files that --data-file and --header-file name, so an unreadable one is a usage error too.
bool ParseCliOptions(int argc, char** argv, CliOptions& options, std::string& error);

extern const char* const CliUsage;
