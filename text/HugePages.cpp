#include "text/HugePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace {

constexpr uintptr_t HugePage = 2 * 1024 * 1024;
// Below this, the few faults saved are not worth a system call.
constexpr size_t LargeText = 4 * 1024 * 1024;

} // namespace

void ReserveLarge(std::string& text, size_t size) {
    text.reserve(size);
    if (text.capacity() < LargeText) return;
    const auto start = reinterpret_cast<uintptr_t>(text.data());
    const uintptr_t first = (start + HugePage - 1) & ~(HugePage - 1);
    const uintptr_t last = (start + text.capacity()) & ~(HugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
