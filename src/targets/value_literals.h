// A row value as the text an engine reads: in PostgreSQL's COPY text format,
// and as a literal in an INSERT statement of a script. One place for each
// engine's forms, shared by the targets and the scripts.
//
//   value      PostgreSQL           MySQL/MariaDB       SQLite
//   NULL       NULL (COPY: \N)      NULL                NULL
//   Boolean    TRUE/FALSE (t/f)     TRUE/FALSE          1/0
//   integer    digits               digits              digits
//   Currency,  the exact decimal    the exact decimal   the exact decimal (its
//   Decimal                                             DECIMAL column keeps a double)
//   Single     shortest float text  the float's exact   the float's exact value
//                                   value as a double   as a double
//   Double     shortest text that reads back the same double (SQLite, which
//              doesn't always read the nearest double: a text it reads right)
//   Date/Time  'YYYY-MM-DD HH:MM:SS[.fff]'
//   text, GUID '...' ('' for a quote; MySQL also \\ for a backslash, \0 for NUL,
//              \r and \n for line breaks, which its client would change; SQLite
//              a carriage return as ' || char(13) || ', which sqlite3 would drop)
//   Binary     '\x0a0b'::bytea      X'0a0b'             X'0a0b'
// A Single or Double that is no number (infinity, NaN) is 'Infinity', '-Infinity'
// or 'NaN' in PostgreSQL and NULL elsewhere (nonNumbers counts those).
#pragma once

#include "schema/row_value.h"
#include "sqlgen/sql_dialect.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvara::targets {

// One value in COPY's text format (backslash, tab, line feed and carriage
// return escaped; bytea in its hex form).
void appendCopyValue(std::string& out, const schema::Value& value);
void appendCopyText(std::string& out, std::string_view text);

// One value as a literal of the dialect (PostgreSQL, MySQL or SQLite).
void appendSqlLiteral(std::string& out, sqlgen::SqlDialect dialect, const schema::Value& value,
                      std::int64_t& nonNumbers);

} // namespace kelvara::targets
