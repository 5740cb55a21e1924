// The heap of a process about to build a big structure out of many small
// allocations (a schema of thousands of tables): on transparent huge pages.
#pragma once

#include <cstddef>

namespace kelvara::support {

// Makes the next `bytes` of the heap come on transparent huge pages where the
// system gives them on request (its "madvise" mode): each 4 KiB page of a
// 15 MiB schema costs a page fault otherwise. The heap grows by that much at
// once, the range is marked for huge pages, and from then on the heap keeps
// it (no trimming; blocks of up to 32 MiB come from the heap instead of
// mappings of their own). Only the pages then used count as memory. For a
// short-lived process: what it takes it keeps until it ends.
void reserveHugePageHeap(std::size_t bytes);

} // namespace kelvara::support
