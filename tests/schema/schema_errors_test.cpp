// What readSnapshot says when it can't give a snapshot: each kind of bad
// path, bad file and misbehaving reader gets its own plain description.
#include "common/jet_builder.h"
#include "common/jet_edit.h"
#include "common/testdata.h"
#include "schema/schema_reader.h"
#include "schema/snapshot_json.h"
#include "common/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace {

using namespace kelvara::schema;
using kelvara::testing::readWholeFile;
using kelvara::testing::TempFolder;

std::string errorOf(const std::string& path, const ReaderOptions& options = {})
{
    try {
        readSnapshot(path, options);
    } catch (const SchemaError& e) {
        return e.what();
    }
    return "(no error)";
}

std::string damaged(const std::string& path)
{
    return "The file '" + path + "' is damaged or is not a Jet database.";
}

// The generator is seeded, so the same size and seed give the same bytes on every run and a
// failure can be repeated.
std::string noise(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

TEST(ReadErrors, EachBadPathAndFileGetsItsOwnDescription)
{
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    ::mkdir(temp.file("folder.mdb").c_str(), 0755);
    struct Case {
        std::string path;
        std::string description;
    };
    const std::string missing = temp.file("missing.mdb");
    const std::string folder = temp.file("folder.mdb");
    const std::string empty = temp.write("empty.mdb", "");
    const std::string textFile = temp.write("notes.mdb", "These are my notes, not a database.\n");
    const std::string noiseFile = temp.write("noise.mdb", noise(64 * 1024, 7));
    const Case cases[] = {
        {"", "No database file was named."},
        {missing, "Could not find file '" + missing + "'."},
        {temp.file("missing-folder/x.mdb"), "Could not find file '" + temp.file("missing-folder/x.mdb") + "'."},
        {folder, "'" + folder + "' is a folder, not a database file."},
        {"/dev/null", "'/dev/null' is not a database file (it is a device, pipe or socket)."},
        {empty, "The file '" + empty + "' is empty; it is not a Jet database."},
        {textFile, damaged(textFile)},
        {noiseFile, damaged(noiseFile)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.path), c.description);
}

TEST(ReadErrors, DamagedHeaderOfARealDatabase)
{
    const kelvara::testing::BuiltDatabase database(kelvara::testing::partsDatabase());
    TempFolder temp;
    std::string bytes = readWholeFile(database);
    ASSERT_GT(bytes.size(), 4096u);
    for (std::size_t i = 0; i < 64; ++i)
        bytes[i] = static_cast<char>(0xA5);
    const std::string path = temp.write("header.mdb", bytes);
    EXPECT_EQ(errorOf(path), damaged(path));
}

// A file we may not read. Root may read anything, so there the check runs in
// a forked copy of this test that has given up root for "nobody".
TEST(ReadErrors, UnreadableFile)
{
    // Checks the wording directly from EACCES, so it is covered even when the rest of the test has
    // to be skipped.
    EXPECT_EQ(describeOpenFailure("/x/y.mdb", EACCES),
              "The file '/x/y.mdb' can't be opened: you are not allowed to read it.");
    TempFolder temp;
    ::chmod(temp.path().c_str(), 0755);
    const std::string path = temp.write("locked.mdb", "x");
    ::chmod(path.c_str(), 0);
    const std::string expected = "The file '" + path + "' can't be opened: you are not allowed to read it.";
    if (::geteuid() != 0) {
        EXPECT_EQ(errorOf(path), expected);
        return;
    }
    // A fork copies unwritten stdio buffers too; emptying them first keeps pending output from
    // being printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to go first: once the user is no longer root, setgid would be refused. The
        // child reports through its exit status: 0 for the expected description, 1 for another, 2
        // if root could not be given up. It leaves by _exit, so destructors and exit handlers
        // don't run in it.
        const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(!dropped ? 2 : errorOf(path) == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "running as root and unable to give it up";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "as nobody, reading " << path << " did not give: " << expected;
}

// Stand-ins for the reader that crash, hang, babble or aren't there.
TEST(ReadErrors, ReaderCrashHangGarbageAndAbsenceAreReportedPlainly)
{
    TempFolder temp;
    const std::string database = temp.write("some.mdb", std::string(4096, 'x'));
    auto script = [&](const std::string& name, const std::string& body) {
        const std::string path = temp.write(name, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    };
    struct Case {
        std::string reader;
        std::string description;
    };
    const std::string head = "The file '" + database + "' is damaged or is not a Jet database (";
    // With exec, sleep and yes take over the shell's own process, so ending the reader ends them
    // too.
    const Case cases[] = {
        {script("crash", "kill -SEGV $$"), head + "reading it made the schema reader crash)."},
        {script("hang", "exec sleep 30"), head + "reading it took longer than 300 milliseconds)."},
        {script("garbage", "printf 'KWS1 something else'"), head + "the schema reader's answer was garbled)."},
        {script("endless", "exec yes"), head + "the schema reader's answer was garbled)."},
        {script("status", "exit 3"),
         "The schema reader '" + temp.file("status") + "' stopped with status 3 while reading '" + database + "'."},
        {temp.file("absent"), "The schema reader '" + temp.file("absent") +
                                  "' could not be started: No such file or directory."},
    };
    for (const auto& c : cases) {
        ReaderOptions options;
        options.readerExecutable = c.reader;
        options.timeLimit = std::chrono::milliseconds(300);
        // 1 MiB, which the output of yes soon exceeds; it must do so within the 300 milliseconds
        // to count as garbled and not as a time-out.
        options.answerLimit = 1 << 20;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(errorOf(database, options), c.description);
        // Far less than the 30 seconds of the sleeping script, so passing shows that the hanging
        // reader was not waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.reader;
    }
}

// A link whose file is gone or damaged fails only that table; the linked
// file is read by a process of its own, so even a crash there costs no more.
TEST(ReadErrors, BrokenLinkFailsOnlyThatTable)
{
    const TempFolder built;
    const std::string database = kelvara::testing::writeLinkedPair(built);
    const std::string linkee = built.file("linkee.mdb");
    struct Case {
        std::string linkedFile; // what lies beside the copy as linkee.mdb; empty: nothing
        std::string error;
    };
    const std::string whole = readWholeFile(linkee);
    const std::string truncated = whole.substr(0, 3 * 4096);
    std::string partsDamaged = whole;
    const auto partsPage = static_cast<std::ptrdiff_t>(kelvara::testing::jet::JetFile(whole).definitionPage("Parts"));
    std::fill(partsDamaged.begin() + partsPage * 4096, partsDamaged.begin() + (partsPage + 1) * 4096, '\0');
    const Case cases[] = {
        {"", "Could not find file 'linkee.mdb'."},
        {noise(32 * 1024, 3), "The linked file 'linkee.mdb' is damaged or is not a Jet database."},
        {truncated, "The linked file 'linkee.mdb' is damaged or is not a Jet database."},
        {partsDamaged, "The definition of table 'Parts' is damaged."},
        {whole, ""},
    };
    for (const auto& c : cases) {
        TempFolder temp;
        const std::string copy = temp.write("linker.mdb", readWholeFile(database));
        if (!c.linkedFile.empty())
            temp.write("linkee.mdb", c.linkedFile);
        const Snapshot s = readSnapshot(copy);
        const TableDef& linked = s.tableDef("Linked Parts");
        EXPECT_EQ(linked.error, c.error);
        EXPECT_EQ(linked.fields.empty(), !c.error.empty());
        EXPECT_FALSE(s.tableDef("Customers").readFailed());
    }
}

TEST(ReaderLocation, EnvironmentOverridesTheFolderOfTheProgram)
{
    ReaderOptions options;
    options.readerExecutable = "/opt/r";
    EXPECT_EQ(schemaReaderExecutable(options), "/opt/r");
    ::setenv("KELVARA_SCHEMA_READER", "/elsewhere/reader", 1);
    // No option is given here, so the variable decides. It is unset afterwards, or the check of
    // the default folder would get this path again.
    EXPECT_EQ(schemaReaderExecutable(), "/elsewhere/reader");
    ::unsetenv("KELVARA_SCHEMA_READER");
    // readlink adds no terminating NUL; the zeroed array and the size reduced by one guarantee it.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string folder(self);
    // Cuts the last slash and the program's name: "/b/tests" becomes "/b".
    folder.resize(folder.rfind('/'));
    EXPECT_EQ(schemaReaderExecutable(), folder + "/kelvara-schema-reader");
}

// A read in a copy of this process (the reader module beside the program's
// own reader) gives what the reader program gives; a reader asked for, by
// the options or the environment, is the one that runs, forked or not.
TEST(ReaderLocation, AForkedReadIsTheSameReadAndRunsTheReaderAskedFor)
{
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    const std::string database = kelvara::testing::writePartsDatabase(temp);
    ReaderOptions forked;
    forked.forkReader = true;
    EXPECT_EQ(snapshotToJson(readSnapshot(database, forked)), snapshotToJson(readSnapshot(database)));

    // The reader asked for writes a line to `marker` and runs the real one;
    // the module is beside it too, as it is beside the program's own.
    const std::string reader = schemaReaderExecutable();
    const std::string marker = temp.file("ran");
    const std::string script =
        temp.write("kelvara-schema-reader", "#!/bin/sh\necho >>'" + marker + "'\nexec '" + reader + "' \"$@\"\n");
    ::chmod(script.c_str(), 0755);
    ASSERT_EQ(::symlink((reader + ".so").c_str(), temp.file("kelvara-schema-reader.so").c_str()), 0);
    ReaderOptions asked = forked;
    asked.readerExecutable = script;
    readSnapshot(database, asked);
    ::setenv("KELVARA_SCHEMA_READER", script.c_str(), 1);
    readSnapshot(database, forked);
    ::unsetenv("KELVARA_SCHEMA_READER");
    EXPECT_EQ(readWholeFile(marker), "\n\n");
}

} // namespace
