// MSysRelationships rows of a relation: put together again by the reader's
// own code into the same relation, and the rows Access stored in the shared
// files.
#include "jetwriter/relation_rows.h"

#include "common/testdata.h"
#include "schema/jet/database_file.h"
#include "schema/jet/relations.h"
#include "schema/schema_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace kelvara::schema;
using kelvara::jetwriter::RelationRows;
using kelvara::jetwriter::RelationshipRow;
using kelvara::jetwriter::relationRows;

// The target is filled by position and five of the fields are names, so the order here has to
// follow RelationRow's members; two names swapped could still compile and would show up as a false
// mismatch in the tests below.
jet::RelationRow asStored(const RelationshipRow& row)
{
    return {row.szRelationship, row.szReferencedObject, row.szReferencedColumn, row.szObject,
            row.szColumn,       row.icolumn,            row.ccolumn,            row.grbit};
}

// A skipped relation is recorded as a failure but doesn't stop the helper, so the caller still
// gets the relations that were assembled and can compare them.
std::vector<Relation> readBack(const std::vector<RelationshipRow>& rows)
{
    std::vector<jet::RelationRow> stored;
    for (const RelationshipRow& row : rows)
        stored.push_back(asStored(row));
    const jet::AssembledRelations assembled = jet::assembleRelations(stored, [](const std::string&) { return false; });
    EXPECT_TRUE(assembled.skipped.empty());
    return assembled.relations;
}

TEST(RelationRows, OneRowPerPairThatTheReaderPutsTogetherAgain)
{
    const Relation relation{"Projects Assignments", "Projects", "Assignments",
                            {{"Code", "Project Code"}, {"Year", "Year"}},
                            dbRelationUpdateCascade | dbRelationDeleteCascade};
    const RelationRows result = relationRows(relation);
    ASSERT_FALSE(result.failure);
    EXPECT_TRUE(result.leftOut.empty());
    // Each row starts with the pair count and ends with the relation's name, the reverse of how
    // asStored lists the names. 4352 is 256 (cascading updates) + 4096 (cascading deletes), the
    // same in both rows; the third number counts the pairs from 0.
    const std::vector<RelationshipRow> want = {
        {2, 4352, 0, "Project Code", "Assignments", "Code", "Projects", "Projects Assignments"},
        {2, 4352, 1, "Year", "Assignments", "Year", "Projects", "Projects Assignments"},
    };
    EXPECT_EQ(result.rows, want);
    EXPECT_EQ(readBack(result.rows), std::vector<Relation>{relation});
}

TEST(RelationRows, EveryAttributeButCascadeToNullIsKept)
{
    const std::int64_t kept[] = {0, dbRelationUnique, dbRelationDontEnforce, dbRelationLeft, dbRelationRight,
                                 dbRelationUnique | dbRelationDeleteCascade, 4 /* inherited */};
    for (const std::int64_t attributes : kept) {
        const RelationRows result = relationRows({"R", "A", "B", {{"ID", "AID"}}, attributes});
        // Fatal on a wrong count, because the next line reads rows[0].
        ASSERT_EQ(result.rows.size(), 1u);
        EXPECT_EQ(result.rows[0].grbit, attributes);
        EXPECT_TRUE(result.leftOut.empty()) << attributes;
    }
    // Two bits go in and one comes out: the join bit stays in grbit, the cascade to null is
    // dropped and named in leftOut, and the row is still written.
    const RelationRows setNull = relationRows({"Notes", "A", "B", {{"ID", "AID"}}, dbRelationLeft | dbRelationDeleteSetNull});
    ASSERT_EQ(setNull.rows.size(), 1u);
    EXPECT_EQ(setNull.rows[0].grbit, dbRelationLeft);
    ASSERT_EQ(setNull.leftOut.size(), 1u);
    EXPECT_NE(setNull.leftOut[0].find("'Notes'"), std::string::npos) << setNull.leftOut[0];
    EXPECT_NE(setNull.leftOut[0].find("cascade to null"), std::string::npos) << setNull.leftOut[0];
}

TEST(RelationRows, ARelationThatCantBeStoredIsRefused)
{
    // The pairs run from a0/b0 to a10/b10, one more than the ten a relation may have.
    std::vector<RelationField> eleven;
    for (int i = 0; i < 11; ++i) // appended: GCC 12 warns of an overlap that can't happen on "a" + string
        eleven.push_back({std::string("a").append(std::to_string(i)), std::string("b").append(std::to_string(i))});
    // Each case breaks one rule and is otherwise well formed, so the text looked for can be traced
    // to that rule.
    const std::pair<Relation, const char*> cases[] = {
        {{"", "A", "B", {{"ID", "AID"}}, 0}, "no name"},
        {{"R", "", "B", {{"ID", "AID"}}, 0}, "lacks a table name"},
        {{"R", "A", "B", {}, 0}, "no column pairs"},
        {{"R", "A", "B", {{"ID", ""}}, 0}, "lacks a column name"},
        {{"R", "A", "B", eleven, 0}, "at most 10"},
        {{"R", "A", "B", {{"ID", "AID"}}, -1}, "attributes -1"},
    };
    for (const auto& [relation, why] : cases) {
        const RelationRows result = relationRows(relation);
        // Must stop the test here when no failure is set, since the next line reads its message.
        ASSERT_TRUE(result.failure) << why;
        EXPECT_NE(result.failure->message.find(why), std::string::npos) << result.failure->message;
        EXPECT_TRUE(result.rows.empty()) << why;
    }
}

// ---- The relations of the files Access made --------------------------------

class SharedRelations : public ::testing::TestWithParam<const char*> {};

TEST_P(SharedRelations, RowsAreTheRowsAccessStored)
{
    KW_TESTDATA_GTEST(path, GetParam());
    const Snapshot snapshot = readSnapshot(path);
    // Without relations the loop below would compare nothing and the test would pass.
    ASSERT_FALSE(snapshot.relations.empty());
    const auto database = jet::openDatabase(path);
    std::vector<std::string> damage;
    const std::vector<jet::RelationRow> stored = jet::readRelationRows(database->mdb, database->catalog, damage);

    std::size_t same = 0, leftOut = 0;
    for (const Relation& relation : snapshot.relations) {
        const RelationRows result = relationRows(relation);
        ASSERT_FALSE(result.failure) << result.failure->message;
        std::vector<jet::RelationRow> theirs;
        for (const jet::RelationRow& row : stored)
            if (row.relationship == relation.name)
                theirs.push_back(row);
        // Ours are compared in the order relationRows gives them, so the stored rows are put in
        // column order first, whatever order the table returned them in.
        std::sort(theirs.begin(), theirs.end(),
                  [](const auto& a, const auto& b) { return a.columnNumber < b.columnNumber; });
        std::vector<jet::RelationRow> ours;
        for (const RelationshipRow& row : result.rows)
            ours.push_back(asStored(row));
        if (!result.leftOut.empty()) {
            // Only the bits left out may differ.
            ++leftOut;
            // The bit is cleared on the stored side, so the other attribute bits must still match
            // exactly.
            for (auto& row : theirs)
                row.attributes = *row.attributes & ~dbRelationDeleteSetNull;
        }
        // Ties references to all eight fields, so one comparison covers the whole row without
        // copying its strings.
        auto tuple = [](const jet::RelationRow& r) {
            return std::tie(r.relationship, r.referencedObject, r.referencedColumn, r.object, r.column,
                            r.columnNumber, r.columnCount, r.attributes);
        };
        // The sizes are compared first because this form of std::equal takes its length from ours
        // and would read past the end of a shorter theirs.
        const bool equal = ours.size() == theirs.size() &&
                           std::equal(ours.begin(), ours.end(), theirs.begin(),
                                      [&](const auto& a, const auto& b) { return tuple(a) == tuple(b); });
        EXPECT_TRUE(equal) << GetParam() << ": relation '" << relation.name << "'";
        same += equal ? 1 : 0;
    }
    // The tally is information for the log; the test passes or fails by the expectation made for
    // each relation.
    std::cout << GetParam() << ": " << same << " of " << snapshot.relations.size()
              << " relations have the rows Access stored (" << leftOut << " without cascade to null)\n";
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// a file name with its dot can't be used as it is, and relations.mdb and relations.accdb must come
// out different.
INSTANTIATE_TEST_SUITE_P(SharedDatabases, SharedRelations,
                         ::testing::Values("relations.mdb", "nwind.mdb", "edgecases.mdb", "relations.accdb"),
                         [](const auto& info) { return kelvara::testing::testNameOf(info.param); });

} // namespace
