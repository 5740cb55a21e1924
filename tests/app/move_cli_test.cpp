// kelvara-wizard --to TARGET FILE: every row into a new SQLite file with a
// summary line on standard error; exclusions leave tables and fields out of
// the rows; mistakes and refusals are told with status 1 and change nothing.
#include "app/commands.h"
#include "common/command_capture.h"
#include "common/jet_builder.h"
#include "common/temp_folder.h"
#include "common/testdata.h"
#include "targets/sqlite_compare.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Result = kelvara::testing::CommandResult;
using kelvara::testing::TempFolder;

// Calls the command's function with the arguments that follow the program's name, and gives back
// its status and both output streams.
Result run(const std::vector<std::string>& args)
{
    return kelvara::testing::runCapturingOutput(kelvara::app::runMoveCommand, args);
}

// Lists the columns in table order, each followed by ";". A missing table gives "", but so does a
// file that can't be opened, so "" shows that a table is absent only beside a lookup in the same
// file that finds something.
std::string columnsOf(const std::string& path, const std::string& table)
{
    sqlite3* db = nullptr;
    // Read-only without the create flag, so looking into a missing file doesn't make one.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    std::string names;
    if (sqlite3_prepare_v2(db, ("SELECT name FROM pragma_table_info('" + table + "')").c_str(), -1, &s, nullptr) ==
        SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW)
            names += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + ";";
    // Finalizing a null statement does nothing, so this also holds when the prepare failed.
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
    // regex_match has to cover the whole of standard error, so an extra, missing or reordered note
    // fails the test; only the elapsed time is left open.
    EXPECT_TRUE(std::regex_match(r.err, std::regex("kelvara-wizard: 9 tables, 4032 rows in \\d+\\.\\d s"
                                          // the rule SQLite can't hold, as the script's comment says
                                          "; validation rule of \"Employees\"\\.\"BirthDate\" left out: <Date\\(\\) \\(Date\\(\\) in a "
                                          "CHECK: SQLite has only the UTC clock there, and Jet compares with local time\\); its "
                                          "text: Birth date can't be in the future\\." // the text's own full stop
                                          // the queries that are no view, as the script's comments say
                                          "; query \"Employee Sales by Country\" is not a view: it takes parameters \\(PARAMETERS\\)"
                                          "; query \"Invoices Filter\" is not a view: it takes the parameter \\[Forms\\]!\\[Orders\\]!\\[OrderID\\]"
                                          "; query \"Quarterly Orders by Product\" is not a view: a crosstab query \\(TRANSFORM\\)"
                                          "; query \"Sales by Year\" is not a view: it takes parameters \\(PARAMETERS\\)\\.\n"))) << r.err;
    const auto comparison = kelvara::testing::compareSqliteWithExpected(target, reference);
    for (const auto& d : comparison.differences)
        ADD_FAILURE() << d;
    // Without this count, a comparison that found no tables would report no differences and pass.
    EXPECT_EQ(comparison.tables, 9);
}

// A rule the engine can't hold is named in the summary with its reason, as
// the script's comment says it.
TEST(MoveCommand, ARuleLeftOutIsNamedInTheSummary)
{
    using namespace kelvara::testing;
    TempFolder folder;
    JetDescription people;
    // One table with one row, its rule calling Now(), which has no local-time counterpart in a
    // SQLite CHECK.
    people.tables = {{table("People", {field("ID", dbLong), field("Born", dbDate, 8, 0, {.validationRule = "<=Now()"})}),
                      {{whole(1), date("2000-01-01 00:00:00")}}}};
    const std::string database = folder.file("people.mdb");
    writeJetFile(database, people);
    const Result r = run({"--to", "sqlite:" + folder.file("people.db"), database});
    // Leaving a rule out is reported but is no failure, so the status stays 0.
    EXPECT_EQ(r.status, 0) << r.err;
    // Also pins the singular forms, "1 table, 1 row".
    EXPECT_NE(r.err.find("kelvara-wizard: 1 table, 1 row in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; validation rule of \"People\".\"Born\" left out: <=Now() (Now() in a CHECK: SQLite has only "
                         "the UTC clock there, and Jet compares with local time)"),
              std::string::npos)
        << r.err;
}

// Standard error on a terminal 40 columns wide: each progress line is
// rewritten in place, so it must fit on one row; a long table name is cut.
TEST(MoveCommand, ProgressLinesFitTheTerminal)
{
    TempFolder folder;
    kelvara::testing::JetDescription longName;
    longName.tables = {{kelvara::testing::table("A_Very_Long_Table_Name_That_Runs_Past_Any_Terminal_Of_40_Cols", {kelvara::testing::field("N", kelvara::testing::dbLong)}),
                        {{kelvara::testing::whole(1)}, {kelvara::testing::whole(2)}}}};
    const std::string database = folder.file("long.mdb"); // a table name of 62 characters
    kelvara::testing::writeJetFile(database, longName);
    // A pseudo-terminal: the command writes to the terminal end as its standard error and the test
    // reads the same bytes from the master end. O_NOCTTY keeps it from becoming the test's own
    // controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios mode{};
    ::tcgetattr(terminal, &mode);
    ::cfmakeraw(&mode); // the bytes as written
    ::tcsetattr(terminal, TCSANOW, &mode);
    // The size is set before the command runs, so the width is already 40 when the first progress
    // line is written.
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 40;
    ::ioctl(terminal, TIOCSWINSZ, &size);

    // Flushed before the switch, so that text already buffered goes to the real standard error and
    // not into the terminal under test.
    std::fflush(stderr);
    const int savedError = ::dup(STDERR_FILENO);
    ::dup2(terminal, STDERR_FILENO);
    // Called directly instead of through run(), because standard error must be the terminal itself
    // and not a capture. Nothing reads the master meanwhile, so the output has to fit the
    // terminal's buffer.
    const int status = kelvara::app::runMoveCommand({"--to", "sqlite:" + folder.file("e.db"), database});
    // Flushed again before standard error is restored, or the last lines would miss the terminal.
    std::fflush(stderr);
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    ::close(terminal);
    std::string shown;
    char buffer[4096];
    // Ends when read gives 0 or an error, which comes once the terminal end has no open descriptor
    // left; that is why both the redirection and the terminal are closed first, as read would
    // otherwise wait for more.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(n));
    ::close(master);

    EXPECT_EQ(status, 0) << shown;
    bool longNameShown = false;
    std::size_t start = 0;
    while (start < shown.size()) {
        // Without a further line break find_first_of gives npos, and min turns that into the end
        // of the text; start then passes the size and the loop stops. The empty piece between \r
        // and \n has no "rows/s" and is skipped.
        const std::size_t end = std::min(shown.find_first_of("\r\n", start), shown.size());
        std::string line = shown.substr(start, end - start);
        start = end + 1;
        // The three bytes of the erase-line sequence take up no column, so they go before the
        // count.
        if (line.rfind("\033[K", 0) == 0)
            line.erase(0, 3);
        if (line.find(" rows/s") == std::string::npos)
            continue; // the summary line, which is written once
        std::size_t characters = 0;
        // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
        // left out, so the two bytes C3 A9 of "é" count as 1.
        for (const char c : line)
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        // Strictly fewer than 40, which leaves the last column free.
        EXPECT_LT(characters, 40u) << line;
        // Only the start of the name is looked for, as the rest may be cut. The flag also makes
        // the test fail when no progress line was found at all.
        longNameShown = longNameShown || line.rfind("A_Very_Long_", 0) == 0;
    }
    EXPECT_TRUE(longNameShown) << shown;
}

TEST(MoveCommand, ExclusionsLeaveTablesAndFieldsOutOfTheRows)
{
    const kelvara::testing::BuiltDatabase database(kelvara::testing::staffDatabase());
    TempFolder folder;
    const std::string target = folder.file("moved.db");
    const Result r = run({"--to", "sqlite:" + target, "--quiet", "--exclude", "Notes", "--exclude-field",
                          "Employees.Email", database});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, ""); // --quiet: nothing when all went well
    // Email is gone while the other fields keep their order.
    EXPECT_EQ(columnsOf(target, "Employees"), "EmpID;DeptID;ManagerID;Active;Hired;Salary;");
    // Empty because the table is absent: the line before has just read the same file.
    EXPECT_EQ(columnsOf(target, "Notes"), "");
}

// A relation whose other table is left out is named as left out by every
// target, the Jet 4 file's too; the relations between written tables stay.
TEST(MoveCommand, ARelationToAnExcludedTableIsNamed)
{
    const kelvara::testing::BuiltDatabase database(kelvara::testing::staffDatabase());
    TempFolder folder;
    // Both kinds of target go through the same checks, each with a file of its own.
    for (const std::string& target : {"sqlite:" + folder.file("moved.db"), "mdb:" + folder.file("moved.mdb")}) {
        const Result r = run({"--to", target, "--exclude", "Notes", database});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("EmployeesNotes"), std::string::npos) << target << ": " << r.err;
        // The relation between two kept tables must not be named; otherwise a summary that lists
        // every relation would pass.
        EXPECT_EQ(r.err.find("DepartmentsEmployees"), std::string::npos) << target << ": " << r.err;
    }
}

// An excluded primary key is not made in the file the rows go to.
TEST(MoveCommand, AnExcludedPrimaryKeyIsNotMade)
{
    TempFolder folder;
    const std::string database = kelvara::testing::writePartsDatabase(folder);
    const std::string target = folder.file("moved.db");
    const Result r = run({"--to", "sqlite:" + target, "--quiet", "--exclude-index", "Parts.PrimaryKey", database});
    EXPECT_EQ(r.status, 0) << r.err;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // pk is 0 for a column outside the primary key and otherwise its place in the key, so a count
    // of 0 means that no column belongs to one.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM pragma_table_info('Parts') WHERE pk > 0", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST(MoveCommand, MistakesAndRefusalsAreToldWithStatusOne)
{
    TempFolder folder;
    const std::string database = kelvara::testing::writePartsDatabase(folder);
    // A file with known content, to show afterwards that the refusal left it untouched.
    const std::string existing = folder.write("old.db", "old");
    struct Case {
        std::vector<std::string> args;
        std::string err; // the start of the message
    };
    // Several cases share the target x.db, and none may create it, not even the one whose source
    // file is missing. Messages that end in a line feed are pinned to the end of their line, the
    // others only by their start.
    const std::vector<Case> cases = {
        {{"--to"}, "kelvara-wizard: --to needs a target (sqlite:PATH, mdb:PATH, postgresql://..., mysql://...) and a database "
         "file\n"},
        {{"--to", "sqlite:" + folder.file("x.db")}, "kelvara-wizard: --to needs a database file after the target\n"},
        {{"--to", "sqlite:" + folder.file("x.db"), database, "--fast"}, "kelvara-wizard: unknown option '--fast' for --to\n"},
        {{"--to", "oracle:scott", database}, "kelvara-wizard: "},
        {{"--to", "sqlite:" + folder.file("x.db"), database, "--target-schema", "shop"},
         "kelvara-wizard: --target-schema is for a PostgreSQL target, not for SQLite\n"},
        {{"--to", "mysql://me@localhost/shop", database, "--replace"},
         "kelvara-wizard: --replace is for a SQLite or Jet 4 file; existing tables of MySQL/MariaDB are never replaced\n"},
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
        // substr stops at the end of a shorter message, so too little output fails the comparison
        // instead of throwing.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        // A message that already ends in "?" must not get a full stop after it.
        EXPECT_EQ(r.err.find("?."), std::string::npos) << r.err;
    }
    // Checked after all the cases, so a change made by any one of them shows here.
    EXPECT_EQ(kelvara::testing::readWholeFile(existing), "old");
    EXPECT_FALSE(std::filesystem::exists(folder.file("x.db")));
}

} // namespace
