/*
 * Packs rows into a page from its end downwards while their offsets grow upwards from the header,
 * then stamps the header.
 */
#include "jetwriter/data_page.h"

#include <cstring>

namespace kelvara::jetwriter {

DataPageBuilder DataPageBuilder::longValuePage()
{
    // Owner 0 never reaches the page: finish() writes LVAL in its place.
    DataPageBuilder builder(0);
    builder.longValues_ = true;
    return builder;
}

unsigned DataPageBuilder::add(std::string_view row)
{
    end_ -= row.size();
    std::memcpy(page_.data() + end_, row.data(), row.size());
    put16(page_.data() + kDataPageHeaderSize + 2 * rows_, static_cast<std::uint16_t>(end_));
    return rows_++;
}

Page DataPageBuilder::finish()
{
    Page page = page_;
    page[0] = static_cast<unsigned char>(PageType::Data);
    page[1] = 0x01;
    // Read before the reset below, which would make the page count as empty.
    put16(page.data() + 2, static_cast<std::uint16_t>(freeSpace()));
    if (longValues_)
        std::memcpy(page.data() + 4, "LVAL", 4);
    else
        put32(page.data() + 4, owner_);
    put16(page.data() + 12, static_cast<std::uint16_t>(rows_));
    // Owner and kind stay, so the next page continues the same series.
    page_ = {};
    rows_ = 0;
    end_ = kPageSize;
    return page;
}

} // namespace kelvara::jetwriter
