/*
 * Packs short values together on one open page and gives each row of a longer value a page of its
 * own. The open page stays in memory until a row doesn't fit or flush is called, so flush must
 * follow the last store or its rows never reach the file.
 */
#include "jetwriter/long_values.h"

#include <algorithm>

namespace kelvara::jetwriter {

std::string longValueReference(std::uint32_t lengthAndFlags, std::uint32_t pointer)
{
    std::string out;
    appendLe32(out, lengthAndFlags);
    appendLe32(out, pointer);
    appendLe32(out, 0);
    return out;
}

std::uint32_t LongValueColumn::storeRow(std::string_view row)
{
    if (hasOpen_ && !open_.fits(row.size()))
        flush();
    if (!hasOpen_) {
        openPage_ = file_.allocate();
        // Listed as soon as it is taken, ahead of any chain stored while it is open, which keeps
        // the list in order of allocation.
        pages_.push_back(openPage_);
        hasOpen_ = true;
    }
    return rowPointer(openPage_, open_.add(row));
}

std::string LongValueColumn::store(std::string_view bytes)
{
    if (bytes.size() <= kMaxRowSize)
        return longValueReference(static_cast<std::uint32_t>(bytes.size()) | kLongValueOneRow, storeRow(bytes));
    // A chain: whole pages of one row each, in page order; each row starts
    // with the pointer to the next (0 in the last).
    constexpr std::size_t kChunk = kMaxRowSize - 4;
    // Rounds up: 2 * kChunk + 1 bytes make three rows, the last with a single byte.
    const std::size_t count = (bytes.size() + kChunk - 1) / kChunk;
    std::vector<std::uint32_t> chain(count);
    // All pages are taken before any is written, because each row names the page after it.
    for (auto& page : chain)
        page = file_.allocate();
    for (std::size_t i = 0; i < count; ++i) {
        std::string row;
        appendLe32(row, i + 1 < count ? rowPointer(chain[i + 1], 0) : 0);
        row.append(bytes.substr(i * kChunk, kChunk));
        DataPageBuilder page = DataPageBuilder::longValuePage();
        page.add(row);
        file_.write(chain[i], page.finish());
    }
    pages_.insert(pages_.end(), chain.begin(), chain.end());
    return longValueReference(static_cast<std::uint32_t>(bytes.size()), rowPointer(chain.front(), 0));
}

void LongValueColumn::flush()
{
    if (!hasOpen_)
        return;
    file_.write(openPage_, open_.finish());
    hasOpen_ = false;
}

std::optional<std::uint32_t> LongValueColumn::pageWithRoom() const
{
    if (pages_.empty())
        return std::nullopt;
    return *std::max_element(pages_.begin(), pages_.end());
}

} // namespace kelvara::jetwriter
