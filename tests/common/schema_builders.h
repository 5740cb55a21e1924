// Schemas for tests, built in a line each. The common properties go first,
// by position; the rarer ones by name with designated initialisers:
//   field("Price", dbCurrency, 8, dbFixedField, {.required = true, .defaultValue = "0"})
//   index("PrimaryKey", "+ID", kPrimaryKey)
//   table("Parts", {field(...), ...}, {index(...)})
// A new property of Field or Index needs nothing here, and no call changes.
// The selection right after opening a snapshot is
// selection::selectionFromSnapshot(snapshot).
#pragma once

#include "schema/snapshot.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvara::testing {

// `more` gives the properties beyond name, type, size and attributes, as
// a Field's designated initialisers.
inline schema::Field field(std::string name, int type, std::int64_t size = 0, std::int64_t attributes = 0,
                           schema::Field more = {})
{
    more.name = std::move(name);
    more.type = type;
    more.size = size;
    more.attributes = attributes;
    return more;
}

// A primary key as the engine stores one.
inline const schema::Index kPrimaryKey = {.primary = true, .unique = true, .required = true};

// `kind` gives the flags, as an Index's designated initialisers: every flag
// false is a plain index.
inline schema::Index index(std::string name, std::string fields, schema::Index kind = {})
{
    kind.name = std::move(name);
    kind.fields = std::move(fields);
    return kind;
}

inline schema::TableDef table(std::string name, std::vector<schema::Field> fields,
                              std::vector<schema::Index> indexes = {}, std::string error = {})
{
    return {.name = std::move(name), .fields = std::move(fields), .indexes = std::move(indexes), .error = std::move(error)};
}

} // namespace kelvara::testing
