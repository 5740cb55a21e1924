/*
 * Checks, without a window, which objects, fields and indexes count as included, and how a
 * snapshot and command-line exclusions lead to that answer. A snapshot becomes a list of objects,
 * selecting all of them sets an all-fields and an all-indexes flag for each, and a click replaces
 * such a flag by single ones. Positions in that list are the keys throughout, so the tests fill
 * the list before they call selectAllObjects.
 */
#include "app/cli_common.h"
#include "mainwindow/selection.h"
#include "schema/snapshot.h"

#include <gtest/gtest.h>

using namespace kelvara;
using mainwindow::SelectionState;

namespace {

SelectionState twoTables()
{
    SelectionState s;
    s.entries = {{"A", mainwindow::kItemTable, false}, {"B", mainwindow::kItemTable, false}};
    s.selectAllObjects();
    return s;
}

} // namespace

TEST(Selection, AfterSelectAllEverythingIsIncluded)
{
    const auto s = twoTables();
    EXPECT_TRUE(s.objectIncluded(0));
    EXPECT_TRUE(s.objectIncluded(1));
    EXPECT_TRUE(s.fieldIncluded(1, 500)); // no fixed bounds
    EXPECT_TRUE(s.indexIncluded(0, 60));
}

TEST(Selection, FirstClickSetsEveryOtherFlagThenRecords)
{
    auto s = twoTables();
    s.fieldClicked(0, 130, false);
    EXPECT_FALSE(s.allFieldsFlag(0));
    EXPECT_FALSE(s.fieldIncluded(0, 130));
    EXPECT_TRUE(s.fieldIncluded(0, 0));
    EXPECT_TRUE(s.fieldIncluded(0, 129));
    EXPECT_TRUE(s.fieldIncluded(0, 131));
    EXPECT_TRUE(s.allFieldsFlag(1)); // other tables untouched
    EXPECT_TRUE(s.indexIncluded(0, 0)); // indexes untouched
    s.fieldClicked(0, 130, true);
    EXPECT_TRUE(s.fieldIncluded(0, 130));
}

TEST(Selection, OldFlagsAreIgnoredWhileTheAllFlagIsSetAndResetByTheNextClick)
{
    auto s = twoTables();
    s.indexClicked(1, 2, false);
    s.clearEntries(); // close: flags stay
    EXPECT_FALSE(s.indexIncluded(1, 2));
    // Unlike objects reuse the same positions: index 2 of entry 1 was left out for B and is now
    // asked for Y. The all-indexes flag hides the old choice, and the click on index 0 first sets
    // the other flags, so 2 stays included and only 0 is recorded as left out.
    s.entries = {{"X", 0, false}, {"Y", 0, false}};
    s.selectAllObjects(); // next open
    EXPECT_TRUE(s.indexIncluded(1, 2));
    s.indexClicked(1, 0, false);
    EXPECT_TRUE(s.indexIncluded(1, 2)); // the earlier database's choice is gone
    EXPECT_FALSE(s.indexIncluded(1, 0));
}

TEST(Selection, UnknownPositionsAreNotIncludedBeforeAnyOpen)
{
    SelectionState s;
    EXPECT_FALSE(s.objectIncluded(0));
    EXPECT_FALSE(s.fieldIncluded(3, 0));
}

TEST(Selection, ObjectListSkipsSystemObjectsAndMarksQueryDefs)
{
    schema::Snapshot snap;
    // An attribute value of 2 is enough to leave out Hidden, whose name looks like a user's table.
    // Type 5 turns into a querydef and types 1 and 6 into tables, so Orders, Sales and Linked
    // remain, in that order.
    snap.objects = {{"MSysObjects", 1, static_cast<std::int64_t>(0x80000002)},
                    {"Orders", 1, 0},
                    {"Hidden", 1, 2},
                    {"Sales", 5, 0},
                    {"Linked", 6, 0}};
    const auto list = mainwindow::ObjectListFromSnapshot(snap);
    ASSERT_EQ(list.size(), 3u); // attribute bit 2 alone is a system bit too
    EXPECT_EQ(list[0].name, "Orders");
    EXPECT_EQ(list[0].itemData, mainwindow::kItemTable);
    EXPECT_EQ(list[1].itemData, mainwindow::kItemQueryDef);
    EXPECT_EQ(list[2].itemData, mainwindow::kItemTable);
}

TEST(CommandLineExclusions, ApplyLikeUserClicks)
{
    schema::Snapshot snap;
    snap.objects = {{"Orders", 1, 0}, {"Sales", 5, 0}};
    schema::TableDef orders;
    orders.name = "Orders";
    orders.fields.resize(2);
    orders.fields[0].name = "ID";
    orders.fields[1].name = "Note";
    orders.indexes.resize(1);
    orders.indexes[0].name = "PrimaryKey";
    snap.tables = {orders};
    snap.queries = {{"Sales", "SELECT 1;\r\n"}};

    app::Exclusions ex;
    std::vector<std::string> args{"--exclude", "sales", "--exclude-field", "Orders.Note", "--exclude-index",
                                  "Orders.PrimaryKey"};
    for (std::size_t i = 0; i < args.size(); ++i)
        ASSERT_TRUE(app::takeExclusionOption(args, i, ex));
    const auto s = app::selectionFor(snap, ex);
    EXPECT_TRUE(s.objectIncluded(0));
    // The option said "sales" and the object is called Sales: the name is found whatever its case.
    EXPECT_FALSE(s.objectIncluded(1));
    EXPECT_TRUE(s.fieldIncluded(0, 0));
    EXPECT_FALSE(s.fieldIncluded(0, 1));
    EXPECT_FALSE(s.indexIncluded(0, 0));

    app::Exclusions bad;
    bad.fields = {"Orders.Missing"};
    EXPECT_THROW(app::selectionFor(snap, bad), std::invalid_argument);
    std::vector<std::string> noDot{"--exclude-field", "Orders"};
    std::size_t i = 0;
    EXPECT_THROW(app::takeExclusionOption(noDot, i, ex), std::invalid_argument);
}
