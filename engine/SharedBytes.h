// Bytes one thread appends to a buffer of its own while another reads them as they come. The
// reading side never touches the writer's string, only where its bytes start and how many have
// come; the buffer moves (as it grows) only while nothing reads it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string_view>

class SharedBytes {
  public:
    // The reading side is woken for every this many new bytes, and at the end.
    static constexpr size_t WakeStep = 64 * 1024;

    // The writer: the first `size` bytes are at `base`, which stays put until Move.
    void Publish(const char* base, size_t size);
    // The writer: runs `move`, which may move the buffer and returns where the bytes are now,
    // while nothing reads them.
    void Move(const std::function<const char*()>& move);
    // The writer: the first `size` bytes at `base` are all there will be.
    void End(const char* base, size_t size);

    // The reader: waits until `wanted` bytes past `taken` have come, or the end; false once Quit.
    bool WaitFor(size_t taken, size_t wanted);
    // Ends every wait for good.
    void Quit();

    // The bytes so far, held still for as long as `lock` lives; `ended` when they are all.
    struct Held {
        std::unique_lock<std::mutex> lock;
        std::string_view bytes;
        bool ended = false;
    };
    Held Hold();

  private:
    void Wake();

    std::mutex moveMutex_; // held while the bytes are read, and while they move
    const char* base_ = nullptr;
    std::atomic<size_t> size_{0};
    std::atomic<bool> ended_{false};
    std::atomic<bool> quit_{false};
    std::mutex signalMutex_;
    std::condition_variable signal_;
    size_t signalAt_ = 0; // the writer's: the size at which it wakes the reader next
};
