// The --json result object of wendrop-cli.
#pragma once

#include "cli/CliOutcome.h"
#include "core/Submission.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// A JSON string literal for UTF-8 text: every control character below 0x20 escaped, and each
// invalid sequence replaced by "?", so the output is always well-formed UTF-8.
std::string JsonString(std::string_view utf8);

// One exchange as an object of the "exchanges" list: request_head, request_body_bytes, remote,
// tls (null, or protocol, cipher, subject, issuer, expiry), status, response_head, body_bytes and
// timings_ms (dns, connect, tls, first_byte, total in whole milliseconds, rounded; null for a phase
// the request never reached).
std::string ExchangeJson(const HttpExchange& exchange);

// Writes the result as one JSON object and a line break: body (the text in UTF-8), body_base64
// (the bytes as received), codepage, caption, status_text, elapsed_ms, server, date, headers,
// cookies, referer, trace, received, complete, error (null, or `error`'s code and text) and
// exchanges; texts in UTF-8. The body and its base64 are written piece by piece. False when the
// output failed.
bool WriteResultJson(const SubmissionResult& result, const std::optional<CliFailure>& error, std::FILE* out);
