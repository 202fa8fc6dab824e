// wendrop-cli: one submission from the command line, exactly as the window's Submit runs it.
#include "CliOptions.h"
#include "CodePage.h"
#include "JsonOutput.h"
#include "Submission.h"

#include <cstdio>
#include <exception>
#include <fstream>

namespace {

constexpr int ExitReceived = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

bool WriteAll(std::FILE* out, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    CliOptions options;
    std::string error;
    if (!ParseCliOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "wendrop-cli: %s\nTry 'wendrop-cli --help'.\n", error.c_str());
        return ExitUsage;
    }
    if (options.help) {
        std::fputs(CliUsage, stdout);
        return ExitReceived;
    }
    if (options.version) {
        std::printf("wendrop-cli %s\n", WENDROP_VERSION);
        return ExitReceived;
    }
    // Opened before anything is sent, so a bad path costs no request.
    std::ofstream output;
    if (!options.outputFile.empty()) {
        output.open(options.outputFile, std::ios::binary | std::ios::trunc);
        if (!output) {
            std::fprintf(stderr, "wendrop-cli: cannot write file: %s\n", options.outputFile.c_str());
            return ExitUsage;
        }
    }

    SubmissionResult result;
    try {
        result = RunSubmission(options.settings);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wendrop-cli: %s\n", LocalToUtf8(e.what()).c_str());
        return ExitFailed;
    }

    const bool toFile = output.is_open();
    if (toFile) {
        output.write(result.body.data(), static_cast<std::streamsize>(result.body.size()));
        output.close();
        if (!output) {
            std::fprintf(stderr, "wendrop-cli: cannot write file: %s\n", options.outputFile.c_str());
            return ExitFailed;
        }
    }
    if (options.json) {
        WriteAll(stdout, ResultJson(result) + "\n");
    } else {
        if (!toFile && !WriteAll(stdout, LocalToUtf8(result.body))) return ExitFailed;
        std::fprintf(stderr, "%s\n%s\n", result.caption.c_str(), LocalToUtf8(result.statusText).c_str());
    }
    return result.received ? ExitReceived : ExitFailed;
}
