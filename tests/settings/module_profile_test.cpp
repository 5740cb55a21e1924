// The module options' profile entries: what the table reads and writes, in
// the stored text forms, and the command-line switches it names.
#include "settings/module_profile.h"

#include "common/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace kelvara::settings;
using kelvara::modulegen::ModuleOptions;

// Gives each test a KELVARA.INI of its own in a temporary folder. The profile path is shared by
// the whole process, so TearDown takes the override back before the folder goes.
class ModuleProfileTest : public ::testing::Test {
protected:
    void SetUp() override { SetProfilePathForTesting(temp_.file("KELVARA.INI")); }
    void TearDown() override { SetProfilePathForTesting(""); }
    std::string fileText() const
    {
        std::ifstream in(temp_.file("KELVARA.INI"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    kelvara::testing::TempFolder temp_;
};

TEST_F(ModuleProfileTest, NoProfileGivesTheDefaults)
{
    EXPECT_EQ(moduleOptionsFromProfile(), ModuleOptions{});
}

TEST_F(ModuleProfileTest, WritesTheSixEntriesInTheirFormsAndReadsThemBack)
{
    ModuleOptions options;
    options.privateFunctions = false;
    options.allInOne = false;
    options.createFnameDatabase = true;
    options.tableErrorMessage = "T %n";
    options.queryDefErrorMessage = "";
    options.databaseErrorMessage = "D \"%n\"";
    writeModuleOptionsToProfile(options);
    const std::string text = fileText();
    // The stored forms differ by entry: 0 and -1 for two of the flags, True and False for Use
    // DBCREATE.BAS. That one is also the inverse of its option: allInOne = false is written as
    // True.
    for (const char* section : {"[Code]\nPrivate functions=0\nUse DBCREATE.BAS=True\nCreate_FNAME_Database=-1\n",
                                "[Error message]\nTable=T %n\nQueryDef=\nDatabase=D \"%n\"\n"})
        EXPECT_NE(text.find(section), std::string::npos) << text;
    // The empty QueryDef message must come back empty and not be taken for a missing entry.
    EXPECT_EQ(moduleOptionsFromProfile(), options);

    writeModuleOptionsToProfile(ModuleOptions{});
    EXPECT_NE(fileText().find("Private functions=-1\nUse DBCREATE.BAS=False\nCreate_FNAME_Database=0\n"),
              std::string::npos);
    EXPECT_EQ(moduleOptionsFromProfile(), ModuleOptions{});
}

TEST_F(ModuleProfileTest, EachEntryHoldsOneOptionAndHasSwitchesOfItsOwn)
{
    std::set<std::string> switches;
    std::set<std::string> keys;
    for (const ModuleOptionEntry& entry : kModuleOptionEntries) {
        // Just one of the two may be null: an entry is tied either to a flag or to a text.
        EXPECT_NE(entry.flag == nullptr, entry.text == nullptr) << entry.key;
        EXPECT_TRUE(keys.insert(std::string(entry.section) + "/" + entry.key).second) << entry.key;
        for (const char* s : {entry.switchOn, entry.switchOff, entry.textSwitch})
            if (s) {
                EXPECT_TRUE(switches.insert(s).second) << s;
            }
        // A flag entry names two switches and a text entry one; each comparison adds 1 for a
        // switch that is set.
        EXPECT_EQ(entry.flag ? 2 : 1, (entry.switchOn != nullptr) + (entry.switchOff != nullptr) +
                                          (entry.textSwitch != nullptr))
            << entry.key;
    }
}

} // namespace
