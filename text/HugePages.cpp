#include "text/HugePages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <system_error>

namespace {

constexpr uintptr_t HugePage = 2 * 1024 * 1024;
// Below this, the few faults saved are not worth a system call.
constexpr size_t LargeText = 4 * 1024 * 1024;

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older kernels refuse it and nothing is filled
#endif

struct Span {
    uintptr_t first = 0, last = 0;
};

// The whole huge pages inside the string's reserved room.
Span HugePagesOf(const std::string& text) {
    const auto start = reinterpret_cast<uintptr_t>(text.data());
    return {(start + HugePage - 1) & ~(HugePage - 1), (start + text.capacity()) & ~(HugePage - 1)};
}

} // namespace

void ReserveLarge(std::string& text, size_t size) {
    if (size <= text.capacity()) return;
    if (!text.empty() && size >= LargeText) {
        // Into fresh room that is asked for huge pages before the bytes are copied into it: a
        // string growing on its own would copy them into small pages first, a fault for every
        // 4 KiB (a growing body of a GiB then stalls its transfer for seconds).
        std::string grown;
        ReserveLarge(grown, size);
        grown.append(text);
        text.swap(grown);
        return;
    }
    text.reserve(size);
    if (text.capacity() < LargeText) return;
    const Span pages = HugePagesOf(text);
    if (pages.last > pages.first)
        madvise(reinterpret_cast<void*>(pages.first), pages.last - pages.first, MADV_HUGEPAGE);
}

void FreeBytes::operator()(char* bytes) const {
    std::free(bytes);
}

LargeBytes AllocateLarge(size_t size) {
    if (size < HugePage / 2) {
        LargeBytes bytes(static_cast<char*>(std::malloc(std::max<size_t>(size, 1))));
        if (!bytes) throw std::bad_alloc();
        return bytes;
    }
    const size_t whole = (size + HugePage - 1) & ~(HugePage - 1);
    LargeBytes bytes(static_cast<char*>(std::aligned_alloc(HugePage, whole)));
    if (!bytes) throw std::bad_alloc();
    madvise(bytes.get(), whole, MADV_HUGEPAGE);
    return bytes;
}

ReservedRoomFiller::ReservedRoomFiller(const std::string& text) {
    if (text.capacity() < LargeText) return;
    const Span pages = HugePagesOf(text);
    const auto start = reinterpret_cast<uintptr_t>(text.data());
    try {
        worker_ = std::thread([this, pages, start] { Fill(pages.first, pages.last, start); });
    } catch (const std::system_error&) {
        // No thread to spare: the owner's own writes fault the pages in, as without a filler.
    }
}

// Each huge page in turn, waiting while it lies FillAhead or more past what the owner reached.
void ReservedRoomFiller::Fill(uintptr_t first, uintptr_t last, uintptr_t start) {
    for (uintptr_t page = first; page < last; page += HugePage) {
        size_t reached = reached_.load();
        while (!stop_ && page - start >= FillAhead && page - start - FillAhead >= reached) {
            reached_.wait(reached);
            reached = reached_.load();
        }
        if (stop_ || madvise(reinterpret_cast<void*>(page), HugePage, MADV_POPULATE_WRITE) != 0) return;
    }
}

void ReservedRoomFiller::Reached(size_t bytes) {
    // Woken once per huge page at most: the owner calls this for every few KiB.
    if (!worker_.joinable() || bytes / HugePage == reached_.load(std::memory_order_relaxed) / HugePage)
        return;
    reached_.store(bytes);
    reached_.notify_one();
}

void ReservedRoomFiller::Stop() {
    if (!worker_.joinable()) return;
    stop_ = true;
    reached_.store(std::numeric_limits<size_t>::max());
    reached_.notify_one();
    worker_.join();
}
