// Usage maps: which pages a table, an index or a long-value column owns
// (and which of them have free space), and the file's own map of free
// pages (row 0 of page 1). Each is a 69-byte row of a data page:
//   type 0 (inline): 00, the first page it covers (4 bytes), a bitmap of
//          the next 512 pages, lowest bit first;
//   type 1 (reference): 01, then 17 page numbers of bitmap pages (type 05:
//          05 01 00 00 and a bitmap of 4092 * 8 pages each, the k-th page
//          covering pages k * 32736 on).
// (mdbtools HACKING.md, "Page Usage Maps"; libmdb's map.c reads them the
// same way.) Empty Access files hold their maps as such 69-byte rows.
#pragma once

#include "jetwriter/page_bytes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvara::jetwriter {

inline constexpr std::size_t kUsageMapRowSize = 69;
inline constexpr std::size_t kInlineMapPages = (kUsageMapRowSize - 5) * 8;          // 512
inline constexpr std::size_t kBitmapPagePages = (kPageSize - 4) * 8;                // 32736
inline constexpr std::size_t kReferenceMapEntries = (kUsageMapRowSize - 1) / 4;     // 17

// Where a reference map's bitmap pages come from.
struct BitmapPageSink {
    std::function<std::uint32_t()> allocate;                         // a new page number
    std::function<void(std::uint32_t page, const Page& bytes)> write; // its bytes
};

// The map row of the given pages (ascending, no repeats): inline when they
// fit in 512 pages from the first of them, else a reference map.
std::string usageMapRow(const std::vector<std::uint32_t>& pages, const BitmapPageSink& sink);

// The file's map of free pages for a file of pageCount pages: every page
// from the end of the file on is free (as in the empty Access files).
std::string globalUsageMapRow(std::uint32_t pageCount);

} // namespace kelvara::jetwriter
