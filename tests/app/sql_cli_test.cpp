// kelvara-wizard --sql DIALECT FILE: the SQL text on standard output
// byte for byte, errors on standard error with exit status 1.
#include "app/commands.h"
#include "common/command_capture.h"
#include "common/jet_builder.h"
#include "common/testdata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

using Result = kelvara::testing::CommandResult;

// Calls the command in the test process itself, so `args` starts at "--sql" with no program name
// before it. Status, standard output and standard error come back apart, which lets the tests
// below check that nothing lands on the wrong stream.
Result run(const std::vector<std::string>& args)
{
    return kelvara::testing::runCapturingOutput(kelvara::app::runSqlCommand, args);
}

// Each case compares the whole output, so a changed space or line ending fails it. The access and
// sqlserver texts end their lines in CR LF, the sqlite script in LF alone.
TEST(SqlCommand, PrintsTheTextAndHonoursExclusions)
{
    const kelvara::testing::TempFolder folder;
    const std::string database = kelvara::testing::writePartsDatabase(folder);
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // The cases also fix how options are read. They may stand before or after the file name, and
    // names match without regard to case: "parts.name" leaves out the index Name of Parts, while
    // the column of the same name stays. Excluding the one table gives empty output and still
    // status 0.
    const std::vector<Case> cases = {
        {{"--sql", "access", database},
         "CREATE TABLE [Parts] (\r\n  [PartID] Counter, \r\n  [Name] Text(40), \r\n  [Price] Currency DEFAULT 0\r\n"
         ");\r\nCREATE UNIQUE INDEX [PrimaryKey] ON [Parts] ([PartID] Asc) WITH PRIMARY;\r\n"
         "CREATE INDEX [Name] ON [Parts] ([Name] Asc) WITH IGNORE NULL;\r\n\r\n"},
        {{"--sql", "sqlserver", "--exclude-field", "Parts.Price", "--exclude-index", "Parts.PrimaryKey", database},
         "CREATE TABLE \"Parts\" (\r\n  \"PartID\" Integer Identity(1,1) NOT NULL, \r\n"
         "  \"Name\" Character Varying(40) NOT NULL\r\n,\r\n"
         "  CONSTRAINT \"PrimaryKey\" PRIMARY KEY CLUSTERED  (\"PartID\" Asc) \r\n);\r\n"
         "CREATE INDEX \"Name\" ON \"Parts\" (\"Name\" Asc) ;\r\n\r\n"},
        {{"--sql", "access", database, "--exclude-index", "parts.name"},
         "CREATE TABLE [Parts] (\r\n  [PartID] Counter, \r\n  [Name] Text(40), \r\n  [Price] Currency DEFAULT 0\r\n"
         ");\r\nCREATE UNIQUE INDEX [PrimaryKey] ON [Parts] ([PartID] Asc) WITH PRIMARY;\r\n\r\n"},
        {{"--sql", "sqlserver", "--exclude", "Parts", database}, ""},
        // An engine's script: LF, in a transaction, the exclusions honoured.
        {{"--sql", "sqlite", "--exclude-field", "Parts.Price", "--exclude-index", "Parts.Name", database},
         "BEGIN;\n\nCREATE TABLE \"Parts\" (\n"
         "  \"PartID\" INTEGER NOT NULL CONSTRAINT \"Parts_PrimaryKey\" PRIMARY KEY AUTOINCREMENT,\n"
         "  \"Name\" VARCHAR(40) COLLATE NOCASE NOT NULL,\n"
         "  CONSTRAINT \"Parts_Name_notempty\" CHECK (\"Name\" <> '')\n);\n\nCOMMIT;\n"},
    };
    // EXPECT rather than ASSERT, so one failing case doesn't hide the results of those after it.
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
}

// Messages are compared whole, so rewording one in the program means changing it here too.
TEST(SqlCommand, ErrorsGoToStandardErrorWithStatusOne)
{
    const kelvara::testing::TempFolder folder;
    const std::string database = kelvara::testing::writePartsDatabase(folder);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Each command line has one thing wrong with it, so the expected message can't be hidden by
    // another error: the unknown dialects, for example, come with a database that exists. 'Access'
    // is refused although 'access' is a dialect, so dialect names, unlike the excluded names
    // above, are case-sensitive.
    const std::vector<Case> cases = {
        {{"--sql"}, "kelvara-wizard: --sql needs a dialect (access, sqlserver, postgresql, mysql or sqlite) and a database file\n"},
        {{"--sql", "oracle", database}, "kelvara-wizard: unknown SQL dialect 'oracle' (use access, sqlserver, postgresql, mysql or sqlite)\n"},
        {{"--sql", "Access", database}, "kelvara-wizard: unknown SQL dialect 'Access' (use access, sqlserver, postgresql, mysql or sqlite)\n"},
        {{"--sql", "access"}, "kelvara-wizard: --sql needs a database file after the dialect\n"},
        {{"--sql", "access", database, "b.mdb"}, "kelvara-wizard: --sql takes one database file, not 'b.mdb' as well\n"},
        {{"--sql", "access", database, "--private"}, "kelvara-wizard: unknown option '--private' for --sql\n"},
        {{"--sql", "sqlserver", database, "--data"}, "kelvara-wizard: --data writes rows for postgresql, mysql or sqlite, not for sqlserver\n"},
        {{"--sql", "access", database, "--exclude"}, "kelvara-wizard: --exclude needs a value\n"},
        {{"--sql", "access", database, "--exclude", "Nope"}, "kelvara-wizard: no table or query named 'Nope' in the database\n"},
        {{"--sql", "access", "/nonexistent/x.mdb"}, "kelvara-wizard: Could not find file '/nonexistent/x.mdb'.\n"},
        // After "--" a name that looks like an option is a file name.
        {{"--sql", "access", "--", "-x.mdb"}, "kelvara-wizard: Could not find file '-x.mdb'.\n"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 1);
        // Holds also for 'Nope', which can be refused only once the database's names are known: no
        // SQL may be printed before that check.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// A table that can't be read is a partial failure: --sql prints the rest but exits with 1, while
// --schema on the same file warns and exits with 0.
TEST(SqlCommand, UnreadableTableIsACommentTheRestIsPrintedAndTheRunFails)
{
    // A database away from linkee.mdb, which its table Linked Parts links to.
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("kw-sql-cli-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path copy = folder / "linker.mdb";
    kelvara::testing::writeJetFile(copy.string(), kelvara::testing::linkerDatabase());

    const Result r = run({"--sql", "sqlserver", copy.string()});
    // The engine scripts name the table too, once.
    const Result engine = run({"--sql", "postgresql", copy.string()});
    // Reading the schema works; the table that can't be read is a warning.
    const Result schema = kelvara::testing::runCapturingOutput(kelvara::app::runSchemaCommand, {"--schema", copy.string()});
    // Each of the three runs opens linker.mdb, so the folder can go only after the last of them.
    // The checks below need just the captured results.
    fs::remove_all(folder);
    EXPECT_EQ(r.status, 1);
    // Equality, not a search, so a message printed twice would fail here as well.
    EXPECT_EQ(r.err, "kelvara-wizard: table 'Linked Parts': Could not find file 'linkee.mdb'.\n");
    EXPECT_EQ(engine.status, 1);
    EXPECT_EQ(engine.err, "kelvara-wizard: table 'Linked Parts': Could not find file 'linkee.mdb'.\n");
    EXPECT_EQ(schema.status, 0);
    // The same text as for --sql, with "warning: " put before it to go with status 0.
    EXPECT_EQ(schema.err, "kelvara-wizard: warning: table 'Linked Parts': Could not find file 'linkee.mdb'.\n");
    // The comment stands where the table's statement would be, between the end of one table and
    // the start of Order Details, which shows that the script goes on after the failure.
    EXPECT_NE(r.out.find(");\r\n\r\n-- Table \"Linked Parts\" could not be read: Could not find file 'linkee.mdb'.\r\n"
                         "\r\nCREATE TABLE \"Order Details\" (\r\n"),
              std::string::npos);
    // A name with letters outside ASCII must come through to the captured bytes unchanged.
    EXPECT_NE(r.out.find("CREATE TABLE \"Émployés\" (\r\n"), std::string::npos);
}

} // namespace
