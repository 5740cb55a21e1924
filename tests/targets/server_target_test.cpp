// The PostgreSQL and MySQL/MariaDB targets against the test servers: the
// shared databases moved and every value compared with expected/rows/; the
// foreign keys hold, a new row gets max + 1, every view gives the same rows in
// PostgreSQL, MariaDB and SQLite; a target that holds a table of
// the same name, a refused login, a cancel and a damaged data page each end
// with their message and leave nothing made behind. A schema too large for
// one PostgreSQL transaction is moved (and loaded by psql) in parts, and a
// failure or a cancel late in such a move leaves none of it.
#include "targets/move.h"
#include "targets/script_target.h"
#include "targets/make_target.h"
#include "targets/server_target.h"

#include "common/engine_dialect.h"
#include "common/engine_servers.h"
#include "common/expected_rows.h"
#include "common/jet_builder.h"
#include "common/temp_folder.h"
#include "common/given_password.h"
#include "common/testdata.h"
#include "selection/selection.h"
#include "schema/row_value.h"
#include "schema/schema_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace kelvara;
using namespace kelvara::testing;
using targets::MoveSummary;

namespace {

std::unique_ptr<targets::Target> targetFor(Engine engine, const std::string& uri, const std::string& schema = {})
{
    const targets::TargetAddress address = targets::parseTargetAddress(uri);
    return engine == Engine::PostgreSQL ? targets::makePostgresTarget(address, schema)
                                        : targets::makeMySqlTarget(address);
}

// A database opened as the window opens it, everything selected.
struct OpenDatabase {
    schema::Snapshot snapshot;
    selection::SelectionState selection;

    explicit OpenDatabase(const std::string& path) : snapshot(schema::readSnapshot(path))
    {
        selection.entries = selection::ObjectListFromSnapshot(snapshot);
        selection.selectAllObjects();
    }
};

// Stops the move after the first chunk of rows.
class CancelAfterFirstRows : public targets::MoveObserver {
public:
    void rowsMoved(const std::string&, std::int64_t, std::int64_t) override { rowsSeen_ = true; }
    bool cancelRequested() override { return rowsSeen_; }

private:
    bool rowsSeen_ = false;
};

MoveSummary move(const std::string& path, targets::Target& target, targets::MoveObserver* observer = nullptr)
{
    const OpenDatabase db(path);
    const targets::MovePlan plan = targets::planMove(db.snapshot, db.selection);
    return targets::moveDatabase(path, plan, target, observer);
}

// A date and time with at most 6 digits of its fraction (what PostgreSQL
// and MySQL hold: the 7th of Date/Time Extended is cut), and no trailing
// zeros.
std::string microsecondsAtMost(std::string text)
{
    const std::size_t point = text.find('.');
    if (point == std::string::npos)
        return text;
    text.resize(std::min(text.size(), point + 7));
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// A date and time as the canonical text has it: MariaDB shows a DATETIME(3)
// with all three digits of its fraction, zeros too.
std::string withoutZeroFraction(std::string text)
{
    const bool dateTime = text.size() > 20 && text[4] == '-' && text[10] == ' ' && text[13] == ':' && text[19] == '.';
    if (!dateTime)
        return text;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// The values of the expected file the engines can't keep whole: dates and
// times with a 7th digit of the second's fraction.
std::int64_t valuesBeyondMicroseconds(const std::string& expectedFile)
{
    std::int64_t count = 0;
    for (const auto& table : kelvara::testing::readExpectedRows(expectedFile))
        for (const auto& row : table.rows)
            for (std::size_t c = 0; c < row.size(); ++c)
                if (table.table.types.at(c) == "EXT_DATE_TIME" && row[c].kind == ExpectedValue::Kind::String &&
                    microsecondsAtMost(row[c].text).size() < row[c].text.size())
                    ++count;
    return count;
}

// The canonical text of a value as the engine gives it back, for a column
// of the expected file's type.
std::optional<std::string> canonicalFromEngine(Engine engine, const std::string& type, const TextValue& value)
{
    if (!value)
        return std::nullopt;
    const std::string& text = *value;
    if (type == "BOOLEAN")
        return text == "t" || text == "1" ? "true" : "false";
    if (type == "MONEY" || type == "NUMERIC") {
        std::string number = text;
        if (number.find('.') != std::string::npos) {
            while (number.back() == '0')
                number.pop_back();
            if (number.back() == '.')
                number.pop_back();
        }
        return number == "-0" ? "0" : number;
    }
    if (type == "FLOAT")
        return schema::singleText(std::strtof(text.c_str(), nullptr));
    if (type == "DOUBLE")
        return schema::doubleText(std::strtod(text.c_str(), nullptr));
    if (type == "BINARY" || type == "OLE")
        return engine == Engine::PostgreSQL ? text.substr(2) /* \x... */ : schema::hexText(text);
    if (type == "EXT_DATE_TIME")
        return microsecondsAtMost(text);
    if (type == "GUID") {
        std::string upper = text;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        return upper;
    }
    if (type == "SHORT_DATE_TIME")
        return withoutZeroFraction(text);
    return text;
}

// The select list that gives each column back exactly: MariaDB prints a
// FLOAT with 6 digits, its DOUBLE form holds the float exactly.
std::string selectList(Engine engine, const ExpectedTable& table)
{
    std::string list;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        const std::string name = quoted(engine, table.columns[c]);
        list += (c ? ", " : "") +
                (engine == Engine::MariaDB && table.types[c] == "FLOAT" ? "CAST(" + name + " AS DOUBLE)" : name);
    }
    return list;
}

using CanonicalRow = std::vector<std::optional<std::string>>;

std::string rowText(const CanonicalRow& row)
{
    std::string text;
    for (const auto& v : row) {
        const std::string value = v ? "'" + (v->size() > 60 ? v->substr(0, 60) + "..." : *v) + "'" : "NULL";
        text += (text.empty() ? "" : ", ") + value;
    }
    return "(" + text + ")";
}

// Compares every row of every table of the expected file with what the
// database holds, without regard to row order (the engines return rows in
// their own order); "" when all are equal, else the first differences.
std::string compareWithExpected(EngineDatabase& db, const std::string& expectedFile)
{
    std::string differences;
    int reported = 0;
    ExpectedRowsFile file(expectedFile);
    if (!file.opened())
        return "can't read " + expectedFile;
    bool more = file.next();
    while (more) {
        if (!file.atTable())
            return "a row before a table header in " + expectedFile;
        const ExpectedTable table = file.table();
        std::vector<CanonicalRow> expected;
        while ((more = file.next()) && !file.atTable()) {
            CanonicalRow row;
            for (std::size_t c = 0; c < file.row().size(); ++c) {
                auto value = expectedCanonical(file.row()[c], table.types.at(c));
                if (value && table.types.at(c) == "EXT_DATE_TIME")
                    value = microsecondsAtMost(*value);
                row.push_back(std::move(value));
            }
            expected.push_back(std::move(row));
        }
        const QueryResult result =
            db.query("SELECT " + selectList(db.engine(), table) + " FROM " + quoted(db.engine(), table.name));
        if (!result.ok()) {
            differences += "'" + table.name + "': " + result.error + "\n";
            continue;
        }
        std::vector<CanonicalRow> actual;
        for (const TextRow& row : result.rows) {
            CanonicalRow canonical;
            for (std::size_t c = 0; c < row.size(); ++c)
                canonical.push_back(
                    asTheReferenceGivesIt(table.types.at(c), canonicalFromEngine(db.engine(), table.types.at(c), row[c])));
            actual.push_back(std::move(canonical));
        }
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        if (expected.size() != actual.size())
            differences += "'" + table.name + "': " + std::to_string(actual.size()) + " rows instead of " +
                           std::to_string(expected.size()) + "\n";
        std::vector<CanonicalRow> missing;
        std::vector<CanonicalRow> extra;
        std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing));
        std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(extra));
        for (std::size_t i = 0; i < std::max(missing.size(), extra.size()) && reported < 6; ++i, ++reported)
            differences += "'" + table.name + "': expected " + (i < missing.size() ? rowText(missing[i]) : "-") +
                           "\n    got " + (i < extra.size() ? rowText(extra[i]) : "-") + "\n";
    }
    if (!file.error().empty())
        differences += expectedFile + ": " + file.error() + "\n";
    return differences;
}

std::string summaryText(const MoveSummary& summary)
{
    return targets::summaryLine(summary);
}

class ServerTargetTest : public ::testing::TestWithParam<Engine> {};

const std::vector<const char*> movedDatabases = [] {
    std::vector<const char*> names = {"nwind.mdb",   "datatypes.mdb", "relations.mdb",       "relations.accdb",
                                      "edgecases.mdb", "bigdata.mdb", "db2007-oldenc.accdb", "db2013-enc.accdb"};
    names.insert(names.end(), std::begin(kelvara::testing::kRowsOnlyDatabases),
                 std::end(kelvara::testing::kRowsOnlyDatabases));
    return names;
}();

TEST_P(ServerTargetTest, EveryValueArrivesExactly)
{
    for (const char* name : movedDatabases) {
        SCOPED_TRACE(name);
        KW_TESTDATA_GTEST(path, name);
        KW_ENGINE_DATABASE_GTEST(db, GetParam());
        const kelvara::testing::GivenPassword password(kelvara::testing::sharedPassword(name));
        auto target = targetFor(GetParam(), db.uri());
        const MoveSummary summary = move(path, *target);
        EXPECT_EQ(summary.failure, std::nullopt) << support::failureText(summary.failure);
        EXPECT_FALSE(summary.cancelled);
        const std::string expected = testDataFolder() + "/expected/rows/" + name +
                                     (std::string(name) == "bigdata.mdb" ? ".rows.jsonl.gz" : ".rows.jsonl");
        EXPECT_EQ(compareWithExpected(db, expected), "") << summaryText(summary);
        EXPECT_EQ(summary.report.valuesThatLostDigits, valuesBeyondMicroseconds(expected));
    }
}

TEST_P(ServerTargetTest, ForeignKeysHoldAndNewRowsGetTheNextNumber)
{
    const BuiltDatabase path(staffDatabase());
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    auto target = targetFor(GetParam(), db.uri());
    const MoveSummary summary = move(path, *target);
    ASSERT_TRUE(summary.succeeded()) << summaryText(summary);
    EXPECT_TRUE(summary.report.leftOut.empty()) << summaryText(summary);

    const Engine e = GetParam();
    const std::string employees = quoted(e, "Employees");
    const std::string departments = quoted(e, "Departments");
    const std::string deptId = quoted(e, "DeptID");
    const std::string refused = db.exec("INSERT INTO " + employees + " (" + deptId + ") VALUES (999999)");
    EXPECT_NE(refused.find(e == Engine::PostgreSQL ? "violates foreign key constraint" : "foreign key constraint fails"),
              std::string::npos)
        << refused;

    const QueryResult before = db.query("SELECT MAX(" + deptId + ") FROM " + departments);
    ASSERT_TRUE(before.ok()) << before.error;
    const long max = std::stol(before.rows.at(0).at(0).value());
    ASSERT_EQ(db.exec("INSERT INTO " + departments + " (" + quoted(e, "Name") + ") VALUES ('Kelvara Lab')"), "");
    const QueryResult added =
        db.query("SELECT " + deptId + " FROM " + departments + " WHERE " + quoted(e, "Name") + " = 'Kelvara Lab'");
    ASSERT_TRUE(added.ok()) << added.error;
    EXPECT_EQ(added.rows, (std::vector<TextRow>{{std::to_string(max + 1)}}));
}

TEST_P(ServerTargetTest, ConstraintTheRowsBreakIsLeftOutAndCounted)
{
    // An empty Name although its field allows none.
    const BuiltDatabase path(valuesDatabase());
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    auto target = targetFor(GetParam(), db.uri());
    const MoveSummary summary = move(path, *target);
    EXPECT_EQ(summary.failure, std::nullopt) << support::failureText(summary.failure);
    const auto name = std::find_if(summary.report.leftOut.begin(), summary.report.leftOut.end(),
                                   [](const targets::LeftOutConstraint& c) {
                                       return c.description.find("Name") != std::string::npos;
                                   });
    ASSERT_NE(name, summary.report.leftOut.end()) << summaryText(summary);
    EXPECT_EQ(name->table, "Values");
    EXPECT_EQ(name->breakingRows, 1);
    // Left out, so the row that breaks it can still be stored.
    EXPECT_EQ(db.exec("INSERT INTO " + quoted(GetParam(), "Values") + " (" + quoted(GetParam(), "Name") + ") VALUES ('')"),
              "");
    EXPECT_NE(summaryText(summary).find("1 row breaks it"), std::string::npos) << summaryText(summary);
}

TEST_P(ServerTargetTest, TargetHoldingATableOfTheSameNameIsRefusedBeforeAnythingIsWritten)
{
    const BuiltDatabase path(staffDatabase());
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    ASSERT_EQ(db.exec("CREATE TABLE " + quoted(GetParam(), "Projects") + " (x int)"), "");
    auto target = targetFor(GetParam(), db.uri());
    const MoveSummary summary = move(path, *target);
    EXPECT_NE(support::failureText(summary.failure).find("already holds " + quoted(GetParam(), "Projects")), std::string::npos)
        << support::failureText(summary.failure);
    EXPECT_NE(support::failureText(summary.failure).find("nothing was written"), std::string::npos) << support::failureText(summary.failure);
    const QueryResult tables = db.query(GetParam() == Engine::PostgreSQL
                                            ? "SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                              "current_schema()"
                                            : "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                              "DATABASE()");
    ASSERT_TRUE(tables.ok()) << tables.error;
    EXPECT_EQ(tables.rows, (std::vector<TextRow>{{"Projects"}}));
    if (GetParam() != Engine::PostgreSQL)
        return;
    // Where another schema is named: the command line's option, or the
    // window's field.
    EXPECT_NE(support::failureText(summary.failure).find("or load into another schema, named with --target-schema NAME)"), std::string::npos)
        << support::failureText(summary.failure);
    targets::TargetOptions fromTheWindow;
    fromTheWindow.howToNameASchema = targets::kSchemaByDialogField;
    const MoveSummary refused = move(path, *targets::makeTarget(targets::parseTargetAddress(db.uri()), fromTheWindow));
    EXPECT_NE(support::failureText(refused.failure).find("or load into another schema, named in the connection dialog's Schema field)"),
              std::string::npos)
        << support::failureText(refused.failure);
    EXPECT_EQ(support::failureText(refused.failure).find("--target-schema"), std::string::npos) << support::failureText(refused.failure);
}

TEST_P(ServerTargetTest, ARefusalOverManyTablesNamesTheFirstAndCountsTheRest)
{
    const BuiltDatabase path(manyTablesDatabase()); // T00000 .. T00149
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    auto first = targetFor(GetParam(), db.uri());
    ASSERT_TRUE(move(path, *first).succeeded());
    auto again = targetFor(GetParam(), db.uri());
    const MoveSummary summary = move(path, *again);
    EXPECT_NE(support::failureText(summary.failure).find("already holds " + quoted(GetParam(), "T00000") + ", "), std::string::npos)
        << support::failureText(summary.failure);
    EXPECT_NE(support::failureText(summary.failure).find(quoted(GetParam(), "T00009") + " and 140 more; nothing was written"),
              std::string::npos)
        << support::failureText(summary.failure);
    EXPECT_EQ(support::failureText(summary.failure).find("T00010"), std::string::npos) << support::failureText(summary.failure);
}

TEST_P(ServerTargetTest, RefusedLoginSaysWhyWithoutThePassword)
{
    const BuiltDatabase path(staffDatabase());
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    auto target = targetFor(GetParam(), db.passwordUserUri("Qx7-wrong"));
    const MoveSummary summary = move(path, *target);
    EXPECT_NE(support::failureText(summary.failure).find("can't log in"), std::string::npos) << support::failureText(summary.failure);
    EXPECT_EQ(support::failureText(summary.failure).find("Qx7"), std::string::npos) << support::failureText(summary.failure);
    EXPECT_EQ(summary.rows, 0);
}

// What the database holds after a run that must have left nothing.
std::vector<TextRow> tablesLeft(EngineDatabase& db)
{
    const QueryResult result = db.query(db.engine() == Engine::PostgreSQL
                                            ? "SELECT table_schema || '.' || table_name FROM information_schema.tables "
                                              "WHERE table_schema NOT IN ('pg_catalog', 'information_schema')"
                                            : "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                              "DATABASE()");
    EXPECT_TRUE(result.ok()) << result.error;
    return result.rows;
}

std::vector<TextRow> schemasNamed(EngineDatabase& db, const std::string& name)
{
    return db.query("SELECT nspname FROM pg_namespace WHERE nspname = '" + name + "'").rows;
}

TEST_P(ServerTargetTest, CancelledRunLeavesNothing)
{
    const BuiltDatabase path(readingsDatabase());
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    // PostgreSQL into a schema of its own, which must not stay behind either.
    auto target = targetFor(GetParam(), db.uri(), "kw_import");
    CancelAfterFirstRows cancel;
    const MoveSummary summary = move(path, *target, &cancel);
    EXPECT_TRUE(summary.cancelled) << summaryText(summary);
    EXPECT_GT(summary.rows, 0);
    EXPECT_EQ(tablesLeft(db), std::vector<TextRow>{});
    if (GetParam() == Engine::PostgreSQL) {
        EXPECT_EQ(schemasNamed(db, "kw_import"), std::vector<TextRow>{});
    }
}

// Asks to stop once the last table's rows are all read, before the target
// has been finished.
class CancelAfterLastTable : public targets::MoveObserver {
public:
    void tableEnded(const std::string&, const schema::TableReadResult&) override { cancel_ = true; }
    bool cancelRequested() override { return cancel_; }

private:
    bool cancel_ = false;
};

TEST_P(ServerTargetTest, CancelAfterTheLastRowsStillLeavesNothing)
{
    const BuiltDatabase path(partsDatabase());
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    auto target = targetFor(GetParam(), db.uri());
    CancelAfterLastTable cancel;
    const MoveSummary summary = move(path, *target, &cancel);
    EXPECT_TRUE(summary.cancelled) << summaryText(summary);
    EXPECT_EQ(tablesLeft(db), std::vector<TextRow>{});
}

// PostgreSQL only: a MySQL database is its own schema.
TEST(PostgresTargetTest, TargetSchemaIsMadeAndHoldsTheTables)
{
    const BuiltDatabase path(staffDatabase());
    KW_ENGINE_DATABASE_GTEST(db, Engine::PostgreSQL);
    const std::string odd = "Im\"port's";
    auto target = targetFor(Engine::PostgreSQL, db.uri(), odd);
    const MoveSummary summary = move(path, *target);
    ASSERT_TRUE(summary.succeeded()) << summaryText(summary);
    const QueryResult count =
        db.query("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'Im\"port''s'");
    ASSERT_TRUE(count.ok()) << count.error;
    EXPECT_EQ(count.rows, (std::vector<TextRow>{{"8"}}));
    EXPECT_EQ(tablesLeft(db).size(), 8u) << "tables outside the schema";
}

// Adds a CHECK no row passes to a table as soon as the move has made it, from
// a session of its own: the table's first INSERT fails.
class SabotageTable : public targets::MoveObserver {
public:
    SabotageTable(EngineDatabase& db, std::string table) : db_(db), table_(std::move(table)) {}
    void tableStarted(const std::string& table, std::int64_t) override
    {
        if (table == table_)
            error_ = db_.exec("ALTER TABLE " + quoted(Engine::MariaDB, table) + " ADD CONSTRAINT kw_none CHECK (1 = 0)");
    }
    const std::string& error() const { return error_; }

private:
    EngineDatabase& db_;
    std::string table_;
    std::string error_ = "never started";
};

TEST(MySqlTargetTest, FailureDropsWhatWasCommittedAndSaysWhatItWas)
{
    const BuiltDatabase path(staffDatabase());
    KW_ENGINE_DATABASE_GTEST(db, Engine::MariaDB);
    auto target = targetFor(Engine::MariaDB, db.uri());
    SabotageTable sabotage(db, "Employees");
    const MoveSummary summary = move(path, *target, &sabotage);
    ASSERT_EQ(sabotage.error(), "");
    EXPECT_NE(support::failureText(summary.failure).find("MySQL refused a row of 'Employees'"), std::string::npos) << support::failureText(summary.failure);
    // Every table of the run was made before the rows.
    EXPECT_NE(support::failureText(summary.failure).find("MySQL had already committed what this run made (`Assignments`, `Badges`, "
                                   "`Departments`, `Employees`, `Notes`, `Odd \"Parent\" (1)`, `Odd Child`, "
                                   "`Projects`), and it was dropped again"),
              std::string::npos)
        << support::failureText(summary.failure);
    EXPECT_EQ(tablesLeft(db), std::vector<TextRow>{});
}

// A database with `extra` more indexes on each table, on its first column.
struct ManyIndexes {
    schema::Snapshot snapshot;
    selection::SelectionState selection;
    targets::MovePlan plan;

    ManyIndexes(const std::string& path, int extra) : snapshot(schema::readSnapshot(path))
    {
        for (schema::TableDef& table : snapshot.tables)
            for (int i = 0; i < extra; ++i) {
                schema::Index index;
                index.name = std::string("X").append(std::to_string(i)); // no GCC 12 -Wrestrict
                index.fields = (i % 2 ? "+" : "-") + table.fields.at(0).name;
                table.indexes.push_back(index);
            }
        selection.entries = selection::ObjectListFromSnapshot(snapshot);
        selection.selectAllObjects();
        plan = targets::planMove(snapshot, selection);
    }
};

std::vector<TextRow> indexCount(EngineDatabase& db)
{
    return db.query("SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema()").rows;
}

// manyTablesDatabase (150 tables of an identity primary key, two numbers
// and one index) with 80 more indexes on each table: 150 x 84
// relations (each table, its 82 indexes and its sequence), more
// than the test server's lock table holds (max_locks_per_transaction 64, as
// by default, with 80 connections: one transaction ran out at about
// 10,900): moved, or loaded by psql, in parts.
TEST(PostgresTargetTest, ASchemaTooLargeForOneTransactionIsMovedInParts)
{
    const BuiltDatabase path(manyTablesDatabase());
    const ManyIndexes source(path, 80);
    for (const bool script : {false, true}) {
        SCOPED_TRACE(script ? "--sql postgresql --data, loaded by psql" : "--to postgresql");
        KW_ENGINE_DATABASE_GTEST(db, Engine::PostgreSQL);
        if (script) {
            TempFolder folder;
            const std::string file = folder.file("script.sql");
            std::FILE* out = std::fopen(file.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            const targets::ScriptSink sink = [out](std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); };
            const MoveSummary summary = targets::writeDataScript(sqlgen::SqlDialect::PostgreSQL, path, source.plan, sink);
            std::fclose(out);
            ASSERT_TRUE(summary.succeeded()) << summaryText(summary);
            const ClientRun loaded = db.runClient(file);
            ASSERT_EQ(loaded.status, 0) << loaded.output.substr(0, 2000);
        } else {
            auto target = targetFor(Engine::PostgreSQL, db.uri());
            const MoveSummary summary = targets::moveDatabase(path, source.plan, *target);
            ASSERT_TRUE(summary.succeeded()) << summaryText(summary);
            EXPECT_NE(summaryText(summary).find("PostgreSQL: committed in "), std::string::npos) << summaryText(summary);
        }
        EXPECT_EQ(tablesLeft(db).size(), 150u);
        EXPECT_EQ(indexCount(db), (std::vector<TextRow>{{"12300"}}));
        EXPECT_EQ(db.exec("INSERT INTO \"T00149\" (\"Field 001\") VALUES (7)"), "");
        EXPECT_EQ(db.query("SELECT \"ID\" FROM \"T00149\"").rows, (std::vector<TextRow>{{"1"}}));
    }
}

// Makes, from a session of its own, an index of the name the move gives one
// of the last table's, once that table's rows start: the move fails at that
// index, late, with most of its parts committed.
class TakeAnIndexName : public targets::MoveObserver {
public:
    explicit TakeAnIndexName(EngineDatabase& db) : db_(db) {}
    void tableStarted(const std::string& table, std::int64_t) override
    {
        if (table == "T00149")
            error_ = db_.exec("CREATE TABLE kw_other (x int); CREATE INDEX \"T00149_X7\" ON kw_other (x)");
    }
    const std::string& error() const { return error_; }

private:
    EngineDatabase& db_;
    std::string error_ = "never started";
};

// Constraints in a move in parts: counted against the rows, left out when
// broken (datatypes.mdb: an empty Name and Notes although their fields allow
// none), else made (relations.mdb: the foreign keys hold).
TEST(PostgresTargetTest, ConstraintsAreCountedAndAddedInAMoveInParts)
{
    for (const char* name : {"datatypes.mdb", "relations.mdb"}) {
        SCOPED_TRACE(name);
        KW_TESTDATA_GTEST(path, name);
        KW_ENGINE_DATABASE_GTEST(db, Engine::PostgreSQL);
        const ManyIndexes source(path, 2600 / static_cast<int>(schema::readSnapshot(path).tables.size()));
        auto target = targetFor(Engine::PostgreSQL, db.uri());
        const MoveSummary summary = targets::moveDatabase(path, source.plan, *target);
        ASSERT_TRUE(summary.succeeded()) << summaryText(summary);
        EXPECT_NE(summaryText(summary).find("PostgreSQL: committed in "), std::string::npos) << summaryText(summary);
        EXPECT_EQ(compareWithExpected(db, testDataFolder() + "/expected/rows/" + name + ".rows.jsonl"), "");
        if (std::string(name) == "datatypes.mdb") {
            ASSERT_EQ(summary.report.leftOut.size(), 2u) << summaryText(summary);
            for (const targets::LeftOutConstraint& constraint : summary.report.leftOut) {
                EXPECT_EQ(constraint.table, "Values");
                EXPECT_EQ(constraint.breakingRows, 1);
            }
        } else {
            EXPECT_TRUE(summary.report.leftOut.empty()) << summaryText(summary);
            EXPECT_NE(db.exec("INSERT INTO \"Employees\" (\"DeptID\") VALUES (999999)").find(
                          "violates foreign key constraint"),
                      std::string::npos);
        }
    }
}

TEST(PostgresTargetTest, FailureLateInAMoveInPartsDropsWhatItCommitted)
{
    const BuiltDatabase path(manyTablesDatabase());
    KW_ENGINE_DATABASE_GTEST(db, Engine::PostgreSQL);
    const ManyIndexes source(path, 20); // more relations than half the lock table
    auto target = targetFor(Engine::PostgreSQL, db.uri());
    TakeAnIndexName sabotage(db);
    const MoveSummary summary = targets::moveDatabase(path, source.plan, *target, &sabotage);
    ASSERT_EQ(sabotage.error(), "");
    EXPECT_NE(support::failureText(summary.failure).find("PostgreSQL could not make the indexes: "), std::string::npos) << support::failureText(summary.failure);
    EXPECT_NE(support::failureText(summary.failure).find("\"T00149_X7\" already exists"), std::string::npos) << support::failureText(summary.failure);
    // 150 x 26: each table, its TOAST table and index, 22 indexes and a sequence.
    EXPECT_NE(support::failureText(summary.failure).find("the move commits in parts, since its 3900 relations need more locks than one "
                                   "transaction may take of the server's lock table ("),
              std::string::npos)
        << support::failureText(summary.failure);
    EXPECT_NE(support::failureText(summary.failure).find("PostgreSQL had committed \"T00000\", \"T00001\", "), std::string::npos)
        << support::failureText(summary.failure);
    EXPECT_NE(support::failureText(summary.failure).find(" and 140 more, and it was dropped again"), std::string::npos) << support::failureText(summary.failure);
    EXPECT_EQ(tablesLeft(db), (std::vector<TextRow>{{"public.kw_other"}}));
}

TEST(PostgresTargetTest, CancelledMoveInPartsLeavesNeitherTablesNorTheSchemaItMade)
{
    const BuiltDatabase path(manyTablesDatabase());
    KW_ENGINE_DATABASE_GTEST(db, Engine::PostgreSQL);
    const ManyIndexes source(path, 20);
    auto target = targetFor(Engine::PostgreSQL, db.uri(), "kw_import");
    CancelAfterLastTable cancel;
    const MoveSummary summary = targets::moveDatabase(path, source.plan, *target, &cancel);
    EXPECT_TRUE(summary.cancelled) << summaryText(summary);
    EXPECT_EQ(tablesLeft(db), std::vector<TextRow>{});
    EXPECT_EQ(schemasNamed(db, "kw_import"), std::vector<TextRow>{});
}

// A copy of a database with one of the table's data pages overwritten.
std::string damagedCopy(const TempFolder& folder, const std::string& path)
{
    const std::string copy = folder.file("damaged.mdb");
    std::filesystem::copy_file(path, copy);
    // The shared files are read-only, and so is a copy of them: writable here.
    std::filesystem::permissions(copy, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
    if (!file)
        throw std::runtime_error("can't open " + copy + " to damage it");
    const std::size_t pageSize = 4096;
    const std::size_t pages = std::filesystem::file_size(copy) / pageSize;
    // A data page (type 1) well inside the table's rows.
    for (std::size_t page = pages / 2; page < pages; ++page) {
        char type = 0;
        file.seekg(static_cast<std::streamoff>(page * pageSize));
        file.get(type);
        if (type == 1) {
            const std::string garbage(pageSize - 16, '\xA5');
            file.seekp(static_cast<std::streamoff>(page * pageSize + 16));
            file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
            if (!file.flush())
                throw std::runtime_error("can't damage " + copy);
            return copy;
        }
    }
    throw std::runtime_error("no data page in the second half of " + copy);
}

TEST_P(ServerTargetTest, DamagedDataPageEndsTheTableWithItsMessageAndLeavesNothing)
{
    const BuiltDatabase path(readingsDatabase());
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    TempFolder folder;
    const std::string damaged = damagedCopy(folder, path);
    auto target = targetFor(GetParam(), db.uri(), "kw_import");
    const MoveSummary summary = move(damaged, *target);
    EXPECT_FALSE(summary.succeeded());
    ASSERT_FALSE(summary.incomplete.empty()) << summaryText(summary);
    EXPECT_NE(summary.incomplete[0].find("'Readings' could not be read completely: it stopped at row "),
              std::string::npos)
        << summary.incomplete[0];
    EXPECT_EQ(tablesLeft(db), std::vector<TextRow>{});
}

// The calculated fields the engine computes as Access did are generated
// columns (the row tests compare their values with the stored ones, row by
// row); the rest hold the values Access computed. A changed name is
// computed again.
TEST_P(ServerTargetTest, CalculatedFieldsTheEngineComputesAsAccessAreGeneratedColumns)
{
    KW_TESTDATA_GTEST(path, "calcFieldTestV2010.accdb");
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const Engine e = GetParam();
    auto target = targetFor(e, db.uri());
    const MoveSummary summary = move(path, *target);
    ASSERT_EQ(summary.failure, std::nullopt) << support::failureText(summary.failure);
    const QueryResult generated =
        db.query(std::string("SELECT column_name FROM information_schema.columns WHERE table_schema = ") +
                 (e == Engine::PostgreSQL ? "current_schema()" : "DATABASE()") +
                 " AND table_name = 'Table1' AND is_generated = 'ALWAYS' ORDER BY ordinal_position");
    EXPECT_EQ(generated.rows, (std::vector<TextRow>{{"LastFirst"}, {"LastFirstLen"}, {"IsRich"}, {"AllNames"},
                                                    {"SalaryTest"}, {"BoolTest"}, {"DecimalTest"}}))
        << generated.error;
    const auto q = [e](const char* name) { return quoted(e, name); };
    ASSERT_EQ(db.exec("UPDATE " + q("Table1") + " SET " + q("LastName") + " = 'Kent' WHERE " + q("ID") + " = 1"), "");
    const QueryResult changed = db.query("SELECT " + q("LastFirst") + ", " + q("LastFirstLen") + ", " + q("AllNames") +
                                         " FROM " + q("Table1") + " WHERE " + q("ID") + " = 1");
    EXPECT_EQ(changed.rows, (std::vector<TextRow>{{"Kent, Bruce", "11", "Kent, Bruce=Kent, Bruce"}})) << changed.error;
}

// --sql postgresql|mysql FILE --data: the script, loaded by the engine's own
// client (psql takes its COPY ... FROM stdin), holds the same values; its
// foreign keys hold and a new row gets the next number.
TEST_P(ServerTargetTest, DataScriptLoadsEveryValue)
{
    const sqlgen::SqlDialect dialect =
        GetParam() == Engine::PostgreSQL ? sqlgen::SqlDialect::PostgreSQL : sqlgen::SqlDialect::MySQL;
    for (const char* name : movedDatabases) {
        SCOPED_TRACE(name);
        KW_TESTDATA_GTEST(path, name);
        KW_ENGINE_DATABASE_GTEST(db, GetParam());
        const kelvara::testing::GivenPassword password(kelvara::testing::sharedPassword(name));
        const OpenDatabase source(path);
        const targets::MovePlan plan = targets::planMove(source.snapshot, source.selection);
        TempFolder folder;
        const std::string script = folder.file("script.sql");
        std::FILE* out = std::fopen(script.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        const targets::ScriptSink sink = [out](std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); };
        const MoveSummary summary = targets::writeDataScript(dialect, path, plan, sink);
        std::fclose(out);
        ASSERT_TRUE(summary.succeeded()) << summaryText(summary);
        const ClientRun loaded = db.runClient(script);
        ASSERT_EQ(loaded.status, 0) << loaded.output.substr(0, 2000);
        const std::string expected = testDataFolder() + "/expected/rows/" + name +
                                     (std::string(name) == "bigdata.mdb" ? ".rows.jsonl.gz" : ".rows.jsonl");
        EXPECT_EQ(compareWithExpected(db, expected), "");
        EXPECT_EQ(summary.report.valuesThatLostDigits, valuesBeyondMicroseconds(expected));
        if (std::string(name) == "datatypes.mdb") {
            EXPECT_NE(summaryText(summary).find("1 row breaks it"), std::string::npos) << summaryText(summary);
        }
        if (std::string(name) == "relations.mdb") {
            const Engine e = GetParam();
            EXPECT_NE(db.exec("INSERT INTO " + quoted(e, "Employees") + " (" + quoted(e, "DeptID") + ") VALUES (999999)"),
                      "");
            ASSERT_EQ(db.exec("INSERT INTO " + quoted(e, "Departments") + " (" + quoted(e, "Name") + ") VALUES ('New')"),
                      "");
            const QueryResult added = db.query("SELECT " + quoted(e, "DeptID") + " FROM " + quoted(e, "Departments") +
                                               " WHERE " + quoted(e, "Name") + " = 'New'");
            EXPECT_EQ(added.rows, (std::vector<TextRow>{{"3"}})) << added.error;
        }
    }
}


// A cell as the three engines agree to show it: a number as the shortest
// text of its double (SQLite keeps Currency as a number, PostgreSQL as
// numeric(19,4): 776.4700 and 776.47 are one value), a Single's value as the
// shortest text of the float (SQLite shows its double value to 15 digits,
// 0.0500000007450581, the others the float's own, 0.05), a Boolean as 0 or 1.
std::string comparable(const TextValue& value)
{
    if (!value)
        return "NULL";
    const std::string text = *value == "t" ? "1" : *value == "f" ? "0" : *value;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size())
        return withoutZeroFraction(text);
    const float single = static_cast<float>(number);
    if (single != 0 && std::fabs(double(single) - number) <= std::fabs(number) * 1e-14)
        return schema::singleText(single);
    return schema::doubleText(number == 0 ? 0.0 : number);
}

// "" when both give the same rows, else how many differ and the first pair.
std::string rowDifference(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    if (a == b)
        return "";
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const auto shown = [](const std::vector<std::string>& rows, std::size_t i) {
        return i < rows.size() ? rows[i].substr(0, 300) : std::string("(no row)");
    };
    return std::to_string(a.size()) + " rows against " + std::to_string(b.size()) + "; first difference:\n  " +
           shown(a, at) + "\n  " + shown(b, at);
}

std::vector<std::string> comparableRows(const QueryResult& result, Engine engine)
{
    std::vector<std::string> rows;
    for (const TextRow& row : result.rows) {
        std::string line;
        for (const TextValue& value : row) {
            // PostgreSQL shows bytea as \x and hex digits, the others give the bytes.
            const bool bytes = engine == Engine::PostgreSQL && value && value->rfind("\\x", 0) == 0;
            line += bytes ? value->substr(2) : comparable(value);
            if (!bytes && engine != Engine::PostgreSQL && value && value->find('\0') != std::string::npos)
                line.replace(line.size() - comparable(value).size(), std::string::npos, schema::hexText(*value));
            line += "|";
        }
        rows.push_back(line);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The engine's rows of the view against PostgreSQL's.
void expectSameRows(Engine engine, const std::string& difference)
{
    EXPECT_EQ(difference, "") << engineName(engine) << " against PostgreSQL";
}

TEST(ServerTargetViewsTest, EveryViewGivesTheSameRowsInAllThreeEngines)
{
    KW_TESTDATA_GTEST(path, "nwind.mdb");
    KW_ENGINE_DATABASE_GTEST(postgres, Engine::PostgreSQL);
    KW_ENGINE_DATABASE_GTEST(mysql, Engine::MariaDB);
    KW_ENGINE_DATABASE_GTEST(sqlite, Engine::SQLite);
    std::filesystem::remove(sqlite.name()); // the target makes the file
    for (EngineDatabase* db : {&postgres, &mysql, &sqlite}) {
        targets::TargetOptions options;
        options.filesKept = {{path, "it is the database being read"}};
        auto target = targets::makeTarget(targets::parseTargetAddress(db->uri()), options);
        const MoveSummary summary = move(path, *target);
        ASSERT_EQ(summary.failure, std::nullopt) << engineName(db->engine()) << ": " << support::failureText(summary.failure);
    }
    const auto sqliteFile = openSqliteFile(sqlite.name());
    ASSERT_TRUE(sqliteFile);

    const QueryResult views = postgres.query(
        "SELECT table_name FROM information_schema.views WHERE table_schema = current_schema() ORDER BY 1");
    ASSERT_TRUE(views.ok()) << views.error;
    std::size_t compared = 0;
    for (const TextRow& view : views.rows) {
        const std::string name = view.at(0).value();
        SCOPED_TRACE(name);
        const QueryResult inMySql = mysql.query("SELECT * FROM " + quoted(Engine::MariaDB, name));
        const QueryResult inSqlite = sqliteFile->query("SELECT * FROM " + quoted(Engine::SQLite, name));
        if (!inMySql.ok() || !inSqlite.ok())
            continue; // a view one engine could not be given
        const QueryResult inPostgres = postgres.query("SELECT * FROM " + quoted(Engine::PostgreSQL, name));
        ASSERT_TRUE(inPostgres.ok()) << inPostgres.error;
        EXPECT_FALSE(inPostgres.rows.empty());
        const std::vector<std::string> rows = comparableRows(inPostgres, Engine::PostgreSQL);
        expectSameRows(Engine::MariaDB, rowDifference(comparableRows(inMySql, Engine::MariaDB), rows));
        expectSameRows(Engine::SQLite, rowDifference(comparableRows(inSqlite, Engine::SQLite), rows));
        ++compared;
    }
    EXPECT_GE(compared, 15u) << "views made in all three engines";
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerTargetTest, ::testing::Values(Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(engineName(info.param)); });

} // namespace
