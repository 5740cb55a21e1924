#include "jetwriter/index_pages.h"

#include <algorithm>
#include <stdexcept>

namespace kelvara::jetwriter {

namespace {

constexpr unsigned char kIntermediatePageType = 0x03;
constexpr unsigned char kLeafPageType = 0x04;
constexpr std::size_t kEntriesRoom = kPageSize - kIndexEntriesStart;
constexpr std::uint32_t kLargestDataPage = 0xFFFFFF;

void appendBigEndian(std::string& out, std::uint32_t v, unsigned bytes)
{
    for (unsigned i = bytes; i-- > 0;)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A leaf entry: the key, then the row's page and number.
std::string leafEntry(const IndexEntry& e)
{
    std::string out = e.key;
    appendBigEndian(out, e.page, 3);
    out += static_cast<char>(e.row);
    return out;
}

std::size_t commonPrefix(std::string_view a, std::string_view b)
{
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(ia - a.begin());
}

// The bytes `count` entries of `sum` bytes in all take on a page when all
// but the first leave out a prefix of `prefix` bytes.
std::size_t bytesOnPage(std::size_t count, std::size_t sum, std::size_t prefix)
{
    return sum - (count > 0 ? (count - 1) * prefix : 0);
}

// One page's content before it is written.
struct PageContent {
    std::vector<std::string> entries; // whole
    std::size_t prefix = 0;           // shared by all of them
    std::uint32_t tail = 0;
};

// A page of the level below: its number, and the last leaf entry under it.
struct Child {
    std::uint32_t page;
    std::string lastEntry;
};

// The leaves: filled in order as far as each holds, its entries sharing the
// prefix of its first and last key. Only where each page starts is kept, so
// that the entries aren't held twice.
struct LeafRange {
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t prefix = 0;
};

std::vector<LeafRange> groupLeaves(const std::vector<IndexEntry>& entries)
{
    std::vector<LeafRange> ranges(1);
    std::size_t sum = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        LeafRange& current = ranges.back();
        const std::size_t size = entries[i].key.size() + 4;
        if (current.count > 0) {
            const std::size_t prefix =
                std::min(current.prefix, commonPrefix(entries[current.first].key, entries[i].key));
            if (bytesOnPage(current.count + 1, sum + size, prefix) <= kEntriesRoom) {
                current.prefix = prefix;
                ++current.count;
                sum += size;
                continue;
            }
            ranges.push_back({});
        }
        ranges.back() = {i, 1, entries[i].key.size()};
        sum = size;
    }
    return ranges; // no entries: one empty leaf
}

// An intermediate level: one entry per child (its last entry and its page),
// but the last child of each page is its tail, which takes no room. Entries
// carry no prefix, as in the intermediate pages Access writes.
void groupChildren(const std::vector<Child>& children, std::vector<PageContent>& pages,
                   std::vector<std::string>& lastEntries)
{
    auto nodeEntry = [](const Child& c) {
        std::string e = c.lastEntry;
        appendBigEndian(e, c.page, 4);
        return e;
    };
    std::vector<std::vector<std::size_t>> groups(1);
    std::size_t used = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        std::vector<std::size_t>& group = groups.back();
        const std::size_t size = children[i].lastEntry.size() + 4;
        if (group.empty() || used + size <= kEntriesRoom) {
            group.push_back(i);
            used += size;
        } else {
            group.push_back(i); // the tail: the page is full
            groups.emplace_back();
            used = 0;
        }
    }
    if (groups.back().empty())
        groups.pop_back();
    // A last page of one child would have no entry: it takes the previous
    // page's tail as its entry where that page keeps an entry of its own
    // (with keys so long that a page holds one entry, it can't).
    if (groups.size() > 1 && groups.back().size() == 1 && groups[groups.size() - 2].size() > 2) {
        std::vector<std::size_t>& previous = groups[groups.size() - 2];
        groups.back().insert(groups.back().begin(), previous.back());
        previous.pop_back();
    }
    for (const std::vector<std::size_t>& group : groups) {
        PageContent page;
        for (std::size_t k = 0; k + 1 < group.size(); ++k)
            page.entries.push_back(nodeEntry(children[group[k]]));
        page.tail = children[group.back()].page;
        lastEntries.push_back(children[group.back()].lastEntry);
        pages.push_back(std::move(page));
    }
}

class PageWriter {
public:
    PageWriter(std::uint32_t owner, const IndexPageSink& sink, IndexPages& result)
        : owner_(owner), sink_(sink), result_(result)
    {
    }

    void write(bool leaf, std::uint32_t number, std::uint32_t prev, std::uint32_t next, const PageContent& c)
    {
        std::array<unsigned char, kPageSize> page{};
        page[0] = leaf ? kLeafPageType : kIntermediatePageType;
        page[1] = 0x01;
        put32(&page[4], owner_);
        put32(&page[kIndexPrevPage], prev);
        put32(&page[kIndexNextPage], next);
        put32(&page[kIndexTailPage], c.tail);
        const std::size_t prefix = c.entries.size() > 1 ? c.prefix : 0;
        put16(&page[kIndexPrefixLength], static_cast<std::uint16_t>(prefix));
        std::size_t at = 0;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const std::string& e = c.entries[i];
            const std::size_t skip = i == 0 ? 0 : prefix;
            std::copy(e.begin() + static_cast<std::ptrdiff_t>(skip), e.end(), page.begin() + kIndexEntriesStart + at);
            at += e.size() - skip;
            page[kIndexEntryMask + at / 8] |= static_cast<unsigned char>(1u << (at % 8));
        }
        put16(&page[2], static_cast<std::uint16_t>(kEntriesRoom - at));
        sink_.writePage(number, page);
        result_.pages.push_back(number);
    }

    // Writes the pages of an intermediate level, linked in order; returns
    // them as the children of the level above.
    std::vector<Child> writeLevel(std::vector<PageContent>& pages, std::vector<std::string>& lastEntries)
    {
        std::vector<std::uint32_t> numbers(pages.size());
        for (auto& n : numbers)
            n = sink_.allocatePage();
        std::vector<Child> children;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            write(false, numbers[i], i == 0 ? 0 : numbers[i - 1], i + 1 == pages.size() ? 0 : numbers[i + 1], pages[i]);
            children.push_back({numbers[i], std::move(lastEntries[i])});
        }
        return children;
    }

    std::vector<Child> writeLeaves(const std::vector<IndexEntry>& entries, const std::vector<LeafRange>& ranges)
    {
        std::vector<std::uint32_t> numbers(ranges.size());
        for (auto& n : numbers)
            n = sink_.allocatePage();
        std::vector<Child> children;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            PageContent page;
            page.prefix = ranges[i].prefix;
            for (std::size_t k = 0; k < ranges[i].count; ++k)
                page.entries.push_back(leafEntry(entries[ranges[i].first + k]));
            write(true, numbers[i], i == 0 ? 0 : numbers[i - 1], i + 1 == ranges.size() ? 0 : numbers[i + 1], page);
            children.push_back({numbers[i], page.entries.empty() ? std::string() : page.entries.back()});
        }
        return children;
    }

private:
    std::uint32_t owner_;
    const IndexPageSink& sink_;
    IndexPages& result_;
};

void checkEntries(const std::vector<IndexEntry>& entries)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IndexEntry& e = entries[i];
        if (e.key.size() > kMaxIndexKeySize)
            throw std::invalid_argument("an index key of " + std::to_string(e.key.size()) +
                                        " bytes is longer than an index page holds (" +
                                        std::to_string(kMaxIndexKeySize) + ")");
        if (e.page > kLargestDataPage)
            throw std::invalid_argument("an index entry names page " + std::to_string(e.page) +
                                        ", past the last page an index can name");
        if (i > 0 && !entryBefore(entries[i - 1], e))
            throw std::invalid_argument("the entries of an index are not sorted (or one row is there twice)");
    }
}

} // namespace

bool entryBefore(const IndexEntry& a, const IndexEntry& b)
{
    // std::string compares its bytes as unsigned char.
    if (const int byKey = a.key.compare(b.key); byKey != 0)
        return byKey < 0;
    return a.page != b.page ? a.page < b.page : a.row < b.row;
}

void sortIndexEntries(std::vector<IndexEntry>& entries)
{
    std::sort(entries.begin(), entries.end(), entryBefore);
}

IndexPages writeIndexPages(const std::vector<IndexEntry>& entries, std::uint32_t tableDefinitionPage,
                           const IndexPageSink& sink)
{
    checkEntries(entries);
    IndexPages result;
    PageWriter writer(tableDefinitionPage, sink, result);
    std::vector<Child> children = writer.writeLeaves(entries, groupLeaves(entries));
    result.levels = 1;
    while (children.size() > 1) {
        std::vector<PageContent> pages;
        std::vector<std::string> lastEntries;
        groupChildren(children, pages, lastEntries);
        if (pages.size() >= children.size())
            throw std::logic_error("an index level that doesn't narrow");
        children = writer.writeLevel(pages, lastEntries);
        ++result.levels;
    }
    result.rootPage = children.front().page;
    return result;
}

} // namespace kelvara::jetwriter
