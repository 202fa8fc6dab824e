// How far the request in progress has come, for any thread to read while the session works: the
// transport writes it as the response arrives, and the window's status bar and wendrop-cli's
// meter read it a few times a second. The transfer loop only stores into atomics: it never takes
// a lock or waits for a reader, so a body arrives as fast with a reader as without.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

class TransferProgress {
  public:
    using Clock = std::chrono::steady_clock;

    // What a reader sees, all of one hop.
    struct Snapshot {
        // The request running: 1 for the first, 2 for the first redirect, ...; 0 before any.
        uint32_t hop = 0;
        // When that request began (its connect included).
        Clock::time_point hopStarted{};
        // Its final response head has come.
        bool headReceived = false;
        // The length that head announced (Content-Length without a transfer coding); nullopt when
        // it announced none or has not come yet.
        std::optional<uint64_t> announced;
        // The body bytes of that response so far, as they came on the wire: chunked framing
        // removed, a content coding (gzip, ...) kept, so they count towards `announced`.
        uint64_t received = 0;
        // The whole body came: what is left is the session's own work (decoding, the view).
        bool bodyEnded = false;
    };

    // From any thread.
    Snapshot Read() const;

    // The transport's side, on the thread that runs the session.
    // A Get or Post begins: no request yet.
    void BeginOperation();
    // The next request (the first, or a redirect hop) begins.
    void BeginHop();
    // Its final response head came, announcing `length` body bytes or none.
    void HeadReceived(std::optional<uint64_t> length);
    // `total` body bytes of it have come so far. One store, the hot path of the transfer loop: a
    // plain move on x86, its release order what makes a reader that sees the bytes see the head.
    void BodyReceived(uint64_t total) { received_.store(total, std::memory_order_release); }
    // The body ended whole.
    void BodyEnded() { ended_.store(true, std::memory_order_release); }

  private:
    // A new hop resets the fields below while a reader may be reading them; the count is odd
    // meanwhile, and a reader that saw it change reads again, so a snapshot never mixes two hops.
    std::atomic<uint32_t> resets_{0};
    std::atomic<uint32_t> hop_{0};
    std::atomic<int64_t> hopStartedNs_{0};
    // NoHead before the head came, NoLength when it announced none, else the length.
    static constexpr int64_t NoHead = -2;
    static constexpr int64_t NoLength = -1;
    std::atomic<int64_t> announced_{NoHead};
    std::atomic<uint64_t> received_{0};
    std::atomic<bool> ended_{false};

    void Reset(uint32_t hop);
};
