#include "engine/TransferProgress.h"

#include <limits>
#include <thread>

namespace {

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               TransferProgress::Clock::now().time_since_epoch())
        .count();
}

} // namespace

// A seqlock's writer: the count turns odd, the fields change, the count turns even again.
void TransferProgress::Reset(uint32_t hop) {
    const uint32_t count = resets_.load(std::memory_order_relaxed);
    resets_.store(count + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    hop_.store(hop, std::memory_order_relaxed);
    hopStartedNs_.store(NowNs(), std::memory_order_relaxed);
    announced_.store(NoHead, std::memory_order_relaxed);
    received_.store(0, std::memory_order_relaxed);
    ended_.store(false, std::memory_order_relaxed);
    resets_.store(count + 2, std::memory_order_release);
}

void TransferProgress::BeginOperation() {
    Reset(0);
}

void TransferProgress::BeginHop() {
    Reset(hop_.load(std::memory_order_relaxed) + 1);
}

void TransferProgress::HeadReceived(std::optional<uint64_t> length) {
    const bool fits = length && *length <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    announced_.store(fits ? static_cast<int64_t>(*length) : NoLength, std::memory_order_release);
}

TransferProgress::Snapshot TransferProgress::Read() const {
    for (;;) {
        const uint32_t before = resets_.load(std::memory_order_acquire);
        Snapshot s;
        s.hop = hop_.load(std::memory_order_relaxed);
        s.hopStarted =
            Clock::time_point(std::chrono::nanoseconds(hopStartedNs_.load(std::memory_order_relaxed)));
        // The end first, then the count, then the head: each comes after the next, so what is read
        // later is never older than what was read before it.
        s.bodyEnded = ended_.load(std::memory_order_acquire);
        s.received = received_.load(std::memory_order_acquire);
        const int64_t announced = announced_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (before % 2 == 0 && resets_.load(std::memory_order_relaxed) == before) {
            s.headReceived = announced != NoHead;
            if (announced >= 0) s.announced = static_cast<uint64_t>(announced);
            return s;
        }
        // A hop is beginning on the transfer's thread, a matter of a few stores.
        std::this_thread::yield();
    }
}
