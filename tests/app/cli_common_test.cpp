// The exclusion options the command-line forms share.
#include "app/cli_common.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace kelvara;

TEST(ExclusionOptions, EachGoesToItsList)
{
    const std::vector<std::string> args{"--exclude", "Sales", "--exclude-field", "Orders.Note", "--exclude-index",
                                        "Orders.PrimaryKey", "--other"};
    app::Exclusions ex;
    std::size_t i = 0;
    // Each call must leave i on the value it took, so that ++i reaches the next option: i goes 0,
    // 2, 4 and stops at 6, on --other.
    for (; i + 1 < args.size(); ++i)
        ASSERT_TRUE(app::takeExclusionOption(args, i, ex)) << args[i];
    // An option that is no exclusion is refused with false, not with an exception, and adds to
    // none of the lists.
    EXPECT_FALSE(app::takeExclusionOption(args, i, ex));
    EXPECT_EQ(ex.objects, std::vector<std::string>{"Sales"});
    EXPECT_EQ(ex.fields, std::vector<std::string>{"Orders.Note"});
    EXPECT_EQ(ex.indexes, std::vector<std::string>{"Orders.PrimaryKey"});
}

TEST(ExclusionOptions, BadValuesAreUsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // A missing value, a name without a dot and a dot with nothing after it must each throw, with
    // exactly this message.
    const Case cases[] = {
        {{"--exclude"}, "--exclude needs a value"},
        {{"--exclude-field", "Orders"}, "--exclude-field takes TABLE.NAME, not 'Orders'"},
        {{"--exclude-index", "Orders."}, "--exclude-index takes TABLE.NAME, not 'Orders.'"},
    };
    for (const auto& c : cases) {
        app::Exclusions ex;
        std::size_t i = 0;
        try {
            app::takeExclusionOption(c.args, i, ex);
            // Reached only when nothing was thrown; without it such a case would pass unnoticed.
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

} // namespace
