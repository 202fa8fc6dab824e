// The stored form of what a submission showed: every field of SubmissionResult but the body, the
// exchange record with every field of each HttpExchange among them, as one JSON text. A field
// added to either struct is added here, in ResultToRecord and ResultFromRecord, and nowhere else.
//
// Byte strings (headers, cookies, texts in the local code page) are JSON strings whose characters
// U+0000..U+00FF stand for the bytes 00..FF, so every byte survives, zero and invalid ones
// included, and ASCII reads as itself in the database. Reading takes what is there: a key an
// older entry lacks keeps the field's default. An exchange's timings are microseconds under
// "timingsUs", and whole milliseconds under "timings", the key older versions wrote and read.
#pragma once

#include "core/Submission.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// `result` without its body (`body`, `receivedBytes` and `wireBytes` are left out: the entry
// keeps the body as received, after its content codings were undone).
std::string ResultToRecord(const SubmissionResult& result);

// The result a record holds, its body empty; nothing when the text is no JSON object.
std::optional<SubmissionResult> ResultFromRecord(std::string_view record);

// A list of byte strings (the custom header lines) in the same form: a JSON array.
std::string LinesToRecord(const std::vector<std::string>& lines);
std::optional<std::vector<std::string>> LinesFromRecord(std::string_view record);
