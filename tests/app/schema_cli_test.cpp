// kelvara-wizard --schema FILE: JSON on standard output, errors on standard
// error with exit status 1; the reader in a copy of the program reads as the
// reader program does.
#include "app/commands.h"
#include "common/command_capture.h"
#include "common/jet_builder.h"
#include "common/program_run.h"
#include "common/temp_folder.h"
#include "common/testdata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using Result = kelvara::testing::CommandResult;

// Runs the --schema command in the test process and checks the two outcomes: JSON on standard
// output with status 0, or one message on standard error with status 1. Both tests call run, which
// passes the arguments to runSchemaCommand and returns the status with the two streams apart, so
// text on the wrong stream is noticed.
Result run(const std::vector<std::string>& args)
{
    return kelvara::testing::runCapturingOutput(kelvara::app::runSchemaCommand, args);
}

TEST(SchemaCommand, PrintsTheSchemaAsJson)
{
    const kelvara::testing::BuiltDatabase database(kelvara::testing::partsDatabase());
    const Result r = run({"--schema", database.path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_TRUE(r.out.starts_with("{\n \"name\": \"" + database.path + "\",\n \"collatingOrder\": 1033,")) << r.out;
    EXPECT_NE(r.out.find("{\"name\": \"PrimaryKey\", \"fields\": \"+PartID\", \"primary\": true, \"unique\": true, "
                         "\"required\": true, \"ignoreNulls\": false, \"foreign\": false}"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with("\"damage\": [],\n \"queries\": [],\n \"relations\": []\n}\n")) << r.out;
}

TEST(SchemaCommand, ErrorsGoToStandardErrorWithStatusOne)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--schema"}, "kelvara-wizard: --schema needs a database file: kelvara-wizard --schema FILE\n"},
        {{"--schema", "a.mdb", "b.mdb"}, "kelvara-wizard: --schema takes one database file, not 'b.mdb' as well\n"},
        {{"--schema", "a.mdb", "--exclude", "Orders"}, "kelvara-wizard: unknown option '--exclude' for --schema (it takes only --password-file FILE)\n"},
        {{"--schema", "--", "--x.mdb"}, "kelvara-wizard: Could not find file '--x.mdb'.\n"},
        {{"--schema", "/nonexistent/x.mdb"}, "kelvara-wizard: Could not find file '/nonexistent/x.mdb'.\n"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// The command line reads in a copy of itself that loads the reader module
// beside the reader program; a linked file is read by the program from
// there. The program itself, started instead, reads the same.
TEST(SchemaCommand, TheReaderModuleReadsAsTheReaderProgram)
{
    ASSERT_TRUE(std::filesystem::exists(kelvara::testing::besideThisTest("kelvara-schema-reader.so")));
    const kelvara::testing::TempFolder folder;
    const std::string path = kelvara::testing::writeLinkedPair(folder);
    const Result forked = run({"--schema", path});
    ASSERT_EQ(forked.status, 0) << forked.err;
    EXPECT_NE(forked.out.find("\"PartID\""), std::string::npos) << forked.out; // of the linked table
    ::setenv("KELVARA_SCHEMA_READER", kelvara::testing::besideThisTest("kelvara-schema-reader").c_str(), 1);
    const Result started = run({"--schema", path});
    ::unsetenv("KELVARA_SCHEMA_READER");
    EXPECT_EQ(started.status, 0) << started.err;
    EXPECT_EQ(started.out, forked.out);
    EXPECT_EQ(started.err, forked.err);
}

} // namespace
