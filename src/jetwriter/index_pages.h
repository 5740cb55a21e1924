// The B-tree pages of one index of a Jet 4 file, written from its entries.
//
// How the writer calls it, for each index of a table once the table's rows
// are on their pages:
//
//     std::vector<IndexEntry> entries;           // one per row: key (index_keys.h) and row
//     sortIndexEntries(entries);
//     const IndexPages written = writeIndexPages(entries, tableDefinitionPage, sink);
//     // written.rootPage goes into the real index entry of the table
//     // definition (its first page); written.pages into the index's page map.
//
// where sink hands out page numbers (allocatePage) and takes each finished
// page (writePage); pages are handed over once, complete, in no promised
// order. An index with no rows is one empty leaf page.
//
// The pages (mdbtools HACKING.md "Index Pages"; Jackcess IndexData.java and
// IndexPageCache.java; checked against the index pages of files Access wrote):
//   - leaf pages (type 04) hold the entries: the key, then the row's page (3
//     bytes) and row number (1 byte), big-endian; intermediate pages (type
//     03) hold one entry per child page: the child's last entry and the
//     child's page number (4 bytes, big-endian);
//   - a 27-byte header: type, 01, free space, the table definition's page,
//     4 zero bytes, the previous and next page of the same level, the tail
//     page, the length of the prefix the page's entries share, one zero
//     byte; then a mask of 453 bytes with one bit set where each entry ends
//     (counted from offset 480, where entries start);
//   - the last child of an intermediate page is its tail page, named in the
//     header and not by an entry (as Access and Jackcess write them);
//   - a leaf page's entries share the common prefix of their keys: the first
//     entry is whole, the others leave it out. Intermediate pages are written
//     without a prefix, as Access writes them.
// Leaves are filled as far as the page holds; each level above is built from
// the one below until a single page, the root, remains.
#pragma once

#include "jetwriter/jet4_format.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <array>
#include <string>
#include <vector>

namespace kelvara::jetwriter {

// One row's entry in an index.
struct IndexEntry {
    std::string key;        // index_keys.h
    std::uint32_t page = 0; // the data page of the row (up to 2^24 - 1)
    std::uint8_t row = 0;   // its row number on the page

    bool operator==(const IndexEntry&) const = default;
};

// The order of an index: by key bytes (unsigned), then by row (page, row).
bool entryBefore(const IndexEntry& a, const IndexEntry& b);
void sortIndexEntries(std::vector<IndexEntry>& entries);

// Where the index's pages go.
struct IndexPageSink {
    std::function<std::uint32_t()> allocatePage;
    std::function<void(std::uint32_t number, const std::array<unsigned char, kPageSize>& page)> writePage;
};

struct IndexPages {
    std::uint32_t rootPage = 0;
    std::vector<std::uint32_t> pages; // every page of the index, the root last
    unsigned levels = 0;              // 1: the root is a leaf
};

// Offsets of an index page (Jet 4).
inline constexpr std::size_t kIndexPrevPage = 12;
inline constexpr std::size_t kIndexNextPage = 16;
inline constexpr std::size_t kIndexTailPage = 20;
inline constexpr std::size_t kIndexPrefixLength = 24;
inline constexpr std::size_t kIndexEntryMask = 27;
inline constexpr std::size_t kIndexEntryMaskSize = 453;
inline constexpr std::size_t kIndexEntriesStart = 480;
// The longest key an entry may have: an intermediate page must hold one entry
// (key, row and child page) beside its tail for the levels to narrow.
inline constexpr std::size_t kMaxIndexKeySize = kPageSize - kIndexEntriesStart - 8;

// Writes the pages of an index from its entries, which must be sorted
// (sortIndexEntries). Throws std::invalid_argument when they aren't, or when
// a key is longer than kMaxIndexKeySize or a page number doesn't fit in 3
// bytes; nothing is handed to the sink then.
IndexPages writeIndexPages(const std::vector<IndexEntry>& entries, std::uint32_t tableDefinitionPage,
                           const IndexPageSink& sink);

} // namespace kelvara::jetwriter
