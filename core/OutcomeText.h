// A submission's outcome in a few words, for the window's second status panel (UTF-8): the final
// response's status and reason with the redirects followed ("200 OK", "302 Found → 3 hops"), or
// why it failed with the error code ("无法连接 (12029)", "响应不完整 (12030)").
#pragma once

#include "core/Submission.h"

#include <string>

std::string OutcomeText(const SubmissionResult& result);

// An exchange's content coding with its sizes (UTF-8), for the exchange record and -v:
// "gzip: 270 bytes → 1,024 bytes" when it was undone, "compress: 270 bytes, not undone" when not;
// "" for a body that came without one.
std::string ContentCodingText(const HttpExchange& exchange);
