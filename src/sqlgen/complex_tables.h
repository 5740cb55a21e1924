// The engines hold no list in a column: each complex field (attachments,
// multi-valued fields, the version history of an append-only memo) is moved
// as a table of its own.
//
// The table keeps the field as a Long holding Jet's complex id of the row,
// with a unique index (the snapshot's own, or one added); a table named
// <table>_<field> (numbered _2, _3 when that name is taken) holds a row per
// value: first the id, named as the field and a foreign key to it (ON
// DELETE CASCADE), then the value's own fields as the file names and types
// them (Field::valueFields). Its TableDef says whose values it holds
// (TableDef::valuesOfTable, valuesOfField); it is selected, whole, when
// the field is, and comes after every table of the list.
#pragma once

#include "selection/selection.h"
#include "schema/snapshot.h"

#include <optional>

namespace kelvara::sqlgen {

struct EngineSchema {
    schema::Snapshot snapshot;
    selection::SelectionState selection;
};

// The snapshot and selection with the complex fields the selection moves
// made tables; nullopt when it moves none (both serve as they are). The
// snapshot's linked and unreadable tables keep their complex fields (their
// rows are not moved).
std::optional<EngineSchema> withComplexTables(const schema::Snapshot& snapshot,
                                              const selection::SelectionState& selection);

// A values' table whose name is not <table>_<field>, which was taken.
bool isNumberedValuesTable(const schema::TableDef& table);

} // namespace kelvara::sqlgen
