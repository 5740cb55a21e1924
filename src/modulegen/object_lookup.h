// Finding a run's tables and querydefs by name without a search through the
// whole snapshot for each one.
#pragma once

#include "schema/snapshot.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvara::modulegen {

class ObjectLookup {
public:
    explicit ObjectLookup(const schema::Snapshot& snapshot);

    // As the snapshot's own lookups: without regard to case, SchemaError when
    // there is no such object.
    const schema::TableDef& tableDef(const std::string& name) const;
    const schema::QueryDef& queryDef(const std::string& name) const;

private:
    const schema::Snapshot& snapshot_;
    // Exact names; a name spelt in another case falls back to the snapshot.
    std::unordered_map<std::string_view, const schema::TableDef*> tables_;
    std::unordered_map<std::string_view, const schema::QueryDef*> queries_;
};

} // namespace kelvara::modulegen
