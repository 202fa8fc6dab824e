// The --json result object of wendrop-cli.
#pragma once

#include "Submission.h"

#include <string>
#include <string_view>

// A JSON string literal for UTF-8 text.
std::string JsonString(std::string_view utf8);
std::string Base64(std::string_view bytes);

// The result as one JSON object with the keys body, body_base64, codepage, caption, status_text,
// elapsed_ms, server, date, headers, cookies, referer, trace and received; texts in UTF-8.
std::string ResultJson(const SubmissionResult& result);
