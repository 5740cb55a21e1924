// Copies of shared databases changed in one value each, as files nobody
// here has seen may hold them, moved in every form: --to into SQLite,
// PostgreSQL and MariaDB, and the --data scripts loaded by the engines' own
// clients. Every row arrives; what the engine can't hold as it was is named
// in the summary.
#include "targets/make_target.h"
#include "targets/move.h"
#include "targets/script_target.h"
#include "targets/target_address.h"

#include "common/engine_dialect.h"
#include "common/engine_servers.h"
#include "common/jet_builder.h"
#include "common/jet_edit.h"
#include "common/temp_folder.h"
#include "common/testdata.h"
#include "schema/schema_reader.h"
#include "selection/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <tuple>

using namespace kelvara;
using namespace kelvara::testing;
namespace jet = kelvara::testing::jet;

namespace {

enum class Form { Move, DataScript };

// The row of the table whose first fixed column (its key) holds `id`.
jet::Row rowWithId(const jet::JetFile& file, std::size_t tdef, const jet::Column& key, std::uint32_t id)
{
    for (const jet::Row& row : file.rows(tdef))
        if (jet::le32(file.bytes(), file.span(row, key).first) == id)
            return row;
    throw std::runtime_error("no row " + std::to_string(id));
}

void putDouble(std::string& bytes, std::size_t at, double value)
{
    char raw[8];
    std::memcpy(raw, &value, 8);
    bytes.replace(at, 8, raw, 8);
}

class EditedFilesTest : public ::testing::TestWithParam<std::tuple<Engine, Form>> {
protected:
    Engine engine() const { return std::get<0>(GetParam()); }

    // The edited copy of a shared file; "" (and the test skipped or failed) without it.
    std::string editedCopy(const std::string& path, const std::function<void(jet::JetFile&)>& edit)
    {
        jet::JetFile file(readWholeFile(path));
        edit(file);
        return folder_.write("edited.mdb", file.bytes());
    }

    // The move of the whole file in the test's form into db; its summary.
    targets::MoveSummary moveFile(const std::string& path, EngineDatabase& db)
    {
        const schema::Snapshot snapshot = schema::readSnapshot(path);
        const selection::SelectionState selection = selection::selectionFromSnapshot(snapshot);
        const targets::MovePlan plan = targets::planMove(snapshot, selection);
        if (std::get<1>(GetParam()) == Form::Move) {
            const auto target = targets::makeTarget(targets::parseTargetAddress(db.uri()), {.replace = true});
            return targets::moveDatabase(path, plan, *target);
        }
        const std::string script = folder_.file("script.sql");
        std::FILE* out = std::fopen(script.c_str(), "wb");
        const targets::ScriptSink sink = [out](std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); };
        targets::MoveSummary summary = targets::writeDataScript(dialectOf(engine()), path, plan, sink);
        std::fclose(out);
        if (summary.succeeded()) {
            const ClientRun loaded = db.runClient(script);
            if (loaded.status != 0)
                summary.failure = support::Failure{support::FailureKind::NotWritten,
                                                   "the client stopped: " + loaded.output.substr(0, 1000)};
        }
        return summary;
    }

    QueryResult query(EngineDatabase& db, const std::string& sql)
    {
        if (db.engine() != Engine::SQLite)
            return db.query(sql);
        std::string error;
        const auto file = openSqliteFile(db.name(), &error);
        return file ? file->query(sql) : QueryResult{error, {}, {}};
    }

    // A statement run on what the move made (SQLite: on the file in place,
    // its foreign keys enforced); the engine's refusal, "" when it ran.
    std::string exec(EngineDatabase& db, const std::string& sql)
    {
        if (db.engine() != Engine::SQLite)
            return db.exec(sql);
        std::string error;
        const auto file = openSqliteFile(db.name(), &error);
        return file ? file->exec("PRAGMA foreign_keys = ON; " + sql) : error;
    }

    TempFolder folder_;
};

TEST_P(EditedFilesTest, ANullInARequiredFieldMovesAndItsNotNullIsNamed)
{
    // Departments.Name is Required; Access keeps the Null of a row written
    // before it was set.
    const BuiltDatabase source(staffDatabase());
    const std::string path = editedCopy(source, [](jet::JetFile& f) {
        const std::size_t tdef = f.definitionPage("Departments");
        f.setNull(rowWithId(f, tdef, f.column(tdef, "DeptID"), 1), f.column(tdef, "Name"));
    });
    KW_ENGINE_DATABASE_GTEST(db, engine());
    const targets::MoveSummary summary = moveFile(path, db);
    ASSERT_TRUE(summary.succeeded()) << targets::summaryLine(summary);
    const Engine e = engine();
    const QueryResult rows = query(db, "SELECT " + quoted(e, "DeptID") + ", " + quoted(e, "Name") + " FROM " +
                                           quoted(e, "Departments") + " ORDER BY 1");
    ASSERT_TRUE(rows.ok()) << rows.error;
    EXPECT_EQ(rows.rows, (std::vector<TextRow>{{"1", std::nullopt}, {"2", "Sales"}}));
    EXPECT_NE(targets::summaryLine(summary).find("not made: NOT NULL " + quoted(e, "Name") +
                                                 " on 'Departments' (1 row breaks it)"),
              std::string::npos)
        << targets::summaryLine(summary);
    // The foreign keys that refer to the table are still made.
    EXPECT_NE(exec(db, "INSERT INTO " + quoted(e, "Employees") + " (" + quoted(e, "DeptID") + ") VALUES (999999)"), "");
}

TEST_P(EditedFilesTest, ARequiredFieldWithoutNullsIsNotNull)
{
    const BuiltDatabase path(staffDatabase());
    KW_ENGINE_DATABASE_GTEST(db, engine());
    const targets::MoveSummary summary = moveFile(path, db);
    ASSERT_TRUE(summary.succeeded()) << targets::summaryLine(summary);
    const Engine e = engine();
    EXPECT_NE(exec(db, "INSERT INTO " + quoted(e, "Departments") + " (" + quoted(e, "Name") + ") VALUES (NULL)"), "");
}

TEST_P(EditedFilesTest, NumbersWithoutAValueAndFractionsOfASecond)
{
    // Values.Measure (a Double) of row 1 NaN, of row 2 -0; Stamp of row 4 a
    // millisecond before midnight.
    KW_TESTDATA_GTEST(source, "datatypes.mdb");
    const std::string path = editedCopy(source, [](jet::JetFile& f) {
        const std::size_t tdef = f.definitionPage("Values");
        const jet::Column id = f.column(tdef, "ID");
        const jet::Column measure = f.column(tdef, "Measure");
        putDouble(f.bytes(), f.span(rowWithId(f, tdef, id, 1), measure).first,
                  std::numeric_limits<double>::quiet_NaN());
        putDouble(f.bytes(), f.span(rowWithId(f, tdef, id, 2), measure).first, -0.0);
        putDouble(f.bytes(), f.span(rowWithId(f, tdef, id, 4), f.column(tdef, "Stamp")).first,
                  36525.0 + 86399.999 / 86400); // 1999-12-31 23:59:59.999
    });
    KW_ENGINE_DATABASE_GTEST(db, engine());
    const targets::MoveSummary summary = moveFile(path, db);
    ASSERT_TRUE(summary.succeeded()) << targets::summaryLine(summary);
    const Engine e = engine();
    const QueryResult rows = query(db, "SELECT " + quoted(e, "Measure") + ", " + quoted(e, "Stamp") + " FROM " +
                                           quoted(e, "Values") + " WHERE " + quoted(e, "ID") + " IN (1, 2, 4) ORDER BY " +
                                           quoted(e, "ID"));
    ASSERT_TRUE(rows.ok()) << rows.error;
    ASSERT_EQ(rows.rows.size(), 3u);
    const std::string line = targets::summaryLine(summary);
    const std::string measure = quoted(e, "Values") + "." + quoted(e, "Measure");
    switch (e) {
    case Engine::PostgreSQL:
        EXPECT_EQ(rows.rows[0][0], "NaN");
        EXPECT_EQ(rows.rows[1][0], "-0");
        EXPECT_EQ(line.find("1 NaN"), std::string::npos) << line;
        break;
    case Engine::SQLite:
    case Engine::MariaDB:
        EXPECT_EQ(rows.rows[0][0], std::nullopt);
        EXPECT_NE(line.find("1 NaN in " + measure), std::string::npos) << line;
        EXPECT_NE(line.find("1 -0 in " + measure), std::string::npos) << line;
        break;
    }
    EXPECT_EQ(rows.rows[2][1], "1999-12-31 23:59:59.999");
}

// One entry of a property block: its length, a flag, the value's type, the
// index of its name in the blob's name list, the value's length, the value.
std::string propertyEntry(unsigned nameIndex, const std::string& value)
{
    std::string entry;
    jet::put16(entry.append(2, '\0'), 0, static_cast<std::uint32_t>(value.size() + 8));
    entry += '\x01';
    entry += '\x0a'; // text
    entry.append(4, '\0');
    jet::put16(entry, 4, nameIndex);
    jet::put16(entry, 6, static_cast<std::uint32_t>(value.size()));
    return entry + value;
}

TEST_P(EditedFilesTest, ATablesOwnValidationRuleIsReadAndItsBreakingRowsCounted)
{
    // Employees.Salary's property block becomes the table's own (a block
    // without a name), its rule one that compares two fields and that the
    // row of EmpID 3 (Salary 0, not Active) breaks.
    KW_TESTDATA_GTEST(source, "relations.mdb");
    const std::string path = editedCopy(source, [](jet::JetFile& f) {
        std::string& bytes = f.bytes();
        const std::size_t oldRule = bytes.find(jet::utf16(">=0 And <1000000"));
        if (oldRule == std::string::npos)
            throw std::runtime_error("no rule of Salary");
        // Its name, its text's entry (19 characters), its rule's entry.
        const std::size_t name = oldRule - 8 - (8 + 38) - 12;
        if (bytes.substr(name, 12) != jet::utf16("Salary") || jet::le16(bytes, name - 2) != 12)
            throw std::runtime_error("the block of Salary is not as expected");
        const std::size_t end = oldRule + 32;
        std::string entries = propertyEntry(2, jet::utf16("[Salary]>0 Or [Active]")) +
                              propertyEntry(1, jet::utf16("Too low"));
        // The rest: an entry of a name the list doesn't have, which is skipped.
        entries += propertyEntry(0xFFFF, std::string(end - name - entries.size() - 8, '\0'));
        jet::put16(bytes, name - 2, 0);
        bytes.replace(name, entries.size(), entries);
    });
    const schema::Snapshot snapshot = schema::readSnapshot(path);
    const auto employees = std::find_if(snapshot.tables.begin(), snapshot.tables.end(),
                                        [](const schema::TableDef& t) { return t.name == "Employees"; });
    ASSERT_NE(employees, snapshot.tables.end());
    EXPECT_EQ(employees->validationRule, "[Salary]>0 Or [Active]");
    EXPECT_EQ(employees->validationText, "Too low");
    EXPECT_TRUE(snapshot.damage.empty()) << snapshot.damage.front();
    KW_ENGINE_DATABASE_GTEST(db, engine());
    const targets::MoveSummary summary = moveFile(path, db);
    ASSERT_TRUE(summary.succeeded()) << targets::summaryLine(summary);
    const Engine e = engine();
    const QueryResult rows = query(db, "SELECT COUNT(*) FROM " + quoted(e, "Employees"));
    ASSERT_TRUE(rows.ok()) << rows.error;
    EXPECT_EQ(rows.rows.at(0).at(0), "3");
    const std::string line = targets::summaryLine(summary);
    EXPECT_NE(line.find("not made: CHECK " + quoted(e, "Employees_rule")), std::string::npos) << line;
    EXPECT_NE(line.find("on 'Employees' (1 row breaks it)"), std::string::npos) << line;
}

// The writer's own file with a table rule: the reader reads it back, and the
// table CHECK's breaking row is counted in every form.
TEST_P(EditedFilesTest, ATableRuleOfAWrittenFileIsReadAndItsBreakingRowCounted)
{
    schema::TableDef orders = table("Orders", {field("ID", dbLong), field("Ordered", dbDate), field("Shipped", dbDate)},
                                    {index("PrimaryKey", "+ID", kPrimaryKey)});
    orders.validationRule = "[Shipped]>=[Ordered]";
    orders.validationText = "Ships after it is ordered";
    JetDescription shop;
    shop.tables = {{orders,
                    {{whole(1), date("2024-01-01 00:00:00"), date("2024-01-02 00:00:00")},
                     {whole(2), date("2024-01-05 00:00:00"), date("2024-01-03 00:00:00")}}}};
    const std::string path = folder_.file("shop.mdb");
    writeJetFile(path, shop);
    const schema::Snapshot snapshot = schema::readSnapshot(path);
    ASSERT_EQ(snapshot.tables.size(), 1u);
    EXPECT_EQ(snapshot.tables[0].validationRule, orders.validationRule);
    EXPECT_EQ(snapshot.tables[0].validationText, orders.validationText);
    KW_ENGINE_DATABASE_GTEST(db, engine());
    const targets::MoveSummary summary = moveFile(path, db);
    ASSERT_TRUE(summary.succeeded()) << targets::summaryLine(summary);
    const Engine e = engine();
    const QueryResult rows = query(db, "SELECT COUNT(*) FROM " + quoted(e, "Orders"));
    ASSERT_TRUE(rows.ok()) << rows.error;
    EXPECT_EQ(rows.rows.at(0).at(0), "2");
    const std::string line = targets::summaryLine(summary);
    EXPECT_NE(line.find("not made: CHECK " + quoted(e, "Orders_rule")), std::string::npos) << line;
    EXPECT_NE(line.find("on 'Orders' (1 row breaks it)"), std::string::npos) << line;
}

// Characters of the Basic Multilingual Plane as a Jet 4 file stores them
// (UTF-16LE), and the same as UTF-8.
std::string utf16Of(char32_t c, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}
std::string utf8Of(const char* c, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += c;
    return out;
}

// Two names of the same length in UTF-16, made of characters of 3 bytes in
// UTF-8 (over 63 bytes) and the same in their first 21: PostgreSQL keeps 63
// bytes, so the second gets 20 characters and a number there.
TEST_P(EditedFilesTest, ColumnsTheSameInTheirFirst63BytesKeepTheirValues)
{
    KW_TESTDATA_GTEST(source, "test2V2000.mdb");
    const std::string path = editedCopy(source, [](jet::JetFile& f) {
        const std::size_t tdef = f.definitionPage("MSP_PROJECTS");
        f.bytes().replace(f.column(tdef, "PROJ_OPT_MINUTES_PER_DAY").nameAt, 48, utf16Of(U'字', 24));
        f.bytes().replace(f.column(tdef, "PROJ_OPT_MINUTES_PER_WEEK").nameAt, 50, utf16Of(U'字', 25));
    });
    KW_ENGINE_DATABASE_GTEST(db, engine());
    const targets::MoveSummary summary = moveFile(path, db);
    ASSERT_TRUE(summary.succeeded()) << targets::summaryLine(summary);
    const Engine e = engine();
    const std::string second = e == Engine::PostgreSQL ? utf8Of("字", 20) + "_2" : utf8Of("字", 25);
    const QueryResult rows = query(db, "SELECT " + quoted(e, utf8Of("字", 24)) + ", " + quoted(e, second) + " FROM " +
                                           quoted(e, "MSP_PROJECTS"));
    ASSERT_TRUE(rows.ok()) << rows.error;
    EXPECT_EQ(rows.rows, (std::vector<TextRow>{{"480", "2400"}}));
    const std::string line = targets::summaryLine(summary);
    if (e == Engine::PostgreSQL) {
        EXPECT_NE(line.find("column '" + utf8Of("字", 25) + "' of table 'MSP_PROJECTS' is " + quoted(e, second) +
                            ": PostgreSQL keeps 63 bytes"),
                  std::string::npos)
            << line;
    }
}

TEST_P(EditedFilesTest, TablesTheSameInTheirFirst63BytesAreBothMade)
{
    KW_TESTDATA_GTEST(source, "testIndexPropertiesV2000.mdb");
    const std::string path = editedCopy(source, [](jet::JetFile& f) {
        for (const auto& [name, last] : {std::pair{"TableIgnoreNulls1_temp", U'一'}, std::pair{"TableIgnoreNulls2_temp", U'二'}}) {
            const jet::Row row = f.catalogRow(name);
            const auto [first, end] = f.span(row, f.column(2, "Name"));
            f.bytes().replace(first, end - first, utf16Of(U'表', 21) + utf16Of(last, 1));
        }
    });
    KW_ENGINE_DATABASE_GTEST(db, engine());
    const targets::MoveSummary summary = moveFile(path, db);
    ASSERT_TRUE(summary.succeeded()) << targets::summaryLine(summary);
    const Engine e = engine();
    const std::string firstName = utf8Of("表", 21) + "一";
    const std::string secondName = e == Engine::PostgreSQL ? utf8Of("表", 20) + "_2" : utf8Of("表", 21) + "二";
    for (const std::string& table : {firstName, secondName}) {
        const QueryResult count = query(db, "SELECT COUNT(*) FROM " + quoted(e, table));
        ASSERT_TRUE(count.ok()) << count.error;
        EXPECT_EQ(count.rows.at(0).at(0), "0");
    }
    const std::string line = targets::summaryLine(summary);
    EXPECT_EQ(summary.tables, schema::readSnapshot(path).tables.size()) << line;
    if (e == Engine::PostgreSQL) {
        EXPECT_NE(line.find("table '" + utf8Of("表", 21) + "二' is " + quoted(e, secondName)),
                  std::string::npos)
            << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EnginesAndForms, EditedFilesTest,
    ::testing::Combine(::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB),
                       ::testing::Values(Form::Move, Form::DataScript)),
    [](const auto& info) {
        return std::string(engineName(std::get<0>(info.param))) +
               (std::get<1>(info.param) == Form::Move ? "_To" : "_DataScript");
    });

} // namespace
