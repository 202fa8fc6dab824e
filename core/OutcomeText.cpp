#include "core/OutcomeText.h"

#include "core/Outcome.h"
#include "text/Ascii.h"
#include "text/CodePage.h"
#include "text/Hex.h"
#include "text/LocalCut.h"

#include <string_view>

namespace {

// The status line's code and reason ("200 OK") from the raw header block, whose first line is
// "HTTP/1.1 200 OK". The reason is the server's text: control bytes are not shown.
std::string StatusAndReason(std::string_view headers) {
    std::string_view line = headers.substr(0, headers.find("\r\n"));
    size_t space = line.find(' ');
    if (space == std::string_view::npos) return {};
    std::string status = LocalToUtf8(line.substr(space + 1));
    for (char& c : status)
        if (IsAsciiControl(c)) c = '?';
    while (!status.empty() && status.back() == ' ')
        status.pop_back();
    return status;
}

// The redirects followed, in the panel's own language: " → 3 跳", and when the budget stopped the
// chain, " → 8 跳，已达上限".
std::string Hops(size_t count, bool limitReached) {
    return " → " + std::to_string(count) + " 跳" + (limitReached ? "，已达上限" : "");
}

// A header line as the user can read it: its control bytes visible, in UTF-8.
std::string Shown(std::string_view local) {
    return LocalToUtf8(EscapeControlBytes(local));
}

// The warning's line is cut so that a long value cannot stretch the status bar; the tool tip has it whole.
constexpr size_t MaxWarningLineBytes = 40;

std::string RefusedHeadersWarning(const std::vector<std::string>& lines) {
    if (lines.empty()) return {};
    const std::string& first = lines.front();
    const size_t cut = LocalCut(first, MaxWarningLineBytes);
    std::string text = " ⚠ 请求头未发送: " + Shown(std::string_view(first).substr(0, cut));
    if (cut < first.size()) text += "…";
    if (lines.size() > 1) text += " 等 " + std::to_string(lines.size()) + " 行";
    return text;
}

std::string StatusOrFailure(const SubmissionResult& result) {
    // Whatever the outcome, a submission that took certificates unverified says so.
    const std::string unverified = result.tlsNotVerified ? "（证书未验证）" : "";
    if (result.received && result.complete) {
        std::string text = StatusAndReason(result.headersText);
        // The record holds the first request and every hop after it.
        if (result.exchanges.size() > 1)
            text += Hops(result.exchanges.size() - 1, result.redirectLimitReached);
        return text + unverified;
    }
    const uint32_t code = result.errorCode;
    const std::string_view words =
        result.received ? CutShortReason(code).chinese : FailureReason(code).chinese;
    std::string text(words);
    if (code != 0) text += " (" + std::to_string(code) + ")";
    // A refused TLS connection: which check refused it.
    if (const std::string_view check = TlsCheckWords(result.tlsFailure.check).chinese; !check.empty())
        text += "：" + std::string(check);
    return text + unverified;
}

} // namespace

std::string OutcomeText(const SubmissionResult& result) {
    return StatusOrFailure(result) + RefusedHeadersWarning(result.refusedHeaders);
}

std::string RefusedHeadersText(const SubmissionResult& result) {
    if (result.refusedHeaders.empty()) return {};
    std::string text =
        "以下请求头未发送（名称只能由字母、数字和 !#$%&'*+-.^_`|~ 组成，整行不能含换行或 NUL）:";
    for (const std::string& line : result.refusedHeaders) {
        // Appended in two steps: GCC 12 in Release warns falsely on "\n" + temporary.
        text += '\n';
        text += Shown(line);
    }
    return text;
}
