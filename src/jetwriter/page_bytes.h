// Little helpers every page of the writer uses: a page as 4 KiB of bytes,
// the page types of a Jet 4 file, and a row pointer (page << 8 | row) as
// table definitions and long values name a row.
#pragma once

#include "jetwriter/jet4_format.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvara::jetwriter {

using Page = std::array<unsigned char, kPageSize>;

// The first byte of every page (mdbtools HACKING.md, "Pages").
enum class PageType : unsigned char {
    Header = 0x00,
    Data = 0x01,
    TableDefinition = 0x02,
    IndexIntermediate = 0x03,
    IndexLeaf = 0x04,
    UsageBitmap = 0x05,
};

// A data page's header: type, 01, free space (2), owner (4), 4 unknown
// bytes, the row count (2), then one 2-byte offset per row.
inline constexpr std::size_t kDataPageHeaderSize = 14;
// The largest row a data page holds: everything after its header and one
// row offset.
inline constexpr std::size_t kMaxRowSize = kPageSize - kDataPageHeaderSize - 2;

inline std::uint32_t rowPointer(std::uint32_t page, unsigned row)
{
    return (page << 8) | (row & 0xFF);
}

void put64(unsigned char* at, std::uint64_t v);
void appendLe16(std::string& out, std::uint16_t v);
void appendLe32(std::string& out, std::uint32_t v);

} // namespace kelvara::jetwriter
