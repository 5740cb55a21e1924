#include "support/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace kelvara::support {

void reserveHugePageHeap(std::size_t bytes)
{
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    // glibc's most for blocks taken from the heap (4 MiB a word of 8 bytes).
    constexpr std::size_t kLargestHeapBlock = std::size_t(32) << 20;
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlock));
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const std::size_t size = std::min(bytes, kLargestHeapBlock - kHugePage) + kHugePage;
    // A block at the top of the heap, handed back at once: what follows is
    // carved from that range.
    void* block = std::malloc(size);
    if (!block)
        return;
    const auto from = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t start = (from + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (from + size) & ~(kHugePage - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    std::free(block);
}

} // namespace kelvara::support
