// The Jet 4 target's handling of what goes wrong: an existing file, the
// file being read, a folder that takes no file, a table past the format's
// limits, a field of a type Jet 4 can't hold, a row too large for a page,
// and --no-rows. Each case writes its own small source database.
#include "common/temp_folder.h"
#include "common/testdata.h"
#include "jetwriter/jet4_writer.h"
#include "schema/schema_reader.h"
#include "selection/selection.h"
#include "targets/jet_target.h"
#include "targets/make_target.h"
#include "targets/move.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace kelvara::targets {
namespace {

using jetwriter::JetDatabase;
using jetwriter::Jet4Writer;
using schema::Value;

schema::Field field(std::string name, int type, std::int64_t size = 0)
{
    schema::Field f;
    f.name = std::move(name);
    f.type = type;
    f.size = size;
    f.attributes = type == schema::dbText || type == schema::dbMemo ? schema::dbVariableField : schema::dbFixedField;
    return f;
}

schema::TableDef table(std::string name, std::vector<schema::Field> fields)
{
    schema::TableDef t;
    t.name = std::move(name);
    t.fields = std::move(fields);
    return t;
}

// Writes the database; the writer's notes.
std::vector<std::string> write(const std::string& path, const JetDatabase& database,
                               const std::vector<std::vector<schema::Row>>& rows)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Jet4Writer writer(fd, path, database);
    for (std::size_t t = 0; t < rows.size(); ++t)
        writer.putRows(t, rows[t]);
    writer.finish();
    ::close(fd);
    return writer.notes();
}

// A small source: Parts (ID, Name) with two rows.
std::string smallSource(const testing::TempFolder& folder)
{
    const std::string path = folder.file("source.mdb");
    JetDatabase database;
    database.tables = {table("Parts", {field("ID", schema::dbLong, 4), field("Name", schema::dbText, 40)})};
    write(path, database, {{{Value::whole(1), Value::textual(schema::ValueKind::Text, "bolt")},
                            {Value::whole(2), Value::textual(schema::ValueKind::Text, "nut")}}});
    return path;
}

MoveSummary moveTo(const std::string& source, const std::string& target, bool replace, bool structureOnly = false)
{
    const schema::Snapshot snapshot = schema::readSnapshot(source);
    const selection::SelectionState selection = selection::selectionFromSnapshot(snapshot);
    MovePlan plan = planMove(snapshot, selection);
    plan.structureOnly = structureOnly;
    JetTarget jet(target, replace, filesReadBy(snapshot));
    return moveDatabase(source, plan, jet);
}

TEST(JetTarget, AnExistingFileIsRefusedAndKeptUnlessReplacing)
{
    testing::TempFolder folder;
    const std::string source = smallSource(folder);
    const std::string target = folder.write("there.mdb", "keep me");
    const MoveSummary refused = moveTo(source, target, false);
    EXPECT_FALSE(refused.succeeded());
    EXPECT_NE(refused.failure.find("the file exists (--replace replaces it)"), std::string::npos) << refused.failure;
    EXPECT_EQ(std::filesystem::file_size(target), 7u);
    const MoveSummary replaced = moveTo(source, target, true);
    EXPECT_TRUE(replaced.succeeded()) << replaced.failure;
    EXPECT_EQ(schema::readSnapshot(target).tables.size(), 1u);
}

TEST(JetTarget, NeverWritesOverTheFileBeingRead)
{
    testing::TempFolder folder;
    const std::string source = smallSource(folder);
    const auto size = std::filesystem::file_size(source);
    const MoveSummary summary = moveTo(source, source, true);
    EXPECT_NE(summary.failure.find("it is the database being read"), std::string::npos) << summary.failure;
    EXPECT_EQ(std::filesystem::file_size(source), size);
}

TEST(JetTarget, AFolderThatIsNotThereGetsAClearMessage)
{
    testing::TempFolder folder;
    const std::string source = smallSource(folder);
    const std::string target = folder.file("no such folder/new.mdb");
    const MoveSummary summary = moveTo(source, target, false);
    EXPECT_EQ(summary.failure, "Could not open '" + target + "' for writing: No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(folder.file("no such folder")));
}

TEST(JetTarget, NoRowsMakesTheStructureAlone)
{
    testing::TempFolder folder;
    const std::string source = smallSource(folder);
    const std::string target = folder.file("empty.mdb");
    const MoveSummary summary = moveTo(source, target, false, true);
    ASSERT_TRUE(summary.succeeded()) << summary.failure;
    EXPECT_EQ(summary.rows, 0);
    const schema::Snapshot written = schema::readSnapshot(target);
    ASSERT_EQ(written.tables.size(), 1u);
    EXPECT_EQ(written.tables[0], schema::readSnapshot(source).tables[0]);
}

// A link to another built file: read back through the link (fields and
// rows from the linked file), and moved as a link whose file name reaches
// the same file from the new file's folder: the source's relative name
// beside it, the file's absolute path from another folder. Its rows are not
// read for the move.
TEST(JetTarget, ALinkedTableIsWrittenAsALinkToTheSameFile)
{
    testing::TempFolder folder;
    const std::string parts = smallSource(folder); // source.mdb: Parts (ID, Name), two rows
    JetDatabase linker;
    schema::TableDef link = table("Linked Parts", {});
    link.link = {.database = "source.mdb", .foreignName = "Parts"};
    linker.tables = {link, table("Local", {field("ID", schema::dbLong, 4)})};
    const std::string linking = folder.file("linker.mdb");
    EXPECT_TRUE(write(linking, linker, {{}, {{Value::whole(7)}}}).empty());

    const schema::Snapshot read = schema::readSnapshot(linking);
    EXPECT_TRUE(read.damage.empty()) << read.damage.front();
    const schema::TableDef& linked = read.tableDef("Linked Parts");
    EXPECT_EQ(linked.link.database, "source.mdb");
    EXPECT_EQ(linked.link.foreignName, "Parts");
    EXPECT_EQ(linked.link.file, std::filesystem::canonical(parts).string());
    EXPECT_EQ(linked.fields, schema::readSnapshot(parts).tableDef("Parts").fields);
    struct Kept : schema::RowConsumer {
        bool putRows(std::span<const schema::Row> rows) override
        {
            n += rows.size();
            return true;
        }
        std::size_t n = 0;
    } kept;
    EXPECT_TRUE(schema::readTableRows(linking, "Linked Parts", {"ID", "Name"}, kept).complete);
    EXPECT_EQ(kept.n, 2u);

    const struct {
        std::string target;
        std::string database; // as the new file names the linked file
    } cases[] = {
        {folder.file("beside.mdb"), "source.mdb"},
        {folder.file("elsewhere/far.mdb"), std::filesystem::canonical(parts).string()},
    };
    std::filesystem::create_directory(folder.file("elsewhere"));
    for (const auto& c : cases) {
        const MoveSummary summary = moveTo(linking, c.target, false);
        ASSERT_TRUE(summary.succeeded()) << summaryLine(summary);
        EXPECT_EQ(summary.rows, 1) << "the link's rows are not read";
        EXPECT_NE(summaryLine(summary).find("Table 'Linked Parts' was written as a link to 'Parts' in '" + c.database + "'"),
                  std::string::npos) << summaryLine(summary);
        const schema::Snapshot back = schema::readSnapshot(c.target);
        const schema::TableDef& again = back.tableDef("Linked Parts");
        EXPECT_EQ(again.link.database, c.database);
        EXPECT_EQ(again.link.file, linked.link.file);
        EXPECT_EQ(again.fields, linked.fields);
        EXPECT_EQ(back.tableDef("Local"), read.tableDef("Local"));
    }
}

// A Jet 4 file has no complex field: each becomes a table of its values,
// which the summary names.
TEST(JetTarget, ComplexFieldsBecomeTablesOfTheirValues)
{
    KW_TESTDATA_GTEST(source, "complexDataTestV2010.accdb");
    testing::TempFolder folder;
    const std::string target = folder.file("complex.mdb");
    const MoveSummary summary = moveTo(source, target, false);
    ASSERT_TRUE(summary.succeeded()) << summaryLine(summary);
    EXPECT_EQ(summary.rows, 18);
    for (const std::string field : {"attach-data", "multi-value-data", "VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880"})
        EXPECT_EQ(std::count(summary.report.notes.begin(), summary.report.notes.end(),
                             "Table 'Table1_" + field + "' holds the values of field '" + field +
                                 "' of table 'Table1', a row each, under its complex id."),
                  1)
            << summaryLine(summary);
    EXPECT_NE(schema::readSnapshot(target).findTableDef("Table1_attach-data"), nullptr);
}

// What the format can't hold is named and left out; the rest is written.
TEST(JetWriterLimits, ATablePastALimitAndAFieldJetCantHoldAreLeftOutWithANote)
{
    testing::TempFolder folder;
    std::vector<schema::Field> wide;
    for (int i = 0; i < 256; ++i)
        wide.push_back(field("F" + std::to_string(i), schema::dbLong, 4));
    JetDatabase database;
    database.tables = {table("Wide", wide),
                       table("Mixed", {field("ID", schema::dbLong, 4), field("Big", schema::dbBigInt, 8),
                                       field("Total", schema::dbCurrency, 8), field("Stamp", schema::dbDateTimeExtended, 8),
                                       field("Again", schema::dbText, 20)}),
                       table("Too.Odd", {field("ID", schema::dbLong, 4)})};
    // Calculated fields, which DAO shows by the type of their values.
    database.tables[1].fields[2].expression = "[ID]*2";
    database.tables[1].fields[4].expression = "\"computed\"";
    const std::string path = folder.file("limits.mdb");
    const std::vector<std::string> notes =
        write(path, database,
              {{}, {{Value::whole(1), Value::whole(1LL << 40), Value::currency(10000),
                     Value::textual(schema::ValueKind::DateTime, "2024-05-06 07:08:09"),
                     Value::textual(schema::ValueKind::Text, "computed")}}, {}});
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_EQ(notes[0], "Table 'Wide' was left out: it has 256 fields, more than the 255 a Jet 4 table holds.");
    EXPECT_EQ(notes[1], "Table 'Mixed': field 'Big' was left out: a Jet 4 file has no Large Number (Big Integer) "
                        "fields.");
    EXPECT_EQ(notes[2], "Table 'Mixed': fields 'Total' and 'Again' were left out: a Jet 4 file has no calculated "
                        "fields (ACE computes their values from an expression).");
    EXPECT_EQ(notes[3], "Table 'Mixed': field 'Stamp' was left out: a Jet 4 file has no Date/Time Extended fields.");
    EXPECT_EQ(notes[4], "Table 'Too.Odd' was left out: the table 'Too.Odd' has a name Jet refuses (it holds '.').");
    const schema::Snapshot written = schema::readSnapshot(path);
    EXPECT_TRUE(written.damage.empty());
    ASSERT_EQ(written.tables.size(), 1u);
    EXPECT_EQ(written.tables[0].name, "Mixed");
    EXPECT_EQ(written.tables[0].fields.size(), 1u);
}

TEST(JetWriterLimits, ARowLargerThanAPageFailsTheWriteNamingTableAndRow)
{
    testing::TempFolder folder;
    std::vector<schema::Field> fields;
    schema::Row row;
    for (int i = 0; i < 10; ++i) {
        fields.push_back(field("T" + std::to_string(i), schema::dbText, 255));
        // Greek text is stored two bytes a character: 10 * 510 bytes.
        std::string greek;
        for (int k = 0; k < 255; ++k)
            greek += "Ω";
        row.push_back(Value::textual(schema::ValueKind::Text, greek));
    }
    JetDatabase database;
    database.tables = {table("Heavy", fields)};
    const std::string path = folder.file("heavy.mdb");
    try {
        write(path, database, {{row}});
        FAIL() << "the row was written";
    } catch (const jetwriter::JetWriteError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Could not write row 1 of table 'Heavy' to '" + path +
                      "': the row takes 5128 bytes, more than the 4080 a Jet 4 page holds.");
    }
}

} // namespace
} // namespace kelvara::targets
