// The list of target engines holds together: each key has one row, each row
// is reached in the window one way (a file dialog or the connection dialog)
// and gives back an address of its own engine, and each option it refuses
// has the words to say why.
#include "targets/target_engines.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace kelvara::targets;

TEST(TargetEnginesTest, EveryRowHoldsTogether)
{
    std::set<std::string> menuNames;
    for (const TargetEngineRow* row : targetEngines()) {
        SCOPED_TRACE(row->name);
        EXPECT_EQ(&targetEngineRow(row->engine), row);
        if (row->dialect) {
            EXPECT_EQ(targetEngineOfDialect(*row->dialect), row); // its rows' literals are written as its row says
        }
        EXPECT_TRUE(menuNames.insert(row->menuObjectName).second);
        ASSERT_NE(row->file == nullptr, row->login == nullptr);
        if (!row->takesSchema) {
            EXPECT_NE(row->whyNoSchema, nullptr);
        }
        if (row->file) {
            // The window replaces the file the user agreed to overwrite.
            EXPECT_TRUE(row->takesReplace);
            const std::string text = std::string(row->file->prefix) + "out/x.y";
            const TargetAddress address = parseTargetAddress(text);
            EXPECT_EQ(address.engine, row->engine);
            EXPECT_EQ(address.shown, text);
        } else {
            EXPECT_EQ(row->login->schemaHint != nullptr, row->takesSchema);
            LoginFields fields;
            fields.host = "/run/db";
            fields.database = "shop";
            EXPECT_EQ(row->login->address(fields).engine, row->engine);
        }
    }
}
