// Complex fields made tables of their own in the three engines, from a
// schema and rows made here: a multi-valued Long field, an attachment field
// and the version history of an append-only memo, one of them given a
// numbered table as its name is taken. The
// foreign key holds: a value without its row is refused, and deleting a
// row deletes its values.
#include "common/engine_servers.h"
#include "common/schema_builders.h"
#include "schema/row_value.h"
#include "selection/selection.h"
#include "sqlgen/complex_tables.h"
#include "targets/make_target.h"
#include "targets/target.h"
#include "targets/target_address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>

namespace {

using namespace kelvara;
using kelvara::testing::Engine;
using schema::Value;

// The order of the fields matters to the tests: Codes, Files and History are fields 1, 2 and 3 of
// Tags, and tagsRows gives its cells in the same order.
schema::Snapshot tagsSnapshot()
{
    using namespace kelvara::testing;
    // The field itself is only a 4-byte complex id; valueFields describes the columns that each of
    // its values brings to the table made for it.
    schema::Field codes = field("Codes", schema::dbComplexLong, 4, schema::dbFixedField);
    codes.valueFields = {field("Value", schema::dbLong, 4, schema::dbFixedField)};
    schema::Field files = field("Files", schema::dbAttachment, 4, schema::dbFixedField);
    files.valueFields = {field("FileData", schema::dbLongBinary, 0, schema::dbVariableField),
                         field("FileName", schema::dbText, 255, schema::dbVariableField)};
    // An append-only memo's history: each text it held and when.
    schema::Field history = field("History", schema::dbAttachment, 4, schema::dbFixedField);
    // It has the same type as Files, so only its value fields set it apart. Its Notes column
    // shares its name with the memo field of Tags, but lands in another table.
    history.valueFields = {field("Notes", schema::dbMemo, 0, schema::dbVariableField),
                           field("Modified", schema::dbDate, 8, schema::dbFixedField)};
    schema::Snapshot snapshot;
    snapshot.name = "tags.accdb";
    snapshot.tables = {
        table("Tags", {field("ID", schema::dbLong, 4, schema::dbFixedField), codes, files, history,
                       field("Notes", schema::dbMemo, 0, schema::dbVariableField)},
              {index("PrimaryKey", "+ID", kPrimaryKey)}),
        // Takes the name the values of Codes would have.
        table("Tags_Codes", {field("Note", schema::dbText, 50, schema::dbVariableField)}),
    };
    snapshot.objects = {{"Tags"}, {"Tags_Codes"}};
    return snapshot;
}

// The rows of each moved table, by name.
std::map<std::string, std::vector<schema::Row>> tagsRows()
{
    constexpr auto Text = schema::ValueKind::Text;
    constexpr auto DateTime = schema::ValueKind::DateTime;
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end. The literal is split because the b of "binary" is a hex digit and would be read as part
    // of \xff. 3 bytes and 6 letters make 9.
    const std::string file("\0\x01\xff" "binary", 9);
    // The cells after the ID in Tags are complex ids, and the first cell of each value's row
    // repeats one. Row 1 has Codes 10, which owns the values 7 and INT32_MIN; row 2 has Codes 11,
    // which owns INT32_MAX. The id 31 of row 2's History has no values at all.
    return {
        {"Tags",
         {{Value::whole(1), Value::whole(10), Value::whole(20), Value::whole(30), Value::textual(Text, "second")},
          {Value::whole(2), Value::whole(11), Value::whole(21), Value::whole(31), Value::null()}}},
        {"Tags_Codes", {{Value::textual(schema::ValueKind::Text, "kept")}}},
        {"Tags_Codes_2",
         {{Value::whole(10), Value::whole(7)}, {Value::whole(10), Value::whole(INT32_MIN)}, {Value::whole(11), Value::whole(INT32_MAX)}}},
        {"Tags_Files",
         {{Value::whole(20), Value::textual(schema::ValueKind::Binary, file), Value::textual(schema::ValueKind::Text, "a.bin")},
          {Value::whole(21), Value::null(), Value::textual(schema::ValueKind::Text, "b.txt")}}},
        {"Tags_History",
         {{Value::whole(30), Value::textual(Text, "first"), Value::textual(DateTime, "2011-09-12 21:22:25")},
          {Value::whole(30), Value::textual(Text, "second"), Value::textual(DateTime, "2011-09-12 21:22:33")}}},
    };
}

TEST(ComplexTables, EachMovedComplexFieldGetsATableAfterTheList)
{
    const schema::Snapshot snapshot = tagsSnapshot();
    selection::SelectionState selection = selection::selectionFromSnapshot(snapshot);
    const auto split = sqlgen::withComplexTables(snapshot, selection);
    ASSERT_TRUE(split.has_value());
    // Tags_Codes would be the name, but a plain table of the snapshot has it, so the number 2 is
    // added.
    const auto* codes = split->snapshot.findTableDef("Tags_Codes_2");
    ASSERT_NE(codes, nullptr);
    EXPECT_EQ(codes->valuesOfTable, "Tags");
    EXPECT_EQ(codes->valuesOfField, "Codes");
    EXPECT_TRUE(sqlgen::isNumberedValuesTable(*codes));
    // A values' table starts with the complex id, in a column named after the field, and the value
    // fields follow.
    ASSERT_EQ(codes->fields.size(), 2u);
    EXPECT_EQ(codes->fields[0].name, "Codes");
    EXPECT_EQ(codes->fields[1].type, schema::dbLong);
    const auto* files = split->snapshot.findTableDef("Tags_Files");
    ASSERT_NE(files, nullptr);
    EXPECT_FALSE(sqlgen::isNumberedValuesTable(*files));
    // The field itself holds the complex id; nothing complex is left.
    const auto& tags = split->snapshot.tableDef("Tags");
    EXPECT_EQ(tags.fields[1].type, schema::dbLong);
    EXPECT_FALSE(tags.fields[1].isComplex());
    // The new tables come after the entries already in the selection, and History is the last
    // complex field of Tags.
    EXPECT_EQ(split->selection.entries.back().name, "Tags_History");

    // A field left out of the selection gets no table; with none left, nothing changes.
    selection.fieldClicked(0, 1, false);
    // Entry 0 is Tags, and field 1 is Codes. The clicks add up on the same selection, so after
    // fields 2 and 3 below no complex field is left and the result is empty.
    const auto withoutCodes = sqlgen::withComplexTables(snapshot, selection);
    ASSERT_TRUE(withoutCodes.has_value());
    EXPECT_EQ(withoutCodes->snapshot.findTableDef("Tags_Codes_2"), nullptr);
    selection.fieldClicked(0, 2, false);
    selection.fieldClicked(0, 3, false);
    EXPECT_FALSE(sqlgen::withComplexTables(snapshot, selection).has_value());
}

class ComplexTablesInEngines : public ::testing::TestWithParam<Engine> {};

// Quotes inside a name aren't doubled, so this suits only plain names like the ones used here.
std::string quotedIn(Engine engine, const std::string& name)
{
    return engine == Engine::MariaDB ? "`" + name + "`" : "\"" + name + "\"";
}

TEST_P(ComplexTablesInEngines, ValuesArriveAndTheirForeignKeyHolds)
{
    KW_ENGINE_DATABASE_GTEST(fresh, GetParam());
    const auto q = [&](const std::string& name) { return quotedIn(GetParam(), name); };
    const schema::Snapshot snapshot = tagsSnapshot();
    const selection::SelectionState selection = selection::selectionFromSnapshot(snapshot);
    // The plan is made from the snapshot as it was, with no call to withComplexTables here; the
    // split happens inside planMove, as the table count below shows.
    const targets::MovePlan plan = targets::planMove(snapshot, selection);
    auto rows = tagsRows();
    // Together with rows.at in the loop, which throws for a name it doesn't have, this holds the
    // plan to the five tables of tagsRows.
    ASSERT_EQ(plan.tables.size(), rows.size());

    auto target = targets::makeTarget(targets::parseTargetAddress(fresh.uri()), {.replace = true});
    target->begin(plan);
    target->createStructure();
    // The target knows a table by its index in the plan, while the rows are looked up by name, so
    // the order of the plan doesn't matter to the test.
    for (std::size_t t = 0; t < plan.tables.size(); ++t) {
        const auto& made = rows.at(plan.tables[t].table->name);
        const auto count = static_cast<std::int64_t>(made.size());
        target->startTable(t, count);
        target->putRows(t, made);
        target->endTable(t, count, true);
    }
    const targets::FinishReport report = target->finish();
    EXPECT_TRUE(report.leftOut.empty());
    // The report says what each values' table holds, and why one is numbered.
    const std::string numbered = "table " + q("Tags_Codes_2") + " holds the values of field " + q("Codes") +
                                 " of table " + q("Tags") + ", a row each, under its complex id (numbered: the name " +
                                 q("Tags_Codes") + " is taken)";
    // Counted rather than searched for, so a note given twice fails too.
    EXPECT_EQ(std::count(report.notes.begin(), report.notes.end(), numbered), 1);
    for (const char* values : {"Tags_Files", "Tags_History"})
        EXPECT_EQ(std::count_if(report.notes.begin(), report.notes.end(),
                                [&](const std::string& note) { return note.find(q(values) + " holds the values") != std::string::npos; }),
                  1)
            << values;
    // A SQLite file is put in place by the move: opened afresh.
    std::unique_ptr<kelvara::testing::EngineDatabase> reopened;
    if (GetParam() == Engine::SQLite) {
        reopened = kelvara::testing::openSqliteFile(fresh.name());
        ASSERT_NE(reopened, nullptr);
    }
    // The reopened file is owned outside the block above, so this reference stays valid to the end
    // of the test.
    kelvara::testing::EngineDatabase& db = reopened ? *reopened : fresh;

    // Sorted by value and not by id, so INT32_MIN comes first, then 7, then INT32_MAX.
    const auto codes = db.query("SELECT " + q("Codes") + ", " + q("Value") + " FROM " + q("Tags_Codes_2") +
                                " ORDER BY " + q("Value"));
    ASSERT_TRUE(codes.ok()) << codes.error;
    const std::vector<kelvara::testing::TextRow> wantCodes = {
        {"10", "-2147483648"}, {"10", "7"}, {"11", "2147483647"}};
    EXPECT_EQ(codes.rows, wantCodes);
    // Read as lower-case hex, so that the bytes compare as text in each engine; hex() gives
    // capitals, hence lower().
    const std::string fileData = GetParam() == Engine::PostgreSQL ? "encode(\"FileData\", 'hex')"
                                                                  : "lower(hex(" + q("FileData") + "))";
    const auto files = db.query("SELECT " + fileData + " FROM " + q("Tags_Files") + " WHERE " + q("Files") + " = 20");
    ASSERT_TRUE(files.ok()) << files.error;
    ASSERT_EQ(files.rows.size(), 1u);
    // 00 01 ff, then the six letters of "binary": the leading zero byte didn't cut the value
    // short.
    EXPECT_EQ(files.rows[0][0], "0001ff62696e617279");
    const auto kept = db.query("SELECT " + q("Note") + " FROM " + q("Tags_Codes"));
    ASSERT_TRUE(kept.ok()) << kept.error;
    EXPECT_EQ(kept.rows, std::vector<kelvara::testing::TextRow>{{"kept"}});
    const auto history = db.query("SELECT " + q("History") + ", " + q("Notes") + ", " + q("Modified") + " FROM " +
                                  q("Tags_History") + " ORDER BY " + q("Modified"));
    ASSERT_TRUE(history.ok()) << history.error;
    // MariaDB's DATETIME(3) shows its three digits, zeros too.
    const std::string millis = GetParam() == Engine::MariaDB ? ".000" : "";
    const std::vector<kelvara::testing::TextRow> wantHistory = {{"30", "first", "2011-09-12 21:22:25" + millis},
                                                                {"30", "second", "2011-09-12 21:22:33" + millis}};
    EXPECT_EQ(history.rows, wantHistory);

    // SQLite enforces foreign keys per connection and by default not at all, so this has to run on
    // the connection that makes the changes below.
    if (GetParam() == Engine::SQLite) {
        ASSERT_EQ(db.exec("PRAGMA foreign_keys = ON"), "");
    }
    // No row of Tags has 99 as its Codes, only 10 and 11, so the engine must answer with an error.
    EXPECT_NE(db.exec("INSERT INTO " + q("Tags_Codes_2") + " (" + q("Codes") + ", " + q("Value") + ") VALUES (99, 1)"),
              "");
    // Row 1 holds the ids 10, 20 and 30. Its values must go with it from all three tables, without
    // a statement of their own.
    ASSERT_EQ(db.exec("DELETE FROM " + q("Tags") + " WHERE " + q("ID") + " = 1"), "");
    const auto left = db.query("SELECT count(*) FROM " + q("Tags_Codes_2") + " WHERE " + q("Codes") + " = 10");
    ASSERT_TRUE(left.ok()) << left.error;
    EXPECT_EQ(left.rows, std::vector<kelvara::testing::TextRow>{{"0"}});
    // The row left is b.txt under id 21, which belongs to row 2 of Tags.
    const auto leftFiles = db.query("SELECT count(*) FROM " + q("Tags_Files"));
    ASSERT_TRUE(leftFiles.ok()) << leftFiles.error;
    EXPECT_EQ(leftFiles.rows, std::vector<kelvara::testing::TextRow>{{"1"}});
    // Both versions were under id 30, so nothing is left.
    const auto leftHistory = db.query("SELECT count(*) FROM " + q("Tags_History"));
    ASSERT_TRUE(leftHistory.ok()) << leftHistory.error;
    EXPECT_EQ(leftHistory.rows, std::vector<kelvara::testing::TextRow>{{"0"}});
}

// The engine's name becomes the end of the test's name, so it must be unique and made of letters,
// digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Engines, ComplexTablesInEngines,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(kelvara::testing::engineName(info.param)); });

} // namespace
