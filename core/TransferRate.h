// The speed of a body arriving, from the byte counts a display reads a few times a second: the
// bytes of the last few seconds over their time, so that the figure follows a change within
// seconds without jumping at every burst, and falls to 0 when the server goes silent.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

class TransferRate {
  public:
    using Clock = std::chrono::steady_clock;
    // How far back the rate looks.
    static constexpr std::chrono::seconds Window{3};

    // The count of request `hop` read at `at` (later than the one before). A new hop starts
    // afresh: its count begins at 0 again.
    void Add(uint32_t hop, uint64_t received, Clock::time_point at);
    // Bytes per second over the counts of the last Window; nullopt until two counts of the hop
    // lie apart in time.
    std::optional<double> BytesPerSecond() const;

  private:
    struct Count {
        Clock::time_point at;
        uint64_t received;
    };
    std::deque<Count> counts_;
    uint32_t hop_ = 0;
};
