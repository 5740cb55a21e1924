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
// A column that is NULL in the file is an empty optional. Rows are handed
// over in the order the table stores them: that order is the order of the
// columns, tables, joins and sort keys in the text.
struct QueryRow {
    int attribute = 0;
    std::optional<std::string> expression = {}; // UTF-8, kept whole (a trailing NUL included)
    std::optional<std::int32_t> flag = {};
    std::optional<std::string> name1 = {};
    std::optional<std::string> name2 = {};
    std::optional<std::int32_t> objectId = {};
    std::optional<std::string> order = {};      // Order column, binary, compared as bytes
    std::optional<std::int32_t> extra = {};     // LvExtra (Jet 4 and later): a Text parameter's size
};

// The query's SQL text in DAO's form: clauses separated by CR LF, the last
// followed by ";" CR LF; pass-through and data-definition queries give their
// stored text unchanged. Never throws; inconsistent rows give the best text,
// leaving out what can't be read.
std::string rebuildQuerySql(const std::vector<QueryRow>& rows);

// A pass-through query: its text is for the server it connects to, whatever
// statement it holds.
bool isPassThroughQuery(const std::vector<QueryRow>& rows);

} // namespace kelvara::schema
