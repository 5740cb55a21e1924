// Rebuilding a saved query's SQL text from its rows in the system table
// MSysQueries, the way the Jet engine gives it through DAO's QueryDef.SQL.
// A pure function of the rows, so tests can hand it rows directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::schema {

// One row of MSysQueries belonging to one query (ObjectId already matched).
// A column that is NULL in the file is an empty optional.
struct QueryRow {
    int attribute = 0;
    std::optional<std::string> expression; // UTF-8
    std::optional<std::int32_t> flag;
    std::optional<std::string> name1;
    std::optional<std::string> name2;
    std::optional<std::int32_t> objectId;
    std::optional<std::string> order;      // Order column, binary, compared as bytes
};

// The query's SQL text in DAO's form: clauses separated by CR LF, the last
// followed by ";" CR LF; union, pass-through and data-definition queries
// give their stored text. Never throws; inconsistent rows give the best text.
std::string rebuildQuerySql(const std::vector<QueryRow>& rows);

} // namespace kelvara::schema
