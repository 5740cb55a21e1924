// The module file on disk: its code page, its line ends, paths it can't
// write, and DBCREATE.BAS beside the program.
#include "golden.h"

#include "modulegen/module_writer.h"

#include "common/memory_disk.h"
#include "common/testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelvara;
using namespace kelvara::modulegen;
namespace fs = std::filesystem;

namespace {

using kelvara::testing::readFileBytes;

// A failed write of the module file: the output was not written, and what
// the user is told.
std::optional<std::string> messageOf(const kelvara::support::Outcome& outcome)
{
    if (!outcome)
        return std::nullopt;
    EXPECT_EQ(outcome->kind, kelvara::support::FailureKind::NotWritten) << outcome->message;
    return outcome->message;
}

// The file names in folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}


class ModuleFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("kw-module-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        snapshot.name = "/data/Émployés.mdb";
        schema::TableDef table;
        table.name = "Émployés";
        schema::Field omega;
        omega.name = "Ωmega";
        omega.type = schema::dbText;
        omega.size = 10;
        table.fields.push_back(omega);
        schema::Index foreign;
        foreign.name = "Ω";
        foreign.fields = "+Ωmega";
        foreign.foreign = true;
        table.indexes.push_back(foreign);
        snapshot.tables = {table};
        selection.entries = {{"Émployés", selection::kItemTable, false}};
        selection.selectAllObjects();
    }
    void TearDown() override
    {
        ::umount2((folder / "disk").c_str(), MNT_DETACH); // left mounted by a failed test
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }

    // The failure's message; every failure here is of the file.
    std::optional<std::string> write(const fs::path& path)
    {
        return messageOf(WriteModule(path.string(), snapshot, selection, {}, "22.12.26", ExistingReplaced::Yes));
    }

    fs::path folder;
    schema::Snapshot snapshot;
    selection::SelectionState selection;
};

} // namespace

TEST_F(ModuleFile, Windows1252WithCrLfAndMissingCharactersSpliced)
{
    const fs::path path = folder / "out.bas";
    EXPECT_EQ(write(path), std::nullopt);
    const std::string bytes = readFileBytes(path);
    EXPECT_NE(bytes.find("' Original database: /data/\xC9mploy\xE9s.mdb\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("td.Name = \"\xC9mploy\xE9s\"\r\n"), std::string::npos);
    // Outside the code page: spliced into literals by code, "?" in comments.
    EXPECT_NE(bytes.find("AddField td, \"\" & ChrW(937) & \"mega\", dbText, 10,"), std::string::npos);
    EXPECT_NE(bytes.find("' Foreign key ? [+?mega] not generated\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find('\n', 0) - 1, bytes.find("\r\n"));
    // Every LF is preceded by CR.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_GT(i, 0u);
            ASSERT_EQ(bytes[i - 1], '\r') << i;
        }
    }
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "\r\n\r\n");
}

TEST(Windows1252, CharactersAndMalformedBytes)
{
    struct Case {
        std::string utf8, expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"Umsätze", "Ums\xE4tze"},
        {"€ „x“ – Œ", "\x80 \x84x\x93 \x96 \x8C"},
        {"Ωmega", "?mega"},
        {"日本", "??"},
        {"a\xFF" "b", "a?b"},
        {"emoji 😀!", "emoji ?!"},
        {"cut \xC3", "cut ?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToWindows1252(c.utf8), c.expected) << c.utf8;
}

// Neither the database nor a file it links to is ever replaced, whatever
// path leads to it.
TEST_F(ModuleFile, NoFileTheRunReadIsWrittenOver)
{
    const fs::path database = folder / "shop.mdb";
    const fs::path linked = folder / "parts.mdb";
    std::ofstream(database) << "jet";
    std::ofstream(linked) << "linked";
    fs::create_directory(folder / "sub");
    fs::create_symlink("../parts.mdb", folder / "sub" / "link.bas");
    fs::create_symlink("sub/link.bas", folder / "link-to-link.bas");
    fs::create_hard_link(linked, folder / "hard.bas");
    fs::create_hard_link(database, folder / "hard-db.bas");
    snapshot.name = database.string();
    snapshot.filesRead = {database.string(), linked.string()};

    const std::string isDatabase = "it is the database being read";
    const std::string isLinked = "it is a file the database links to";
    struct Case {
        fs::path output;
        std::string reason;
    };
    const Case cases[] = {
        {folder / "." / "shop.mdb", isDatabase},
        {folder / "hard-db.bas", isDatabase},
        {linked, isLinked},
        {folder / "sub" / ".." / "parts.mdb", isLinked},
        {fs::relative(linked, fs::current_path()), isLinked},
        {folder / "sub" / "link.bas", isLinked},
        {folder / "link-to-link.bas", isLinked},
        {folder / "hard.bas", isLinked},
    };
    for (const auto& c : cases)
        EXPECT_EQ(write(c.output), "Could not open '" + c.output.string() + "' for writing: " + c.reason);
    EXPECT_EQ(readFileBytes(database), "jet");
    EXPECT_EQ(readFileBytes(linked), "linked");

    // A linked file that has gone since the read keeps its place too.
    snapshot.filesRead.push_back((folder / "gone.mdb").string());
    EXPECT_EQ(write(folder / "sub" / ".." / "gone.mdb"),
              "Could not open '" + (folder / "sub" / ".." / "gone.mdb").string() + "' for writing: " + isLinked);
    EXPECT_FALSE(fs::exists(folder / "gone.mdb"));
}

TEST_F(ModuleFile, PathsThatCantBeWrittenReportAndLeaveFilesAlone)
{
    const fs::path readOnly = folder / "kept.bas";
    std::ofstream(readOnly) << "precious";
    fs::permissions(readOnly, fs::perms::owner_read);
    // A named pipe with a reader already waiting: opening it for writing
    // would not block, so a write into it would show up as success.
    const fs::path pipe = folder / "pipe.bas";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int pipeReader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipeReader, 0);
    fs::create_symlink("pipe.bas", folder / "to-pipe.bas");

    struct Case {
        fs::path path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {folder, "it is a folder"},
        {pipe, "it is a named pipe, not a file"},
        {folder / "to-pipe.bas", "it is a named pipe, not a file"},
        {folder / "missing" / "out.bas", std::strerror(ENOENT)},
        {"", std::strerror(ENOENT)},
        {readOnly, "the file is read-only"},
    };
    if (fs::is_directory("/proc/self"))
        cases.push_back({"/proc/x.bas", std::strerror(ENOENT)});
    // A device node of the null device, where the system lets us make one.
    if (::mknod((folder / "null.bas").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        cases.push_back({folder / "null.bas", "it is a device, not a file"});
    for (const auto& c : cases) {
        const std::optional<std::string> error = write(c.path);
        EXPECT_EQ(error, "Could not open '" + c.path.string() + "' for writing: " + c.reason) << c.path;
    }
    char byte;
    EXPECT_LE(::read(pipeReader, &byte, 1), 0); // nothing went into the pipe
    ::close(pipeReader);
    EXPECT_EQ(readFileBytes(readOnly), "precious");
    EXPECT_FALSE(fs::exists(folder / "missing"));
    // Nothing else appeared in the folder.
    std::vector<std::string> expected = {"kept.bas", "pipe.bas", "to-pipe.bas"};
    if (fs::exists(folder / "null.bas"))
        expected.insert(expected.begin() + 1, "null.bas");
    EXPECT_EQ(namesIn(folder), expected);
}

namespace {

// A module of some 200 KB.
schema::Snapshot bigSnapshot()
{
    schema::Snapshot big;
    big.name = "/data/big.mdb";
    schema::TableDef table;
    table.name = "Big";
    for (int i = 0; i < 4000; ++i) {
        schema::Field f;
        f.name = "Field" + std::to_string(i);
        f.type = schema::dbText;
        f.size = 50;
        table.fields.push_back(f);
    }
    big.tables = {table};
    return big;
}

// Runs write in a child process with a file-size limit; its result comes
// back through a pipe.
std::string writeUnderFileSizeLimit(rlim_t limit, const std::function<std::string()>& write)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const rlimit cap{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &cap);
        const std::string result = write();
        (void)!::write(channel[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return "the child ended by signal " + std::to_string(WTERMSIG(status));
    return result;
}

} // namespace

// A write that fails on the way keeps the old module and leaves no partial
// file: a full disk and a file-size limit.
TEST_F(ModuleFile, AFailedWriteKeepsTheOldModule)
{
    selection.entries = {{"Big", selection::kItemTable, false}};
    selection.selectAllObjects();
    const schema::Snapshot big = bigSnapshot();
    const auto writeBig = [&](const fs::path& out) {
        return messageOf(WriteModule(out.string(), big, selection, {}, "22.12.26", ExistingReplaced::Yes));
    };

    // A file-size limit: the write fails with EFBIG instead of ending the program.
    const fs::path old = folder / "old.bas";
    std::ofstream(old) << "old module";
    EXPECT_EQ(writeUnderFileSizeLimit(64 * 1024, [&] { return writeBig(old).value_or("(no error)"); }),
              "Could not write to '" + old.string() + "': " + std::strerror(EFBIG));
    EXPECT_EQ(readFileBytes(old), "old module");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"old.bas"});

    // A disk that fills up: a small memory disk, where the system lets us
    // mount one, else in a run of this case in a namespace of its own.
    const fs::path disk = folder / "disk";
    fs::create_directory(disk);
    std::string why;
    if (!kelvara::testing::mountMemoryDisk(disk.string(), "64k", why)) {
        const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
        const kelvara::testing::RunAgain again = kelvara::testing::runAgainInOwnNamespace(
            {std::string("--gtest_filter=") + self->test_suite_name() + "." + self->name()});
        if (!again.ran || again.output.find("[  SKIPPED ]") != std::string::npos)
            GTEST_SKIP() << "no tmpfs can be mounted here (" << why << "), nor in a namespace of its own: "
                         << again.output;
        EXPECT_EQ(again.status, 0) << again.output;
        EXPECT_NE(again.output.find("[  PASSED  ] 1 test."), std::string::npos) << again.output;
        return;
    }
    const fs::path onDisk = disk / "old.bas";
    std::ofstream(onDisk) << "old module";
    EXPECT_EQ(writeBig(onDisk), "Could not write to '" + onDisk.string() + "': " + std::strerror(ENOSPC));
    EXPECT_EQ(readFileBytes(onDisk), "old module");
    EXPECT_EQ(namesIn(disk), std::vector<std::string>{"old.bas"});
    ::umount(disk.c_str());
}

// The program told to end during the write: no partial file, the old module
// kept, and the signal still ends the program.
TEST_F(ModuleFile, EndedDuringTheWriteLeavesNoPartialFile)
{
    const fs::path old = folder / "old.bas";
    std::ofstream(old) << "old module";
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const pid_t child = ::fork();
        if (child == 0) {
            Windows1252FileSink file(old.string());
            for (int i = 0; i < 1000; ++i)
                file.writeLine("a line of the module");
            ::raise(signal);
            file.close();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(readFileBytes(old), "old module");
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"old.bas"});
    }

    // A signal the program ignores (as under nohup) stays ignored: the
    // write goes on and completes.
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGHUP, SIG_IGN);
        Windows1252FileSink file(old.string());
        file.writeLine("the new module");
        ::raise(SIGHUP);
        file.close();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFileBytes(old), "the new module\r\n");
}

TEST_F(ModuleFile, AnExistingFileIsReplacedKeepingItsPermissions)
{
    const fs::path path = folder / "old.bas";
    std::ofstream(path) << std::string(100000, 'x');
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(write(path), std::nullopt);
    EXPECT_EQ(readFileBytes(path).rfind("' Database Creation Module\r\n", 0), 0u);
    EXPECT_EQ(readFileBytes(path).find('x' + std::string(10, 'x')), std::string::npos);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"old.bas"});

    // A new file gets what the user's mask leaves of read and write for all.
    const mode_t mask = ::umask(022);
    EXPECT_EQ(write(folder / "new.bas"), std::nullopt);
    ::umask(mask);
    EXPECT_EQ(fs::status(folder / "new.bas").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// An output that is a symbolic link: the file it leads to is replaced, the
// link stays.
TEST_F(ModuleFile, ASymbolicLinkHasItsTargetReplaced)
{
    fs::create_directory(folder / "real");
    const fs::path target = folder / "real" / "module.bas";
    std::ofstream(target) << "old module";
    fs::create_symlink("real/module.bas", folder / "link.bas");
    EXPECT_EQ(write(folder / "link.bas"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(folder / "link.bas"));
    EXPECT_EQ(readFileBytes(target).rfind("' Database Creation Module\r\n", 0), 0u);
    EXPECT_EQ(namesIn(folder / "real"), std::vector<std::string>{"module.bas"});

    // A link to a file that doesn't exist yet creates it.
    fs::create_symlink("real/fresh.bas", folder / "dangling.bas");
    EXPECT_EQ(write(folder / "dangling.bas"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.bas"));
    EXPECT_EQ(readFileBytes(folder / "real" / "fresh.bas").rfind("' Database Creation Module\r\n", 0), 0u);

    // Links in a circle are refused.
    fs::create_symlink("round-b.bas", folder / "round-a.bas");
    fs::create_symlink("round-a.bas", folder / "round-b.bas");
    EXPECT_EQ(write(folder / "round-a.bas"),
              "Could not open '" + (folder / "round-a.bas").string() + "' for writing: " + std::strerror(ELOOP));
}

// DBCREATE.BAS holds the auxiliary block, constants and procedures public.
TEST(DbCreateBas, EqualsTheAuxiliaryBlock)
{
    const std::string bytes = readFileBytes(KELVARA_DBCREATE_BAS);
    ASSERT_FALSE(bytes.empty()) << KELVARA_DBCREATE_BAS;
    const auto fileLines = golden::lines(bytes, "\r\n");
    EXPECT_EQ(bytes.find('\n') - 1, bytes.find('\r'));

    StringSink block;
    WriteAuxiliaryBlock(block, "", "");
    const auto blockLines = golden::lines(block.text(), "\r\n");
    EXPECT_EQ(blockLines, golden::lines(golden::kAuxiliaryBlock));
    ASSERT_GT(fileLines.size(), blockLines.size());

    const std::vector<std::string> tail(fileLines.end() - blockLines.size(), fileLines.end());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const std::string& expected = blockLines[i];
        const bool declaration = expected.rfind("Const ", 0) == 0 || expected.rfind("Sub ", 0) == 0;
        EXPECT_EQ(tail[i], declaration ? "Public " + expected : expected) << i;
    }
    // The part before the block is comments and Option Explicit only.
    for (auto it = fileLines.begin(); it != fileLines.end() - blockLines.size(); ++it)
        EXPECT_TRUE(it->empty() || it->front() == '\'' || *it == "Option Explicit") << *it;
}
