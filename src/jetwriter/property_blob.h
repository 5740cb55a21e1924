// Property blobs: the LvProp column of MSysObjects, where Jet keeps the
// properties of an object (a table, a query, the database itself) and of
// each of its fields that the table definition has no place for: default
// value, validation rule and text, required, zero length, description,
// format, decimal places and Access's own (column widths, GUID, ...).
#pragma once

#include "schema/snapshot.h"
#include "support/outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::jetwriter {

// The value type an entry names: the Jet column type codes.
enum PropertyType : std::uint8_t {
    kPropertyBoolean = 1,  // one byte: 0xFF true, 0 false
    kPropertyByte = 2,
    kPropertyInteger = 3,  // Access keeps ColumnWidth and the like as four bytes under this type
    kPropertyLong = 4,
    kPropertyCurrency = 5,
    kPropertySingle = 6,
    kPropertyDouble = 7,
    kPropertyDateTime = 8,
    kPropertyBinary = 9,   // GUID
    kPropertyText = 10,    // UCS-2 little-endian, never compressed
    kPropertyOle = 11,
    kPropertyMemo = 12,    // as Text; Access stores DefaultValue so
    kPropertyGuid = 15,
};

struct Property {
    std::string name;
    std::uint8_t type = kPropertyText;
    std::string value; // the stored bytes
    // Set on the properties the engine itself defines (DefaultValue,
    // Required, ...); clear on those an application added (Access's
    // ColumnWidth, ...).
    bool ddl = true;

    bool operator==(const Property&) const = default;
};

Property textProperty(std::string name, std::string_view utf8, std::uint8_t type = kPropertyText, bool ddl = true);
Property booleanProperty(std::string name, bool value, bool ddl = true);
Property byteProperty(std::string name, std::uint8_t value, bool ddl = true);
Property integerProperty(std::string name, std::int16_t value, bool ddl = true);
Property longProperty(std::string name, std::int32_t value, bool ddl = true);

// The properties of one object (`objectBlock`: the object's own, with no
// name) or of one of its fields (named after the field).
struct PropertyBlock {
    std::string name;
    bool objectBlock = false;
    std::vector<Property> properties;

    bool operator==(const PropertyBlock&) const = default;
};

struct PropertyBlob {
    // "MR2" and a NUL, the names the entries refer to (in the order they
    // first occur), then each block that has properties, the object's own
    // under chunk type 0 and the fields' under type 1. Empty when no block
    // has a property: the row's LvProp stays NULL.
    std::string bytes;
    // Why the blocks can't be stored (NotHeld: a value or name longer than
    // an entry holds); bytes is empty then.
    support::Outcome failure;
};

// `listedNames` come first in the name list, in their order, used or not:
// Access keeps the name of a property that was set once and removed since,
// and a blob copied from a file keeps its list so.
PropertyBlob propertyBlob(const std::vector<PropertyBlock>& blocks, const std::vector<std::string>& listedNames = {});

// The properties of a field the schema carries, as Access stores them:
// DefaultValue (as Memo), Required, ValidationText, ValidationRule,
// AllowZeroLength; each only when set (an empty text, a false flag is what
// the reader takes for a missing one).
std::vector<Property> fieldProperties(const schema::Field& field);

// The table's own block (its validation rule and text) where it has one,
// then one block per field of the table with any property, in field order.
std::vector<PropertyBlock> tablePropertyBlocks(const schema::TableDef& table);

// The LvProp of a table's MSysObjects row: its own and its fields' properties; "" when
// there are none. Throws std::invalid_argument, naming the table and the
// field, when a value is longer than a property holds.
std::string tablePropertiesBlob(const schema::TableDef& table);

// The LvProp of the MSysDb row, as a new database of Access 2000 holds it
// (the shared emptyV2000.mdb): AccessVersion "08.50" (the file format
// Access shows) and Build, both Access's own rather than the engine's.
std::string databasePropertiesBlob();

} // namespace kelvara::jetwriter
