// The program itself: its window comes from a module it loads at run time.
#include "support/product.h"
#include "common/temp_folder.h"
#include "common/jet_builder.h"
#include "common/program_run.h"
#include "common/testdata.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using kelvara::testing::besideThisTest;
using kelvara::testing::ProgramRun;
using kelvara::testing::runShellCommand;

ProgramRun runProgram(const std::string& environment, const std::string& arguments)
{
    return runShellCommand("env QT_QPA_PLATFORM=offscreen " + environment + " '" + besideThisTest("kelvara-wizard") + "' " +
                           arguments + " 2>&1");
}

// The tables of the SQLite file at path (not SQLite's own) with their
// columns, in name order: "Parts(PartID, Name, Price); Suppliers(...)";
// "(no file)" when there is none.
std::string sqliteTables(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "(no file)";
    }
    std::string tables;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT m.name || '(' || group_concat(c.name, ', ') || ')'"
                       " FROM sqlite_schema AS m, pragma_table_info(m.name) AS c"
                       " WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
                       " GROUP BY m.name ORDER BY m.name",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        tables += (tables.empty() ? "" : "; ") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return tables;
}

TEST(Program, OpensItsWindowFromTheModule)
{
    const kelvara::testing::TempFolder parts;
    const std::string database = kelvara::testing::writePartsDatabase(parts);
    // The measuring mode opens the database in the real window and ends.
    const ProgramRun r = runProgram("KELVARA_BENCH_RUNS=1 KELVARA_BENCH_OPEN='" + database + "'", "");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("read_ms="), std::string::npos) << r.output;
}

TEST(Program, AMissingWindowModuleIsAClearErrorAndTheCommandLineStillWorks)
{
    const ProgramRun gui = runProgram("KELVARA_GUI_MODULE=/nonexistent/kelvara-wizard-gui.so", "");
    EXPECT_EQ(gui.status, 1);
    EXPECT_NE(gui.output.find("the window can't be opened: its module kelvara-wizard-gui.so is not installed"),
              std::string::npos)
        << gui.output;
    const ProgramRun version = runProgram("KELVARA_GUI_MODULE=/nonexistent/kelvara-wizard-gui.so", "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string(kelvara::kProductName) + " " + kelvara::kDisplayVersion + "\n");
}

// The engines' client libraries are the engines module's: the program itself
// loads none of them, so that the forms that only read a database start
// without them.
TEST(Program, LoadsNoEngineClientLibraryOfItsOwn)
{
    const ProgramRun r = runShellCommand("env LD_TRACE_LOADED_OBJECTS=1 '" + besideThisTest("kelvara-wizard") + "' 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NE(r.output.find("libc.so"), std::string::npos) << r.output;
    for (const char* library : {"libsqlite3", "libpq", "libmariadb", "libmysqlclient"})
        EXPECT_EQ(r.output.find(library), std::string::npos) << r.output;
}

// --to and --sql ... --data come from the engines module; the forms that only
// read a database need neither module.
TEST(Program, TheEngineCommandsComeFromTheirModuleAndTheReadingFormsNeedNone)
{
    const kelvara::testing::TempFolder parts;
    const std::string database = kelvara::testing::writePartsDatabase(parts);
    kelvara::testing::TempFolder folder;
    const std::string target = folder.path() + "/parts.sqlite";
    const std::string noModules =
        "KELVARA_GUI_MODULE=/nonexistent/kelvara-wizard-gui.so KELVARA_ENGINES_MODULE=/nonexistent/engines.so";
    const ProgramRun moved = runProgram("", "--to 'sqlite:" + target + "' '" + database + "' --quiet");
    EXPECT_EQ(moved.status, 0) << moved.output;
    EXPECT_TRUE(std::filesystem::exists(target));
    const ProgramRun data = runProgram("", "--sql sqlite '" + database + "' --data --quiet");
    EXPECT_EQ(data.status, 0) << data.output;
    EXPECT_NE(data.output.find("CREATE TABLE \"Parts\""), std::string::npos) << data.output;

    for (const std::string& line :
         {"--to 'sqlite:" + target + ".2' '" + database + "'", "--sql sqlite '" + database + "' --data"}) {
        const ProgramRun r = runProgram(noModules, line);
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_NE(r.output.find("can't be run: its module kelvara-wizard-engines.so is not installed"),
                  std::string::npos)
            << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(target + ".2"));
    for (const std::string& line : {"--schema '" + database + "'", "--sql postgresql '" + database + "'"}) {
        const ProgramRun r = runProgram(noModules, line);
        EXPECT_EQ(r.status, 0) << line << r.output;
    }
}

TEST(Program, AnUnknownOptionGivesTheUsageWithoutOpeningTheWindow)
{
    // Without the window's module, opening the window would end in status 1.
    for (const char* arguments : {"--foo", "/data/shop.mdb --bogus=1", "--opened=/a.mdb"}) {
        const ProgramRun r = runProgram("KELVARA_GUI_MODULE=/nonexistent/kelvara-wizard-gui.so", arguments);
        EXPECT_EQ(r.status, 1) << arguments; // as README.md says of every error
        EXPECT_NE(r.output.find("unknown option '"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("Usage: kelvara-wizard"), std::string::npos) << r.output;
    }
    // The OPEN word with two hyphens and the toolkit's own options are known.
    for (const char* arguments : {"--OPEN=/a.mdb", "--style fusion"}) {
        const ProgramRun r = runProgram("KELVARA_GUI_MODULE=/nonexistent/kelvara-wizard-gui.so", arguments);
        EXPECT_EQ(r.status, 1) << arguments << r.output;
        EXPECT_NE(r.output.find("the window can't be opened"), std::string::npos) << r.output;
    }
}

TEST(Program, WithoutADisplayTheWindowIsAClearErrorNotAnAbort)
{
    const kelvara::testing::TempFolder parts;
    const std::string database = kelvara::testing::writePartsDatabase(parts);
    const ProgramRun r = runProgram("QT_QPA_PLATFORM= DISPLAY= WAYLAND_DISPLAY=", "'" + database + "'");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output, "kelvara-wizard: the window can't be opened: there is no display (neither DISPLAY nor "
                        "WAYLAND_DISPLAY is set); the command-line forms need none: kelvara-wizard --help\n");
    // Told where to show it, the toolkit is left to it.
    const ProgramRun told = runProgram("DISPLAY= WAYLAND_DISPLAY= KELVARA_BENCH_RUNS=1 KELVARA_BENCH_OPEN='" +
                                           database + "'",
                                       "");
    EXPECT_EQ(told.status, 0) << told.output;
}

TEST(Program, TheModuleFormNamesAnUnknownOptionAsTheOtherFormsDo)
{
    const kelvara::testing::TempFolder temp;
    const std::string module = temp.file("out.bas");
    const ProgramRun r = runProgram("XDG_CONFIG_HOME='" + temp.path() + "'", "--module '" + module + "' x.mdb --bogus");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "kelvara-wizard: unknown option '--bogus' for --module\n");
    EXPECT_FALSE(std::filesystem::exists(module));
}

// The options of a form may come before its word; a word that is no option
// before it still opens nothing but the window's complaint.
TEST(Program, OptionsBeforeTheFormAreTheForms)
{
    const kelvara::testing::TempFolder parts;
    const std::string database = kelvara::testing::writePartsDatabase(parts, "linkee.mdb");
    const kelvara::testing::TempFolder folder;
    const std::string db = "'" + database + "'";
    const std::string sqlite = "'sqlite:" + folder.file("moved.db") + "'";
    struct Case {
        std::string arguments;
        int status;
        std::string outputPart;
        const char* moved = nullptr; // a --to case: the tables moved.db holds after it (sqliteTables)
    };
    const Case cases[] = {
        {"--quiet --to " + sqlite + " " + db, 0, "", "Parts(PartID, Name, Price)"},
        {"--replace --quiet --exclude Parts --to " + sqlite + " " + db, 0, "", ""},
        {"--data --quiet --sql sqlite " + db, 0, "COMMIT;"},
        {"--exclude-index Parts.PrimaryKey --sql postgresql " + db, 0, "CREATE TABLE"},
        {"--password-file /nonexistent/pw --schema " + db, 1, "--password-file: the file '/nonexistent/pw' can't be read"},
        {"--quiet --module " + folder.file("x.bas") + " " + db, 1, "unknown option '--quiet' for --module"},
        {"--replace --private --module '" + folder.file("x.bas") + "' " + db, 0, "created successfully"},
        {"--quiet --schema " + db, 1, "unknown option '--quiet' for --schema"},
        {"--exclude --to --quiet", 1, "unknown option '--exclude'"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = runProgram("KELVARA_GUI_MODULE=/nonexistent/kelvara-wizard-gui.so XDG_CONFIG_HOME='" +
                                            folder.path() + "'",
                                        c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.output.substr(0, 500);
        EXPECT_NE(r.output.find(c.outputPart), std::string::npos) << c.arguments << "\n" << r.output.substr(0, 500);
        EXPECT_EQ(r.output.find("unknown option '--quiet'\n"), std::string::npos) << c.arguments;
        if (c.moved) {
            EXPECT_EQ(r.output, "") << c.arguments; // --quiet
            EXPECT_EQ(sqliteTables(folder.file("moved.db")), c.moved) << c.arguments;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(folder.file("moved.db")));
}

TEST(Program, HelpAmongACommandsOptionsShowsTheHelp)
{
    // Not a database named "--help", nor an unknown option of the form.
    for (const char* arguments : {"--schema --help", "--sql sqlite --help", "--to sqlite:/nonexistent/x.db -h",
                                  "--module out.bas --help"}) {
        const ProgramRun r = runProgram("", arguments);
        EXPECT_EQ(r.status, 0) << arguments << r.output;
        EXPECT_TRUE(r.output.starts_with("Usage: kelvara-wizard")) << arguments << r.output;
    }
    // Standard output that takes nothing: status 1, as the other forms give.
    for (const char* arguments : {"--help >/dev/full", "--version >/dev/full"}) {
        const ProgramRun r = runProgram("", arguments);
        EXPECT_EQ(r.status, 1) << arguments;
    }
    // The value of an option stays its value, and after "--" it is a file name.
    for (const char* arguments : {"--sql sqlite /nonexistent/x.mdb --exclude --help", "--schema -- --help"}) {
        const ProgramRun r = runProgram("", arguments);
        EXPECT_EQ(r.status, 1) << arguments << r.output;
        EXPECT_EQ(r.output.find("Usage:"), std::string::npos) << arguments << r.output;
    }
}

} // namespace

namespace {

// A damaged file (nwind.mdb cut in half): each command-line form gives what
// could be read, lists the damage on standard error and ends with status 1;
// the module is written but not reported as created.
TEST(Program, DamagedFileFailsEveryCommandLineFormWithItsDamage)
{
    KW_TESTDATA_GTEST(nwind, "nwind.mdb");
    const kelvara::testing::TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    std::string bytes = kelvara::testing::readWholeFile(nwind);
    bytes.resize(bytes.size() / 2);
    const std::string copy = temp.write("half.mdb", bytes);
    const std::string damage = "kelvara-wizard: the file '" + copy + "' is damaged: table 'Umsätze': its definition page";

    const ProgramRun schema = runProgram("", "--schema '" + copy + "'");
    EXPECT_EQ(schema.status, 1);
    EXPECT_NE(schema.output.find("\"damage\": [\n   \""), std::string::npos) << schema.output.substr(0, 400);
    EXPECT_NE(schema.output.find(damage), std::string::npos) << schema.output.substr(0, 400);

    const ProgramRun sql = runProgram("", "--sql access '" + copy + "'");
    EXPECT_EQ(sql.status, 1);
    EXPECT_NE(sql.output.find("CREATE TABLE [Categories]"), std::string::npos);
    EXPECT_NE(sql.output.find(damage), std::string::npos) << sql.output.substr(0, 400);

    const std::string module = temp.file("out.bas");
    const ProgramRun created = runProgram("XDG_CONFIG_HOME='" + temp.path() + "'", "--module '" + module + "' '" + copy + "'");
    EXPECT_EQ(created.status, 1);
    EXPECT_NE(created.output.find(damage), std::string::npos) << created.output;
    EXPECT_EQ(created.output.find("created"), std::string::npos) << created.output;
    EXPECT_TRUE(std::filesystem::exists(module));
}

} // namespace
