#include "cli/CliRun.h"

#include "cli/CliOutcome.h"
#include "cli/JsonOutput.h"
#include "cli/OutputFile.h"
#include "cli/StreamedText.h"
#include "cli/TerminalText.h"
#include "cli/VerboseOutput.h"
#include "text/CodePage.h"

#include <optional>
#include <string_view>
#include <vector>

namespace {

void Report(std::FILE* err, const std::string& message) {
    std::fprintf(err, "wendrop-cli: %s\n", message.c_str());
}

// What standard output gets without --json, and -o FILE just the same: the header block with
// -i, then the body; the text in UTF-8, or with --no-decode the bytes as they came.
bool WriteBodyOutput(const CliOptions& options, const SubmissionResult& r, const PieceSink& sink) {
    const std::string_view head = options.include ? std::string_view(r.headersText) : std::string_view();
    if (!options.settings.autoCodePage) {
        const std::string_view body = r.ReceivedBody();
        return (head.empty() || sink(head)) && (body.empty() || sink(body));
    }
    return WriteUtf8Pieces(head, sink) && WriteUtf8Pieces(r.body, sink);
}

// What went wrong with the outputs themselves, each a line for standard error. Any of them makes
// the exit status 1, as a failure of the request does.
struct OutputProblems {
    std::optional<std::string> file; // -o FILE could not be written
    std::optional<std::string> kept; // an incomplete body went beside FILE
    bool standardOutput = false;     // standard output could not be written
};

// -o FILE, written before anything goes to standard output, so that the JSON can say how it went.
void WriteFileOutput(const CliOptions& options, const SubmissionResult& r, OutputProblems& problems) {
    // Only once a response came is anything written.
    if (options.outputFile.empty() || !r.received) return;
    std::string error, keptAt;
    const OutputWriter write = [&](const PieceSink& sink) { return WriteBodyOutput(options, r, sink); };
    if (!WriteOutputFile(options.outputFile, r.complete, write, error, keptAt))
        problems.file = error;
    else if (!keptAt.empty())
        problems.kept =
            "the incomplete body is in " + keptAt + "; " + options.outputFile + " is left as it was";
}

bool WriteStandardOutput(const CliOptions& options, const SubmissionResult& r,
                         const std::optional<CliFailure>& error, std::FILE* out) {
    if (options.json) return WriteResultJson(r, error, out);
    if (!options.outputFile.empty()) return true;
    return WriteBodyOutput(options, r, [out](std::string_view piece) { return WriteAll(out, piece); }) &&
           std::fflush(out) == 0;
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
    if (!options.outputFile.empty() && !CheckOutputFile(options.outputFile, error)) {
        Report(err, error);
        return ExitUsage;
    }

    SubmissionResult result;
    try {
        result = submit(options.settings);
    } catch (const std::exception& e) {
        result = SubmissionResult(); // out of memory or threads: nothing to show but why
        result.sessionOpenFailure = e.what();
    }
    if (options.verbose) std::fputs(VerboseText(result.exchanges).c_str(), err);

    OutputProblems problems;
    WriteFileOutput(options, result, problems);
    const std::optional<CliFailure> failure = FailureOf(result);
    // The JSON's error is the request's failure, else the output file's, so that it is null
    // exactly when the exit status is 0.
    const std::optional<CliFailure> jsonError =
        failure         ? failure
        : problems.file ? std::optional<CliFailure>(CliFailure{0, *problems.file, {}})
                        : std::nullopt;
    problems.standardOutput = !WriteStandardOutput(options, result, jsonError, out);

    if (!result.sessionOpenFailure.empty()) {
        Report(err, EscapeControls(LocalToUtf8(result.sessionOpenFailure)));
    } else if (!options.json) {
        // The window's caption and status line; the server part comes from the server.
        std::fprintf(err, "%s\n%s%s\n", result.caption.c_str(),
                     EscapeControls(LocalToUtf8(result.statusText)).c_str(),
                     result.tlsNotVerified ? " / not verified" : "");
    }
    if (failure) Report(err, FailureLine(*failure));
    // Not a failure, but the final response is a redirect that the budget kept us from following.
    if (result.redirectLimitReached && !result.exchanges.empty())
        Report(err, "stopped after " + std::to_string(result.exchanges.size() - 1) + " redirects");
    for (const std::optional<std::string>& line : {problems.kept, problems.file})
        if (line) Report(err, *line);
    if (problems.standardOutput) Report(err, "cannot write to standard output");
    return problems.file || problems.standardOutput ? ExitFailed : ExitStatusOf(result);
}
