// The reader decodes the definitions of a file of many tables side by side:
// the snapshot, its damage notes and their order are those of a read one by
// one, for the whole file and for a copy with damaged definitions.
#include "common/temp_folder.h"
#include "common/jet_builder.h"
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

// 1200 tables (T00000, ...) of 40 fields of six types and four indexes each,
// without rows.
kelvara::testing::JetDescription bigSchema()
{
    using namespace kelvara::testing;
    const int types[] = {dbLong, dbDouble, dbDate, dbCurrency, dbMemo, dbText};
    JetDescription d;
    for (int t = 0; t < 1200; ++t) {
        char name[16];
        std::snprintf(name, sizeof name, "T%05d", t);
        std::vector<kelvara::schema::Field> fields = {field("ID", dbLong, 0, dbAutoIncrField)};
        for (int f = 1; f < 40; ++f) {
            char fieldName[16];
            std::snprintf(fieldName, sizeof fieldName, "Field %03d", f);
            fields.push_back(field(fieldName, types[(f - 1) % 6]));
        }
        d.tables.push_back({table(name, fields,
                                  {index("PrimaryKey", "+ID", kPrimaryKey), index("ByFirst", "+Field 001"),
                                   index("BySecond", "-Field 002"), index("Pair", "+Field 003;+Field 004")})});
    }
    return d;
}

TEST(DefinitionsAhead, SideBySideGivesWhatOneByOneGives)
{
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    const std::string source = temp.file("bigschema.mdb");
    kelvara::testing::writeJetFile(source, bigSchema());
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
