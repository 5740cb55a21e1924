/*
 * Builds the 69-byte rows that record sets of pages as bitmaps. usageMapRow picks the form by the
 * distance between the first and last page, not by their number; only the reference form uses the
 * sink, writing bitmap pages as it goes. Input must be ascending, since both forms rely on it.
 */
#include "jetwriter/usage_map.h"

#include <stdexcept>

namespace kelvara::jetwriter {
namespace {

void setBit(unsigned char* bitmap, std::size_t bit)
{
    bitmap[bit / 8] = static_cast<unsigned char>(bitmap[bit / 8] | (1u << (bit % 8)));
}

std::string inlineMap(std::uint32_t start, const std::vector<std::uint32_t>& pages)
{
    std::string row(kUsageMapRowSize, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(row.data());
    bytes[0] = 0x00;
    put32(bytes + 1, start);
    // Pages 40 and 43 with start 40 set bits 0 and 3, making the first bitmap byte 0x09.
    for (const std::uint32_t page : pages)
        setBit(bytes + 5, page - start);
    return row;
}

std::string referenceMap(const std::vector<std::uint32_t>& pages, const BitmapPageSink& sink)
{
    std::string row(kUsageMapRowSize, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(row.data());
    bytes[0] = 0x01;
    std::size_t i = 0;
    while (i < pages.size()) {
        // Page 70000 gives k = 2 and bit 70000 - 65472 = 4528. Ranges without pages keep a zero
        // entry; unsorted input could return to an earlier k and overwrite its entry.
        const std::size_t k = pages[i] / kBitmapPagePages;
        if (k >= kReferenceMapEntries)
            throw std::length_error("a page lies past what a usage map can cover");
        Page bitmap{};
        bitmap[0] = static_cast<unsigned char>(PageType::UsageBitmap);
        bitmap[1] = 0x01;
        for (; i < pages.size() && pages[i] / kBitmapPagePages == k; ++i)
            setBit(bitmap.data() + 4, pages[i] % kBitmapPagePages);
        const std::uint32_t at = sink.allocate();
        sink.write(at, bitmap);
        put32(bytes + 1 + 4 * k, at);
    }
    return row;
}

} // namespace

std::string usageMapRow(const std::vector<std::uint32_t>& pages, const BitmapPageSink& sink)
{
    if (pages.empty())
        return inlineMap(0, pages);
    // Pages 100 to 611 differ by 511 and stay inline; 100 to 612 need a reference map.
    if (pages.back() - pages.front() < kInlineMapPages)
        return inlineMap(pages.front(), pages);
    return referenceMap(pages, sink);
}

std::string globalUsageMapRow(std::uint32_t pageCount)
{
    std::string row(kUsageMapRowSize, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(row.data());
    for (std::size_t page = pageCount; page < kInlineMapPages; ++page)
        setBit(bytes + 5, page);
    return row;
}

} // namespace kelvara::jetwriter
