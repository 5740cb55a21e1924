#include "mainwindow/command_line.h"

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
        {{"/data/missing.mdb"}, ""},                    // not an existing file: an ignored word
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

} // namespace
