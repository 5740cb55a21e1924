// Table definitions: fields and indexes of one table as DAO shows them.
#pragma once

#include "schema/jet/catalog.h"
#include "schema/snapshot.h"

#include <string>
#include <vector>

namespace kelvara::schema::jet {

class PageFile;

// Reads the fields and indexes of the table whose catalog row is given.
// Returns false when the definition is damaged. What is damaged goes to
// damage, one sentence each: a definition page missing or of another kind,
// parts that don't add up to its length, field names Jet would not allow,
// properties that can't be read.
// The definition's pages are read from file.
bool readTableDefinition(MdbHandle* mdb, PageFile& file, const CatalogRow& row, TableDef& out,
                         std::vector<std::string>& damage);

// Gives the columns of a definition libmdb has read (with its columns) the
// names readTableDefinition gives them: libmdb's own show '?' for characters
// outside the Basic Multilingual Plane.
void useSchemaColumnNames(MdbHandle* mdb, MdbTableDef* table);

// Which columns of a definition libmdb has read hold calculated values
// (ACE 14 and later), by position in table->columns: their entry's second
// flags byte has the bits 0xC0 (Jackcess ColumnImpl, its calculated flag).
// Such a value sits behind a header in the column's storage; its type is
// the field's ResultType property, not the entry's type.
std::vector<bool> calculatedColumns(MdbHandle* mdb, MdbTableDef* table);

std::string damagedTableError(const std::string& name);

} // namespace kelvara::schema::jet
