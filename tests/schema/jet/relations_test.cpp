// Relations put together from the rows of MSysRelationships: pairs in column
// order, stored order kept, system tables left out, and every kind of
// damaged row left out with a note instead of a crash or a wrong relation.
#include "schema/jet/relations.h"

#include <gtest/gtest.h>

namespace {

using namespace kelvara::schema;
using namespace kelvara::schema::jet;

// Positions count from 0, so a relation with a count of 2 needs rows at 0 and 1. Since plain
// strings and numbers are taken, a row with a value missing is made by clearing the member
// afterwards.
RelationRow row(const char* name, const char* table, const char* column, const char* foreignTable,
                const char* foreignColumn, std::int64_t position, std::int64_t count, std::int64_t attributes)
{
    return {name, table, column, foreignTable, foreignColumn, position, count, attributes};
}

// Handed to assembleRelations, which leaves the deciding of what is a system table to its caller.
bool isSystem(const std::string& table) { return table.starts_with("MSys"); }

// Keeps the order of the relations, so one comparison checks which there are, how many and in what
// order.
std::vector<std::string> namesOf(const AssembledRelations& r)
{
    std::vector<std::string> names;
    for (const auto& relation : r.relations)
        names.push_back(relation.name);
    return names;
}

TEST(Relations, PairsInColumnOrderRelationsInStoredOrder)
{
    // The two rows of ProjectsAssignments are stored apart and with position 1 first, so its pairs
    // have to be gathered across other rows and then sorted. It still comes before Manages,
    // because its first row does.
    const std::vector<RelationRow> rows = {
        row("ProjectsAssignments", "Projects", "Year", "Assignments", "Year", 1, 2, 4352),
        row("Manages", "Employees", "EmpID", "Employees", "ManagerID", 0, 1, dbRelationDontEnforce),
        row("NavPane", "MSysNavPaneGroups", "Id", "MSysNavPaneGroupToObjects", "GroupID", 0, 1, 4352),
        row("ProjectsAssignments", "Projects", "Code", "Assignments", "Code", 0, 2, 4352),
    };
    const AssembledRelations r = assembleRelations(rows, isSystem);
    // Leaving out the system relation NavPane is normal and gives no note.
    EXPECT_TRUE(r.skipped.empty());
    ASSERT_EQ(r.relations.size(), 2u);
    const Relation& projects = r.relations[0];
    EXPECT_EQ(projects.name, "ProjectsAssignments");
    EXPECT_EQ(projects.table, "Projects");
    EXPECT_EQ(projects.foreignTable, "Assignments");
    // The stored 4352 is 256 + 4096, the update and delete cascade bits.
    EXPECT_EQ(projects.attributes, dbRelationUpdateCascade | dbRelationDeleteCascade);
    EXPECT_EQ(projects.fields, (std::vector<RelationField>{{"Code", "Code"}, {"Year", "Year"}}));
    EXPECT_EQ(r.relations[1].fields, (std::vector<RelationField>{{"EmpID", "ManagerID"}}));
    EXPECT_FALSE(r.relations[1].enforced());
}

TEST(Relations, DamagedRowsAreLeftOutWithANote)
{
    // Stands beside the damaged rows in each case, to show that they don't take a sound relation
    // down with them.
    const RelationRow good = row("Good", "A", "ID", "B", "AID", 0, 1, 0);
    // Takes a pointer to member as auto because the members to clear are of different types, some
    // text and some numbers.
    auto without = [&](auto member) {
        RelationRow r = row("Bad", "A", "ID", "B", "AID", 0, 1, 0);
        r.*member = std::nullopt;
        return r;
    };
    const struct {
        const char* what;
        std::vector<RelationRow> rows;
        // Only a part is matched, so the rest of the wording may change. A missing position and
        // missing attributes share one note.
        const char* note; // part of the note expected
    } cases[] = {
        {"no name", {without(&RelationRow::relationship), good}, "has no relation name"},
        {"no primary table", {without(&RelationRow::referencedObject), good}, "lacks a table name"},
        {"no foreign column", {without(&RelationRow::column), good}, "lacks a column name"},
        {"no position", {without(&RelationRow::columnNumber), good}, "lacks its column position"},
        {"no attributes", {without(&RelationRow::attributes), good}, "lacks its column position"},
        {"position past the count", {row("Bad", "A", "ID", "B", "AID", 1, 1, 0), good}, "position 1 of 1"},
        {"negative position", {row("Bad", "A", "ID", "B", "AID", -1, 1, 0), good}, "position -1 of 1"},
        {"count of none", {row("Bad", "A", "ID", "B", "AID", 0, 0, 0), good}, "column count of 0"},
        {"count past any index", {row("Bad", "A", "ID", "B", "AID", 0, 1000000, 0), good}, "column count of 1000000"},
        {"a pair missing",
         {row("Bad", "A", "ID", "B", "AID", 0, 2, 0), good},
         "relation 'Bad' lacks 1 of its 2 column pairs"},
        {"counts disagree",
         {row("Bad", "A", "ID", "B", "AID", 0, 2, 0), row("Bad", "A", "X", "B", "X", 1, 3, 0), good},
         "disagrees with the other rows of relation 'Bad'"},
        {"tables disagree",
         {row("Bad", "A", "ID", "B", "AID", 0, 2, 0), row("Bad", "A", "X", "C", "X", 1, 2, 0), good},
         "disagrees"},
        {"position twice",
         {row("Bad", "A", "ID", "B", "AID", 0, 2, 0), row("Bad", "A", "X", "B", "X", 0, 2, 0), good},
         "repeats column position 0"},
    };
    for (const auto& c : cases) {
        const AssembledRelations r = assembleRelations(c.rows, isSystem);
        // No part of Bad may remain, even where one of its rows is sound by itself, as when
        // position 0 comes twice.
        EXPECT_EQ(namesOf(r), std::vector<std::string>{"Good"}) << c.what;
        // Has to stop the test, because the message below reads the first note, which an empty
        // list doesn't have.
        ASSERT_FALSE(r.skipped.empty()) << c.what;
        bool noted = false;
        // The expected note may be any of those given, as one damaged relation can lead to more
        // than one.
        for (const auto& note : r.skipped)
            noted |= note.find(c.note) != std::string::npos;
        EXPECT_TRUE(noted) << c.what << ": " << r.skipped.front();
    }
}

} // namespace
