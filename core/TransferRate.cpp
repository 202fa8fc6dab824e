#include "core/TransferRate.h"

void TransferRate::Add(uint32_t hop, uint64_t received, Clock::time_point at) {
    if (hop != hop_ || (!counts_.empty() && received < counts_.back().received)) counts_.clear();
    hop_ = hop;
    counts_.push_back({at, received});
    // One count at or before the window's start stays, so the rate spans the whole window.
    while (counts_.size() > 2 && counts_[1].at <= at - Window)
        counts_.pop_front();
}

std::optional<double> TransferRate::BytesPerSecond() const {
    if (counts_.size() < 2) return std::nullopt;
    const Count& first = counts_.front();
    const Count& last = counts_.back();
    const double seconds = std::chrono::duration<double>(last.at - first.at).count();
    if (seconds <= 0) return std::nullopt;
    return static_cast<double>(last.received - first.received) / seconds;
}
