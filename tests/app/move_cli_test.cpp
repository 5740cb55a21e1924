// kelvara-wizard --to TARGET FILE: every row into a new SQLite file with a
// summary line on standard error; exclusions leave tables and fields out of
// the rows; mistakes and refusals are told with status 1 and change nothing.
#include "app/commands.h"
#include "common/command_capture.h"
#include "common/temp_folder.h"
#include "common/testdata.h"
#include "targets/sqlite_compare.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>

namespace {

using Result = kelvara::testing::CommandResult;
using kelvara::testing::TempFolder;

Result run(const std::vector<std::string>& args)
{
    return kelvara::testing::runCapturingOutput(kelvara::app::runMoveCommand, args);
}

std::string columnsOf(const std::string& path, const std::string& table)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    std::string names;
    if (sqlite3_prepare_v2(db, ("SELECT name FROM pragma_table_info('" + table + "')").c_str(), -1, &s, nullptr) ==
        SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW)
            names += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + ";";
    sqlite3_finalize(s);
    sqlite3_close(db);
    return names;
}

TEST(MoveCommand, EveryRowIntoANewSqliteFileWithASummaryLine)
{
    KW_TESTDATA_GTEST(database, "nwind.mdb");
    KW_TESTDATA_GTEST(reference, "expected/rows/nwind.mdb.rows.jsonl");
    TempFolder folder;
    const std::string target = folder.file("nwind.db");
    const Result r = run({"--to", "sqlite:" + target, database});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::regex_match(r.err, std::regex("kelvara-wizard: 9 tables, 4032 rows in \\d+\\.\\d s\\.\n"))) << r.err;
    const auto comparison = kelvara::testing::compareSqliteWithExpected(target, reference);
    for (const auto& d : comparison.differences)
        ADD_FAILURE() << d;
    EXPECT_EQ(comparison.tables, 9);
}

TEST(MoveCommand, ExclusionsLeaveTablesAndFieldsOutOfTheRows)
{
    KW_TESTDATA_GTEST(database, "relations.mdb");
    TempFolder folder;
    const std::string target = folder.file("moved.db");
    const Result r = run({"--to", "sqlite:" + target, "--quiet", "--exclude", "Notes", "--exclude-field",
                          "Employees.Email", database});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, ""); // --quiet: nothing when all went well
    EXPECT_EQ(columnsOf(target, "Employees"), "EmpID;DeptID;ManagerID;Active;Hired;Salary;");
    EXPECT_EQ(columnsOf(target, "Notes"), "");
}

TEST(MoveCommand, MistakesAndRefusalsAreToldWithStatusOne)
{
    KW_TESTDATA_GTEST(database, "relations.mdb");
    TempFolder folder;
    const std::string existing = folder.write("old.db", "old");
    struct Case {
        std::vector<std::string> args;
        std::string err; // the start of the message
    };
    const std::vector<Case> cases = {
        {{"--to"}, "kelvara-wizard: --to needs a target (sqlite:PATH, postgresql://..., mysql://...) and a database file\n"},
        {{"--to", "sqlite:" + folder.file("x.db")}, "kelvara-wizard: --to needs a database file after the target\n"},
        {{"--to", "sqlite:" + folder.file("x.db"), database, "--fast"}, "kelvara-wizard: unknown option '--fast' for --to\n"},
        {{"--to", "oracle:scott", database}, "kelvara-wizard: "},
        {{"--to", "sqlite:" + folder.file("x.db"), database, "--target-schema", "shop"},
         "kelvara-wizard: --target-schema is for a PostgreSQL target, not for SQLite\n"},
        {{"--to", "mysql://me@localhost/shop", database, "--replace"},
         "kelvara-wizard: --replace is for a SQLite file; existing tables of MySQL/MariaDB are never replaced\n"},
        {{"--to", "sqlite:" + existing, database},
         "kelvara-wizard: Could not open '" + existing +
             "' for writing: the file exists (--replace replaces it).\n"},
        {{"--to", "sqlite:" + folder.file("x.db"), folder.file("missing.mdb")},
         "kelvara-wizard: Could not find file '" + folder.file("missing.mdb") + "'.\n"},
        // No server on that socket: the engine's message ends in "?".
        {{"--to", "postgresql://me@/shop?host=" + folder.file("nowhere"), database},
         "kelvara-wizard: can't log in to PostgreSQL at postgresql://me@/shop?host=" + folder.file("nowhere") + ": "},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args.back();
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(r.err.find("?."), std::string::npos) << r.err;
    }
    EXPECT_EQ(kelvara::testing::readWholeFile(existing), "old");
    EXPECT_FALSE(std::filesystem::exists(folder.file("x.db")));
}

} // namespace
