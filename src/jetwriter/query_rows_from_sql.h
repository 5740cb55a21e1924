// The rows of MSysQueries that store a saved query, made from the query's SQL
// text in the form DAO gives it (the form the reader's rebuild writes): the
// inverse of schema::rebuildQuerySql. A pure function; the caller gives the
// rows their ObjectId and stores them.
#pragma once

#include "schema/query_sql.h"
#include "support/outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::jetwriter {

struct QueryRowsFromSql {
    // Every row of the query, ObjectId unset, each with its Order (the
    // row's position among the rows of its attribute, from 1, as four
    // big-endian bytes); in the order Access stores them: start and end row,
    // type, flags, parameters, tables, columns, joins, WHERE, GROUP BY,
    // HAVING, ORDER BY. A Text parameter's size is in `extra` (LvExtra, four
    // bytes little-endian). Empty when failure is set.
    std::vector<schema::QueryRow> rows;
    // MSysObjects.Flags of the query's own row: its kind (0 select, 16
    // crosstab, 32 delete, 48 update, 64 append, 80 make-table, 96 data
    // definition, 112 pass-through, 128 union).
    std::int32_t objectFlags = 0;
    // Why the text can't be stored as rows (NotHeld; the sentence names the
    // part it can't split); nullopt when the rows give back the text exactly.
    support::Outcome failure;
};

// The rows for `sql`. A text in the engine's clause form (ending in ";" CR LF)
// is split into its rows; any other text is stored whole: as a data-definition
// query when it starts with CREATE, ALTER or DROP, else as a pass-through
// query with `connect` (default "ODBC;"). A non-empty `connect` always makes a
// pass-through query. The rows are checked by rebuilding the text from them:
// a text they would not give back exactly is refused with an error, never
// stored as different rows.
QueryRowsFromSql queryRowsFromSql(std::string_view sql, std::string_view connect = {});

} // namespace kelvara::jetwriter
