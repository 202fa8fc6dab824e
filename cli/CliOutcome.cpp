/*
 * Reduces a finished submission to one optional failure, from which both the exit status and the
 * printed line are derived.
 */
#include "cli/CliOutcome.h"

#include "core/Outcome.h"

#include <charconv>
#include <string_view>

namespace {

// Reads the digits after the last " error:" to the line's end; trailing text, no digits or a
// number past 32 bits gives 0, as if no code were there.
uint32_t CodeOfTraceLine(std::string_view line) {
    constexpr std::string_view Mark = " error:";
    const size_t at = line.rfind(Mark);
    if (at == std::string_view::npos) return 0;
    uint32_t code = 0;
    const char* begin = line.data() + at + Mark.size();
    const auto [end, failure] = std::from_chars(begin, line.data() + line.size(), code);
    return failure == std::errc() && end == line.data() + line.size() ? code : 0;
}

} // namespace

std::optional<CliFailure> FailureOf(const SubmissionResult& r) {
    // The empty check keeps back() from being called on an empty trace.
    const uint32_t code = r.errorCode != 0  ? r.errorCode
                          : r.trace.empty() ? 0
                                            : CodeOfTraceLine(r.trace.back());
    // Must come before the next test: a cut-short response with a nonzero code would match that
    // too and get the wrong words.
    if (r.received && !r.complete) return CliFailure{code, std::string(CutShortReason(code).english), {}};
    if (!r.received || code != 0)
        return CliFailure{code, std::string(FailureReason(code).english),
                          std::string(TlsCheckWords(r.tlsFailure.check).english)};
    return std::nullopt;
}

int ExitStatusOf(const SubmissionResult& r) {
    return FailureOf(r) ? ExitFailed : ExitWhole;
}

std::string FailureLine(const CliFailure& failure) {
    const std::string words = failure.detail.empty() ? failure.words : failure.words + ": " + failure.detail;
    if (failure.code == 0) return words;
    return words + " (error " + std::to_string(failure.code) + ")";
}
