#include "cli/CliRun.h"

#include "cli/CliOutcome.h"
#include "cli/JsonOutput.h"
#include "cli/OutputFile.h"
#include "cli/StreamedText.h"
#include "cli/TerminalText.h"
#include "cli/VerboseOutput.h"
#include "core/HarWrite.h"
#include "text/CodePage.h"

#include <chrono>
#include <cstring>
#include <string_view>

namespace {

void Report(std::FILE* err, const std::string& message) {
    std::fprintf(err, "wendrop-cli: %s\n", message.c_str());
}

// The body (after the header block with -i) on standard output: in UTF-8, or as it came with
// --no-decode or -o -.
bool WriteBodyToStandardOutput(const CliOptions& options, const SubmissionResult& r, std::FILE* out) {
    const bool raw = options.outputToStdout || !options.settings.autoCodePage;
    const std::string_view head = options.include ? std::string_view(r.headersText) : std::string_view();
    if (raw) return WriteAll(out, head) && WriteAll(out, r.body) && std::fflush(out) == 0;
    return WriteAll(out, LocalToUtf8(head)) &&
           WriteUtf8Pieces(r.body, [out](std::string_view utf8) { return WriteAll(out, utf8); }) &&
           std::fflush(out) == 0;
}

// --har FILE: every request of the submission, written whole or not at all.
bool WriteHar(const CliOptions& options, const SubmissionResult& result,
              std::chrono::system_clock::time_point started, std::FILE* err) {
    const int error = WriteHarFile(options.harFile, {{options.settings, result, started}});
    if (error == 0) return true;
    Report(err, "cannot write HAR file " + options.harFile + ": " + std::strerror(error));
    return false;
}

} // namespace

int RunCli(const CliOptions& options, const SubmissionRunner& submit, std::FILE* out, std::FILE* err) {
    if (options.help) {
        std::fputs(CliUsage, out);
        return ExitWhole;
    }
    if (options.version) {
        std::fprintf(out, "wendrop-cli %s\n", WENDROP_VERSION);
        return ExitWhole;
    }
    std::string error;
    // Checked before anything is sent, so a bad path costs no request.
    if ((!options.outputFile.empty() && !CheckOutputFile(options.outputFile, error)) ||
        (!options.harFile.empty() && !CheckOutputFile(options.harFile, error))) {
        Report(err, error);
        return ExitUsage;
    }

    SubmissionResult result;
    const auto started = std::chrono::system_clock::now();
    try {
        result = submit(options.settings);
    } catch (const std::exception& e) {
        result = SubmissionResult(); // out of memory or threads: nothing to show but why
        result.sessionOpenFailure = e.what();
    }
    const std::string& openFailure = result.sessionOpenFailure;
    const bool opened = openFailure.empty();
    int status = ExitStatusOf(result);

    if (options.verbose) std::fputs(VerboseText(result.exchanges).c_str(), err);
    // Only once a response came is an existing file replaced.
    if (!options.outputFile.empty() && result.received &&
        !WriteOutputFile(options.outputFile, options.include ? result.headersText : "", result.body, error)) {
        Report(err, error);
        status = ExitFailed;
    }
    const bool written = options.json                 ? WriteResultJson(result, out)
                         : options.outputFile.empty() ? WriteBodyToStandardOutput(options, result, out)
                                                      : true;
    if (!written) {
        Report(err, "cannot write to standard output");
        status = ExitFailed;
    }
    if (!opened) {
        Report(err, EscapeControls(LocalToUtf8(openFailure)));
    } else if (!options.json) {
        // The window's caption and status line; the server part comes from the server.
        std::fprintf(err, "%s\n%s\n", result.caption.c_str(),
                     EscapeControls(LocalToUtf8(result.statusText)).c_str());
    }
    if (const std::optional<CliFailure> failure = FailureOf(result)) Report(err, FailureLine(*failure));
    if (!options.harFile.empty() && opened && !WriteHar(options, result, started, err)) status = ExitFailed;
    return status;
}
