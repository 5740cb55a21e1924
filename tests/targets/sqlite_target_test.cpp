// The SQLite target: every value of the shared databases moved into a new
// file and compared with expected/rows/; the constraints the rows pass and
// those they break; the faults that must leave nothing behind.
#include "common/engine_servers.h"
#include "common/jet_builder.h"
#include "common/jet_edit.h"
#include "common/temp_folder.h"
#include "common/given_password.h"
#include "common/testdata.h"
#include "selection/selection.h"
#include "schema/schema_reader.h"
#include "targets/move.h"
#include "targets/script_target.h"
#include "targets/sqlite_compare.h"
#include "targets/sqlite_target.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace kelvara;
namespace kwt = kelvara::testing;
using kelvara::testing::TempFolder;

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A database read and all of it selected, as the window has it after opening.
struct Source {
    schema::Snapshot snapshot;
    selection::SelectionState selection;
    targets::MovePlan plan;

    explicit Source(const std::string& path) : snapshot(schema::readSnapshot(path))
    {
        selection.entries = selection::ObjectListFromSnapshot(snapshot);
        selection.selectAllObjects();
        plan = targets::planMove(snapshot, selection);
    }
};

targets::MoveSummary moveInto(const std::string& database, const std::string& target, bool replace = false,
                              targets::MoveObserver* observer = nullptr)
{
    Source source(database);
    targets::SqliteTarget sqlite(target, replace, {{database, "it is the database being read"}});
    return targets::moveDatabase(database, source.plan, sqlite, observer);
}

// Runs sql on the file and gives the first column of the first row as text
// ("" for none), or the error as "error: ...".
std::string queryOne(const std::string& path, const std::string& sql, bool foreignKeys = false)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    if (foreignKeys)
        sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        out = std::string("error: ") + sqlite3_errmsg(db);
    } else {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW && sqlite3_column_text(s, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        else if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            out = std::string("error: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

class EveryValue : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryValue, EqualsTheReference)
{
    const std::string fileName = GetParam();
    KW_TESTDATA_GTEST(database, fileName);
    const kwt::GivenPassword password(kwt::sharedPassword(fileName));
    const std::string base = "expected/rows/" + fileName + ".rows.jsonl";
    KW_TESTDATA_GTEST(reference, fileName == "bigdata.mdb" ? base + ".gz" : base);
    TempFolder folder;
    const std::string target = folder.file("moved.db");

    const targets::MoveSummary summary = moveInto(database, target);
    ASSERT_TRUE(summary.succeeded()) << targets::summaryLine(summary);
    const auto comparison = kwt::compareSqliteWithExpected(target, reference);
    EXPECT_EQ(summary.report.valuesThatLostDigits, comparison.decimalsBeyondDouble);
    for (const auto& d : comparison.differences)
        ADD_FAILURE() << d;
    EXPECT_GT(comparison.tables, 0);
    EXPECT_EQ(comparison.rows, summary.rows);
    EXPECT_EQ(queryOne(target, "SELECT count(*) FROM pragma_foreign_key_check"), "0");
    EXPECT_EQ(queryOne(target, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"moved.db"});
}

INSTANTIATE_TEST_SUITE_P(SharedDatabases, EveryValue,
                         ::testing::Values("nwind.mdb", "datatypes.mdb", "relations.mdb", "relations.accdb",
                                           "edgecases.mdb", "bigdata.mdb", "db2007-oldenc.accdb",
                                           "db2013-enc.accdb"),
                         [](const auto& info) { return kelvara::testing::testNameOf(info.param); });
INSTANTIATE_TEST_SUITE_P(RowsOnlyDatabases, EveryValue, ::testing::ValuesIn(kelvara::testing::kRowsOnlyDatabases),
                         [](const auto& info) { return kelvara::testing::testNameOf(info.param); });

// --sql sqlite FILE --data: the script, loaded by sqlite3 -bail, holds the
// same values, with the constraints its rows pass.
TEST_P(EveryValue, TheDataScriptLoadsTheSameValues)
{
    const std::string fileName = GetParam();
    KW_TESTDATA_GTEST(database, fileName);
    const kwt::GivenPassword password(kwt::sharedPassword(fileName));
    const std::string base = "expected/rows/" + fileName + ".rows.jsonl";
    KW_TESTDATA_GTEST(reference, fileName == "bigdata.mdb" ? base + ".gz" : base);
    KW_ENGINE_DATABASE_GTEST(db, kwt::Engine::SQLite);
    Source source(database);
    TempFolder folder;
    const std::string script = folder.file("script.sql");
    std::FILE* out = std::fopen(script.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const targets::ScriptSink sink = [out](std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); };
    const targets::MoveSummary summary =
        targets::writeDataScript(sqlgen::SqlDialect::SQLite, database, source.plan, sink);
    std::fclose(out);
    ASSERT_TRUE(summary.succeeded()) << targets::summaryLine(summary);
    const kwt::ClientRun loaded = db.runClient(script);
    ASSERT_EQ(loaded.status, 0) << loaded.output.substr(0, 2000);
    const auto comparison = kwt::compareSqliteWithExpected(db.name(), reference);
    for (const auto& d : comparison.differences)
        ADD_FAILURE() << d;
    EXPECT_EQ(comparison.rows, summary.rows);
    EXPECT_EQ(queryOne(db.name(), "SELECT count(*) FROM pragma_foreign_key_check"), "0");
    if (fileName == "datatypes.mdb") {
        EXPECT_NE(kwt::readWholeFile(script).find("-- Not made, its rows break it: CHECK \"Values_Name_notempty\""),
                  std::string::npos);
    }
}

TEST(SqliteTarget, ARuleTheRowsBreakIsLeftOutAndNamedWithItsCount)
{
    const kwt::BuiltDatabase database(kwt::valuesDatabase());
    TempFolder folder;
    const std::string target = folder.file("moved.db");
    const targets::MoveSummary summary = moveInto(database, target);
    ASSERT_TRUE(summary.succeeded()) << targets::summaryLine(summary);
    // The row with an empty Name breaks the rule that Name allows no empty string.
    const auto& leftOut = summary.report.leftOut;
    const auto name = std::find_if(leftOut.begin(), leftOut.end(), [](const targets::LeftOutConstraint& c) {
        return c.description == "CHECK \"Values_Name_notempty\" (\"Name\" <> '')";
    });
    ASSERT_NE(name, leftOut.end()) << targets::summaryLine(summary);
    EXPECT_EQ(name->table, "Values");
    EXPECT_EQ(name->breakingRows, 1);
    EXPECT_NE(targets::summaryLine(summary).find(
                  "not made: CHECK \"Values_Name_notempty\" (\"Name\" <> '') on 'Values' (1 row breaks it)"),
              std::string::npos);
    // Three Currency and Decimal values have more digits than a double keeps.
    EXPECT_EQ(summary.report.valuesThatLostDigits, 3);
    EXPECT_NE(targets::summaryLine(summary).find("; 3 values lost digits"), std::string::npos);
    const std::string schema = queryOne(target, "SELECT sql FROM sqlite_master WHERE name = 'Values'");
    EXPECT_EQ(schema.find("\"Name\" <> ''"), std::string::npos) << schema;
}

// A table linked through ODBC has its rows on a server: the move makes it
// without them, says so, and keeps the rest.
TEST(SqliteTarget, ATableLinkedThroughOdbcIsMadeEmptyAndNamed)
{
    KW_TESTDATA_GTEST(database, "odbcLinkerTestV2007.accdb");
    TempFolder folder;
    const std::string target = folder.file("moved.db");
    const targets::MoveSummary summary = moveInto(database, target);
    EXPECT_TRUE(summary.succeeded()) << targets::summaryLine(summary);
    EXPECT_EQ(targets::summaryLine(summary).substr(0, 19), "2 tables, 1 row in ");
    EXPECT_NE(targets::summaryLine(summary).find("; table \"Ordrar\" is linked through ODBC: its rows are on the server it "
                                                 "links to, and it is made without them."),
              std::string::npos)
        << targets::summaryLine(summary);
    EXPECT_EQ(queryOne(target, "SELECT count(*) FROM \"Ordrar\""), "0");
    EXPECT_EQ(queryOne(target, "SELECT count(*) FROM \"Lokal\""), "1");
}

// The calculated fields SQLite computes as Access did are generated columns
// (EveryValue compares their values with the stored ones, row by row); the
// rest hold the values Access computed. A changed name is computed again.
TEST(SqliteTarget, CalculatedFieldsSqliteComputesAsAccessAreGeneratedColumns)
{
    KW_TESTDATA_GTEST(database, "calcFieldTestV2010.accdb");
    TempFolder folder;
    const std::string target = folder.file("moved.db");
    const targets::MoveSummary summary = moveInto(database, target);
    ASSERT_TRUE(summary.succeeded()) << targets::summaryLine(summary);
    EXPECT_EQ(queryOne(target, "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_xinfo('Table1') "
                               "WHERE hidden IN (2, 3) ORDER BY cid)"),
              "LastFirst,LastFirstLen,IsRich,AllNames,SalaryTest,BoolTest");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(target.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE \"Table1\" SET \"LastName\" = 'Kent' WHERE \"ID\" = 1", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(queryOne(target, "SELECT \"LastFirst\" || '|' || \"LastFirstLen\" || '|' || \"AllNames\" || '|' || "
                               "\"IsRich\" FROM \"Table1\" WHERE \"ID\" = 1"),
              "Kent, Bruce|11|Kent, Bruce=Kent, Bruce|1");
}

// Fields of kinds no documentation describes (two of datatypes.mdb's given
// Jet's undocumented codes 0x0D, variable, and 0x11, fixed) have no column:
// the summary line and the data script's top comment name each with its
// table, and the rest of the table moves.
TEST(SqliteTarget, FieldsOfUndocumentedKindsAreNamedWithTheirTable)
{
    KW_TESTDATA_GTEST(shared, "datatypes.mdb");
    kelvara::testing::jet::JetFile file(kwt::readFileBytes(shared));
    const std::size_t tdef = file.definitionPage("Values");
    file.setColumnType(tdef, "Raw", 0x0D);
    file.setColumnType(tdef, "Ratio", 0x11);
    TempFolder folder;
    const std::string database = folder.write("undocumented.mdb", file.bytes());
    const std::string target = folder.file("moved.db");
    const targets::MoveSummary summary = moveInto(database, target);
    const std::string line = targets::summaryLine(summary);
    EXPECT_TRUE(summary.succeeded()) << line;
    for (const char* named :
         {"column \"Values\".\"Raw\" left out: a kind of field no documentation describes (Jet type 13)",
          "column \"Values\".\"Ratio\" left out: a kind of field no documentation describes (Jet type 17)"})
        EXPECT_NE(line.find(named), std::string::npos) << line;
    EXPECT_EQ(queryOne(target, "SELECT count(*) FROM pragma_table_info('Values') WHERE name IN ('Raw', 'Ratio')"), "0");
    EXPECT_EQ(queryOne(target, "SELECT count(*) FROM \"Values\" WHERE \"Measure\" IS NOT NULL"), "3");

    std::string script;
    const targets::ScriptSink sink = [&script](std::string_view text) { script += text; };
    const targets::MoveSummary written =
        targets::writeDataScript(sqlgen::SqlDialect::SQLite, database, Source(database).plan, sink);
    EXPECT_NE(targets::summaryLine(written).find("column \"Values\".\"Raw\" left out"), std::string::npos);
    const std::string top = script.substr(0, script.find("BEGIN;"));
    EXPECT_NE(top.find("-- Not as in the database: column \"Values\".\"Raw\" left out: a kind of field no "
                       "documentation describes"),
              std::string::npos)
        << top;
    EXPECT_NE(top.find("-- Not as in the database: column \"Values\".\"Ratio\" left out"), std::string::npos) << top;
}

TEST(SqliteTarget, ForeignKeysHoldAndRefuseARowWithoutParent)
{
    const kwt::BuiltDatabase database(kwt::staffDatabase());
    TempFolder folder;
    const std::string target = folder.file("moved.db");
    const targets::MoveSummary summary = moveInto(database, target);
    ASSERT_TRUE(summary.succeeded()) << targets::summaryLine(summary);
    EXPECT_TRUE(summary.report.leftOut.empty()) << targets::summaryLine(summary);
    EXPECT_NE(queryOne(target, "SELECT sql FROM sqlite_master WHERE name = 'Employees'").find("FOREIGN KEY"),
              std::string::npos);
    EXPECT_EQ(queryOne(target, "SELECT count(*) FROM pragma_foreign_key_check"), "0");
    // The rules its rows pass are made.
    EXPECT_NE(queryOne(target, "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%CHECK%'"), "0");
    EXPECT_EQ(queryOne(target, "INSERT INTO Employees (EmpID, DeptID, Email, Active, Hired, Salary) "
                               "VALUES (99, 12345, 'x@example.org', 1, '2024-01-01 00:00:00', '1')",
                       true),
              "error: FOREIGN KEY constraint failed");
    // A new row gets the next number after the largest moved one.
    EXPECT_EQ(queryOne(target, "INSERT INTO Departments (Name) VALUES ('New') RETURNING DeptID", true), "3");
}

TEST(SqliteTarget, AnExistingFileIsRefusedUnlessReplacing)
{
    const kwt::BuiltDatabase database(kwt::staffDatabase());
    TempFolder folder;
    const std::string target = folder.write("moved.db", "keep me");
    const targets::MoveSummary refused = moveInto(database, target);
    EXPECT_FALSE(refused.succeeded());
    EXPECT_EQ(refused.failure, (support::Failure{support::FailureKind::NotWritten,
                                                "Could not open '" + target + "' for writing: the file exists (--replace replaces it)"}));
    EXPECT_EQ(kwt::readWholeFile(target), "keep me");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"moved.db"});

    const targets::MoveSummary replaced = moveInto(database, target, true);
    EXPECT_TRUE(replaced.succeeded()) << targets::summaryLine(replaced);
    EXPECT_EQ(queryOne(target, "SELECT count(*) FROM Departments"), "2");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"moved.db"});
}

TEST(SqliteTarget, TheDatabaseBeingReadIsNeverTheTarget)
{
    TempFolder folder;
    const std::string database = folder.file("staff.mdb");
    kwt::writeJetFile(database, kwt::staffDatabase());
    const auto before = kwt::readWholeFile(database);
    const targets::MoveSummary summary = moveInto(database, database, true);
    EXPECT_EQ(summary.failure, (support::Failure{support::FailureKind::NotWritten,
                                                "Could not open '" + database + "' for writing: it is the database being read"}));
    EXPECT_EQ(kwt::readWholeFile(database), before);
}

// A disk that fills up: a small tmpfs, or a file-size limit where no tmpfs
// can be mounted; either way the message gives the reason and nothing is left.
TEST(SqliteTarget, AFullDiskLeavesNothing)
{
    const kwt::BuiltDatabase database(kwt::readingsDatabase());
    TempFolder folder;
    const std::string disk = folder.file("disk");
    fs::create_directory(disk);
    const bool mounted = ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") == 0;
    const std::string target = disk + "/moved.db";
    std::string failure;
    std::string reason = "the disk is full";
    if (mounted) {
        failure = support::failureText(moveInto(database, target).failure);
        EXPECT_TRUE(namesIn(disk).empty());
        ::umount(disk.c_str());
    } else {
        // In a child of its own: the limit is for the whole process.
        const std::string result = folder.file("failure.txt");
        const pid_t child = ::fork();
        if (child == 0) {
            const rlimit limit{256 << 10, 256 << 10};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const std::string text = support::failureText(moveInto(database, target).failure);
            const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &none);
            std::ofstream(result) << text;
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        failure = kwt::readWholeFile(result);
        EXPECT_TRUE(namesIn(disk).empty());
        reason = std::strerror(EFBIG);
    }
    EXPECT_NE(failure.find("to the SQLite file '" + target + "': " + reason + "."), std::string::npos) << failure;
}

// A copy of a database with one of its data pages in the middle garbled.
std::string damagedCopy(const std::string& shared, const TempFolder& folder)
{
    std::string bytes = kwt::readWholeFile(shared);
    constexpr std::size_t kPage = 4096;
    // The table's data pages: type 1, owned by the table with the most pages.
    std::map<std::uint32_t, std::vector<std::size_t>> pagesOf;
    for (std::size_t p = 1; p * kPage + kPage <= bytes.size(); ++p) {
        const auto* page = reinterpret_cast<const unsigned char*>(bytes.data() + p * kPage);
        if (page[0] == 0x01)
            pagesOf[page[4] | page[5] << 8 | page[6] << 16 | static_cast<std::uint32_t>(page[7]) << 24].push_back(p);
    }
    const auto biggest = std::max_element(pagesOf.begin(), pagesOf.end(), [](const auto& a, const auto& b) {
        return a.second.size() < b.second.size();
    });
    const std::size_t page = biggest->second[biggest->second.size() / 2];
    // The row offsets point past the page's end.
    for (std::size_t i = 14; i < 14 + 2 * 40; i += 2) {
        bytes[page * kPage + i] = '\xFF';
        bytes[page * kPage + i + 1] = '\x1F';
    }
    return folder.write("damaged.mdb", bytes);
}

TEST(SqliteTarget, ADamagedDataPageNamesTheTableAndRowAndLeavesNothing)
{
    const kwt::BuiltDatabase shared(kwt::readingsDatabase());
    TempFolder folder;
    const std::string database = damagedCopy(shared, folder);
    const std::string target = folder.file("moved.db");
    const targets::MoveSummary summary = moveInto(database, target);
    EXPECT_FALSE(summary.succeeded());
    ASSERT_EQ(summary.incomplete.size(), 1u) << targets::summaryLine(summary);
    EXPECT_EQ(summary.incomplete[0].rfind("Table 'Readings' could not be read completely: it stopped at row ", 0), 0u)
        << summary.incomplete[0];
    EXPECT_NE(targets::summaryLine(summary).find("nothing was kept"), std::string::npos);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"damaged.mdb"});
}

// An attached file whose compressed data is damaged: the move names the
// field and the value where it stopped, and keeps nothing.
TEST(SqliteTarget, ADamagedAttachmentIsNamedAndLeavesNothing)
{
    KW_TESTDATA_GTEST(shared, "complexDataTestV2010.accdb");
    TempFolder folder;
    std::string bytes = kwt::readWholeFile(shared);
    // The zlib stream of an attached file ("this is some more test data ...").
    const std::string stream("\x78\x5E\x13\x61\x60\x60\x60\x04\x62\x16\x20\x2E\x61\xA8", 14);
    const std::size_t at = bytes.find(stream);
    ASSERT_NE(at, std::string::npos);
    for (std::size_t i = 14; i < 24; ++i)
        bytes[at + i] = static_cast<char>(~bytes[at + i]);
    const std::string database = folder.file("damaged.accdb");
    std::ofstream(database, std::ios::binary) << bytes;
    const std::string target = folder.file("moved.db");

    const targets::MoveSummary summary = moveInto(database, target);
    EXPECT_FALSE(summary.succeeded());
    ASSERT_EQ(summary.incomplete.size(), 1u) << targets::summaryLine(summary);
    const std::string& told = summary.incomplete[0];
    EXPECT_EQ(told.rfind("The values of field 'attach-data' of table 'Table1' could not be read", 0), 0u) << told;
    EXPECT_NE(told.find("its attached file 'test_data2.txt' can't be read: its compressed data is damaged"),
              std::string::npos)
        << told;
    EXPECT_NE(targets::summaryLine(summary).find("nothing was kept"), std::string::npos);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"damaged.accdb"});
}

// complexDataTestV2010.accdb with every attached file stored as it is, as
// Access keeps a file that deflate would not make smaller (a .jpg, a .zip):
// the kind 0 and the content in place of the kind 1 and the zlib stream,
// which here take as many bytes. Gives how many it rewrote.
int storeAttachmentsUncompressed(std::string& bytes)
{
    const auto le32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    };
    int rewritten = 0;
    for (std::size_t at = bytes.find("\x78\x5E"); at != std::string::npos; at = bytes.find("\x78\x5E", at + 1)) {
        if (at < 8 || le32(at - 8) != 1 || le32(at - 4) > 4096)
            continue;
        uLongf length = le32(at - 4);
        std::string content(length, '\0');
        uLong streamSize = static_cast<uLong>(bytes.size() - at);
        if (uncompress2(reinterpret_cast<Bytef*>(content.data()), &length,
                        reinterpret_cast<const Bytef*>(bytes.data() + at), &streamSize) != Z_OK ||
            length != content.size() || streamSize != content.size())
            continue;
        bytes.replace(at - 8, 4, std::string(4, '\0'));
        bytes.replace(at, content.size(), content);
        ++rewritten;
    }
    return rewritten;
}

TEST(SqliteTarget, AttachmentsStoredUncompressedArriveAsAttached)
{
    KW_TESTDATA_GTEST(shared, "complexDataTestV2010.accdb");
    KW_TESTDATA_GTEST(reference, "expected/rows/complexDataTestV2010.accdb.rows.jsonl");
    TempFolder folder;
    std::string bytes = kwt::readWholeFile(shared);
    ASSERT_EQ(storeAttachmentsUncompressed(bytes), 3);
    const std::string database = folder.file("stored.accdb");
    std::ofstream(database, std::ios::binary) << bytes;
    const std::string target = folder.file("moved.db");

    const targets::MoveSummary summary = moveInto(database, target);
    ASSERT_TRUE(summary.succeeded()) << targets::summaryLine(summary);
    const auto comparison = kwt::compareSqliteWithExpected(target, reference);
    for (const auto& d : comparison.differences)
        ADD_FAILURE() << d;
    EXPECT_EQ(comparison.rows, summary.rows);
}

// The summary says which complex fields became tables of their own.
TEST(SqliteTarget, TheSummaryNamesTheTablesOfComplexFields)
{
    KW_TESTDATA_GTEST(database, "complexDataTestV2010.accdb");
    TempFolder folder;
    const targets::MoveSummary summary = moveInto(database, folder.file("moved.db"));
    ASSERT_TRUE(summary.succeeded()) << targets::summaryLine(summary);
    const std::string line = targets::summaryLine(summary);
    for (const std::string field : {"attach-data", "multi-value-data", "VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880"}) {
        const std::string note = "table \"Table1_" + field + "\" holds the values of field \"" + field +
                                 "\" of table \"Table1\", a row each, under its complex id";
        const auto first = line.find(note);
        EXPECT_NE(first, std::string::npos) << line;
        EXPECT_EQ(line.find(note, first + 1), std::string::npos) << "told twice: " << line;
    }
}

class CancelAfterFirstRows final : public targets::MoveObserver {
public:
    void rowsMoved(const std::string&, std::int64_t, std::int64_t) override { seenRows_ = true; }
    bool cancelRequested() override { return seenRows_; }

private:
    bool seenRows_ = false;
};

TEST(SqliteTarget, ACancelledMoveLeavesNothing)
{
    const kwt::BuiltDatabase database(kwt::readingsDatabase());
    TempFolder folder;
    CancelAfterFirstRows cancel;
    const targets::MoveSummary summary = moveInto(database, folder.file("moved.db"), false, &cancel);
    EXPECT_TRUE(summary.cancelled);
    EXPECT_LT(summary.rows, 200000);
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

// Tables without rows give no chunk at which to stop.
class CancelAfterFirstTable final : public targets::MoveObserver {
public:
    void tableEnded(const std::string&, const schema::TableReadResult&) override { ended_ = true; }
    bool cancelRequested() override { return ended_; }

private:
    bool ended_ = false;
};

TEST(SqliteTarget, ACancelStopsAMoveOfTablesWithoutRows)
{
    const kwt::BuiltDatabase database(kwt::manyTablesDatabase()); // 150 tables, no rows
    TempFolder folder;
    CancelAfterFirstTable cancel;
    const targets::MoveSummary summary = moveInto(database, folder.file("moved.db"), false, &cancel);
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.tables, 1u) << targets::summaryLine(summary);
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST(DecimalSurvivesDouble, FifteenDigitsAlwaysMoreOnlyWhenTheDoubleHasThem)
{
    EXPECT_TRUE(targets::decimalSurvivesDouble("5653.7"));
    EXPECT_TRUE(targets::decimalSurvivesDouble("-0.0001"));
    EXPECT_TRUE(targets::decimalSurvivesDouble("123456789012345"));
    EXPECT_FALSE(targets::decimalSurvivesDouble("922337203685477.5807"));
    EXPECT_FALSE(targets::decimalSurvivesDouble("-12345678901234.5678"));
    EXPECT_TRUE(targets::decimalSurvivesDouble("0.1234567890123456")); // a double holds these 16
}

TEST(SqliteAffinity, SqlitesRulesInOrder)
{
    using targets::SqliteAffinity;
    EXPECT_EQ(targets::sqliteAffinity("INTEGER"), SqliteAffinity::Integer);
    EXPECT_EQ(targets::sqliteAffinity("FLOATING POINT"), SqliteAffinity::Integer); // "INT" comes first
    EXPECT_EQ(targets::sqliteAffinity("varchar(40)"), SqliteAffinity::Text);
    EXPECT_EQ(targets::sqliteAffinity(""), SqliteAffinity::Blob);
    EXPECT_EQ(targets::sqliteAffinity("DOUBLE"), SqliteAffinity::Real);
    EXPECT_EQ(targets::sqliteAffinity("DECIMAL(19,4)"), SqliteAffinity::Numeric);
}

} // namespace
