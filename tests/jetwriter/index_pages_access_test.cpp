// Index pages beside those Access wrote: the tree rules the writer keeps hold
// on every index of the shared Jet 4 databases, and an index the writer
// rebuilds in a copy of bigdata.mdb (200,000 rows) reads back through its
// intermediate pages, by the tests' reader and by libmdb's index code. Read in place; skipped without the shared folder.
#include "jet4_index_reader.h"
#include "jetwriter/index_pages.h"
#include "common/temp_folder.h"
#include "common/testdata.h"

#include <cstring>
#include <mdbtools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <random>

using namespace kelvara::testing;
namespace kw = kelvara::jetwriter;

namespace {

class AccessIndexPages : public ::testing::TestWithParam<const char*> {};

std::vector<kw::IndexEntry> entriesOf(const jet4::Jet4File& file, std::uint32_t root)
{
    std::vector<kw::IndexEntry> out;
    for (const jet4::IndexPage& leaf : file.leaves(root))
        for (const std::string& e : leaf.entries)
            out.push_back({e.substr(0, e.size() - 4), jet4::be(e, e.size() - 4, 3),
                           static_cast<std::uint8_t>(jet4::byteAt(e, e.size() - 1))});
    return out;
}

struct LibmdbWalk {
    std::vector<std::pair<std::uint32_t, unsigned>> rows; // page and row of each entry, in index order
    std::string error;
};

// libmdb's walk through the index of that table whose root is `root`.
LibmdbWalk walkWithLibmdb(const std::string& path, const char* tableName, std::uint32_t root)
{
    LibmdbWalk walk;
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb)
        return {{}, "libmdb can't open " + path};
    MdbCatalogEntry* entry = mdb_read_catalog(mdb, MDB_ANY) ? mdb_get_catalogentry_by_name(mdb, tableName) : nullptr;
    MdbTableDef* table = entry ? mdb_read_table(entry) : nullptr;
    if (!table) {
        mdb_close(mdb);
        return {{}, std::string("libmdb finds no table ") + tableName};
    }
    mdb_read_columns(table);
    mdb_read_indices(table);
    MdbIndex* index = nullptr;
    for (guint i = 0; i < table->num_idxs; ++i) {
        auto* candidate = static_cast<MdbIndex*>(g_ptr_array_index(table->indices, i));
        if (candidate->first_pg == root)
            index = candidate;
    }
    if (index) {
        auto chain = std::make_unique<MdbIndexChain>();
        std::memset(chain.get(), 0, sizeof(MdbIndexChain));
        guint32 pg = 0;
        guint16 row = 0;
        while (walk.rows.size() < 1000000 && mdb_index_find_next(mdb, index, chain.get(), &pg, &row))
            walk.rows.emplace_back(pg, row);
    } else {
        walk.error = "libmdb finds no index at page " + std::to_string(root);
    }
    mdb_free_tabledef(table);
    mdb_close(mdb);
    return walk;
}

} // namespace

TEST_P(AccessIndexPages, KeepTheTreeRulesTheWriterKeeps)
{
    KW_TESTDATA_GTEST(path, GetParam());
    const jet4::Jet4File file(readFileBytes(path));
    std::size_t indexes = 0, pages = 0, prefixed = 0;
    unsigned deepest = 0;
    for (const jet4::TableEntry& table : jet4::tables(file)) {
        for (const jet4::RealIndex& index : file.definition(table.definitionPage).indexes) {
            const jet4::TreeCheck check = jet4::checkTree(file, index.rootPage, table.definitionPage);
            for (const std::string& fault : check.faults)
                ADD_FAILURE() << table.name << ": " << fault;
            ++indexes;
            pages += check.pages;
            prefixed += check.prefixedLeaves;
            deepest = std::max(deepest, check.levels);
        }
    }
    std::cout << GetParam() << ": " << indexes << " indexes, " << pages << " pages, " << prefixed
              << " leaves with a prefix, " << deepest << " levels at most\n";
    EXPECT_GT(indexes, 0u);
}

INSTANTIATE_TEST_SUITE_P(SharedJet4Databases, AccessIndexPages,
                         ::testing::Values("edgecases.mdb", "compIndexTestV2000.mdb", "testIndexPropertiesV2000.mdb",
                                           "fixedTextTestV2000.mdb", "datatypes.mdb", "relations.mdb", "bigdata.mdb",
                                           "manytables.mdb", "overflowTestV2003.mdb", "emptyV2003.mdb",
                                           "bigschema.mdb"),
                         [](const auto& info) { return testNameOf(info.param); });

TEST(IndexPagesInAFile, AnIndexTheWriterRebuiltReadsBack)
{
    KW_TESTDATA_GTEST(path, "bigdata.mdb");
    std::string bytes = readFileBytes(path);
    const jet4::Jet4File original(bytes);
    std::uint32_t tdef = 0;
    for (const jet4::TableEntry& t : jet4::tables(original))
        if (t.name == "Readings")
            tdef = t.definitionPage;
    ASSERT_NE(tdef, 0u);
    const jet4::RealIndex index = original.definition(tdef).indexes.at(0);
    ASSERT_LT(index.rootAt, jet4::kPage);

    // The index's entries, shuffled, sorted again and written after the file's last page.
    std::vector<kw::IndexEntry> entries = entriesOf(original, index.rootPage);
    ASSERT_EQ(entries.size(), 200000u);
    std::vector<kw::IndexEntry> shuffled = entries;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    kw::sortIndexEntries(shuffled);
    ASSERT_EQ(shuffled, entries);
    kw::IndexPageSink sink{[&] {
                               bytes.append(jet4::kPage, '\0');
                               return static_cast<std::uint32_t>(bytes.size() / jet4::kPage - 1);
                           },
                           [&](std::uint32_t n, const std::array<unsigned char, kw::kPageSize>& page) {
                               std::memcpy(bytes.data() + n * jet4::kPage, page.data(), page.size());
                           }};
    const kw::IndexPages written = kw::writeIndexPages(entries, tdef, sink);
    EXPECT_EQ(written.levels, 3u);
    for (int i = 0; i < 4; ++i)
        bytes[tdef * jet4::kPage + index.rootAt + i] = static_cast<char>((written.rootPage >> (8 * i)) & 0xFF);

    const jet4::Jet4File rebuilt(bytes);
    const jet4::TreeCheck check = jet4::checkTree(rebuilt, written.rootPage, tdef);
    EXPECT_TRUE(check.faults.empty()) << check.faults.front();
    EXPECT_EQ(check.leafEntries.size(), entries.size());

    // libmdb 1.0 reads a Jet 4 index only as far as its first leaf (past it,
    // it follows the wrong link of the page header): on the pages Access
    // wrote as on ours, it must then give that leaf's rows in order.
    TempFolder folder;
    const LibmdbWalk ours = walkWithLibmdb(folder.write("rebuilt.mdb", bytes), "Readings", written.rootPage);
    const LibmdbWalk access = walkWithLibmdb(path, "Readings", index.rootPage);
    std::cout << "libmdb walked " << ours.rows.size() << " entries of the rebuilt index, " << access.rows.size()
              << " of Access's\n";
    ASSERT_TRUE(ours.error.empty()) << ours.error;
    ASSERT_TRUE(access.error.empty()) << access.error;
    EXPECT_GE(ours.rows.size(), access.rows.size());
    ASSERT_LE(ours.rows.size(), entries.size());
    for (std::size_t i = 0; i < ours.rows.size(); ++i)
        ASSERT_EQ(ours.rows[i], (std::pair<std::uint32_t, unsigned>(entries[i].page, entries[i].row))) << i;
}
