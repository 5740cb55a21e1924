/*
 * Checks how settings are stored in and read from a profile file in INI form. The fixture points
 * the process-wide profile path at a file in a fresh temporary folder and TearDown clears it
 * again, so the path must be set before a read or write and must not outlast its folder. Tests
 * either put raw text in the file and read it through the settings functions, or write settings
 * and look at the file on disk. The last test works without the fixture and lets the path follow
 * the configuration folder.
 */
#include "settings/profile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <sstream>

using namespace kelvara::settings;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        path_ = folder_.filePath("KELVARA.INI").toStdString();
        SetProfilePathForTesting(path_);
    }
    void TearDown() override { SetProfilePathForTesting(""); }

    void writeFile(const std::string& text) const
    {
        std::ofstream out(path_, std::ios::binary);
        out << text;
    }
    std::string fileText() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    QTemporaryDir folder_;
    std::string path_;
};

TEST_F(ProfileTest, NoFileGivesTheDefaults)
{
    // The kind of default decides the type of the answer: a boolean marker gives a bool, a text
    // gives a string. std::get throws if the variant holds the other one.
    EXPECT_TRUE(std::get<bool>(ReadSetting("Code", "Private functions", kBooleanTrue)));
    EXPECT_FALSE(std::get<bool>(ReadSetting("Code", "Use DBCREATE.BAS", kBooleanFalse)));
    EXPECT_FALSE(std::get<bool>(ReadSetting("Code", "Create_FNAME_Database", kBooleanFalse)));
    EXPECT_TRUE(std::get<bool>(ReadSetting("Tutorial", "Show", kBooleanTrue)));
    EXPECT_EQ(std::get<std::string>(ReadSetting("Error message", "Table", "Could not create table '%n'")),
              "Could not create table '%n'");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path_))); // reads never create it
}

TEST_F(ProfileTest, BooleanTexts)
{
    // Of these texts, the word false, in any case and with trailing spaces, and the exact text 0
    // count as false; no and 00 are true.
    const struct {
        const char* stored;
        bool expected;
    } cases[] = {
        {"FALSE", false}, {"false   ", false}, {"False", false}, {"fAlSe", false}, {"0", false},
        {"no", true},     {"1", true},         {"-1", true},     {"True", true},   {"00", true},
    };
    for (const auto& c : cases) {
        writeFile(std::string("[Tutorial]\nShow=") + c.stored + "\n");
        EXPECT_EQ(std::get<bool>(ReadSetting("Tutorial", "Show", kBooleanTrue)), c.expected) << c.stored;
    }
}

TEST_F(ProfileTest, EmptyEntryStandsForTheMarkerButIsEmptyText)
{
    writeFile("[Code]\nPrivate functions=\nUse DBCREATE.BAS=\n[Error message]\nTable=\n");
    EXPECT_TRUE(std::get<bool>(ReadSetting("Code", "Private functions", kBooleanTrue)));
    EXPECT_FALSE(std::get<bool>(ReadSetting("Code", "Use DBCREATE.BAS", kBooleanFalse)));
    // For text an empty entry is a value and wins over the default; the key read on the next line
    // is absent and gets the default.
    EXPECT_EQ(std::get<std::string>(ReadSetting("Error message", "Table", "Could not create table '%n'")), "");
    EXPECT_EQ(std::get<std::string>(ReadSetting("Error message", "QueryDef", "default")), "default");
}

TEST_F(ProfileTest, TextReadsStopAt255Characters)
{
    const std::string message(300, 'm');
    WriteSetting("Error message", "Table", message);
    EXPECT_EQ(std::get<std::string>(ReadSetting("Error message", "Table", "")), message.substr(0, 255));
    // The limit holds for a default too, not just for stored text.
    EXPECT_EQ(std::get<std::string>(ReadSetting("Error message", "Absent", message)), message.substr(0, 255));

    std::string accented;
    for (int i = 0; i < 300; ++i)
        accented += "\xC3\xA9"; // é: characters, not bytes, are counted
    WriteSetting("Error message", "Database", accented);
    // Each é takes two bytes, so 255 characters are 510 bytes. A limit of 255 bytes would also cut
    // the last é in half.
    EXPECT_EQ(std::get<std::string>(ReadSetting("Error message", "Database", "")), accented.substr(0, 510));
}

TEST_F(ProfileTest, WritesTheTextFormsAndReadsThemBack)
{
    // A bool is stored as True or False and a long as its number, so the type of the argument
    // picks the form in the file. Both forms read back as booleans.
    WriteSetting("Tutorial", "Show", true);
    WriteSetting("Code", "Private functions", -1L);
    WriteSetting("Code", "Use DBCREATE.BAS", false);
    WriteSetting("Code", "Create_FNAME_Database", 0L);
    WriteSetting("Error message", "Table", std::string("Could not create table '%n'"));
    WriteSetting("Error message", "QueryDef", std::string("Tabelle \xE2\x80\x9E%n\xE2\x80\x9C"));

    const std::string text = fileText();
    for (const char* line : {"[Tutorial]", "Show=True", "[Code]", "Private functions=-1", "Use DBCREATE.BAS=False",
                             "Create_FNAME_Database=0", "[Error message]", "Table=Could not create table '%n'"})
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << text;

    // Each default is the opposite of the stored value, so a right answer can only come from the
    // file.
    EXPECT_TRUE(std::get<bool>(ReadSetting("Code", "Private functions", kBooleanFalse)));
    EXPECT_FALSE(std::get<bool>(ReadSetting("Code", "Use DBCREATE.BAS", kBooleanTrue)));
    EXPECT_FALSE(std::get<bool>(ReadSetting("Code", "Create_FNAME_Database", kBooleanTrue)));
    EXPECT_EQ(ReadTextSetting("Error message", "QueryDef", ""), "Tabelle \xE2\x80\x9E%n\xE2\x80\x9C");
    // Sections and keys match without regard to case, as Windows profiles do.
    EXPECT_TRUE(ReadBooleanSetting("TUTORIAL", "show", false));

    WriteSetting("Tutorial", "Show", false); // replaces, never duplicates
    EXPECT_FALSE(ReadBooleanSetting("Tutorial", "Show", true));
    EXPECT_EQ(fileText().find("Show=True"), std::string::npos);
}

TEST_F(ProfileTest, KeepsOtherEntriesAndComments)
{
    writeFile("; kept\n[Other]\nKey=Value\n");
    WriteSetting("Tutorial", "Show", true);
    EXPECT_EQ(ReadTextSetting("Other", "Key", ""), "Value");
    EXPECT_NE(fileText().find("; kept"), std::string::npos);
}

TEST_F(ProfileTest, ALineBreakCannotAddEntries)
{
    // Stored as it is, this text would open a [Code] section with Private functions=0, and the
    // read below would give false. The line breaks become spaces instead.
    WriteSetting("Error message", "Table", std::string("one\n[Code]\nPrivate functions=0"));
    EXPECT_TRUE(ReadBooleanSetting("Code", "Private functions", true));
    EXPECT_EQ(ReadTextSetting("Error message", "Table", ""), "one [Code] Private functions=0");
}

TEST_F(ProfileTest, AFailingWriteLosesNothing)
{
    WriteSetting("Tutorial", "Show", true);
    const QString folder = QFileInfo(QString::fromStdString(path_)).absolutePath();
    // An unwritable folder: the write fails quietly and the old file stays whole.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    WriteSetting("Tutorial", "Show", false);
    // Given back before the checks, as the temporary folder can't be emptied and removed while it
    // is unwritable.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (::getuid() != 0) { // root writes anyway
        EXPECT_TRUE(ReadBooleanSetting("Tutorial", "Show", false));
    }
    // A profile path that is a folder: nothing is written, reads give defaults.
    SetProfilePathForTesting(folder.toStdString());
    WriteSetting("Tutorial", "Show", false);
    EXPECT_TRUE(ReadBooleanSetting("Tutorial", "Show", true));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(ProfileTest, AReplacedFileKeepsItsPermissionsAndLeavesNothingBeside)
{
    WriteSetting("Tutorial", "Show", true);
    // The file must exist before its mode can be set; the second write then replaces it. 0600 is
    // narrower than the usual mode of a new file, so a replacement that didn't take over the old
    // mode would show.
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    WriteSetting("Tutorial", "Show", false);
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(QFileInfo(QString::fromStdString(path_)).absolutePath()).entryList(QDir::Files),
              QStringList{"KELVARA.INI"});
}

TEST_F(ProfileTest, AWriteCreatesTheFolder)
{
    // Neither a nor a/b exists yet, so the write has to make both.
    const std::string deeper = folder_.filePath("a/b/KELVARA.INI").toStdString();
    SetProfilePathForTesting(deeper);
    WriteSetting("Tutorial", "Show", true);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(deeper)));
}

TEST(ProfilePathTest, FollowsTheConfigurationFolder)
{
    // An empty path takes off the override, so ProfilePath goes by XDG_CONFIG_HOME.
    SetProfilePathForTesting("");
    QTemporaryDir config;
    ::setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    EXPECT_EQ(ProfilePath(), (config.path() + "/kelvara-wizard/KELVARA.INI").toStdString());
    // The kelvara-wizard folder isn't there yet in the fresh configuration folder; the write makes
    // it.
    WriteSetting("Tutorial", "Show", false);
    EXPECT_TRUE(QFileInfo::exists(config.path() + "/kelvara-wizard/KELVARA.INI"));
    EXPECT_FALSE(ReadBooleanSetting("Tutorial", "Show", true));
}

} // namespace
