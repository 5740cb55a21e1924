/*
 * Answers name lookups from two hash maps built once over a snapshot, and passes exact-name misses
 * on to the snapshot's own search.
 */
#include "schema/object_lookup.h"

namespace kelvara::schema {

// The maps keep pointers and views into the snapshot, so it must outlive this object with its
// lists unchanged.
ObjectLookup::ObjectLookup(const Snapshot& snapshot) : snapshot_(snapshot)
{
    // The first of equal names wins, as in the snapshot's own search.
    for (const auto& table : snapshot.tables)
        tables_.emplace(table.name, &table);
    for (const auto& query : snapshot.queries)
        queries_.emplace(query.name, &query);
}

const TableDef* ObjectLookup::findTableDef(std::string_view name) const
{
    // A miss here isn't final: with "Orders" stored, "ORDERS" is absent from the map and the
    // snapshot's search still finds it.
    const auto it = tables_.find(name);
    return it != tables_.end() ? it->second : snapshot_.findTableDef(name);
}

const QueryDef* ObjectLookup::findQueryDef(std::string_view name) const
{
    const auto it = queries_.find(name);
    return it != queries_.end() ? it->second : snapshot_.findQueryDef(name);
}

const TableDef& ObjectLookup::tableDef(std::string_view name) const
{
    if (const TableDef* table = findTableDef(name))
        return *table;
    throw SchemaError(itemNotFoundDescription("table", name));
}

const QueryDef& ObjectLookup::queryDef(std::string_view name) const
{
    if (const QueryDef* query = findQueryDef(name))
        return *query;
    throw SchemaError(itemNotFoundDescription("query", name));
}

} // namespace kelvara::schema
