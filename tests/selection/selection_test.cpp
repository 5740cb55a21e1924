/*
 * Checks how a selection decides what is included, first on two hand-made tables and then on small
 * snapshots. A SelectionState answers by position: selectAllObjects turns objects on, and a
 * table's fields and indexes follow an all flag until the first click there replaces it with
 * recorded single flags. The later tests start from a snapshot and selectionFromSnapshot, where
 * exclusions given by name act like such clicks and a name that is not found throws a SchemaError.
 * Positions count the objects left after the system objects are dropped.
 */
#include "selection/selection.h"
#include "schema/snapshot.h"

#include <gtest/gtest.h>

using namespace kelvara;
using selection::SelectionState;

namespace {

SelectionState twoTables()
{
    SelectionState s;
    // The entries start unselected, so the inclusion the tests see comes from selectAllObjects and
    // not from this list.
    s.entries = {{"A", selection::kItemTable, false}, {"B", selection::kItemTable, false}};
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
    // Positions 0, 129 and 131 lie far below and on both sides of the clicked 130, so the click
    // must have switched the rest of the table on before it recorded its own false.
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
    s.entries = {{"X", 0, false}, {"Y", 0, false}};
    s.selectAllObjects(); // next open
    EXPECT_TRUE(s.indexIncluded(1, 2));
    // The all flag set by the reopening still holds here, so this click turns the flags of table 1
    // on anew before it records false for 0. Without that, the false kept for 2 would show again.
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
    snap.objects = {{"MSysObjects", 1, static_cast<std::int64_t>(0x80000002)},
                    {"Orders", 1, 0},
                    {"Hidden", 1, 2},
                    {"Sales", 5, 0},
                    {"Linked", 6, 0}};
    const auto list = selection::ObjectListFromSnapshot(snap);
    // Five objects go in and two drop out, MSysObjects and Hidden, whose attributes both have bit
    // 2 set. Type 5 becomes a query, types 1 and 6 become tables.
    ASSERT_EQ(list.size(), 3u); // attribute bit 2 alone is a system bit too
    EXPECT_EQ(list[0].name, "Orders");
    EXPECT_EQ(list[0].itemData, selection::kItemTable);
    EXPECT_EQ(list[1].itemData, selection::kItemQueryDef);
    EXPECT_EQ(list[2].itemData, selection::kItemTable);
}

schema::Snapshot ordersAndSales()
{
    schema::Snapshot snap;
    snap.objects = {{"Orders", 1, 0}, {"Sales", 5, 0}, {"MSysObjects", 1, 0x80000002LL}};
    schema::TableDef orders;
    orders.name = "Orders";
    orders.fields.resize(2);
    orders.fields[0].name = "ID";
    orders.fields[1].name = "Note";
    orders.indexes.resize(1);
    orders.indexes[0].name = "PrimaryKey";
    snap.tables = {orders};
    snap.queries = {{"Sales", "SELECT 1;\r\n"}};
    return snap;
}

TEST(SelectionFromSnapshot, EverythingWithoutExclusions)
{
    const auto s = selection::selectionFromSnapshot(ordersAndSales());
    ASSERT_EQ(s.count(), 2u);
    EXPECT_TRUE(s.objectIncluded(0) && s.objectIncluded(1));
    EXPECT_TRUE(s.allFieldsFlag(0) && s.allIndexesFlag(0));
}

TEST(SelectionFromSnapshot, ExclusionsApplyLikeUserClicksWithoutRegardToCase)
{
    selection::Exclusions ex;
    ex.objects = {"sales"};
    ex.fields = {"ORDERS.note"};
    ex.indexes = {"Orders.primarykey"};
    const auto s = selection::selectionFromSnapshot(ordersAndSales(), ex);
    EXPECT_TRUE(s.objectIncluded(0));
    EXPECT_FALSE(s.objectIncluded(1));
    EXPECT_TRUE(s.fieldIncluded(0, 0));
    EXPECT_FALSE(s.fieldIncluded(0, 1));
    EXPECT_FALSE(s.indexIncluded(0, 0));
}

TEST(SelectionFromSnapshot, WhatIsNotThereIsNamed)
{
    struct Case {
        selection::Exclusions exclusions;
        std::string error;
    };
    const Case cases[] = {
        {{.objects = {"Missing"}}, "no table or query named 'Missing' in the database"},
        {{.objects = {"MSysObjects"}}, "no table or query named 'MSysObjects' in the database"},
        {{.fields = {"Sales.ID"}}, "no table named 'Sales' in the database"},
        {{.fields = {"orders.Missing"}}, "no field named 'Missing' in table 'orders'"},
        {{.indexes = {"Orders.ID"}}, "no index named 'ID' in table 'Orders'"},
        {{.fields = {"Orders"}}, "'Orders' names no field: it takes TABLE.NAME"},
    };
    for (const auto& c : cases) {
        try {
            selection::selectionFromSnapshot(ordersAndSales(), c.exclusions);
            // Reached when nothing was thrown, so a case that passes silently fails the test under
            // the error it was meant to give.
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const schema::SchemaError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

TEST(SelectionFromSnapshot, SplitMemberName)
{
    const auto name = selection::splitMemberName("Order Details.Unit Price");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->table, "Order Details");
    EXPECT_EQ(name->member, "Unit Price");
    // No dot, nothing before the dot, nothing after it and an empty text all give no name.
    for (const char* bad : {"Orders", ".ID", "Orders.", ""})
        EXPECT_FALSE(selection::splitMemberName(bad)) << bad;
}
