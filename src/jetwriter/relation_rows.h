// The rows of MSysRelationships that store a relation: one per column pair.
#pragma once

#include "schema/snapshot.h"
#include "support/outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::jetwriter {

// One row of MSysRelationships, by its columns.
struct RelationshipRow {
    std::int32_t ccolumn = 0;         // how many column pairs the relation has
    std::int32_t grbit = 0;           // the relation's attributes (dbRelation... bits)
    std::int32_t icolumn = 0;         // this pair's position, from 0
    std::string szColumn;             // the foreign table's column
    std::string szObject;             // the foreign table
    std::string szReferencedColumn;   // the primary table's column
    std::string szReferencedObject;   // the primary table
    std::string szRelationship;       // the relation's name

    bool operator==(const RelationshipRow&) const = default;
};

struct RelationRows {
    std::vector<RelationshipRow> rows; // in column order; empty when failure is set
    // What of the relation the rows leave out, one sentence each: an
    // attribute a Jet 4 file has no place for (cascade to null came with
    // ACE); every other bit is kept as it is.
    std::vector<std::string> leftOut;
    // Why the relation can't be stored at all (NotHeld); nullopt when it can.
    support::Outcome failure;
};

// The rows of `relation`. A relation without column pairs, with more than
// an index holds (10), or missing a table or column name is refused.
RelationRows relationRows(const schema::Relation& relation);

} // namespace kelvara::jetwriter
