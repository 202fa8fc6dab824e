// One entry of the window's history: a submission as it was made and everything it showed
// afterwards, and the shorter line the history list shows for it.
#pragma once

#include "core/Submission.h"

#include <cstdint>
#include <string>
#include <string_view>

// How much of a body an entry keeps: enough for any page a user reads by eye, while a download
// of gigabytes cannot fill the disk. Larger bodies keep their first bytes, their full size and
// a mark.
inline constexpr uint64_t StoredBodyLimit = 16ull * 1024 * 1024;

struct HistoryEntry {
    int64_t id = 0;              // the store's number for it; 0 before it is stored; never reused
    int64_t timeMs = 0;          // when it was submitted, milliseconds since 1970 (UTC)
    SubmissionSettings settings; // the request fields as submitted (local bytes)
    // Everything the window showed afterwards. `body` is empty: the body as received (after
    // content decoding), up to StoredBodyLimit bytes, is in `receivedBytes`.
    SubmissionResult result;
    uint64_t bodySize = 0; // the whole body's size as received, also when only its start is kept
    bool bodyCut = false;  // only the first StoredBodyLimit bytes are kept
};

// What the history list shows of an entry.
struct HistoryRow {
    int64_t id = 0;
    int64_t timeMs = 0;
    std::string method;  // local bytes
    std::string url;     // the URL as typed, local bytes, at most HistoryRowUrlLimit of them
    bool urlCut = false; // the URL is longer than what `url` holds
    int status = 0;      // the final response's status, 0 when none came
    uint32_t errorCode = 0;
    std::string outcome;   // in words, UTF-8: "200 OK", "无法连接 (12029)" (OutcomeText)
    uint64_t bodySize = 0; // the whole body's size as received
    bool bodyCut = false;
    uint32_t elapsedMs = 0;
};

// A list line never needs more of a URL than a screen can show; a URL of 100 KB stays in the
// entry whole.
inline constexpr size_t HistoryRowUrlLimit = 4096;

// The entry for a finished submission: the settings and result copied, the body as received cut
// to `bodyLimit` bytes.
HistoryEntry MakeHistoryEntry(const SubmissionSettings& settings, const SubmissionResult& result,
                              int64_t timeMs, uint64_t bodyLimit = StoredBodyLimit);

// Keeps the first `bodyLimit` bytes of `body` as the entry's body, with the full size and the mark.
void SetStoredBody(HistoryEntry& entry, std::string_view body, uint64_t bodyLimit = StoredBodyLimit);

// The final response's status in `result` (its last exchange), 0 when no response came.
int FinalStatus(const SubmissionResult& result);

// The body as the view showed it: the stored bytes decoded by the entry's code page, as the
// session decoded them.
std::string StoredBodyText(const HistoryEntry& entry);
