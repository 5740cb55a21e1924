// The table-definition (TDEF) pages of a table: its head (row count, the
// last auto-increment value, counts, the usage maps), the column entries
// and names, the real and logical index entries and names, and the usage
// maps of its long-value columns; one run of bytes over as many pages as
// it needs, each page after the first with an 8-byte head of its own.
// (mdbtools HACKING.md, "TDEF"; the Jet 4 numbers as the Access-made
// files hold them: 1625 in each column and logical index entry, 1923 in
// each real index entry, 01 after the auto-increment value.)
#pragma once

#include "jetwriter/page_bytes.h"
#include "jetwriter/table_layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvara::jetwriter {

// What only the written rows and pages tell.
struct TableDefinitionState {
    std::uint32_t rowCount = 0;
    std::uint32_t lastAutoNumber = 0;
    std::uint32_t usedPagesMap = 0; // row pointers of its usage maps
    std::uint32_t freePagesMap = 0;
    struct Index {
        std::uint32_t usedPagesMap = 0;
        std::uint32_t rootPage = 0;
    };
    std::vector<Index> realIndexes;        // by real index
    struct LongValueMaps {
        std::uint32_t usedPagesMap = 0;
        std::uint32_t freePagesMap = 0;
    };
    std::vector<LongValueMaps> longValues; // by long-value column, in column order
};

// The definition as one run of bytes (the first page's 8-byte head included).
std::string tableDefinitionBytes(const TableLayout& layout, const TableDefinitionState& state);

// How many pages the definition takes.
std::size_t tableDefinitionPageCount(std::size_t definitionSize);

// The definition cut into its pages (pages.size() of them, from
// tableDefinitionPageCount), each naming the next.
std::vector<Page> tableDefinitionPages(const std::string& definition, const std::vector<std::uint32_t>& pages);

} // namespace kelvara::jetwriter
