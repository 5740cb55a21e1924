// The program's command-line forms on a file encrypted with a password:
// KELVARA_PASSWORD, --password-file and the prompt on a terminal; without a
// password or with a wrong one, status 1, the message and nothing written;
// the password in no output, no file written and none of the reader's
// arguments or environment.
#include "common/office_encryption.h"
#include "common/program_run.h"
#include "common/temp_folder.h"
#include "common/testdata.h"
#include "targets/sqlite_compare.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kelvara::testing::besideThisTest;
using kelvara::testing::ProgramRun;
using kelvara::testing::runShellCommand;
using kelvara::testing::TempFolder;

constexpr const char* kFile = "db2007-oldenc.accdb";
constexpr const char* kPassword = "Test123";

ProgramRun runProgram(const std::string& environment, const std::string& arguments)
{
    return runShellCommand("env -u KELVARA_PASSWORD " + environment + " '" + besideThisTest("kelvara-wizard") + "' " +
                           arguments + " 2>&1 </dev/null");
}

// Every file under the folder, by name, with its bytes.
std::vector<std::pair<std::string, std::string>> filesIn(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.emplace_back(entry.path().filename().string(), kelvara::testing::readWholeFile(entry.path()));
    return files;
}

struct Form {
    const char* name;
    std::string arguments; // {db} and {out} replaced
    const char* written;   // the file it writes in the folder, or ""
};

std::string filled(std::string text, const std::string& database, const std::string& folder)
{
    for (std::size_t at; (at = text.find("{db}")) != std::string::npos;)
        text.replace(at, 4, "'" + database + "'");
    for (std::size_t at; (at = text.find("{out}")) != std::string::npos;)
        text.replace(at, 5, "'" + folder + "'");
    return text;
}

const Form kForms[] = {
    {"--schema", "--schema {db}", ""},
    {"--module", "--module {out}/out.bas {db}", "out.bas"},
    {"--sql", "--sql postgresql {db}", ""},
    {"--sql --data", "--sql sqlite {db} --data --quiet", ""},
    {"--to", "--to sqlite:{out}/moved.db {db} --quiet", "moved.db"},
};

// Without a password, and with a wrong one from KELVARA_PASSWORD: status 1,
// the message alone, nothing written.
TEST(PasswordCommandLine, NoPasswordOrAWrongOneIsToldAndNothingIsWritten)
{
    KW_TESTDATA_GTEST(database, kFile);
    const std::string needed = "kelvara-wizard: The file '" + database +
                               "' is encrypted with a password: set KELVARA_PASSWORD, give --password-file FILE, or "
                               "open it in the window\n";
    const std::string wrong = "kelvara-wizard: The password for '" + database + "' is not right\n";
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        TempFolder folder;
        const std::string config = "XDG_CONFIG_HOME='" + folder.path() + "/config'";
        const ProgramRun none = runProgram(config, filled(form.arguments, database, folder.path()));
        EXPECT_EQ(none.status, 1);
        EXPECT_EQ(none.output, needed);
        const ProgramRun bad = runProgram(config + " KELVARA_PASSWORD=Wrong99", filled(form.arguments, database, folder.path()));
        EXPECT_EQ(bad.status, 1);
        EXPECT_EQ(bad.output, wrong);
        EXPECT_TRUE(filesIn(folder.path()).empty());
    }
}

// With the password from KELVARA_PASSWORD or --password-file, every form
// works; --to moves every row; the password shows nowhere, and the reader
// gets it neither in its arguments nor in its environment.
TEST(PasswordCommandLine, ThePasswordOpensEveryFormAndShowsNowhere)
{
    KW_TESTDATA_GTEST(database, kFile);
    KW_TESTDATA_GTEST(reference, std::string("expected/rows/") + kFile + ".rows.jsonl");
    TempFolder secrets;
    const std::string passwordFile = secrets.write("password.txt", std::string(kPassword) + "\r\nsecond line\n");
    // A reader in between that notes what it was started with.
    const std::string noted = secrets.file("reader-start.txt");
    const std::string reader = secrets.write(
        "reader.sh", "#!/bin/sh\n{ printf '%s\\n' \"$@\"; env; } >> '" + noted + "'\nexec '" +
                         besideThisTest("kelvara-schema-reader") + "' \"$@\"\n");
    fs::permissions(reader, fs::perms::owner_all);
    for (const bool fromFile : {false, true}) {
        for (const Form& form : kForms) {
            SCOPED_TRACE(std::string(form.name) + (fromFile ? " --password-file" : " KELVARA_PASSWORD"));
            TempFolder folder;
            std::string environment = "XDG_CONFIG_HOME='" + folder.path() + "/config' KELVARA_SCHEMA_READER='" + reader + "'";
            std::string arguments = filled(form.arguments, database, folder.path());
            if (fromFile)
                arguments += " --password-file '" + passwordFile + "'";
            else
                environment += std::string(" KELVARA_PASSWORD=") + kPassword;
            const ProgramRun run = runProgram(environment, arguments);
            EXPECT_EQ(run.status, 0) << run.output.substr(0, 500);
            EXPECT_EQ(run.output.find(kPassword), std::string::npos);
            for (const auto& [name, bytes] : filesIn(folder.path()))
                EXPECT_EQ(bytes.find(kPassword), std::string::npos) << name;
            if (*form.written) {
                EXPECT_TRUE(fs::exists(folder.file(form.written)));
            }
            if (std::string(form.name) == "--to") {
                const auto comparison = kelvara::testing::compareSqliteWithExpected(folder.file("moved.db"), reference);
                EXPECT_TRUE(comparison.differences.empty()) << comparison.differences.front();
                EXPECT_EQ(comparison.rows, 1);
            }
        }
    }
    const std::string started = kelvara::testing::readWholeFile(noted);
    EXPECT_NE(started.find(database), std::string::npos); // the reader ran
    // The environment the program was given holds it only as the user's own
    // KELVARA_PASSWORD; the reader's arguments never.
    std::size_t at = 0;
    while ((at = started.find(kPassword, at)) != std::string::npos) {
        const std::size_t lineStart = started.rfind('\n', at) + 1;
        EXPECT_EQ(started.compare(lineStart, 17, "KELVARA_PASSWORD="), 0) << started.substr(lineStart, 60);
        ++at;
    }
}

// The program started on a pseudo-terminal of its own, in folder, as a user
// runs it there (without KELVARA_PASSWORD): what it shows, and lines typed.
class TerminalRun {
public:
    TerminalRun(const std::vector<std::string>& arguments, const std::string& folder)
    {
        child_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (child_ != 0)
            return;
        ::unsetenv("KELVARA_PASSWORD");
        ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        const std::string program = besideThisTest("kelvara-wizard");
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ~TerminalRun()
    {
        if (child_ > 0 && !ended_) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0)
            ::close(master_);
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    bool started() const { return child_ > 0; }

    // Reads what the program shows until it shows text after what the last
    // call found; false when it ends, or shows nothing for 20 s, first.
    bool readUntil(const std::string& text)
    {
        std::size_t found;
        while ((found = shown_.find(text, from_)) == std::string::npos)
            if (!readMore())
                return false;
        from_ = found + text.size();
        return true;
    }

    bool type(const std::string& line)
    {
        const std::string typed = line + "\n";
        return ::write(master_, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
    }

    // Reads the rest of what it shows; its exit status (-1: none).
    int wait()
    {
        while (readMore()) {
        }
        int status = 0;
        // Still running after 20 s of silence: it hangs, and is ended.
        if (::waitpid(child_, &status, WNOHANG) == 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, &status, 0);
        }
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& shown() const { return shown_; }

private:
    bool readMore()
    {
        pollfd ready{master_, POLLIN, 0};
        if (::poll(&ready, 1, 20000) <= 0)
            return false; // a program that hangs fails the test, not the run
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        shown_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t child_ = -1;
    int master_ = -1;
    bool ended_ = false;
    std::string shown_;
    std::size_t from_ = 0;
};

// On a terminal, without KELVARA_PASSWORD or --password-file, the program
// asks without echo, says a wrong password is not right and asks again.
TEST(PasswordCommandLine, OnATerminalItAsksWithoutEchoAndAgainAfterAWrongPassword)
{
    KW_TESTDATA_GTEST(database, kFile);
    TempFolder folder;
    TerminalRun run({"--schema", database}, folder.path());
    ASSERT_TRUE(run.started());
    const std::string prompt = "Password for '" + database + "': ";
    ASSERT_TRUE(run.readUntil(prompt)) << run.shown();
    ASSERT_TRUE(run.type("Wrong99"));
    ASSERT_TRUE(run.readUntil("The password for '" + database + "' is not right")) << run.shown();
    ASSERT_TRUE(run.readUntil(prompt)) << run.shown();
    ASSERT_TRUE(run.type(kPassword));
    EXPECT_EQ(run.wait(), 0) << run.shown().substr(0, 300);
    EXPECT_NE(run.shown().find("\"name\": \"" + database + "\""), std::string::npos) << run.shown().substr(0, 300);
    EXPECT_EQ(run.shown().find(kPassword), std::string::npos);
    EXPECT_EQ(run.shown().find("Wrong99"), std::string::npos);
}

// A linked file encrypted with a password of its own, linked from a file
// encrypted with another: on a terminal, after the opened file's password,
// the linked file's is asked for by its name (again after a wrong one), and
// --to moves the linked table's rows too. With KELVARA_PASSWORD, the one
// password is tried on both; the linked file refuses it, and the message
// names that file.
TEST(PasswordCommandLine, ALinkedFileAsksForItsOwnPasswordByName)
{
    KW_TESTDATA_GTEST(linker, "linkerTestV2007.accdb");
    KW_TESTDATA_GTEST(linkee, "linkeeTest.accdb");
    KW_TESTDATA_GTEST(localRows, "expected/rows/linkerTestV2007.accdb.rows.jsonl");
    KW_TESTDATA_GTEST(linkedRows, "expected/rows/linkeeTest.accdb.rows.jsonl");
    namespace crypt = kelvara::testing::crypt;
    TempFolder folder;
    folder.write("linker.accdb",
                 crypt::encrypted(kelvara::testing::readWholeFile(linker), crypt::Scheme::Standard, "outer"));
    // The link names Z:\jackcess_test\linkeeTest.accdb; the file lies beside.
    const std::string linked = folder.write(
        "linkeeTest.accdb", crypt::encrypted(kelvara::testing::readWholeFile(linkee), crypt::Scheme::Agile, "inner"));
    // The rows moved: the local Table1, and as Table2 the linked file's
    // Table1 (its first table there).
    std::string linkedAsTable2 = kelvara::testing::readWholeFile(linkedRows);
    linkedAsTable2.resize(linkedAsTable2.find("{\"table\"", 1));
    linkedAsTable2.replace(linkedAsTable2.find("\"Table1\""), 8, "\"Table2\"");
    const std::string reference =
        folder.write("expected.rows.jsonl", kelvara::testing::readWholeFile(localRows) + linkedAsTable2);
    {
        TerminalRun run({"--to", "sqlite:moved.db", "linker.accdb", "--quiet"}, folder.path());
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.readUntil("Password for 'linker.accdb': ")) << run.shown();
        ASSERT_TRUE(run.type("outer"));
        const std::string linkedPrompt = "Password for '" + linked + "' (linked from 'linker.accdb'): ";
        ASSERT_TRUE(run.readUntil(linkedPrompt)) << run.shown();
        ASSERT_TRUE(run.type("outer"));
        ASSERT_TRUE(run.readUntil("The password for '" + linked + "' is not right")) << run.shown();
        ASSERT_TRUE(run.readUntil(linkedPrompt)) << run.shown();
        ASSERT_TRUE(run.type("inner"));
        EXPECT_EQ(run.wait(), 0) << run.shown();
        EXPECT_EQ(run.shown().find("inner"), std::string::npos);
        const auto comparison = kelvara::testing::compareSqliteWithExpected(folder.file("moved.db"), reference);
        EXPECT_TRUE(comparison.differences.empty()) << comparison.differences.front();
        EXPECT_EQ(comparison.tables, 2);
        EXPECT_EQ(comparison.rows, 2);
    }
    const ProgramRun refused =
        runProgram("XDG_CONFIG_HOME='" + folder.path() + "/config' KELVARA_PASSWORD=outer",
                   "--to 'sqlite:" + folder.file("again.db") + "' '" + folder.file("linker.accdb") + "' --quiet");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("Table 'Table2' can't be moved: The linked file 'Z:\\jackcess_test\\linkeeTest.accdb' "
                                  "can't be read: the password given for it is not right; nothing was kept"),
              std::string::npos)
        << refused.output;
    EXPECT_FALSE(fs::exists(folder.file("again.db")));
}

// --password-file that can't be read names the file, and nothing is read.
TEST(PasswordCommandLine, AnUnreadablePasswordFileIsTold)
{
    KW_TESTDATA_GTEST(database, kFile);
    const ProgramRun run = runProgram("", "--schema '" + database + "' --password-file /nonexistent/pw");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "kelvara-wizard: --password-file: the file '/nonexistent/pw' can't be read: No such file or "
                          "directory\n");
}

} // namespace
