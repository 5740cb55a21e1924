// Relationships: the rows of MSysRelationships, one per column pair, put
// together into relations as DAO's Relation objects show them.
#pragma once

#include "schema/jet/catalog.h"
#include "schema/snapshot.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::schema::jet {

// One row of MSysRelationships; a column that is NULL (or missing from the
// table) is empty.
struct RelationRow {
    std::optional<std::string> relationship;     // szRelationship
    std::optional<std::string> referencedObject; // szReferencedObject: the primary table
    std::optional<std::string> referencedColumn; // szReferencedColumn
    std::optional<std::string> object;           // szObject: the foreign table
    std::optional<std::string> column;           // szColumn
    std::optional<std::int64_t> columnNumber;    // icolumn: the pair's position
    std::optional<std::int64_t> columnCount;     // ccolumn: how many pairs
    std::optional<std::int64_t> attributes;      // grbit
};

struct AssembledRelations {
    std::vector<Relation> relations; // in the order of their first rows
    std::vector<std::string> skipped; // what was left out as damaged, one note each
};

// Puts the rows together: each relation's pairs ordered by their position.
// A row without one of its columns, with a position outside its count or
// disagreeing with the other rows of its relation is left out, and so is a
// relation whose pairs don't all come; each gets a note. Relations with a
// system table on either side are left out without one.
AssembledRelations assembleRelations(const std::vector<RelationRow>& rows,
                                     const std::function<bool(const std::string& table)>& isSystemTable);

// The rows of MSysRelationships in stored order; none when the file has no
// such table. What can't be read goes to damage.
std::vector<RelationRow> readRelationRows(MdbHandle* mdb, const std::vector<CatalogRow>& catalog,
                                          std::vector<std::string>& damage);

} // namespace kelvara::schema::jet
