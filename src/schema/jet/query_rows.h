// The rows of MSysQueries, from which the query texts are rebuilt.
#pragma once

#include "schema/jet/catalog.h"
#include "schema/query_sql.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvara::schema::jet {

// Every row of MSysQueries, grouped by the query it belongs to (its object
// id), in the order the table stores them. Rows and values that can't be
// read are told in damage.
std::unordered_map<std::int64_t, std::vector<QueryRow>> readQueryRows(MdbHandle* mdb, const std::vector<CatalogRow>& catalog,
                                                                       std::vector<std::string>& damage);

} // namespace kelvara::schema::jet
