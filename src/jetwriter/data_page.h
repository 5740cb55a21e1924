// A data page being filled: rows stored from the end of the page towards
// its header, each named in the offset table after the header (mdbtools
// HACKING.md, "Data Pages"). Long-value pages are data pages whose owner
// field holds the word LVAL instead of a table-definition page.
#pragma once

#include "jetwriter/page_bytes.h"

#include <cstdint>
#include <string_view>

namespace kelvara::jetwriter {

// A row pointer holds the row's number in one byte.
inline constexpr unsigned kMaxRowsPerPage = 255;

class DataPageBuilder {
public:
    // owner: the table-definition page of the table the rows belong to.
    explicit DataPageBuilder(std::uint32_t owner) : owner_(owner) {}
    static DataPageBuilder longValuePage();

    bool fits(std::size_t rowSize) const
    {
        return rows_ < kMaxRowsPerPage && rowSize + 2 <= freeSpace();
    }
    std::size_t freeSpace() const { return end_ - kDataPageHeaderSize - 2 * rows_; }
    bool empty() const { return rows_ == 0; }
    unsigned rowCount() const { return rows_; }

    // Adds the row (fits() must hold) and gives its number on the page.
    unsigned add(std::string_view row);

    // The finished page; the builder starts a new one.
    Page finish();

private:
    std::uint32_t owner_;
    bool longValues_ = false;
    Page page_{};
    unsigned rows_ = 0;
    std::size_t end_ = kPageSize; // where the last row added starts
};

} // namespace kelvara::jetwriter
