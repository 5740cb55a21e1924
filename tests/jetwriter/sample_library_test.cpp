// The sample database the build writes for `./setup.sh run`: the file in
// the build tree reads back as its description (schema, queries, relations,
// every row), has no damage, and moves whole into SQLite and into a new Jet 4
// file, every constraint kept.
#include "common/read_rows.h"
#include "common/temp_folder.h"
#include "jet_move.h"
#include "jetwriter/sample_library.h"
#include "targets/sqlite_target.h"

#include <gtest/gtest.h>

#include <set>

namespace kelvara::jetwriter {
namespace {

const std::string kSample = KELVARA_SAMPLE_MDB;

TEST(SampleLibrary, TheBuiltFileReadsBackAsItsDescription)
{
    const SampleDatabase sample = sampleLibrary();
    const schema::Snapshot snapshot = schema::readSnapshot(kSample);
    EXPECT_TRUE(snapshot.damage.empty()) << snapshot.damage.front();
    ASSERT_EQ(snapshot.tables.size(), sample.database.tables.size());
    for (std::size_t t = 0; t < snapshot.tables.size(); ++t) {
        EXPECT_EQ(snapshot.tables[t], sample.database.tables[t]) << sample.database.tables[t].name;
        EXPECT_EQ(testing::allRowsOf(kSample, snapshot.tables[t]), sample.rows[t]) << sample.database.tables[t].name;
    }
    EXPECT_EQ(snapshot.queries, sample.database.queries);
    EXPECT_EQ(snapshot.relations, sample.database.relations);

    // Every kind a newcomer should see: each field type, several query kinds.
    std::set<int> types;
    for (const schema::TableDef& table : snapshot.tables)
        for (const schema::Field& field : table.fields)
            types.insert(field.type);
    EXPECT_EQ(types, (std::set<int>{schema::dbBoolean, schema::dbByte, schema::dbInteger, schema::dbLong,
                                    schema::dbCurrency, schema::dbSingle, schema::dbDouble, schema::dbDate,
                                    schema::dbBinary, schema::dbText, schema::dbLongBinary, schema::dbMemo,
                                    schema::dbGUID, schema::dbDecimal}));
}

TEST(SampleLibrary, WritingItLeavesNothingOut)
{
    testing::TempFolder folder;
    EXPECT_EQ(writeSampleLibrary(folder.file("sample.mdb")), std::vector<std::string>{});
}

// The move of the whole sample: every row, no constraint left out, no note
// but the queries that are no views.
TEST(SampleLibrary, MovesWholeIntoSqliteAndJet4)
{
    const schema::Snapshot snapshot = schema::readSnapshot(kSample);
    const selection::SelectionState selection = selection::selectionFromSnapshot(snapshot);
    const targets::MovePlan plan = targets::planMove(snapshot, selection);
    std::int64_t rows = 0;
    for (const auto& table : sampleLibrary().rows)
        rows += static_cast<std::int64_t>(table.size());
    testing::TempFolder folder;

    targets::SqliteTarget sqlite(folder.file("sample.db"), false, targets::filesReadBy(snapshot));
    const targets::MoveSummary toSqlite = targets::moveDatabase(kSample, plan, sqlite);
    ASSERT_TRUE(toSqlite.succeeded()) << targets::summaryLine(toSqlite);
    EXPECT_EQ(toSqlite.rows, rows);
    EXPECT_TRUE(toSqlite.report.leftOut.empty()) << targets::summaryLine(toSqlite);

    const std::string copy = folder.file("copy.mdb");
    const targets::MoveSummary toJet = testing::moveWholeToJet(kSample, snapshot, copy);
    ASSERT_TRUE(toJet.succeeded()) << targets::summaryLine(toJet);
    EXPECT_EQ(toJet.rows, rows);
    EXPECT_TRUE(toJet.report.notes.empty()) << targets::summaryLine(toJet);
    const schema::Snapshot back = schema::readSnapshot(copy);
    EXPECT_EQ(back.tables, snapshot.tables);
    EXPECT_EQ(back.queries, snapshot.queries);
    EXPECT_EQ(back.relations, snapshot.relations);
}

} // namespace
} // namespace kelvara::jetwriter
