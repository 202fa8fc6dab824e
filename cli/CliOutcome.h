// How a submission ended, as wendrop-cli reports it: the exit status, and the failure in words
// with its code, shared by the text output and the JSON object.
#pragma once

#include "core/Submission.h"

#include <cstdint>
#include <optional>
#include <string>

constexpr int ExitWhole = 0;  // a whole response came
constexpr int ExitFailed = 1; // the request failed, or the body came incomplete
constexpr int ExitUsage = 2;  // nothing was sent

struct CliFailure {
    uint32_t code = 0;  // 0 when no code is known
    std::string words;  // "cannot connect"
    std::string detail; // what the code alone does not say ("self-signed certificate"), or ""
};

// The failure to report: none after a whole response with nothing traced; the incomplete body when a
// response came short; otherwise the last failure's reason. The code is the result's, or else that
// of the last trace line ("SendRequest Fail! error:12029").
std::optional<CliFailure> FailureOf(const SubmissionResult& result);

// 0 exactly when there is no failure to report (FailureOf), so that the exit status and the JSON's
// "error" always agree; a failed redirect after a whole response is a failure too.
int ExitStatusOf(const SubmissionResult& result);

// "cannot connect (error 12029)", "secure connection failed: self-signed certificate (error 12175)";
// the words alone without a code.
std::string FailureLine(const CliFailure& failure);
