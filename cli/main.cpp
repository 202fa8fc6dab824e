// wendrop-cli: one submission from the command line, exactly as the window's Submit runs it.
#include "cli/CliArguments.h"
#include "cli/CliOptions.h"
#include "cli/CliOutcome.h"
#include "cli/CliRun.h"
#include "cli/StandardStreams.h"
#include "cli/StopSignals.h"

#include <cstdio>

int main(int argc, char** argv) {
    PrepareStandardStreams();
    const std::vector<std::string> args(argv + 1, argv + argc);
    CliArguments arguments;
    CliOptions options;
    std::string error;
    if (!ParseCliArguments(args, arguments, error) || !ResolveCliOptions(arguments, options, error)) {
        std::fprintf(stderr, "wendrop-cli: %s\nTry 'wendrop-cli --help'.\n", error.c_str());
        return ExitUsage;
    }
    const SubmissionRunner submit = [](const SubmissionSettings& settings) {
        StopSwitch stop;
        const StopOnSignals signals(stop);
        return RunSubmission(settings, nullptr, &stop);
    };
    return RunCli(options, submit, stdout, stderr);
}
