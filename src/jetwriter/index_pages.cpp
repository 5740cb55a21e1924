#include "jetwriter/index_pages.h"

#include <algorithm>
#include <array>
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

std::size_t commonPrefix(const std::string& a, const std::string& b)
{
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(ia - a.begin());
}

// The entries of one page on their way out: full entries, the length of the
// prefix they share, and the bytes they take with it left out.
struct PageContent {
    std::vector<std::string> entries;
    std::size_t prefix = 0;
    std::size_t sum = 0; // of the entries' whole lengths
};

// The bytes `count` entries of `sum` bytes in all take on a page when all
// but the first leave out a prefix of `prefix` bytes.
std::size_t bytesOnPage(std::size_t count, std::size_t sum, std::size_t prefix)
{
    return sum - (count > 0 ? (count - 1) * prefix : 0);
}

// A child of the level being built: its page, and the last entry below it.
struct Child {
    std::uint32_t page;
    std::string lastEntry;
};

class LevelWriter {
public:
    LevelWriter(bool leaf, std::uint32_t owner, const IndexPageSink& sink, IndexPages& result)
        : leaf_(leaf), owner_(owner), sink_(sink), result_(result)
    {
    }

    // Adds an entry (whole); keyLength: how much of it a prefix may cover.
    void add(std::string entry, std::size_t keyLength, const std::string& lastBelow)
    {
        if (!open_) {
            start();
        } else {
            // A leaf's entries share the prefix of the first and last key.
            const std::size_t prefix =
                leaf_ ? std::min({current_.prefix, commonPrefix(firstKey_, entry.substr(0, keyLength))}) : 0;
            const std::size_t count = current_.entries.size() + 1;
            if (bytesOnPage(count, current_.sum + entry.size(), prefix) > kEntriesRoom) {
                finish(sink_.allocatePage());
            } else {
                current_.prefix = prefix;
            }
        }
        if (current_.entries.empty()) {
            firstKey_ = entry.substr(0, keyLength);
            current_.prefix = leaf_ ? keyLength : 0;
        }
        current_.sum += entry.size();
        current_.entries.push_back(std::move(entry));
        last_ = lastBelow;
    }

    // Writes the last page; returns the level's pages as children of the next.
    std::vector<Child> close()
    {
        if (!open_)
            start(); // an index with no entries: one empty leaf
        finish(0);
        return std::move(children_);
    }

private:
    void start()
    {
        number_ = sink_.allocatePage();
        open_ = true;
    }

    // Writes the current page with `next` as its next page; the page after
    // it (numbered next) becomes the current one.
    void finish(std::uint32_t next)
    {
        std::array<unsigned char, kPageSize> page{};
        page[0] = leaf_ ? kLeafPageType : kIntermediatePageType;
        page[1] = 0x01;
        put32(&page[4], owner_);
        put32(&page[kIndexPrevPage], previous_);
        put32(&page[kIndexNextPage], next);
        put32(&page[kIndexTailPage], 0);
        const std::size_t prefix = current_.entries.size() > 1 ? current_.prefix : 0;
        put16(&page[kIndexPrefixLength], static_cast<std::uint16_t>(prefix));
        std::size_t at = 0;
        for (std::size_t i = 0; i < current_.entries.size(); ++i) {
            const std::string& e = current_.entries[i];
            const std::size_t skip = i == 0 ? 0 : prefix;
            std::copy(e.begin() + static_cast<std::ptrdiff_t>(skip), e.end(), page.begin() + kIndexEntriesStart + at);
            at += e.size() - skip;
            page[kIndexEntryMask + at / 8] |= static_cast<unsigned char>(1u << (at % 8));
        }
        put16(&page[2], static_cast<std::uint16_t>(kEntriesRoom - at));
        sink_.writePage(number_, page);
        result_.pages.push_back(number_);
        children_.push_back({number_, last_});
        previous_ = number_;
        number_ = next;
        current_ = {};
    }

    bool leaf_;
    std::uint32_t owner_;
    const IndexPageSink& sink_;
    IndexPages& result_;
    bool open_ = false;
    std::uint32_t number_ = 0;
    std::uint32_t previous_ = 0;
    PageContent current_;
    std::string firstKey_;
    std::string last_;
    std::vector<Child> children_;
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
    LevelWriter leaves(true, tableDefinitionPage, sink, result);
    for (const IndexEntry& e : entries) {
        std::string entry = leafEntry(e);
        leaves.add(entry, e.key.size(), entry);
    }
    std::vector<Child> children = leaves.close();
    result.levels = 1;
    while (children.size() > 1) {
        LevelWriter level(false, tableDefinitionPage, sink, result);
        for (const Child& c : children) {
            std::string entry = c.lastEntry;
            appendBigEndian(entry, c.page, 4);
            level.add(std::move(entry), 0, c.lastEntry);
        }
        std::vector<Child> above = level.close();
        if (above.size() >= children.size())
            throw std::logic_error("an index level that doesn't narrow");
        children = std::move(above);
        ++result.levels;
    }
    result.rootPage = children.front().page;
    return result;
}

} // namespace kelvara::jetwriter
