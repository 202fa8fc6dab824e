#include "text/HugePages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t MiB = 1024 * 1024;
constexpr size_t HugePage = 2 * MiB;

// How many bytes of the string's reserved room the kernel holds in memory.
size_t ResidentBytes(const std::string& text) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(text.data()) / page * page;
    const size_t length = reinterpret_cast<uintptr_t>(text.data()) + text.capacity() - start;
    std::vector<unsigned char> pages((length + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(start), length, pages.data()) != 0) return 0;
    size_t resident = 0;
    for (unsigned char p : pages)
        resident += (p & 1) ? page : 0;
    return resident;
}

// Waits, for ten seconds at most, until `done` holds; a busy machine only makes it wait longer.
bool Eventually(const std::function<bool()>& done) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10); !done();) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool KernelFillsOnRequest() {
    void* probe = mmap(nullptr, HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool fills = probe != MAP_FAILED && madvise(probe, HugePage, 23 /* MADV_POPULATE_WRITE */) == 0;
    if (probe != MAP_FAILED) munmap(probe, HugePage);
    return fills;
}

TEST(ReservedRoomFiller, KeepsOnlyALittleAheadOfTheWriter) {
    if (!KernelFillsOnRequest()) GTEST_SKIP() << "the kernel cannot fill memory on request";
    std::string room;
    ReserveLarge(room, 64 * MiB);
    constexpr size_t Ahead = ReservedRoomFiller::FillAhead;
    ReservedRoomFiller filler(room);
    // A writer that has written nothing yet: a room announced as 64 MiB costs FillAhead at most.
    EXPECT_TRUE(Eventually([&] { return ResidentBytes(room) >= Ahead - HugePage; })) << ResidentBytes(room);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // time to overshoot, were it to
    EXPECT_LE(ResidentBytes(room), Ahead + 2 * HugePage);
    // The writer moves on, and the filling follows.
    filler.Reached(24 * MiB);
    EXPECT_TRUE(Eventually([&] { return ResidentBytes(room) >= 24 * MiB + Ahead - HugePage; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(ResidentBytes(room), 24 * MiB + Ahead + 2 * HugePage);
    filler.Stop();
    filler.Stop(); // twice is harmless, as is the destructor's
}

} // namespace
