/*
 * Reads the relationship rows of a database and groups them by relation name into whole relations.
 * Reading only copies values, leaving a missing one empty; assembly then judges each row, files
 * its column pair under its position, and builds the result once all rows are seen. A pair or
 * relation that doesn't fit becomes a note instead of stopping the rest.
 */
#include "schema/jet/relations.h"

#include "schema/file_paths.h"
#include "schema/jet/row_values.h"

#include <algorithm>
#include <map>

namespace kelvara::schema::jet {
namespace {

// A relation joins at most as many columns as an index holds.
constexpr std::int64_t kMaxRelationColumns = 10;

// A relation while its rows are still coming in. pairs has columnCount slots from the start, and
// an empty slot is a position whose row has not come.
struct PendingRelation {
    Relation relation;
    std::int64_t columnCount = 0;
    std::vector<std::optional<RelationField>> pairs; // by position
    bool system = false;
};

std::string rowNote(std::size_t rowNumber, const std::string& why)
{
    // rowNumber is an index from 0, the note counts from 1: index 0 is reported as row 1.
    return "row " + std::to_string(rowNumber + 1) + " of MSysRelationships " + why;
}

// Why the row can't be one pair of a relation, or "".
std::string rowDefect(const RelationRow& row)
{
    if (!row.relationship || row.relationship->empty())
        return "has no relation name";
    if (!row.referencedObject || !row.object || row.referencedObject->empty() || row.object->empty())
        return "lacks a table name";
    if (!row.referencedColumn || !row.column || row.referencedColumn->empty() || row.column->empty())
        return "lacks a column name";
    // These three must be known to be present before the range tests below dereference them.
    if (!row.columnNumber || !row.columnCount || !row.attributes)
        return "lacks its column position, column count or attributes";
    // The count later sets the size of the relation's pairs, so a wild number in the file must be
    // stopped here.
    if (*row.columnCount < 1 || *row.columnCount > kMaxRelationColumns)
        return "gives a column count of " + std::to_string(*row.columnCount);
    // Positions count from 0: with a column count of 2, positions 0 and 1 pass and 2 is refused.
    if (*row.columnNumber < 0 || *row.columnNumber >= *row.columnCount)
        return "gives column position " + std::to_string(*row.columnNumber) + " of " +
               std::to_string(*row.columnCount);
    return {};
}

// Dereferences the row's values unchecked, so the row must have passed rowDefect. The name is not
// compared, as the caller found p by it.
bool sameRelation(const PendingRelation& p, const RelationRow& row)
{
    return p.relation.table == *row.referencedObject && p.relation.foreignTable == *row.object &&
           p.columnCount == *row.columnCount && p.relation.attributes == *row.attributes;
}

} // namespace

AssembledRelations assembleRelations(const std::vector<RelationRow>& rows,
                                     const std::function<bool(const std::string& table)>& isSystemTable)
{
    AssembledRelations result;
    std::vector<PendingRelation> pending;
    std::map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RelationRow& row = rows[i];
        if (const std::string defect = rowDefect(row); !defect.empty()) {
            result.skipped.push_back(rowNote(i, defect));
            continue;
        }
        // A new name is given the index its entry is about to get at the end of pending; a known
        // name keeps the index it has. An index stays right when pending grows and moves its
        // elements, which a pointer would not.
        auto [found, added] = byName.try_emplace(*row.relationship, pending.size());
        if (added) {
            PendingRelation p;
            p.relation.name = *row.relationship;
            p.relation.table = *row.referencedObject;
            p.relation.foreignTable = *row.object;
            p.relation.attributes = *row.attributes;
            p.columnCount = *row.columnCount;
            p.pairs.resize(static_cast<std::size_t>(p.columnCount));
            p.system = isSystemTable(p.relation.table) || isSystemTable(p.relation.foreignTable);
            pending.push_back(std::move(p));
        }
        PendingRelation& p = pending[found->second];
        auto& pair = p.pairs[static_cast<std::size_t>(*row.columnNumber)];
        if (!sameRelation(p, row)) {
            result.skipped.push_back(rowNote(i, "disagrees with the other rows of relation " + quoted(p.relation.name)));
        } else if (pair) {
            // The pair that came first stays in its slot; the later one is only noted.
            result.skipped.push_back(rowNote(i, "repeats column position " + std::to_string(*row.columnNumber) +
                                                    " of relation " + quoted(p.relation.name)));
        } else {
            pair = RelationField{*row.referencedColumn, *row.column};
        }
    }
    for (auto& p : pending) {
        // Example: a relation of 3 columns with only positions 0 and 2 filled has one empty slot,
        // and is noted as lacking 1 of its 3 column pairs.
        const auto missing = std::count_if(p.pairs.begin(), p.pairs.end(), [](const auto& f) { return !f; });
        if (missing != 0) {
            result.skipped.push_back("relation " + quoted(p.relation.name) + " lacks " + std::to_string(missing) +
                                     " of its " + std::to_string(p.columnCount) + " column pairs");
            continue;
        }
        if (p.system)
            continue;
        // Walking the slots gives the fields by position, whatever order the rows came in. No slot
        // is empty here, since a relation with a missing pair was dropped above.
        for (auto& pair : p.pairs)
            p.relation.fields.push_back(std::move(*pair));
        result.relations.push_back(std::move(p.relation));
    }
    return result;
}

std::vector<RelationRow> readRelationRows(MdbHandle* mdb, const std::vector<CatalogRow>& catalog,
                                          std::vector<std::string>& damage)
{
    std::vector<RelationRow> rows;
    const auto found = scanSystemTable(mdb, catalog, "MSysRelationships", "holds the relations", damage);
    if (!found)
        return rows;
    TableScan& scan = *found;
    // The columns are looked up once, before the scan. A column the table lacks is null here, its
    // value is then empty in each row, and rowDefect later turns that into a note.
    const MdbColumn* relationship = scan.column("szRelationship");
    const MdbColumn* referencedObject = scan.column("szReferencedObject");
    const MdbColumn* referencedColumn = scan.column("szReferencedColumn");
    const MdbColumn* object = scan.column("szObject");
    const MdbColumn* column = scan.column("szColumn");
    const MdbColumn* columnNumber = scan.column("icolumn");
    const MdbColumn* columnCount = scan.column("ccolumn");
    const MdbColumn* attributes = scan.column("grbit");
    while (scan.next()) {
        RelationRow row;
        row.relationship = textValue(mdb, relationship);
        row.referencedObject = textValue(mdb, referencedObject);
        row.referencedColumn = textValue(mdb, referencedColumn);
        row.object = textValue(mdb, object);
        row.column = textValue(mdb, column);
        row.columnNumber = integerValue(mdb, columnNumber);
        row.columnCount = integerValue(mdb, columnCount);
        row.attributes = integerValue(mdb, attributes);
        rows.push_back(std::move(row));
    }
    // Copied after the loop, because next() adds to the scan's damage as it goes.
    damage.insert(damage.end(), scan.damage().begin(), scan.damage().end());
    return rows;
}

} // namespace kelvara::schema::jet
