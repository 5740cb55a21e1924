// Long values (Memo and OLE) out of their row: a value that fits in a row
// of a page is one row of a long-value page (the reference's flag 0x40);
// a longer one is a chain of rows, each starting with the pointer to the
// next (flag 0x00). Each long-value column has pages of its own, named by
// its own usage maps in the table definition. (mdbtools HACKING.md, "LVAL
// Pages"; the column maps as in the Access-made files.)
//
// The 12-byte reference a row holds: length (3 bytes) and flags (1 byte:
// 0x80 the value follows inline, 0x40 one row, 0x00 a chain), the row
// pointer, 4 bytes zero.
#pragma once

#include "jetwriter/data_page.h"
#include "jetwriter/page_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::jetwriter {

inline constexpr std::size_t kLongValueReferenceSize = 12;
// The reference holds the length in 30 bits.
inline constexpr std::size_t kMaxLongValueSize = 0x3FFFFFFF;
inline constexpr std::uint32_t kLongValueInline = 0x80000000u;
inline constexpr std::uint32_t kLongValueOneRow = 0x40000000u;

std::string longValueReference(std::uint32_t lengthAndFlags, std::uint32_t rowPointer);

// The long-value pages of one column.
class LongValueColumn {
public:
    explicit LongValueColumn(PageFile& file) : file_(file) {}

    // Stores the value out of its row; gives the 12-byte reference.
    std::string store(std::string_view bytes);
    // Writes the page being filled.
    void flush();

    // Every page it wrote, ascending; the last one (which may have room).
    const std::vector<std::uint32_t>& pages() const { return pages_; }
    std::optional<std::uint32_t> pageWithRoom() const;

private:
    std::uint32_t storeRow(std::string_view row);

    PageFile& file_;
    DataPageBuilder open_ = DataPageBuilder::longValuePage();
    std::uint32_t openPage_ = 0;
    bool hasOpen_ = false;
    std::vector<std::uint32_t> pages_;
};

} // namespace kelvara::jetwriter
