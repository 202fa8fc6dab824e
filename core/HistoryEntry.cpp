#include "core/HistoryEntry.h"

#include "core/HistoryRecord.h"
#include "text/CodePage.h"

#include <algorithm>
#include <cstdlib>

HistoryEntry MakeHistoryEntry(const SubmissionSettings& settings, const SubmissionResult& result,
                              int64_t timeMs, uint64_t bodyLimit) {
    HistoryEntry entry;
    entry.timeMs = timeMs;
    entry.settings = settings;
    // Through the stored form, so that the entry holds exactly what the store keeps, and a body
    // of gigabytes is never copied whole.
    entry.result = ResultFromRecord(ResultToRecord(result)).value_or(SubmissionResult());
    SetStoredBody(entry, result.ReceivedBody(), bodyLimit);
    return entry;
}

void SetStoredBody(HistoryEntry& entry, std::string_view body, uint64_t bodyLimit) {
    entry.bodySize = body.size();
    entry.bodyCut = body.size() > bodyLimit;
    entry.result.body.clear();
    entry.result.receivedBytes =
        std::string(body.substr(0, static_cast<size_t>(std::min<uint64_t>(body.size(), bodyLimit))));
}

int FinalStatus(const SubmissionResult& result) {
    if (!result.exchanges.empty()) return result.exchanges.back().status;
    // No record of the exchange: the status line of the head, "HTTP/1.1 200 OK".
    const std::string_view head = result.headersText;
    const size_t space = head.find(' ');
    if (!head.starts_with("HTTP/") || space == std::string_view::npos) return 0;
    return std::atoi(std::string(head.substr(space + 1, 3)).c_str());
}

std::string StoredBodyText(const HistoryEntry& entry) {
    const std::string_view bytes = entry.result.ReceivedBody();
    // The session converts exactly these two; every other code page shows the bytes as they came.
    if (entry.result.codePage == cpUTF8 || entry.result.codePage == cpBig5)
        return DecodeText(bytes, entry.result.codePage);
    return std::string(bytes);
}
