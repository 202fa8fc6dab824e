// wendrop-cli: one submission from the command line, exactly as the window's Submit runs it.
#include "cli/CliArguments.h"
#include "cli/CliOptions.h"
#include "cli/CliOutcome.h"
#include "cli/CliRun.h"
#include "cli/ProgressMeter.h"
#include "cli/StandardStreams.h"
#include "cli/StopSignals.h"

#include <unistd.h>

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
    const SubmissionRunner submit = [&options](const SubmissionSettings& settings) {
        StopSwitch stop;
        TransferProgress progress;
        ProgressMeter meter(progress, stderr);
        // The signals are taken before the meter's thread starts, which inherits their blocking.
        const StopOnSignals signals(stop, [&meter] { meter.Stop(); });
        const bool shown = ProgressMeterWanted(options, [](int fd) { return isatty(fd) == 1; });
        if (shown) meter.Start();
        SubmissionResult result = RunSubmission(settings, nullptr, &stop, shown ? &progress : nullptr);
        meter.Stop(); // before RunCli writes anything
        return result;
    };
    return RunCli(options, submit, stdout, stderr);
}
