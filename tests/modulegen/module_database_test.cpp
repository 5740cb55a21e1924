// Modules of the shared databases, through the library and the command line.
#include "golden.h"

#include "selection/selection.h"
#include "modulegen/module_writer.h"
#include "modulegen/vb_text.h"
#include "schema/schema_reader.h"
#include "settings/profile.h"
#include "common/jet_builder.h"
#include "common/temp_folder.h"
#include "common/testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelvara;
using namespace kelvara::modulegen;
namespace fs = std::filesystem;

namespace {

using kelvara::testing::readFileBytes;

// What one WriteModule run left on disk, kept twice: split into lines for whole-line checks, and
// as raw bytes for checks on encoding, NULs and the very end of the file.
struct Module {
    std::vector<std::string> lines; // decoded from Windows-1252 as Latin-1 bytes
    std::string bytes;
    // Empty after a complete run. It can be set although the file was written, as when a linked
    // table couldn't be read, so lines and bytes may be worth checking either way.
    support::Outcome failure;
};

// Reads the database, selects from the snapshot minus the exclusions, writes the module to out and
// reads it back from there. The failure is handed to the caller rather than asserted here, because
// ALinkedTableWhoseFileIsGone expects one along with a usable module. A file already at out is
// replaced.
Module moduleOf(const std::string& databasePath, const fs::path& out, const selection::Exclusions& exclusions = {})
{
    const schema::Snapshot snapshot = schema::readSnapshot(databasePath);
    const auto selection = selection::selectionFromSnapshot(snapshot, exclusions);
    Module module;
    module.failure = WriteModule(out.string(), snapshot, selection, ModuleOptions{}, "22.12.2026", ExistingReplaced::Yes);
    module.bytes = readFileBytes(out);
    module.lines = golden::lines(module.bytes, "\r\n");
    return module;
}

// Matches whole lines exactly, indentation included; a check for part of a line needs its own
// search.
bool has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The SQL text the generated statements of one querydef rebuild.
std::string rebuiltSql(const std::vector<std::string>& lines, const std::string& queryName)
{
    // If the heading isn't found, the loop below doesn't run and the result is empty. That can't
    // pass for a match, since sqlWithSpaces returns at least one space.
    auto it = std::find(lines.begin(), lines.end(), "' Creates a QueryDef called '" + CommentText(queryName) + "'");
    std::string sql;
    // Stopping at the end of this function keeps the SQL statements of the next query out of the
    // result.
    for (; it != lines.end() && *it != "End Function"; ++it) {
        std::string_view line = *it;
        // Neither prefix begins the other, so a line matches one at most, whichever is tried
        // first. Both the first assignment and the later appends add to sql.
        for (std::string_view prefix : {"SQL = SQL & \"", "SQL = \""}) {
            if (line.substr(0, prefix.size()) == prefix) {
                // The extra 1 drops the closing quote. With the 7-character prefix, the 16
                // characters of SQL = "a ""b"" " leave 16 - 7 - 1 = 8, and undoubling the quotes
                // gives a "b" with its trailing space.
                std::string_view literal = line.substr(prefix.size(), line.size() - prefix.size() - 1);
                sql += ReplaceAll(std::string(literal), "\"\"", "\"");
                break;
            }
        }
    }
    return sql;
}

// What the generated code should rebuild: line breaks as spaces, a space at
// the end, no trailing NUL, one trailing line break not counted.
std::string sqlWithSpaces(std::string sql)
{
    // NULs go first, as one at the end would hide the line break that the next step looks for.
    while (!sql.empty() && sql.back() == '\0')
        sql.pop_back();
    // Without this a closing line break would become a second space at the end: "SELECT 1\r\nFROM
    // t\r\n" has to give "SELECT 1 FROM t " with a single one.
    if (sql.size() >= 2 && sql.compare(sql.size() - 2, 2, "\r\n") == 0)
        sql.resize(sql.size() - 2);
    // The pair is replaced before the single characters; the other way round, each CR LF would
    // turn into two spaces.
    sql = ReplaceAll(ReplaceAll(ReplaceAll(sql, "\r\n", " "), "\r", " "), "\n", " ");
    return sql + " ";
}

// The status stays -1 unless the command exited normally, so it can't be mistaken for the 0 or 1
// the tests expect.
struct WizardRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program with args; its output goes to files in folder, and with
// inFolder it runs there (for relative paths).
WizardRun runWizard(const std::vector<std::string>& args, const fs::path& folder, bool inFolder = false)
{
    // Single quotes carry spaces, as in "T %n", through the shell unchanged, so no argument or
    // path may contain a single quote itself. KELVARA_WIZARD has to be a string literal, since it
    // is joined to its neighbours by the compiler.
    std::string command = (inFolder ? "cd '" + folder.string() + "' && " : std::string()) + "'" KELVARA_WIZARD "'";
    for (const auto& arg : args)
        command += " '" + arg + "'";
    // With inFolder the shell opens these files after its cd, so folder must be an absolute path.
    // Each run truncates them, so the texts read back belong to that run alone.
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    command += " >'" + out.string() + "' 2>'" + err.string() + "'";
    WizardRun run;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not an exit code, and WEXITSTATUS means something only
    // after a normal exit.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFileBytes(out);
    run.err = readFileBytes(err);
    return run;
}

} // namespace

TEST(DatabaseModule, EdgeCases)
{
    KW_TESTDATA_GTEST(path, "edgecases.mdb");
    const kelvara::testing::TempFolder scratch;
    const fs::path folder = scratch.path();
    const Module module = moduleOf(path, folder / "edge.bas");
    EXPECT_EQ(module.failure, std::nullopt);
    const auto& l = module.lines;
    // In the last three arguments, a missing default or validation rule leaves its place empty
    // between the commas, while a missing validation text is written as "". The Price line below
    // has all three filled.
    EXPECT_TRUE(has(l, "AddField td, \"ID\", dbCounter, 4, False, False, , , \"\""));
    EXPECT_TRUE(has(l, "AddField td, \"Price\", dbCurrency, 8, False, False, \"0\", \">=0\", \"Must be \"\"positive\"\"\""));
    EXPECT_TRUE(has(l, "AddField td, \"Name\", dbText, 40, True, False, \"\"\"Unknown\"\"\", , \"\""));
    EXPECT_TRUE(has(l, "AddField td, \"Blank Default\", dbText, 5, False, False, \" \", , \"\""));
    EXPECT_TRUE(has(l, "AddField td, \"Raw\", <Unknown Field Type>, 16, False, False, , , \"\""));
    // Each field of an index carries its direction, + for ascending and - for descending, and
    // semicolons separate them.
    EXPECT_TRUE(has(l, "AddIndex td, \"NameBorn\", \"+Name;-Born\", idxNonPrimary, idxNonUnique"));
    // Indexes that belong to a foreign key get a comment line instead of an AddIndex call.
    EXPECT_TRUE(has(l, "' Foreign key CustomersOrders [+CustomerID] not generated"));
    EXPECT_TRUE(has(l, "' Foreign key .rB [+CustomerID] not generated"));
    // A quote inside a name is doubled, as VB literals require; the index line below does the same
    // for the index name and its field.
    EXPECT_TRUE(has(l, "td.Name = \"Quote\"\"Table\""));
    EXPECT_TRUE(has(l, "AddIndex td, \"Say \"\"idx\"\"\", \"+Say \"\"hi\"\"\", idxNonPrimary, idxNonUnique"));
    EXPECT_TRUE(has(l, "AddIndex td, \"CodeUnique\", \"+Code\", idxNonPrimary, idxUnique"));
    EXPECT_TRUE(has(l, "AddField td, \"Born\", dbDate, 8, False, False, \"=Date()\", \"<Now()\", \"\""));
    // What follows CTable_ may be empty or begin with a digit; the prefix keeps the whole a valid
    // VB name in both cases.
    EXPECT_TRUE(has(l, "ElseIf CTable_(db) = False Then"));
    EXPECT_TRUE(has(l, "ElseIf CTable_2ndQuarter(db) = False Then"));
    // has() would be content with one such line, so the calls are counted.
    EXPECT_EQ(std::count(l.begin(), l.end(), "ElseIf CTable_OrderDetails(db) = False Then"), 2);
    // Windows-1252: Prénom as one byte, Ωmega's first letter spliced in by its code.
    EXPECT_TRUE(module.bytes.find("\"Pr\xE9nom\"") != std::string::npos);
    // C9 and E9 are É and é in Windows-1252. A C++ hex escape swallows all hex digits after it; m
    // and s aren't hex digits, so the literal needs no splitting here.
    EXPECT_TRUE(module.bytes.find("td.Name = \"\xC9mploy\xE9s\"") != std::string::npos);
    // 937 is U+03A9. As the character comes first in the name, the literal before the splice is
    // empty.
    EXPECT_TRUE(has(l, "AddField td, \"\" & ChrW(937) & \"mega\", dbText, 30, False, False, , , \"\""));
    // 130 fields of Wide, all of them.
    EXPECT_TRUE(has(l, "AddField td, \"F129\", dbLong, 4, False, False, , , \"\""));
    // Two line ends in a row: the module closes with a blank line.
    EXPECT_EQ(module.bytes.substr(module.bytes.size() - 4), "\r\n\r\n");
}

// A fixed-length text field is re-created with its own size: the AddField
// line carries it and AddField passes it on for dbFixedText too.
TEST(DatabaseModule, FixedLengthTextKeepsItsSize)
{
    using namespace kelvara::testing;
    JetDescription users;
    // The field goes in as dbText with the dbFixedField attribute and has to come out as type
    // dbFixedText with size 1; required = true becomes the first True of the AddField line.
    users.tables = {{table("users", {field("c_flag_", dbText, 1, dbFixedField, {.required = true})})}};
    const BuiltDatabase path(users);
    const kelvara::testing::TempFolder scratch;
    const fs::path folder = scratch.path();
    const Module module = moduleOf(path, folder / "fixed.bas");
    EXPECT_EQ(module.failure, std::nullopt);
    EXPECT_TRUE(has(module.lines, "AddField td, \"c_flag_\", dbFixedText, 1, True, False, , , \"\""));
    // The line is found by its statement and then compared whole, so a changed condition shows up
    // in the failure message instead of as a line not found.
    const auto sizeLine = std::find_if(module.lines.begin(), module.lines.end(), [](const std::string& line) {
        return line.find("fl.Size = Size") != std::string::npos;
    });
    ASSERT_NE(sizeLine, module.lines.end());
    EXPECT_EQ(*sizeLine, "If FieldType = dbText Or FieldType = dbFixedText Then fl.Size = Size");
}

TEST(DatabaseModule, EveryQueryTextIsRebuiltWhole)
{
    for (const char* name : {"nwind.mdb", "queryTestV2000.mdb", "queryTestV1997.mdb"}) {
        KW_TESTDATA_GTEST(path, name);
        const kelvara::testing::TempFolder scratch;
        const fs::path folder = scratch.path();
        const Module module = moduleOf(path, folder / "q.bas");
        EXPECT_EQ(module.failure, std::nullopt) << name;
        // moduleOf doesn't return its snapshot, so the database is read again for the stored SQL
        // to compare with.
        const schema::Snapshot snapshot = schema::readSnapshot(path);
        // Without queries the loop below would pass having checked nothing.
        ASSERT_FALSE(snapshot.queries.empty()) << name;
        for (const auto& query : snapshot.queries)
            EXPECT_EQ(rebuiltSql(module.lines, query.name), sqlWithSpaces(query.sql)) << name << ": " << query.name;
        // sqlWithSpaces drops trailing NULs from the stored text, so this makes sure that none
        // reached the module.
        EXPECT_EQ(module.bytes.find('\0'), std::string::npos) << name;
    }
}

// Alone in a folder, the linker database's link to linkee.mdb can't be followed:
// that table's function is whole but leaves the table out, saying why, so
// that the module still compiles; the rest is written.
TEST(DatabaseModule, ALinkedTableWhoseFileIsGone)
{
    const kelvara::testing::TempFolder scratch;
    const fs::path folder = scratch.path();
    kelvara::testing::writeJetFile((folder / "linker.mdb").string(), kelvara::testing::linkerDatabase()); // no linkee.mdb
    const schema::Snapshot snapshot = schema::readSnapshot((folder / "linker.mdb").string());
    const schema::TableDef* linked = snapshot.findTableDef("Linked Parts");
    ASSERT_TRUE(linked);
    // The expected failure and function text below are built from linked->error, which only means
    // something if the read did fail.
    ASSERT_TRUE(linked->readFailed()) << "the link was followed";

    const Module module = moduleOf((folder / "linker.mdb").string(), folder / "edge.bas");
    // The failure names the unread table although the module was written. moduleOf reads the
    // database anew, so both reads must give the same error text.
    EXPECT_EQ(module.failure, (support::Failure{support::FailureKind::Unread, linked->error}));
    auto it = std::find(module.lines.begin(), module.lines.end(), "' Creates a table called 'Linked Parts'");
    ASSERT_NE(it, module.lines.end());
    std::vector<std::string> expected =
        golden::unreadObjectFunction(golden::kTableWords, "Linked Parts", "LinkedParts", linked->error);
    // Adding the next table's heading shows that the function ends exactly where expected, with
    // nothing in between.
    expected.push_back("' Creates a table called 'Order Details'");
    // Checked before it + expected.size() is formed, since an iterator past the end would be
    // undefined behaviour.
    ASSERT_LE(expected.size(), static_cast<std::size_t>(module.lines.end() - it));
    EXPECT_EQ(std::vector<std::string>(it, it + expected.size()), expected);
    EXPECT_TRUE(has(module.lines, "CTable_OrderDetails = True")); // and the tables after it

    // Every function that begins also ends, before the next one begins.
    bool inFunction = false;
    for (const std::string& line : module.lines) {
        // rfind with position 0 tests the start of the line only, so "End Function" doesn't count
        // as a beginning.
        const bool begins = line.rfind("Function ", 0) == 0 || line.rfind("Private Function ", 0) == 0;
        if (begins) {
            EXPECT_FALSE(inFunction) << line;
            inFunction = true;
        }
        if (line == "End Function") {
            EXPECT_TRUE(inFunction);
            inFunction = false;
        }
    }
    EXPECT_FALSE(inFunction);
}


TEST(CommandLine, WritesTheModuleWithProfileAndFlags)
{
    const kelvara::testing::TempFolder parts;
    const std::string path = kelvara::testing::writePartsDatabase(parts, "linkee.mdb");
    const kelvara::testing::TempFolder scratch;
    const fs::path folder = scratch.path();
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    // The variable is set before this, so the settings written here and the program started below,
    // which inherits the environment, use the same folder. 0 turns private functions off, hence
    // the plain "Function CTable_Parts".
    settings::WriteSetting("Code", "Private functions", 0L);
    // %n stands for the table's name: "Tabelle %n" comes out as "Tabelle Parts".
    settings::WriteSetting("Error message", "Table", std::string("Tabelle %n"));

    const fs::path out = folder / "linkee.bas";
    WizardRun run = runWizard({"--module", out.string(), path}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "The VB module has been created successfully\n");
    EXPECT_EQ(run.err, "");
    auto lines = golden::lines(readFileBytes(out), "\r\n");
    EXPECT_TRUE(has(lines, "Function CTable_Parts (db as Database) As Integer"));
    EXPECT_TRUE(has(lines, "MsgBox Error, 48, \"Tabelle Parts\""));
    EXPECT_TRUE(has(lines, "AddField td, \"Name\", dbText, 40, True, False, , , \"\""));

    // The file from the first run is still there, so --replace is needed. --private and
    // --table-message contradict the stored settings on purpose: the flags have to win.
    run = runWizard({"--module", out.string(), path, "--replace", "--private", "--aux-separate", "--file-named-entry",
                     "--table-message", "T %n", "--database-message", "D", "--exclude-field", "Parts.Price",
                     "--exclude-index", "Parts.Name"},
                    folder);
    EXPECT_EQ(run.status, 0) << run.err;
    lines = golden::lines(readFileBytes(out), "\r\n");
    EXPECT_TRUE(has(lines, "Private Function CTable_Parts (db as Database) As Integer"));
    EXPECT_TRUE(has(lines, "' Needs DBCREATE.BAS to work"));
    EXPECT_FALSE(has(lines, "Const dbCounter = -10"));
    // The entry function takes its name from the database file, linkee.mdb without its extension.
    EXPECT_TRUE(has(lines, "Function Create_linkee_Database (ByVal DatabaseName as String) As Integer"));
    EXPECT_TRUE(has(lines, "MsgBox Error, 48, \"T Parts\""));
    EXPECT_TRUE(has(lines, "    MsgBox Error, 48, \"D\""));
    // Excluding one index must leave the table's others in place.
    EXPECT_TRUE(has(lines, "AddIndex td, \"PrimaryKey\", \"+PartID\", idxPrimary, idxUnique"));
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("\"Price\"") != std::string::npos; }));
    // The search includes AddIndex because the table also has a field called Name, whose AddField
    // line is allowed to stay.
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("AddIndex td, \"Name\"") != std::string::npos; }));

    run = runWizard({"--module", out.string(), path, "--exclude", "Parts", "--replace"}, folder);
    EXPECT_EQ(run.status, 0);
    lines = golden::lines(readFileBytes(out), "\r\n");
    EXPECT_FALSE(has(lines, "ElseIf CTable_Parts(db) = False Then"));
    EXPECT_EQ(lines.back(), "");
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(CommandLine, FailuresExitWithTheDescription)
{
    const kelvara::testing::TempFolder parts;
    const std::string path = kelvara::testing::writePartsDatabase(parts, "linkee.mdb");
    const kelvara::testing::TempFolder scratch;
    const fs::path folder = scratch.path();
    const fs::path kept = folder / "kept.bas";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the file is made read-only.
    std::ofstream(kept) << "precious";
    fs::permissions(kept, fs::perms::owner_read);
    // A database named as the module by mistake (the two words swapped).
    const fs::path otherDatabase = folder / "copy-of-shop.mdb";
    kelvara::testing::writeJetFile(otherDatabase.string(), kelvara::testing::partsDatabase());
    const std::string databaseBytes = readFileBytes(otherDatabase);

    struct Case {
        std::vector<std::string> args;
        std::string errorPart;
    };
    // Each errorPart is only a piece of the message. The otherDatabase cases differ in what stops
    // them: without --replace it is that the file exists, and with it, that the output is also the
    // input.
    const Case cases[] = {
        {{"--module", folder.string(), path}, "it is a folder"},
        {{"--module", (folder / "no" / "x.bas").string(), path}, std::strerror(ENOENT)},
        {{"--module", kept.string(), path, "--replace"}, "the file is read-only"},
        {{"--module", otherDatabase.string(), path}, "for writing: the file exists (--replace replaces it)"},
        {{"--module", otherDatabase.string(), otherDatabase.string(), "--replace"}, "for writing: it is the database being read"},
        {{"--module", (folder / "x.bas").string(), (folder / "missing.mdb").string()}, "missing.mdb"},
        {{"--module", (folder / "x.bas").string(), path, "--exclude", "Nothing"}, "Nothing"},
        {{"--module", (folder / "x.bas").string(), path, "--bogus"}, "--bogus"},
        {{"--module", (folder / "x.bas").string()}, "--module needs a database file after the module file"},
        {{"--module", (folder / "x.bas").string(), path, path}, "--module takes one database file, not '"},
        {{"--module"}, "--module needs the module file to write and a database file"},
    };
    for (const auto& c : cases) {
        const WizardRun run = runWizard(c.args, folder);
        // The last argument labels the case in a failure, so args must not be empty.
        EXPECT_EQ(run.status, 1) << c.args.back();
        EXPECT_EQ(run.out, "") << c.args.back();
        EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
    }
    EXPECT_EQ(readFileBytes(kept), "precious");
    EXPECT_EQ(readFileBytes(otherDatabase), databaseBytes);
    // The later cases name a writable output and fail for another reason; none of them may leave a
    // file there.
    EXPECT_FALSE(fs::exists(folder / "x.bas"));
}

// The output is never a file the run read: not the database, not a file it
// links to, however the path names it. Copies, in case it were.
TEST(CommandLine, NoFileTheRunReadIsReplaced)
{
    const kelvara::testing::TempFolder scratch;
    const fs::path folder = scratch.path();
    kelvara::testing::writeJetFile((folder / "linker.mdb").string(), kelvara::testing::linkerDatabase());
    kelvara::testing::writeJetFile((folder / "linkee.mdb").string(), kelvara::testing::partsDatabase());
    fs::create_directory(folder / "sub");
    // A relative link target is resolved from the link's own folder, so from sub it takes the ".."
    // to reach linkee.mdb.
    fs::create_symlink("../linkee.mdb", folder / "sub" / "link.bas");
    // A hard link is another name for the same file, so resolving paths can't reveal it; the files
    // themselves have to be compared.
    fs::create_hard_link(folder / "linkee.mdb", folder / "hard.bas");
    const std::string before = readFileBytes(folder / "linkee.mdb");

    struct Case {
        std::string output;
        std::string reason;
    };
    const Case cases[] = {
        {"linkee.mdb", "it is a file the database links to"},
        {"./sub/../linkee.mdb", "it is a file the database links to"},
        {"sub/link.bas", "it is a file the database links to"},
        {"hard.bas", "it is a file the database links to"},
        {"linker.mdb", "it is the database being read"},
    };
    for (const auto& c : cases) {
        // These outputs exist and --replace isn't given, yet the reason expected is that the run
        // read the file, so that check has to come before the one for existing files.
        const WizardRun run = runWizard({"--module", c.output, "linker.mdb"}, folder, true);
        EXPECT_EQ(run.status, 1) << c.output;
        // The message repeats the path as it was typed, not resolved, and is compared whole.
        EXPECT_EQ(run.err, "kelvara-wizard: Could not open '" + c.output + "' for writing: " + c.reason + "\n");
    }
    EXPECT_EQ(readFileBytes(folder / "linkee.mdb"), before);
}

// An output that is a named pipe is refused at once, never opened.
TEST(CommandLine, ANamedPipeIsRefused)
{
    const kelvara::testing::TempFolder parts;
    const std::string path = kelvara::testing::writePartsDatabase(parts, "linkee.mdb");
    const kelvara::testing::TempFolder scratch;
    const fs::path folder = scratch.path();
    const fs::path pipe = folder / "out";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // With a reader waiting, a write into the pipe wouldn't block the test.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const WizardRun run = runWizard({"--module", pipe.string(), path}, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kelvara-wizard: Could not open '" + pipe.string() + "' for writing: it is a named pipe, not a file\n");
    char byte;
    // Reading gives 0 when the pipe is empty and no writer has it open, and -1 when there is a
    // writer but no data yet; only a byte that was really written gives 1.
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
    fs::remove(pipe); // a pipe left behind blocks whatever tries to read it
}
