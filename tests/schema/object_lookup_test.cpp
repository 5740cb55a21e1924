// Finding tables and querydefs by name as the snapshot's own lookups do.
#include "schema/object_lookup.h"

#include <gtest/gtest.h>

namespace {

using namespace kelvara::schema;

// Builds a small snapshot by hand, so that lookups are tested without reading a database. Each
// test keeps its snapshot alive beside the ObjectLookup and compares addresses, which shows that
// the results point into that snapshot's own vectors. The find calls give null for a missing name,
// while the others throw.
Snapshot twoTablesAndAQuery()
{
    Snapshot snapshot;
    snapshot.tables = {{"Orders", {}, {}, ""}, {"Émigrés", {}, {}, ""}};
    snapshot.queries = {{"Sales", "SELECT 1;\r\n"}};
    return snapshot;
}

TEST(ObjectLookup, FindsNamesInAnyCaseAndNothingElse)
{
    const Snapshot snapshot = twoTablesAndAQuery();
    const ObjectLookup objects(snapshot);
    EXPECT_EQ(objects.findTableDef("Orders"), &snapshot.tables[0]);
    EXPECT_EQ(objects.findTableDef("oRDERS"), &snapshot.tables[0]);
    // Case folding must reach beyond ASCII: É and é have different UTF-8 bytes.
    EXPECT_EQ(objects.findTableDef("éMIGRÉS"), &snapshot.tables[1]);
    EXPECT_EQ(objects.findQueryDef("SALES"), &snapshot.queries[0]);
    EXPECT_EQ(objects.findTableDef("Sales"), nullptr); // a query is no table
    EXPECT_EQ(objects.findQueryDef("Orders"), nullptr);
    EXPECT_EQ(&objects.tableDef("orders"), &snapshot.tables[0]);
    EXPECT_EQ(&objects.queryDef("sales"), &snapshot.queries[0]);
}

TEST(ObjectLookup, MissingObjectsThrowTheCollectionsDescription)
{
    const Snapshot snapshot = twoTablesAndAQuery();
    const ObjectLookup objects(snapshot);
    try {
        (void)objects.tableDef("Gone");
        FAIL() << "no SchemaError";
    } catch (const SchemaError& error) {
        EXPECT_STREQ(error.what(), "Item not found in this collection: table 'Gone'.");
    }
    // "Orders" does exist, but as a table; the query lookup must still report it missing.
    try {
        (void)objects.queryDef("Orders");
        FAIL() << "no SchemaError";
    } catch (const SchemaError& error) {
        EXPECT_STREQ(error.what(), "Item not found in this collection: query 'Orders'.");
    }
}

} // namespace
