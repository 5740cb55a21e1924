// kelvara-wizard --schema FILE: JSON on standard output, errors on standard
// error with exit status 1.
#include "app/commands.h"
#include "common/command_capture.h"
#include "common/jet_builder.h"
#include "common/testdata.h"

#include <gtest/gtest.h>

namespace {

using Result = kelvara::testing::CommandResult;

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

} // namespace
