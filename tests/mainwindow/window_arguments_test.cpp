#include "mainwindow/window_arguments.h"

#include <gtest/gtest.h>

using namespace kelvara::mainwindow;

namespace {

bool existsOnly(const std::string& path)
{
    return path == "/data/shop.mdb" || path == "/data/my-db.mdb" || path == "/data/a=b.mdb" ||
           path == "open=/data/shop.mdb" || path == "x=1";
}

TEST(CommandLineTest, OpenWords)
{
    const struct {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{}, ""},
        {{"open=c:\\data\\shop.mdb"}, "c:\\data\\shop.mdb"},   // any case, value exactly as given
        {{"X", "OPEN=C:\\A.MDB"}, "C:\\A.MDB"},                // other words are ignored
        {{"-OPEN=C:\\A.MDB"}, "C:\\A.MDB"},                    // a leading hyphen is dropped
        {{"--open=/data/shop.mdb"}, "/data/shop.mdb"},
        {{"/OPEN=C:\\A.MDB"}, ""},                             // the key is /OPEN
        {{"OPEN=C:\\A.MDB", "X"}, "C:\\A.MDB"},                // no trailing space
        {{"OPEN=C:\\MY-DB.MDB"}, "C:\\MY-DB.MDB"},             // hyphens stay in the name
        {{"OPEN=/data/with space.mdb"}, "/data/with space.mdb"},
        {{"OPEN=/a.mdb", "open=/b.mdb"}, "/b.mdb"},            // a later one replaces an earlier one
        {{"OPEN=/a.mdb", "OPEN="}, ""},
        {{"OPEN=a=b.mdb"}, "a=b.mdb"},                         // split at the first "="
        {{"OPENED=/a.mdb"}, ""},
        {{"---open=/a.mdb"}, ""},                              // at most two hyphens are dropped
        {{"open"}, ""},
        {{"OPEN =/a.mdb"}, ""},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += "[" + a + "]";
        EXPECT_EQ(DatabaseFromArguments(c.args, existsOnly), c.expected) << joined;
    }
}

TEST(CommandLineTest, ASingleExistingFileOpens)
{
    const struct {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"/data/shop.mdb"}, "/data/shop.mdb"},
        {{"/data/my-db.mdb"}, "/data/my-db.mdb"},
        {{"x"}, ""},                                    // no file, no path: an ignored word
        {{"/data/shop.mdb", "/data/my-db.mdb"}, ""},    // only a single argument
        {{"/data/a=b.mdb"}, "/data/a=b.mdb"},           // an "=" in the name: still the file
        {{"x=1"}, "x=1"},
        {{"open=/data/shop.mdb"}, "/data/shop.mdb"},    // an OPEN word stays one, file or not
        {{"/data/a=b.mdb", "X"}, ""},
        {{"/data/shop.mdb", "OPEN=/x.mdb"}, "/x.mdb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DatabaseFromArguments(c.args, existsOnly), c.expected) << c.args.front();
}

TEST(CommandLineTest, ASingleWordMeantAsAFileIsTriedEvenIfItIsNone)
{
    // Opening it then fails with the Open command's message.
    const struct {
        std::string word;
        std::string expected;
    } cases[] = {
        {"missing.mdb", "missing.mdb"},
        {"MISSING.MDB", "MISSING.MDB"},
        {"report.Accdb", "report.Accdb"},
        {"/data/missing", "/data/missing"},
        {"/data", "/data"},             // a folder
        {"dir/", "dir/"},
        {"-x.mdb", "-x.mdb"},
        {"/data/a=b.mdb", "/data/a=b.mdb"},
        {"missing.mdb.txt", ""},        // neither a "/" nor a database's extension
        {"missing", ""},
        {"/OPEN=C:\\A.MDB", ""},         // a misspelt OPEN word stays an ignored word
        {"-X=/a.mdb", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DatabaseFromArguments({c.word}, existsOnly), c.expected) << c.word;
    EXPECT_EQ(DatabaseFromArguments({"missing.mdb", "other.mdb"}, existsOnly), ""); // a single word only
}

TEST(CommandLineTest, UnknownDoubleHyphenWords)
{
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> unknown;
    } cases[] = {
        {{}, std::nullopt},
        {{"/data/shop.mdb"}, std::nullopt},
        {{"--foo"}, "--foo"},
        {{"/data/shop.mdb", "--bogus=1"}, "--bogus=1"},
        {{"--open=/a.mdb", "--OPEN=/b.mdb", "-open=/c.mdb"}, std::nullopt}, // OPEN words
        {{"--opened=/a.mdb"}, "--opened=/a.mdb"},
        {{"--style=fusion", "--platform", "offscreen"}, std::nullopt},     // the toolkit's own
        {{"-x", "-open"}, std::nullopt},                                   // one hyphen: ignored words
        {{"--", "--foo.mdb"}, std::nullopt},                               // no options after "--"
        {{"---x"}, "---x"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += "[" + a + "]";
        EXPECT_EQ(UnknownWindowOption(c.args), c.unknown) << joined;
    }
}

} // namespace
