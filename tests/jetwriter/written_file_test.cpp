// Files the Jet 4 writer makes, read back by the program's own reader (its
// schema and every row) and by mdbtools: tables of every field type and
// property, values at their limits, long values inline, on one page and
// across page chains, the limits of the format.
#include "common/jet_builder.h"
#include "common/program_run.h"
#include "common/read_rows.h"
#include "index_key_check.h"
#include "schema/schema_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvara::jetwriter {
namespace {

using namespace testing;
using schema::Row;
using schema::TableDef;
using schema::Value;
using schema::ValueKind;

// What the command printed on both streams, and its exit status.
ProgramRun run(const std::string& command) { return runShellCommand(command + " 2>&1"); }

// A table of every type Jet 4 holds, with properties the reader carries.
TableDef everyType()
{
    return table("Every Type",
                 {field("ID", dbLong, 4, dbFixedField | dbAutoIncrField), field("Flag", dbBoolean, 1, dbFixedField),
                  field("Tiny", dbByte, 1, dbFixedField), field("Small", dbInteger, 2, dbFixedField),
                  field("Whole", dbLong, 4, dbFixedField), field("Price", dbCurrency, 8, dbFixedField),
                  field("Ratio", dbSingle, 4, dbFixedField), field("Measure", dbDouble, 8, dbFixedField),
                  field("Born", dbDate, 8, dbFixedField), field("Name", dbText, 40, dbVariableField),
                  field("Code", dbText, 10, dbFixedField), field("Raw", dbBinary, 16, dbVariableField),
                  field("Picture", dbLongBinary, 0, dbVariableField), field("Notes", dbMemo, 0, dbVariableField),
                  field("Guid", dbGUID, 16, dbFixedField),
                  field("Amount", dbDecimal, 17, dbFixedField, {.precision = 18, .scale = 4})},
                 {index("PrimaryKey", "+ID", kPrimaryKey), index("NameBorn", "+Name;-Born")});
}

std::vector<Row> everyTypeRows()
{
    std::string ole(70000, '\0');
    for (std::size_t i = 0; i < ole.size(); ++i)
        ole[i] = static_cast<char>(i * 7);
    std::string memo;
    for (int i = 0; i < 20000; ++i)
        memo += "line " + std::to_string(i) + "\r\n\t";
    return {
        {Value::whole(1), Value::boolean(true), Value::whole(255), Value::whole(-32768), Value::whole(2147483647),
         Value::currency(-9223372036854775807LL), Value::single(3.25f), Value::real64(-1.5e300),
         date("1900-01-01 00:00:00"), text("Zoë \"quoted\" \\ back"), text("A12"), binary(std::string("\x00\x01\xFF", 3)),
         binary(ole), text(memo), Value::textual(ValueKind::Guid, "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"),
         Value::textual(ValueKind::Decimal, "-12345678901234.5678")},
        {Value::whole(2), Value::boolean(false), Value::whole(0), Value::whole(32767), Value::whole(-2147483647 - 1),
         Value::currency(12345), Value::single(-0.0f), Value::real64(0.1), date("1899-12-29 06:00:00"),
         text("Ωmega ✓ 𝄞"), text(""), binary(""), binary("short"), text("tiny memo"),
         Value::textual(ValueKind::Guid, "00000000-0000-0000-0000-000000000001"), Value::textual(ValueKind::Decimal, "0")},
        {Value::whole(7), Value::boolean(false), Value::null(), Value::null(), Value::null(), Value::null(),
         Value::null(), Value::null(), date("2099-12-31 23:59:59"), Value::null(), Value::null(), Value::null(),
         Value::null(), text(std::string(3000, 'x')), Value::null(), Value::null()},
    };
}

TEST(WrittenFile, EveryTypeReadsBackThroughTheReaderAndMdbtools)
{
    testing::TempFolder folder;
    const std::string path = folder.file("every type.mdb");
    JetDescription description;
    description.tables = {{everyType(), everyTypeRows()}};
    EXPECT_TRUE(writeJetFile(path, description).empty());
    const TableDef& written = description.tables[0].definition;

    const schema::Snapshot snapshot = schema::readSnapshot(path);
    EXPECT_TRUE(snapshot.damage.empty()) << snapshot.damage.front();
    ASSERT_EQ(snapshot.tables.size(), 1u);
    const TableDef& read = snapshot.tables[0];
    EXPECT_EQ(read.name, "Every Type");
    ASSERT_EQ(read.fields.size(), written.fields.size());
    for (std::size_t f = 0; f < read.fields.size(); ++f)
        EXPECT_EQ(read.fields[f], written.fields[f]) << read.fields[f].name;
    EXPECT_EQ(read.indexes, written.indexes);

    std::vector<Row> expected = description.tables[0].rows;
    expected[0][10] = text("A12       "); // fixed-length text is padded with spaces
    expected[1][10] = text("          ");
    expected[1][6] = Value::single(-0.0f);
    const std::vector<Row> back = allRowsOf(path, read);
    ASSERT_EQ(back.size(), expected.size());
    for (std::size_t r = 0; r < back.size(); ++r)
        for (std::size_t c = 0; c < back[r].size(); ++c)
            EXPECT_EQ(schema::canonicalText(back[r][c]), schema::canonicalText(expected[r][c]))
                << "row " << r << " field " << read.fields[c].name;

    const std::string quotedPath = "'" + path + "'";
    const ProgramRun tables = run("mdb-tables -1 " + quotedPath);
    EXPECT_EQ(tables.status, 0);
    EXPECT_EQ(tables.output, "Every Type\n");
    const ProgramRun schemaText = run("mdb-schema " + quotedPath);
    EXPECT_EQ(schemaText.status, 0);
    EXPECT_EQ(schemaText.output.find("arning"), std::string::npos) << schemaText.output;
    const ProgramRun exported = run("mdb-export " + quotedPath + " 'Every Type'");
    EXPECT_EQ(exported.status, 0);
    EXPECT_EQ(exported.output.find("arning"), std::string::npos) << exported.output.substr(0, 2000);
}

// Each key column's entry as its row stores the value: the writer makes a
// key from the value before the row is stored, so every entry of an index
// on each indexable field (ascending and descending) is made again from the
// written row's bytes and must be the same.
TEST(WrittenFile, EveryIndexKeyIsTheKeyOfItsStoredRow)
{
    // OLE Object and Memo fields are no key columns of a Jet 4 file.
    const auto keyColumn = [](const schema::Field& f) { return f.type != dbLongBinary && f.type != dbMemo; };
    TableDef keyed = everyType();
    // A fixed-size Binary value is stored padded to the field's size.
    keyed.fields.push_back(field("Stamp", dbBinary, 8, dbFixedField));
    for (const schema::Field& f : keyed.fields) {
        if (!keyColumn(f))
            continue;
        keyed.indexes.push_back(index("Up " + f.name, "+" + f.name));
        keyed.indexes.push_back(index("Down " + f.name, "-" + f.name));
    }
    TempFolder folder;
    const std::string path = folder.file("keys.mdb");
    JetDescription description;
    std::vector<Row> rows = everyTypeRows();
    rows[0].push_back(binary(std::string("\x00\x01\xFF", 3)));
    rows[1].push_back(binary(""));
    rows[2].push_back(Value::null());
    description.tables = {{keyed, rows}};
    for (const std::string& note : writeJetFile(path, description))
        ADD_FAILURE() << note;

    const jet4::Tally tally = jet4::compareIndexes(path);
    for (const schema::Field& f : keyed.fields) {
        if (keyColumn(f)) {
            EXPECT_EQ(tally.columnsOfType.count(f.type), 1u) << f.name;
        }
    }
    EXPECT_EQ(tally.matching, tally.entries);
    for (const std::string& mismatch : tally.mismatches)
        ADD_FAILURE() << mismatch;
}

// A Boolean field given values of other kinds: Yes for every value that is
// not Null and not zero, the same in the row (its null mask) and in the
// field's index key, whatever the kind (a Currency's scaled whole number
// once gave Yes in the row and No in the key).
TEST(WrittenFile, ABooleanGivenAnotherKindIsTheSameInTheRowAndInItsIndex)
{
    struct Case {
        Value given;
        bool yes;
    };
    const Case cases[] = {
        {currency(10000), true}, {currency(1), true}, {currency(0), false}, {real(0.5), true},
        {real(0), false},        {single(-2), true},  {whole(3), true},     {whole(0), false},
        {boolean(true), true},   {boolean(false), false}, {null(), false},
    };
    JetTable flags{table("Flags", {field("ID", dbLong), field("Flag", dbBoolean)},
                         {index("PrimaryKey", "+ID", kPrimaryKey), index("Flag", "+Flag;+ID")})};
    for (std::size_t r = 0; r < std::size(cases); ++r)
        flags.rows.push_back({whole(static_cast<std::int64_t>(r)), cases[r].given});
    JetDescription description;
    description.tables = {flags};
    TempFolder folder;
    const std::string path = folder.file("flags.mdb");
    EXPECT_TRUE(writeJetFile(path, description).empty());

    const std::vector<Row> back = allRowsOf(path, jetDatabaseOf(description).tables[0]);
    ASSERT_EQ(back.size(), std::size(cases));
    for (std::size_t r = 0; r < back.size(); ++r)
        EXPECT_EQ(schema::canonicalText(back[r][1]), cases[r].yes ? "true" : "false")
            << "row " << r << ": " << schema::canonicalText(cases[r].given);

    // Each entry of the Flag index re-encoded from its row's stored Boolean.
    const jet4::Tally tally = jet4::compareIndexes(path);
    EXPECT_EQ(tally.columnsOfType.at(dbBoolean), std::size(cases));
    EXPECT_EQ(tally.matching, tally.entries);
    for (const std::string& mismatch : tally.mismatches)
        ADD_FAILURE() << mismatch;
}

} // namespace
} // namespace kelvara::jetwriter
