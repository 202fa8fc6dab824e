// Large strings fill much faster in huge pages: one page fault per 2 MiB instead of per 4 KiB.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// Reserves room for `size` bytes and asks the kernel to back a large reservation with huge
// pages. Call before writing the bytes; small strings are only reserved.
void ReserveLarge(std::string& text, size_t size);

// Bytes that are not cleared first, freed with std::free.
struct FreeBytes {
    void operator()(char* bytes) const;
};
using LargeBytes = std::unique_ptr<char[], FreeBytes>;

// Room for `size` bytes, its contents unspecified, in whole huge pages when it is large: a buffer
// written again and again, whose every fresh page would otherwise cost a fault of its own.
// Throws std::bad_alloc when there is no room.
LargeBytes AllocateLarge(size_t size);

// Has the kernel back a large string's reserved room with memory on a second thread, a little
// ahead of the owner filling it: the kernel clears every fresh page first, and for a body of many
// MiB that work costs about as much as receiving it. Only page tables change, never bytes, so the
// owner writes meanwhile. It keeps at most FillAhead bytes ahead of Reached(), so that a server
// announcing a huge body and sending little costs FillAhead at most. Stop() (or the destructor) must come
// before the room is given back or moved.
class ReservedRoomFiller {
  public:
    static constexpr size_t FillAhead = 16 * 1024 * 1024;

    explicit ReservedRoomFiller(const std::string& text);
    ~ReservedRoomFiller() { Stop(); }
    ReservedRoomFiller(const ReservedRoomFiller&) = delete;
    ReservedRoomFiller& operator=(const ReservedRoomFiller&) = delete;

    // The owner has written the room's first `bytes` bytes.
    void Reached(size_t bytes);
    void Stop();

  private:
    void Fill(uintptr_t first, uintptr_t last, uintptr_t start);

    std::atomic<bool> stop_{false};
    std::atomic<size_t> reached_{0};
    std::thread worker_;
};
