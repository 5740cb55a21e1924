// Schemas for tests, built in a line each. The common properties go first,
// by position; the rarer ones by name with designated initialisers:
//   field("Price", dbCurrency, 8, dbFixedField, {.required = true, .defaultValue = "0"})
//   index("PrimaryKey", "+ID", kPrimaryKey)
//   table("Parts", {field(...), ...}, {index(...)})
// A new property of Field or Index is one member here, and no call changes.
// The selection right after opening a snapshot is
// selection::selectionFromSnapshot(snapshot).
#pragma once

#include "schema/snapshot.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvara::testing {

// The properties of a field beyond name, type, size and attributes.
struct FieldMore {
    bool required = false;
    bool allowZeroLength = false;
    std::string defaultValue = {};
    std::string validationRule = {};
    std::string validationText = {};
    int precision = 0;
    int scale = 0;
};

inline schema::Field field(std::string name, int type, std::int64_t size = 0, std::int64_t attributes = 0,
                           FieldMore more = {})
{
    return {.name = std::move(name),
            .type = type,
            .size = size,
            .attributes = attributes,
            .required = more.required,
            .allowZeroLength = more.allowZeroLength,
            .defaultValue = std::move(more.defaultValue),
            .validationRule = std::move(more.validationRule),
            .validationText = std::move(more.validationText),
            .precision = more.precision,
            .scale = more.scale};
}

// What kind of index: every flag false is a plain index.
struct IndexKind {
    bool primary = false;
    bool unique = false;
    bool required = false;
    bool ignoreNulls = false;
    bool foreign = false;
};

// A primary key as the engine stores one.
inline constexpr IndexKind kPrimaryKey = {.primary = true, .unique = true, .required = true};

inline schema::Index index(std::string name, std::string fields, IndexKind kind = {})
{
    return {.name = std::move(name),
            .fields = std::move(fields),
            .primary = kind.primary,
            .unique = kind.unique,
            .required = kind.required,
            .ignoreNulls = kind.ignoreNulls,
            .foreign = kind.foreign};
}

inline schema::TableDef table(std::string name, std::vector<schema::Field> fields,
                              std::vector<schema::Index> indexes = {}, std::string error = {})
{
    return {.name = std::move(name), .fields = std::move(fields), .indexes = std::move(indexes), .error = std::move(error)};
}

} // namespace kelvara::testing
