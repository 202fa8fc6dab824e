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

// What a runner throws when no session could be opened (nothing was sent): the session's message
// and the error code behind it.
class SessionOpenFailure : public std::runtime_error {
  public:
    SessionOpenFailure(const std::string& message, uint32_t code) : std::runtime_error(message), code(code) {}
    uint32_t code;
};

// Runs one submission as `options` say and writes its results to `out` and `err`. Returns the
// exit status (CliOutcome.h); a usage error found here (an output file that cannot be written)
// stops before anything is sent.
int RunCli(const CliOptions& options, const SubmissionRunner& submit, std::FILE* out, std::FILE* err);
