// wendrop-cli's --import FILE: the request of a curl command line, a raw HTTP request or a HAR file
// (--har-entry N picks the entry) becomes the submission's settings, which the other options then
// change. What the file asks for and wendrop-cli cannot send is a usage error naming it.
#pragma once

#include "cli/CliArguments.h"
#include "core/Submission.h"

#include <string>

// Fills `settings` from the file --import names ("-" for standard input). False with the message
// for standard error when it cannot be read, is no request, or holds something that cannot be sent.
bool ResolveImport(const CliArguments& arguments, SubmissionSettings& settings, std::string& error);

// The header lines of `imported` without those whose key one of `given` (KEY=VALUE lines from -H)
// sets anew: the options given override what the file says.
std::vector<std::string> ImportedHeadersKept(const std::vector<std::string>& imported,
                                             const std::vector<std::string>& given);
