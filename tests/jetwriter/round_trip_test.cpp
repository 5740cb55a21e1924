// The round trip: every shared database moved into a new Jet 4 file
// (--to mdb:'s own path: the move and the Jet target), and the written file
// read back equals the source: the same schema but for what a Jet 4 file
// can't hold (each such difference named here), every row the same, every
// index a sound B-tree; mdbtools reads it without a warning and counts the
// same rows.
#include "common/program_run.h"
#include "common/read_rows.h"
#include "common/temp_folder.h"
#include "common/testdata.h"
#include "index_key_check.h"
#include "jet4_index_reader.h"
#include "jet_move.h"

#include <gtest/gtest.h>

namespace kelvara::targets {
namespace {

using testing::allRowsOf;
using testing::readFileBytes;
using testing::testNameOf;

// What an mdbtools command printed on both streams; it must succeed.
std::string mdbtoolsOutput(const std::string& command)
{
    const testing::ProgramRun run = testing::runShellCommand(command + " 2>&1");
    EXPECT_EQ(run.status, 0) << command;
    return run.output;
}

// The source moved whole into written.mdb in a folder of its own.
struct MovedToJet {
    explicit MovedToJet(const std::string& source)
        : before(schema::readSnapshot(source)), summary(testing::moveWholeToJet(source, before, written))
    {
    }
    // The written file's schema; damage in it fails the test.
    schema::Snapshot writtenSnapshot() const
    {
        schema::Snapshot after = schema::readSnapshot(written);
        EXPECT_TRUE(after.damage.empty()) << after.damage.front();
        return after;
    }

    testing::TempFolder folder;
    const std::string written = folder.file("written.mdb");
    const schema::Snapshot before;
    const MoveSummary summary;
};

// What the written file can't be the same in: the objects Access itself
// keeps (MSysAccessObjects, MSysCmdbars, ...: the program's, not the
// engine's, so not written), an ODBC link's attributes (written as a table
// with the rows the link gave), the name a Jet link stores for its file (the
// new file, in another folder, names it where it finds it: the file reached
// is the same), cascade to null (ACE only).
schema::Snapshot comparable(schema::Snapshot s)
{
    static const char* const kEngineTables[] = {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"};
    std::erase_if(s.objects, [](const schema::ObjectEntry& o) {
        return o.isSystemObject() && std::find_if(std::begin(kEngineTables), std::end(kEngineTables),
                                                  [&](const char* n) { return o.name == n; }) == std::end(kEngineTables);
    });
    for (schema::ObjectEntry& o : s.objects)
        o.attributes &= ~std::int64_t{0x20000000};
    for (schema::TableDef& t : s.tables)
        t.link.database.clear();
    for (schema::Relation& r : s.relations)
        r.attributes &= ~schema::dbRelationDeleteSetNull;
    s.name.clear();
    s.filesRead.clear();
    return s;
}

class RoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(RoundTrip, TheWrittenFileReadsBackAsTheSource)
{
    KW_TESTDATA_GTEST(source, GetParam());
    const MovedToJet moved(source);
    ASSERT_TRUE(moved.summary.succeeded()) << summaryLine(moved.summary);

    const schema::Snapshot after = moved.writtenSnapshot();
    const schema::Snapshot a = comparable(moved.before), b = comparable(after);
    EXPECT_EQ(a.collatingOrder, b.collatingOrder);
    EXPECT_EQ(a.objects, b.objects);
    ASSERT_EQ(a.tables.size(), b.tables.size());
    for (std::size_t t = 0; t < a.tables.size(); ++t)
        EXPECT_EQ(a.tables[t], b.tables[t]) << a.tables[t].name;
    EXPECT_EQ(a.queries, b.queries);
    EXPECT_EQ(a.relations, b.relations);

    for (const schema::TableDef& table : moved.before.tables) {
        const std::vector<schema::Row> sourceRows = allRowsOf(source, table);
        const std::vector<schema::Row> writtenRows = allRowsOf(moved.written, table);
        ASSERT_EQ(sourceRows.size(), writtenRows.size()) << table.name;
        for (std::size_t r = 0; r < sourceRows.size(); ++r)
            ASSERT_EQ(sourceRows[r], writtenRows[r]) << table.name << " row " << r + 1;
        if (table.isLinked())
            continue; // its rows are in the linked file, which mdbtools doesn't follow
        // mdbtools: one JSON line a row, no warning.
        const std::string json = mdbtoolsOutput("mdb-json '" + moved.written + "' '" + table.name + "'");
        EXPECT_EQ(json.find("arning"), std::string::npos) << table.name << ": " << json.substr(0, 300);
        EXPECT_EQ(static_cast<std::size_t>(std::count(json.begin(), json.end(), '\n')), sourceRows.size()) << table.name;
    }
    const std::string schemaText = mdbtoolsOutput("mdb-schema '" + moved.written + "'");
    EXPECT_EQ(schemaText.find("arning"), std::string::npos) << schemaText.substr(0, 300);

    // Every index of every table, the system tables' too, a sound tree.
    const testing::jet4::Jet4File file(readFileBytes(moved.written));
    for (const testing::jet4::TableEntry& table : testing::jet4::tables(file))
        for (const testing::jet4::RealIndex& index : file.definition(table.definitionPage).indexes)
            for (const std::string& fault : testing::jet4::checkTree(file, index.rootPage, table.definitionPage).faults)
                ADD_FAILURE() << table.name << ": " << fault;

    // Every entry's key is the one its row's stored bytes make (the writer
    // made it from the value, before the row was stored).
    const testing::jet4::Tally keys = testing::jet4::compareIndexes(moved.written);
    EXPECT_GT(keys.entries, 0u);
    EXPECT_EQ(keys.matching, keys.entries);
    for (const std::string& mismatch : keys.mismatches)
        ADD_FAILURE() << mismatch;
}

INSTANTIATE_TEST_SUITE_P(SharedDatabases, RoundTrip, ::testing::ValuesIn(testing::kSharedDatabases),
                         [](const auto& info) { return testNameOf(info.param); });

// A table linked through ODBC (odbcLinkerTestV2007's Ordrar, whose rows are
// on a server) is written as an ODBC link: its definition, connect string
// and name there as the source has them, no rows read; the local table
// with its rows.
TEST(RoundTripLinks, AnOdbcLinkIsWrittenAsAnOdbcLink)
{
    KW_TESTDATA_GTEST(source, "odbcLinkerTestV2007.accdb");
    const MovedToJet moved(source);
    ASSERT_TRUE(moved.summary.succeeded()) << summaryLine(moved.summary);
    EXPECT_NE(summaryLine(moved.summary).find("Table 'Ordrar' was written as a link through ODBC to 'dbo.Ordrar'"),
              std::string::npos) << summaryLine(moved.summary);
    const schema::Snapshot after = moved.writtenSnapshot();
    const schema::TableDef& link = after.tableDef("Ordrar");
    EXPECT_TRUE(link.link.isOdbc());
    EXPECT_EQ(link, moved.before.tableDef("Ordrar"));
    const auto object = std::find_if(after.objects.begin(), after.objects.end(),
                                     [](const schema::ObjectEntry& o) { return o.name == "Ordrar"; });
    ASSERT_NE(object, after.objects.end());
    EXPECT_EQ(object->attributes, std::int64_t{0x20000000});
    EXPECT_EQ(after.tableDef("Lokal"), moved.before.tableDef("Lokal"));
    EXPECT_EQ(allRowsOf(moved.written, after.tableDef("Lokal")), allRowsOf(source, moved.before.tableDef("Lokal")));
}

// What only an ACE file holds and a Jet 4 file has no place for: calculated
// fields, Date/Time Extended and cascade to null (complex fields become
// tables of their values). The summary names each and the written file
// leaves it out; every other field, with its rows, is written.
bool aceOnly(const schema::Field& field)
{
    return !field.expression.empty() || field.type == schema::dbDateTimeExtended;
}

class AceOnly : public ::testing::TestWithParam<const char*> {};

TEST_P(AceOnly, IsNamedInTheSummaryAndLeftOut)
{
    KW_TESTDATA_GTEST(source, GetParam());
    const MovedToJet moved(source);
    ASSERT_TRUE(moved.summary.succeeded()) << summaryLine(moved.summary);
    const std::string line = summaryLine(moved.summary);
    const schema::Snapshot after = moved.writtenSnapshot();

    std::size_t leftOut = 0;
    for (const schema::TableDef& table : moved.before.tables) {
        const schema::TableDef* back = after.findTableDef(table.name);
        ASSERT_NE(back, nullptr) << table.name;
        schema::TableDef kept;
        kept.name = table.name;
        for (const schema::Field& field : table.fields) {
            if (!aceOnly(field)) {
                kept.fields.push_back(field);
                continue;
            }
            ++leftOut;
            const std::size_t note = line.find("Table '" + table.name + "': field");
            ASSERT_NE(note, std::string::npos) << line;
            EXPECT_NE(line.find("'" + field.name + "'", note), std::string::npos) << line;
        }
        // Jet 4 stores every Decimal in 17 bytes (ACE may keep fewer).
        for (schema::Field& field : kept.fields)
            if (field.type == schema::dbDecimal)
                field.size = 17;
        ASSERT_EQ(back->fields.size(), kept.fields.size()) << table.name;
        for (std::size_t f = 0; f < kept.fields.size(); ++f)
            EXPECT_EQ(back->fields[f], kept.fields[f]) << table.name << "." << kept.fields[f].name;
        EXPECT_EQ(allRowsOf(moved.written, kept), allRowsOf(source, kept)) << table.name;
        const std::string json = mdbtoolsOutput("mdb-json '" + moved.written + "' '" + table.name + "'");
        EXPECT_EQ(json.find("arning"), std::string::npos) << table.name << ": " << json.substr(0, 300);
    }
    for (const schema::Relation& relation : moved.before.relations) {
        if (!(relation.attributes & schema::dbRelationDeleteSetNull))
            continue;
        ++leftOut;
        EXPECT_NE(line.find("relation '" + relation.name + "': cascade to null"), std::string::npos) << line;
        const auto same = std::find_if(after.relations.begin(), after.relations.end(),
                                       [&](const schema::Relation& r) { return r.name == relation.name; });
        ASSERT_NE(same, after.relations.end()) << relation.name;
        EXPECT_EQ(same->attributes, relation.attributes & ~schema::dbRelationDeleteSetNull);
    }
    EXPECT_GT(leftOut, 0u) << "the file holds nothing that only ACE has";
}

// calcFieldTestV2010: calculated fields of seven result types;
// extDateTestV2019: Date/Time Extended beside calculated fields;
// relations.accdb: cascade to null.
constexpr const char* kAceFiles[] = {"calcFieldTestV2010.accdb", "extDateTestV2019.accdb", "relations.accdb"};
INSTANTIATE_TEST_SUITE_P(AceFiles, AceOnly, ::testing::ValuesIn(kAceFiles),
                         [](const auto& info) { return testNameOf(info.param); });

} // namespace
} // namespace kelvara::targets
