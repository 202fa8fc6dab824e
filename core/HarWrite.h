// Submissions written out as a HAR 1.2 file, the form browsers and other tools exchange: every
// request of a submission (the first and each redirect hop) is an entry with its request and
// response heads, cookies, POST data, timings, the peer's address and the redirect's target; the
// final response carries its body. The writer takes the window's settings and a submission's
// result, so entries kept elsewhere (a history) can be written the same way.
#pragma once

#include "core/HistoryEntry.h"
#include "core/Submission.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HarSubmission {
    const SubmissionSettings& settings; // what the submission ran with (its POST data above all)
    const SubmissionResult& result;
    std::chrono::system_clock::time_point started; // when it began
    // The body's whole size when the result keeps only its start (a history entry); 0 otherwise.
    uint64_t wholeBodySize = 0;
    // The body as received when the result no longer holds it (the window keeps it apart, so that
    // a large body is held once); otherwise the result's.
    std::optional<std::string_view> body = std::nullopt;
};

// A history entry as HarText takes it: started when it was submitted, its body's whole size kept.
// The entry must outlive the result.
HarSubmission HarSubmissionOf(const HistoryEntry& entry);

// The HAR document (UTF-8 JSON) of `submissions`, in order.
std::string HarText(const std::vector<HarSubmission>& submissions);

// Writes HarText to `path` through WriteFileAtomically; 0 on success, else the system's error
// number. A new file is readable by its owner only: it holds cookies and authorisation headers.
int WriteHarFile(const std::filesystem::path& path, const std::vector<HarSubmission>& submissions);
