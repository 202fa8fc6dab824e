#include "text/HugePages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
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

// How many KiB of the mapping that holds `address` are in huge pages, as /proc/self/smaps says.
size_t HugePageKiB(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t first = 0, last = 0;
        size_t kib = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &first, &last) == 2 && line.find(':') > line.find(' '))
            inside = first <= at && at < last;
        else if (inside && std::sscanf(line.c_str(), "AnonHugePages: %zu kB", &kib) == 1)
            return kib;
    }
    return 0;
}

bool HugePagesOnRequest() {
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(enabled, modes);
    return !modes.empty() && modes.find("[never]") == std::string::npos;
}

bool KernelFillsOnRequest() {
    void* probe = mmap(nullptr, HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool fills = probe != MAP_FAILED && madvise(probe, HugePage, 23 /* MADV_POPULATE_WRITE */) == 0;
    if (probe != MAP_FAILED) munmap(probe, HugePage);
    return fills;
}

TEST(ReserveLarge, AGrowingLargeStringKeepsItsBytesAndMovesIntoHugePages) {
    // A string of many MiB that grows is copied into room asked for huge pages before the copy:
    // copied into small pages, a GiB takes a fault for every 4 KiB.
    std::string text;
    for (size_t i = 0; text.size() < 12 * MiB; ++i)
        text += std::to_string(i) + ' ';
    const std::string before = text;
    ReserveLarge(text, 64 * MiB);
    EXPECT_GE(text.capacity(), 64 * MiB);
    EXPECT_TRUE(text == before);
    if (HugePagesOnRequest()) {
        EXPECT_GE(HugePageKiB(text.data() + 4 * MiB), 8 * 1024) << "the copied bytes are in small pages";
    }
    // Room it already has is not taken again.
    const char* data = text.data();
    ReserveLarge(text, 10 * MiB);
    EXPECT_EQ(text.data(), data);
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
