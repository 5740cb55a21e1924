// Index B-tree pages written from an index's entries and read back page by
// page: entries in order on the leaves, intermediate levels that lead to
// them, headers, prefixes and links as in the files Access writes.
#include "jet4_index_reader.h"
#include "jetwriter/index_keys.h"
#include "jetwriter/index_pages.h"
#include "schema/snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace kelvara::testing;
namespace kw = kelvara::jetwriter;

namespace {

// Only a number passed to the writer and to checkTree, which must be given the same one;
// MemoryFile never builds a definition page there.
constexpr std::uint32_t kTableDefinition = 7;

// A file of pages in memory that the writer's sink fills: page 0 left empty,
// pages handed out from 1 on.
struct MemoryFile {
    // The empty page 0 makes 1 the first number handed out: after one append the image holds two
    // pages, and 2 - 1 is 1.
    std::string bytes = std::string(jet4::kPage, '\0');
    // Page numbers in the order they were written, kept so that tests can find a page written
    // twice or show that none was written.
    std::vector<std::uint32_t> written;

    // Both callables capture this, so the MemoryFile must stay alive and in place for as long as
    // the sink is used.
    kw::IndexPageSink sink()
    {
        return {[this] {
                    bytes.append(jet4::kPage, '\0');
                    return static_cast<std::uint32_t>(bytes.size() / jet4::kPage - 1);
                },
                [this](std::uint32_t n, const std::array<unsigned char, kw::kPageSize>& page) {
                    // Page n must already have been handed out, because the copy doesn't lengthen
                    // bytes.
                    std::memcpy(bytes.data() + n * jet4::kPage, page.data(), page.size());
                    written.push_back(n);
                }};
    }
};

// Entries of a two-column index (+Text;-Long) for `rows` rows, the texts of
// lengths up to 120 characters so that pages hold few and levels stack up.
std::vector<kw::IndexEntry> textEntries(std::size_t rows, unsigned seed)
{
    // A fixed seed makes mt19937 give the same numbers on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<kw::IndexEntry> out;
    for (std::size_t i = 0; i < rows; ++i) {
        // Lengths run from 0 to 119, so empty texts occur too.
        std::u16string text(random() % 120, u'a');
        for (char16_t& c : text)
            c = static_cast<char16_t>(u'a' + random() % 4); // many shared prefixes
        // Numbers from -500 to 499, so the descending column meets both signs.
        const std::int32_t number = static_cast<std::int32_t>(random() % 1000) - 500;
        std::string stored(4, '\0');
        std::memcpy(stored.data(), &number, 4);
        // Both columns are appended to one string, and the order of the calls is the column order:
        // text decides first, the number only between equal texts.
        std::string key;
        kw::appendIndexKey(key, {kelvara::schema::dbText, true}, kw::KeyValue::ofText(text));
        kw::appendIndexKey(key, {kelvara::schema::dbLong, false}, kw::KeyValue::stored(stored));
        // Fifty rows to a page: row 123 gets page 102 and row 23. No two entries share both page
        // and row, which matters because texts can repeat and the writer refuses the same entry
        // twice.
        out.push_back({key, static_cast<std::uint32_t>(100 + i / 50), static_cast<std::uint8_t>(i % 50)});
    }
    return out;
}

// The entry as a leaf holds it once its prefix is put back: the key, the page in three bytes with
// the high byte first, then the row. Page 102, row 23 ends in 00 00 66 17.
std::string leafBytes(const kw::IndexEntry& e)
{
    std::string out = e.key;
    out += static_cast<char>(e.page >> 16);
    out += static_cast<char>(e.page >> 8);
    out += static_cast<char>(e.page);
    out += static_cast<char>(e.row);
    return out;
}

} // namespace

TEST(IndexPages, ManyRowsMakeIntermediateLevelsThatLeadToEveryEntryInOrder)
{
    std::vector<kw::IndexEntry> entries = textEntries(6000, 1);
    // writeIndexPages refuses unsorted entries, and textEntries makes them in random key order.
    kw::sortIndexEntries(entries);
    MemoryFile file;
    const kw::IndexPages written = kw::writeIndexPages(entries, kTableDefinition, file.sink());

    // Three levels mean that intermediate pages lead to other intermediate pages, not only to
    // leaves.
    ASSERT_GE(written.levels, 3u);
    EXPECT_EQ(written.rootPage, written.pages.back());
    // Sorting a copy brings equal page numbers together, so adjacent_find shows a page written
    // twice; the matching counts then leave no room for a reported page that was skipped.
    std::vector<std::uint32_t> handed = file.written;
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(std::adjacent_find(handed.begin(), handed.end()), handed.end()) << "a page written twice";
    EXPECT_EQ(handed.size(), written.pages.size());

    const jet4::Jet4File read(file.bytes, false);
    const jet4::TreeCheck check = jet4::checkTree(read, written.rootPage, kTableDefinition);
    for (const std::string& fault : check.faults)
        ADD_FAILURE() << fault;
    EXPECT_EQ(check.levels, written.levels);
    EXPECT_EQ(check.pages, written.pages.size());
    EXPECT_GT(check.prefixedLeaves, 0u);
    // The sizes must agree before the loop below, which indexes both lists with the same i.
    ASSERT_EQ(check.leafEntries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        ASSERT_EQ(check.leafEntries[i], leafBytes(entries[i])) << i;
    // The leaves seen along their links are those below the root.
    std::size_t alongLinks = 0;
    for (const jet4::IndexPage& leaf : read.leaves(written.rootPage))
        alongLinks += leaf.entries.size();
    EXPECT_EQ(alongLinks, entries.size());
}

TEST(IndexPages, SmallIndexesAreOneLeaf)
{
    // No rows still give one empty leaf as root. Ids 1 and 2 give the keys 7F 80 00 00 01 and 7F
    // 80 00 00 02, which share four bytes; id 300 ends in 01 2C, which cuts the shared part to
    // three.
    for (const std::size_t rows : {0u, 1u, 2u, 300u}) {
        std::vector<kw::IndexEntry> entries;
        for (std::size_t i = 0; i < rows; ++i) {
            const std::int32_t id = static_cast<std::int32_t>(i + 1);
            std::string stored(4, '\0');
            std::memcpy(stored.data(), &id, 4);
            std::string key;
            kw::appendIndexKey(key, {kelvara::schema::dbLong, true}, kw::KeyValue::stored(stored));
            // Row numbers start again after 199, but the ids differ, so no entry occurs twice.
            entries.push_back({key, 20, static_cast<std::uint8_t>(i % 200)});
        }
        MemoryFile file;
        const kw::IndexPages written = kw::writeIndexPages(entries, kTableDefinition, file.sink());
        EXPECT_EQ(written.levels, 1u) << rows;
        ASSERT_EQ(written.pages.size(), 1u) << rows;
        const jet4::Jet4File read(file.bytes, false);
        const jet4::IndexPage root = read.indexPage(written.rootPage);
        EXPECT_TRUE(root.leaf);
        EXPECT_EQ(root.entries.size(), rows);
        // A lone leaf has no neighbours and no tail child, so all three links are 0.
        EXPECT_EQ(root.prev + root.next + root.tail, 0u);
        // One entry alone shares no prefix; 300 keys 7F 80 00 0x share three bytes.
        EXPECT_EQ(root.prefixLength, rows == 300 ? 3u : rows == 2 ? 4u : 0u) << rows;
        EXPECT_TRUE(jet4::checkTree(read, written.rootPage, kTableDefinition).faults.empty()) << rows;
    }
}

TEST(IndexPages, EqualKeysAreOrderedByRow)
{
    // With equal keys the page decides before the row: page 3 row 7 comes before page 9 row 1.
    std::vector<kw::IndexEntry> entries = {{"\x7f\x01", 9, 1}, {"\x7f\x01", 3, 7}, {"\x7f\x01", 3, 2}, {"\x00", 50, 0}};
    kw::sortIndexEntries(entries);
    const std::vector<kw::IndexEntry> expected = {{"\x00", 50, 0}, {"\x7f\x01", 3, 2}, {"\x7f\x01", 3, 7}, {"\x7f\x01", 9, 1}};
    EXPECT_EQ(entries, expected);
    // Keys compare as unsigned bytes: 80 (descending) after 7F.
    EXPECT_TRUE(kw::entryBefore({"\x7f", 1, 0}, {"\x80", 1, 0}));
}

TEST(IndexPages, RefusesBadEntriesBeforeWritingAnything)
{
    struct Case {
        std::vector<kw::IndexEntry> entries;
        const char* says;
    };
    // Each case breaks one rule just past its limit: a key one byte too long, or page 0x1000000
    // where three bytes hold at most 0xFFFFFF.
    const Case cases[] = {
        {{{"\x7f\x02", 1, 0}, {"\x7f\x01", 1, 1}}, "not sorted"},
        {{{"\x7f\x01", 1, 0}, {"\x7f\x01", 1, 0}}, "twice"},
        {{{std::string(kw::kMaxIndexKeySize + 1, 'a'), 1, 0}}, "longer than an index page holds"},
        {{{"\x7f", 0x1000000, 0}}, "past the last page"},
    };
    for (const Case& c : cases) {
        MemoryFile file;
        try {
            kw::writeIndexPages(c.entries, kTableDefinition, file.sink());
            ADD_FAILURE() << "accepted: " << c.says;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        // No page may even have been handed out, so the image still has only page 0. This holds
        // only if the writer checks the entries before it first calls the sink.
        EXPECT_TRUE(file.written.empty()) << c.says;
        EXPECT_EQ(file.bytes.size(), jet4::kPage) << c.says;
    }
}

TEST(IndexPages, TheLongestKeysStillNarrowToOneRoot)
{
    // One entry a page: every intermediate page has one entry and its tail.
    std::vector<kw::IndexEntry> entries;
    // The keys have exactly the greatest length allowed and differ in their first byte, a to e, so
    // they are already sorted and have no prefix to share.
    for (unsigned i = 0; i < 5; ++i)
        entries.push_back({static_cast<char>('a' + i) + std::string(kw::kMaxIndexKeySize - 1, 'k'), 30, static_cast<std::uint8_t>(i)});
    MemoryFile file;
    // An entry and a tail give an intermediate page two children, so five leaves can narrow to
    // three pages, then two, then one. With a single child each, the levels would never get
    // smaller.
    const kw::IndexPages written = kw::writeIndexPages(entries, kTableDefinition, file.sink());
    const jet4::Jet4File read(file.bytes, false);
    const jet4::TreeCheck check = jet4::checkTree(read, written.rootPage, kTableDefinition);
    for (const std::string& fault : check.faults)
        ADD_FAILURE() << fault;
    ASSERT_EQ(check.leafEntries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(check.leafEntries[i], leafBytes(entries[i])) << i;
    EXPECT_EQ(check.pages, written.pages.size());
    EXPECT_GE(written.levels, 3u);
}
