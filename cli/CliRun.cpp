#include "cli/CliRun.h"

#include "cli/CliOutcome.h"
#include "cli/JsonOutput.h"
#include "cli/OutputFile.h"
#include "cli/StreamedText.h"
#include "cli/TerminalText.h"
#include "cli/VerboseOutput.h"
#include "core/HarWrite.h"
#include "core/Outcome.h"
#include "text/CodePage.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

void Report(std::FILE* err, const std::string& message) {
    std::fprintf(err, "wendrop-cli: %s\n", message.c_str());
}

// A coding left on the body is no failure, but the output is then no text.
void WarnOfCodingLeft(const SubmissionResult& r, std::FILE* err) {
    if (r.contentDecoding.unknown.empty()) return;
    Report(err, "warning: Content-Encoding " + EscapeControls(LocalToUtf8(r.contentDecoding.unknown)) + ": " +
                    std::string(CodingNotUndone.english));
}

// What standard output gets without --json, and -o FILE just the same: the header block with
// -i, then the body; the text in UTF-8, or with --no-decode the bytes as they came, or with --raw
// the bytes as they came on the wire.
bool WriteBodyOutput(const CliOptions& options, const SubmissionResult& r, const PieceSink& sink) {
    const std::string_view head = options.include ? std::string_view(r.headersText) : std::string_view();
    // A body that still holds a content coding is no text: converting it would only spoil it.
    const bool stillCoded =
        !r.contentDecoding.unknown.empty() || r.contentDecoding.error != ContentDecodeError::None;
    if (options.raw || !options.settings.autoCodePage || stillCoded) {
        const std::string_view body = options.raw ? r.WireBody() : r.ReceivedBody();
        return (head.empty() || sink(head)) && (body.empty() || sink(body));
    }
    return WriteUtf8Pieces(head, sink) && WriteBodyText(r, sink, OutputPieceBytes);
}

// What went wrong with the outputs themselves, each a line for standard error. Any of them makes
// the exit status 1, as a failure of the request does.
struct OutputProblems {
    std::optional<std::string> file; // -o FILE could not be written
    std::optional<std::string> kept; // an incomplete body went beside FILE
    std::optional<std::string> har;  // --har FILE could not be written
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

// --har FILE: every request of the submission, written whole or not at all, before anything goes
// to standard output as -o FILE is. Nothing is written when no session could be opened.
void WriteHarOutput(const CliOptions& options, const SubmissionResult& result,
                    std::chrono::system_clock::time_point started, OutputProblems& problems) {
    if (options.harFile.empty() || !result.sessionOpenFailure.empty()) return;
    if (const int error = WriteHarFile(options.harFile, {{options.settings, result, started}}); error != 0)
        problems.har = "cannot write HAR file " + options.harFile + ": " + std::strerror(error);
}

// Standard error's account of the submission: the caption and status line (or why no session
// opened), the failure, and what went wrong with the outputs.
void ReportOutcome(const CliOptions& options, const SubmissionResult& result,
                   const std::optional<CliFailure>& failure, const OutputProblems& problems, std::FILE* err) {
    if (!result.sessionOpenFailure.empty()) {
        Report(err, EscapeControls(LocalToUtf8(result.sessionOpenFailure)));
    } else if (!options.json) {
        // The window's caption and status line; the server part comes from the server.
        std::fprintf(err, "%s\n%s%s\n", result.caption.c_str(),
                     EscapeControls(LocalToUtf8(result.statusText)).c_str(),
                     result.tlsNotVerified ? " / not verified" : "");
    }
    if (failure) Report(err, FailureLine(*failure));
    WarnOfCodingLeft(result, err);
    // Not a failure, but the final response is a redirect that the budget kept us from following.
    if (result.redirectLimitReached && !result.exchanges.empty())
        Report(err, "stopped after " + std::to_string(result.exchanges.size() - 1) + " redirects");
    for (const std::optional<std::string>& line : {problems.kept, problems.file, problems.har})
        if (line) Report(err, *line);
    if (problems.standardOutput) Report(err, "cannot write to standard output");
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
    if (options.verbose) std::fputs(VerboseText(result.exchanges).c_str(), err);

    OutputProblems problems;
    WriteFileOutput(options, result, problems);
    WriteHarOutput(options, result, started, problems);
    const std::optional<CliFailure> failure = FailureOf(result);
    // The JSON's error is the request's failure, else an output file's, so that it is null exactly
    // when the exit status is 0.
    const std::optional<std::string>& fileProblem = problems.file ? problems.file : problems.har;
    const std::optional<CliFailure> jsonError =
        failure       ? failure
        : fileProblem ? std::optional<CliFailure>(CliFailure{0, *fileProblem, {}})
                      : std::nullopt;
    problems.standardOutput = !WriteStandardOutput(options, result, jsonError, out);

    ReportOutcome(options, result, failure, problems, err);
    return problems.file || problems.har || problems.standardOutput ? ExitFailed : ExitStatusOf(result);
}
