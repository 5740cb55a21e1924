// Field properties from a table's property blob (LvProp).
#pragma once

#include "schema/jet/jet_bytes.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvara::schema::jet {

// The field properties DAO reports, from the table's property blob (LvProp).
struct FieldProperties {
    bool required = false;
    bool allowZeroLength = false;
    std::string defaultValue;
    std::string validationRule;
    std::string validationText;
    // Set for a calculated field: the Jet type of the values it computes,
    // and the expression that computes them.
    int resultType = 0;
    std::string expression;
};

// Parses the property blob: the tag "KKD" (Jet 3) or "MR2", then chunks of
// (length 4, type 2): type 0x80 is the list of property names, types 0 to 2
// a block of properties named after its column (empty: the table's own).
// Every length is checked; a damaged blob gives what could be read, with
// *complete (when given) set to false.
struct PropertyNameHash {
    std::size_t operator()(const std::string& name) const { return std::hash<std::string_view>{}(name); }
};
// (A hash of our own: the standard one for strings makes a map of fewer than
// 21 names a list, searched by comparing every name.)
using FieldPropertiesByName = std::unordered_map<std::string, FieldProperties, PropertyNameHash>;
FieldPropertiesByName parseFieldProperties(MdbHandle* mdb, const std::string& blob, bool* complete = nullptr);

} // namespace kelvara::schema::jet
