// The reader decodes the definitions of a file of many tables side by side:
// the snapshot, its damage notes and their order are those of a read one by
// one, for the whole file and for a copy with damaged definitions.
#include "common/temp_folder.h"
#include "common/testdata.h"
#include "schema/schema_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

using namespace kelvara::schema;
using kelvara::testing::readWholeFile;
using kelvara::testing::TempFolder;

Snapshot readWith(const std::string& path, const char* workers)
{
    ::setenv("KELVARA_READER_TEST_WORKERS", workers, 1);
    Snapshot snapshot = readSnapshot(path);
    ::unsetenv("KELVARA_READER_TEST_WORKERS");
    return snapshot;
}

TEST(DefinitionsAhead, SideBySideGivesWhatOneByOneGives)
{
    KW_TESTDATA_GTEST(source, "bigschema.mdb");
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    // Bytes of the heads of pages changed here and there: definitions that
    // can't be read, page maps gone, columns and indexes garbled.
    std::string damaged = readWholeFile(source);
    std::mt19937 random(20261222);
    for (int i = 0; i < 300; ++i) {
        const std::size_t page = 1 + random() % (damaged.size() / 4096 - 1);
        damaged[page * 4096 + random() % 64] = static_cast<char>(random());
    }
    const std::string damagedPath = temp.write("damaged.mdb", damaged);
    for (const std::string& path : {source, damagedPath}) {
        const Snapshot oneByOne = readWith(path, "1");
        const Snapshot sideBySide = readWith(path, "4");
        EXPECT_EQ(sideBySide.tables, oneByOne.tables) << path;
        EXPECT_EQ(sideBySide.damage, oneByOne.damage) << path;
        EXPECT_EQ(sideBySide.objects.size(), oneByOne.objects.size()) << path;
        EXPECT_GE(oneByOne.tables.size(), 1000u) << path;
        EXPECT_EQ(oneByOne.damage.size() > 10, path == damagedPath) << path;
    }
}

} // namespace
