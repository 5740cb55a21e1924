// Finding a run's tables and querydefs by name without a search through the
// whole snapshot for each one.
#pragma once

#include "schema/snapshot.h"

#include <string_view>
#include <unordered_map>

namespace kelvara::schema {

class ObjectLookup {
public:
    explicit ObjectLookup(const Snapshot& snapshot);

    // As the snapshot's own lookups: without regard to case; null, or
    // SchemaError from the reference forms, when there is no such object.
    const TableDef* findTableDef(std::string_view name) const;
    const QueryDef* findQueryDef(std::string_view name) const;
    const TableDef& tableDef(std::string_view name) const;
    const QueryDef& queryDef(std::string_view name) const;

private:
    const Snapshot& snapshot_;
    // Exact names; a name spelt in another case falls back to the snapshot.
    std::unordered_map<std::string_view, const TableDef*> tables_;
    std::unordered_map<std::string_view, const QueryDef*> queries_;
};

} // namespace kelvara::schema
