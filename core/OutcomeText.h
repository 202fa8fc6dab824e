// A submission's outcome in a few words, for the window's second status panel (UTF-8): the final
// response's status and reason with the redirects followed ("200 OK", "302 Found → 3 hops"), or
// why it failed with the error code ("无法连接 (12029)", "响应不完整 (12030)"); then, when custom
// header lines were left out, a warning naming the first ("200 OK ⚠ 请求头未发送: X D: e 等 2 行").
#pragma once

#include "core/Submission.h"

#include <string>

std::string OutcomeText(const SubmissionResult& result);

// Every custom header line left out, one per line under a title, for the panel's tool tip; ""
// when none was.
std::string RefusedHeadersText(const SubmissionResult& result);
