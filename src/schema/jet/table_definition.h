// Table definitions: fields and indexes of one table as DAO shows them.
#pragma once

#include "schema/jet/catalog.h"
#include "schema/snapshot.h"

#include <string>

namespace kelvara::schema::jet {

// Reads the fields and indexes of the table whose catalog row is given.
// Returns false when the definition is damaged.
bool readTableDefinition(MdbHandle* mdb, const CatalogRow& row, TableDef& out);

// Gives the columns of a definition libmdb has read (with its columns) the
// names readTableDefinition gives them: libmdb's own show '?' for characters
// outside the Basic Multilingual Plane.
void useSchemaColumnNames(MdbHandle* mdb, MdbTableDef* table);

std::string damagedTableError(const std::string& name);

} // namespace kelvara::schema::jet
