// MSysComplexColumns (ACE): the tables behind each complex field, and how a
// complex field's values are stored.
#pragma once

#include "schema/jet/catalog.h"
#include "schema/snapshot.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvara::schema::jet {

struct OpenDatabase;

// One row of MSysComplexColumns (ACE): the tables behind a complex field.
struct ComplexColumn {
    std::int64_t typeTable = 0; // its columns tell the kind of values
    std::int64_t flatTable = 0; // holds the values, with their properties
};

// By (definition page of the table, column name).
using ComplexColumns = std::map<std::pair<std::int64_t, std::string>, ComplexColumn>;

// What can't be read goes to damage.
ComplexColumns readComplexColumns(MdbHandle* mdb, const std::vector<CatalogRow>& catalog, std::vector<std::string>& damage);

// Where a complex field's values are: its flat table holds one row per
// value, with the columns of its type table (the value's own fields) and
// two more, a Long holding the complex id of the row the value belongs to
// and an AutoNumber, the value's own id (as Jackcess's
// impl/complex/ComplexColumnInfoImpl.java finds them).
struct ComplexValues {
    const CatalogRow* flatTable = nullptr;
    std::string parentIdColumn;
    std::string ownIdColumn;
    std::vector<Field> valueFields; // as the flat table has them, in its order
    // The values are attachments: FileData holds each file behind a header,
    // most often compressed (see attachedFileBytes).
    bool attachments = false;
};

// The values of field of table (its catalog row), nullopt when the file has
// no such tables for it or they can't be read (what is damaged goes to
// damage).
std::optional<ComplexValues> findComplexValues(OpenDatabase& db, const ComplexColumns& columns, const CatalogRow& table,
                                               const std::string& field, std::vector<std::string>& damage);

// The file an attachment's FileData holds, as the user attached it: the
// stored bytes are a kind (0 stored as it is, 1 deflate-compressed, zlib's
// format), the length of what follows once inflated, then that: a header
// (its own length first, then the file's extension) and the file's bytes
// (after Jackcess's impl/complex/AttachmentColumnInfoImpl.java). nullopt,
// with damage saying why, when the bytes are no such thing.
std::optional<std::string> attachedFileBytes(std::string_view stored, std::string& damage);

} // namespace kelvara::schema::jet
