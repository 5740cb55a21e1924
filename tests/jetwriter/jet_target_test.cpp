// The Jet 4 target's handling of what goes wrong: an existing file, the
// file being read, a folder that takes no file, a table past the format's
// limits, a field of a type Jet 4 can't hold, a row too large for a page,
// and --no-rows. Each case writes its own small source database.
#include "common/jet_builder.h"
#include "common/read_rows.h"
#include "common/testdata.h"
#include "jet_move.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kelvara::targets {
namespace {

using namespace testing;
using schema::Value;

// A small source: Parts (ID, Name) with two rows.
std::string smallSource(const TempFolder& folder)
{
    const std::string path = folder.file("source.mdb");
    JetDescription database;
    database.tables = {{table("Parts", {field("ID", dbLong, 4), field("Name", dbText, 40)}),
                        {{whole(1), text("bolt")}, {whole(2), text("nut")}}}};
    writeJetFile(path, database);
    return path;
}

TEST(JetTarget, AnExistingFileIsRefusedAndKeptUnlessReplacing)
{
    TempFolder folder;
    const std::string source = smallSource(folder);
    const std::string target = folder.write("there.mdb", "keep me");
    const MoveSummary refused = moveWholeToJet(source, target);
    EXPECT_FALSE(refused.succeeded());
    EXPECT_NE(support::failureText(refused.failure).find("the file exists (--replace replaces it)"), std::string::npos) << support::failureText(refused.failure);
    EXPECT_EQ(std::filesystem::file_size(target), 7u);
    const MoveSummary replaced = moveWholeToJet(source, target, {.replace = true});
    EXPECT_TRUE(replaced.succeeded()) << support::failureText(replaced.failure);
    EXPECT_EQ(schema::readSnapshot(target).tables.size(), 1u);
}

TEST(JetTarget, NeverWritesOverTheFileBeingRead)
{
    TempFolder folder;
    const std::string source = smallSource(folder);
    const auto size = std::filesystem::file_size(source);
    const MoveSummary summary = moveWholeToJet(source, source, {.replace = true});
    EXPECT_NE(support::failureText(summary.failure).find("it is the database being read"), std::string::npos) << support::failureText(summary.failure);
    EXPECT_EQ(std::filesystem::file_size(source), size);
}

TEST(JetTarget, AFolderThatIsNotThereGetsAClearMessage)
{
    TempFolder folder;
    const std::string source = smallSource(folder);
    const std::string target = folder.file("no such folder/new.mdb");
    const MoveSummary summary = moveWholeToJet(source, target);
    EXPECT_EQ(summary.failure, (support::Failure{support::FailureKind::NotWritten,
                                                "Could not open '" + target + "' for writing: No such file or directory"}));
    EXPECT_FALSE(std::filesystem::exists(folder.file("no such folder")));
}

TEST(JetTarget, NoRowsMakesTheStructureAlone)
{
    TempFolder folder;
    const std::string source = smallSource(folder);
    const std::string target = folder.file("empty.mdb");
    const MoveSummary summary = moveWholeToJet(source, target, {.structureOnly = true});
    ASSERT_TRUE(summary.succeeded()) << support::failureText(summary.failure);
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
    TempFolder folder;
    const std::string parts = smallSource(folder); // source.mdb: Parts (ID, Name), two rows
    JetDescription linker;
    linker.tables = {linkedTable("Linked Parts", "source.mdb", "Parts"),
                     {table("Local", {field("ID", dbLong, 4)}), {{whole(7)}}}};
    const std::string linking = folder.file("linker.mdb");
    EXPECT_TRUE(writeJetFile(linking, linker).empty());

    const schema::Snapshot read = schema::readSnapshot(linking);
    EXPECT_TRUE(read.damage.empty()) << read.damage.front();
    const schema::TableDef& linked = read.tableDef("Linked Parts");
    EXPECT_EQ(linked.link.database, "source.mdb");
    EXPECT_EQ(linked.link.foreignName, "Parts");
    EXPECT_EQ(linked.link.file, std::filesystem::canonical(parts).string());
    EXPECT_EQ(linked.fields, schema::readSnapshot(parts).tableDef("Parts").fields);
    EXPECT_EQ(allRowsOf(linking, linked).size(), 2u);

    const struct {
        std::string target;
        std::string database; // as the new file names the linked file
    } cases[] = {
        {folder.file("beside.mdb"), "source.mdb"},
        {folder.file("elsewhere/far.mdb"), std::filesystem::canonical(parts).string()},
    };
    std::filesystem::create_directory(folder.file("elsewhere"));
    for (const auto& c : cases) {
        const MoveSummary summary = moveWholeToJet(linking, c.target);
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
    TempFolder folder;
    const std::string target = folder.file("complex.mdb");
    const MoveSummary summary = moveWholeToJet(source, target);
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
    TempFolder folder;
    std::vector<schema::Field> wide;
    for (int i = 0; i < 256; ++i) // appended: GCC 12 warns of an overlap that can't happen on "F" + string
        wide.push_back(field(std::string("F").append(std::to_string(i)), dbLong, 4));
    JetDescription database;
    database.tables = {{table("Wide", wide)},
                       {table("Mixed", {field("ID", dbLong, 4), field("Big", schema::dbBigInt, 8),
                                        field("Total", dbCurrency, 8), field("Stamp", schema::dbDateTimeExtended, 8),
                                        field("Again", dbText, 20)}),
                        {{whole(1), whole(1LL << 40), currency(10000), date("2024-05-06 07:08:09"), text("computed")}}},
                       {table("Too.Odd", {field("ID", dbLong, 4)})}};
    // Calculated fields, which DAO shows by the type of their values.
    database.tables[1].definition.fields[2].expression = "[ID]*2";
    database.tables[1].definition.fields[4].expression = "\"computed\"";
    const std::string path = folder.file("limits.mdb");
    const std::vector<std::string> notes = writeJetFile(path, database);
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
    TempFolder folder;
    std::vector<schema::Field> fields;
    schema::Row row;
    for (int i = 0; i < 10; ++i) {
        fields.push_back(field("T" + std::to_string(i), dbText, 255));
        // Greek text is stored two bytes a character: 10 * 510 bytes.
        std::string greek;
        for (int k = 0; k < 255; ++k)
            greek += "Ω";
        row.push_back(text(greek));
    }
    JetDescription database;
    database.tables = {{table("Heavy", fields), {row}}};
    const std::string path = folder.file("heavy.mdb");
    try {
        writeJetFile(path, database);
        FAIL() << "the row was written";
    } catch (const jetwriter::JetWriteError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Could not write row 1 of table 'Heavy' to '" + path +
                      "': the row takes 5128 bytes, more than the 4080 a Jet 4 page holds.");
    }
}

// A value its field can't hold fails the write, naming the table, the row
// and why; no file is left behind.
TEST(JetWriterLimits, AValueTheFieldCantHoldFailsTheWriteSayingWhy)
{
    struct Case {
        schema::Field field;
        Value value;
        const char* why;
    };
    const Case cases[] = {
        {field("N", dbByte), whole(256), "the value 256 lies outside the field's range"},
        {field("N", dbInteger), whole(-32769), "the value -32769 lies outside the field's range"},
        {field("N", dbLong), real(1.5), "the value 1.5 is no whole number"},
        {field("N", dbLong), text("ten"), "the value 'ten' is no whole number"},
        {field("N", dbDecimal, 0, 0, {.precision = 10, .scale = 2}), decimal("1.234"),
         "the value 1.234 has more digits after the point than the field's scale 2"},
        {field("N", dbDecimal, 0, 0, {.precision = 10, .scale = 2}), decimal("1,5"), "'1,5' is no decimal number"},
        {field("N", dbGUID), guid("{0F1E2D3C-4B5A}"), "'{0F1E2D3C-4B5A}' is no GUID"},
        {field("N", dbDate), date("2024-13-01 00:00:00"), "'2024-13-01 00:00:00' is no date"},
        {field("N", dbText, 3), text("four"), "the text is longer than the field's 3 characters"},
        {field("N", dbText, 3, dbFixedField), text("four"), "the text is longer than the field's 3 characters"},
        {field("N", dbBinary, 2), binary("abc"), "the value is longer than the field's 2 bytes"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string path = folder.file("refused.mdb");
        JetDescription database;
        database.tables = {{table("T", {field("ID", dbLong), c.field}), {{whole(1), null()}, {whole(2), c.value}}}};
        try {
            writeJetFile(path, database);
            ADD_FAILURE() << "written: " << c.why;
        } catch (const jetwriter::JetWriteError& error) {
            EXPECT_EQ(std::string(error.what()), "Could not write row 2 of table 'T' to '" + path + "': " + c.why + ".");
        }
        EXPECT_FALSE(std::filesystem::exists(path)) << c.why;
    }
}

} // namespace
} // namespace kelvara::targets
