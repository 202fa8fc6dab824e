// wendrop-cli once its command line is read: one submission, and what came back written out.
#pragma once

#include "cli/CliOptions.h"
#include "core/Submission.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

// Runs the submission: RunSubmission in the program, a stand-in with made results in tests.
using SubmissionRunner = std::function<SubmissionResult(const SubmissionSettings&)>;

// Runs one submission as `options` say and writes its results to `out` and `err`. Returns the
// exit status (CliOutcome.h); a usage error found here (an output file that cannot be written)
// stops before anything is sent.
int RunCli(const CliOptions& options, const SubmissionRunner& submit, std::FILE* out, std::FILE* err);
