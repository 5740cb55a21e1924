// The module file on disk: its code page, its line ends, paths it can't
// write, and DBCREATE.BAS beside the program.
#include "golden.h"

#include "modulegen/module_writer.h"

#include "common/testdata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace kelvara;
using namespace kelvara::modulegen;
namespace fs = std::filesystem;

namespace {

using kelvara::testing::readFileBytes;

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
        snapshot.tables = {table};
        selection.entries = {{"Émployés", mainwindow::kItemTable, false}};
        selection.selectAllObjects();
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }

    std::string write(const fs::path& path) { return WriteModule(path.string(), snapshot, selection, {}, "22.12.26"); }

    fs::path folder;
    schema::Snapshot snapshot;
    mainwindow::SelectionState selection;
};

} // namespace

TEST_F(ModuleFile, Windows1252WithCrLfAndQuestionMarksForMissingCharacters)
{
    const fs::path path = folder / "out.bas";
    EXPECT_EQ(write(path), "");
    const std::string bytes = readFileBytes(path);
    EXPECT_NE(bytes.find("' Original database: /data/\xC9mploy\xE9s.mdb\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("td.Name = \"\xC9mploy\xE9s\"\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("AddField td, \"?mega\", dbText, 10,"), std::string::npos);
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

TEST_F(ModuleFile, TheDatabaseItselfIsNeverWrittenOver)
{
    const fs::path database = folder / "shop.mdb";
    std::ofstream(database) << "jet";
    snapshot.name = database.string();
    const fs::path sameFile = folder / "." / "shop.mdb";
    EXPECT_EQ(write(sameFile), "Could not open \"" + sameFile.string() + "\" for writing: it is the database being read");
    EXPECT_EQ(readFileBytes(database), "jet");
}

TEST_F(ModuleFile, PathsThatCantBeWrittenReportAndLeaveFilesAlone)
{
    const fs::path readOnly = folder / "kept.bas";
    std::ofstream(readOnly) << "precious";
    fs::permissions(readOnly, fs::perms::owner_read);

    struct Case {
        fs::path path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {folder, "it is a folder"},
        {folder / "missing" / "out.bas", "the folder does not exist"},
        {"", "the folder does not exist"},
        {readOnly, "the file is read-only"},
    };
    for (const auto& c : cases) {
        const std::string error = write(c.path);
        EXPECT_EQ(error, "Could not open \"" + c.path.string() + "\" for writing: " + c.reason) << c.path;
    }
    EXPECT_EQ(readFileBytes(readOnly), "precious");
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(ModuleFile, ADiskThatFillsUpIsReported)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_EQ(write("/dev/full"), "Could not write to \"/dev/full\": the disk is full");
}

TEST_F(ModuleFile, AnExistingFileIsReplaced)
{
    const fs::path path = folder / "old.bas";
    std::ofstream(path) << std::string(100000, 'x');
    EXPECT_EQ(write(path), "");
    EXPECT_EQ(readFileBytes(path).rfind("' Database Creation Module\r\n", 0), 0u);
    EXPECT_EQ(readFileBytes(path).find('x' + std::string(10, 'x')), std::string::npos);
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
