// A submission's outcome in a few words, for the window's second status panel (UTF-8): the final
// response's status and reason with the redirects followed ("200 OK", "302 Found → 3 跳", and
// "302 Found → 8 跳，已达上限" when the redirect budget ran out), or why it failed with the error
// code ("无法连接 (12029)", "响应不完整 (12030)") and, for a refused TLS connection, the check that
// refused it ("安全连接失败 (12175)：自签名证书"); "（证书未验证）" follows either when certificates
// were taken unverified; then, when custom header lines were left out, a warning naming the first
// ("200 OK ⚠ 请求头未发送: X D: e 等 2 行").
#pragma once

#include "core/Submission.h"

#include <string>

std::string OutcomeText(const SubmissionResult& result);

// Every custom header line left out, one per line under a title, for the panel's tool tip; ""
// when none was.
std::string RefusedHeadersText(const SubmissionResult& result);
