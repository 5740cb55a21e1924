/*
 * Indexes a snapshot's tables and queries by name once, so that a lookup with the exact spelling
 * needs no search. The maps hold views and pointers into the snapshot, which must outlive this
 * object and stay unchanged meanwhile.
 */
#include "modulegen/object_lookup.h"

namespace kelvara::modulegen {

ObjectLookup::ObjectLookup(const schema::Snapshot& snapshot) : snapshot_(snapshot)
{
    // The first of equal names wins, as in the snapshot's own search.
    for (const auto& table : snapshot.tables)
        tables_.emplace(table.name, &table);
    for (const auto& query : snapshot.queries)
        queries_.emplace(query.name, &query);
}

const schema::TableDef& ObjectLookup::tableDef(const std::string& name) const
{
    const auto it = tables_.find(name);
    return it != tables_.end() ? *it->second : snapshot_.tableDef(name);
}

const schema::QueryDef& ObjectLookup::queryDef(const std::string& name) const
{
    const auto it = queries_.find(name);
    return it != queries_.end() ? *it->second : snapshot_.queryDef(name);
}

} // namespace kelvara::modulegen
