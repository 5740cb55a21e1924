// The SQL definition of a database: CREATE TABLE, CREATE INDEX and (SQL
// Server) CREATE VIEW statements for the selected part of a schema snapshot.
//
// Plain C++ with no widgets: the SQL window, the command line and the tests
// all call GenerateSqlScript and get the same bytes. Texts are UTF-8.
//
// The dialects are rows of data (sql_dialect.h). The two document dialects,
// MS Access and SQL Server, are written here: CR LF line breaks, and text
// taken from the database (a query's SQL, a default value) copied unchanged
// when it is one expression (one statement for a view), else left out with a
// comment. The engines (PostgreSQL, MySQL/MariaDB, SQLite) are written by
// engine_script.h in sections; GenerateSqlScript gives their whole script.
#pragma once

#include "selection/selection.h"
#include "schema/snapshot.h"
#include "sqlgen/sql_dialect.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::sqlgen {

inline constexpr std::string_view kCrLf = "\r\n";

// The name between the dialect's delimiters, [name] or "name"; a closing
// delimiter inside the name is doubled, so the name can't end early.
std::string QuoteSqlName(SqlDialect dialect, std::string_view name);

// The type clause of one column: type name, optional size, (SQL Server)
// NULL or NOT NULL, optional DEFAULT with the stored default value. An
// identity column, and with keyColumn a column of the primary key, is NOT
// NULL where nullability is written. A default that is not one expression
// is left out (the table block says so in a comment).
std::string ColumnTypeSql(SqlDialect dialect, const schema::Field& field, bool keyColumn = false);

// Whether a stored default is one expression: no ";", line break, control
// character or comment marker outside its literals, and its string and name
// literals and parentheses closed.
bool IsOneExpression(std::string_view text);
// Whether a stored query text is one statement: as IsOneExpression, but
// line breaks are allowed, a final ";" is allowed, and no line is a batch
// separator (GO).
bool IsOneStatement(std::string_view text);

// An index field string such as "+Name;-Born" as a column list:
// [Name] Asc,[Born] Desc.
std::string IndexColumnList(SqlDialect dialect, std::string_view indexFields);

// Whether an index becomes a key constraint inside CREATE TABLE (SQL Server
// only; the index selection is not consulted).
bool IsKeyConstraint(const schema::Index& index);
// Whether an index gets a CREATE INDEX statement after the table.
bool GetsCreateIndexStatement(SqlDialect dialect, const schema::Index& index, bool selected);

// CONSTRAINT "name" PRIMARY KEY CLUSTERED  ("col" Asc)  (ends in a space);
// the constraint's name is the index's unless one is given.
std::string KeyConstraintSql(SqlDialect dialect, const schema::Index& index, std::string_view name = {});
// One CREATE [UNIQUE] INDEX statement ending in ";", no line break.
std::string CreateIndexSql(SqlDialect dialect, const schema::Index& index, std::string_view tableName);
// CREATE VIEW "name" AS <the query's SQL as stored, without a trailing NUL>,
// then CR LF. A query the snapshot doesn't hold, or whose SQL is not one
// statement, gives a comment line instead.
std::string CreateViewSql(SqlDialect dialect, const schema::Snapshot& snapshot, std::string_view queryName);

// The block of the table at object-list position t: CREATE TABLE and its
// CREATE INDEX statements. A table that could not be read (or that the
// snapshot doesn't hold) gives one comment line naming it and the error.
// (Document dialects only; in SQL Server the key constraint names are those
// of the indexes, as the table is alone here.)
std::string CreateTableSql(SqlDialect dialect, const schema::Snapshot& snapshot,
                           const selection::SelectionState& selection, std::size_t t);

struct SqlScript {
    std::string text;
    // Why each table or query the reader could not read is left out, in the
    // order they were met; each also stands as a comment line in the text.
    std::vector<std::string> unreadObjects;
};

// The whole text. Document dialects: every selected table in list order,
// each block followed by an empty line; then, SQL Server only, every selected
// query as a view, each followed by an empty line; a key or unique
// constraint whose name another table's constraint already has (compared
// without case) is named Table_Index. Engines: EngineScript::wholeScript().
SqlScript GenerateSqlScript(SqlDialect dialect, const schema::Snapshot& snapshot,
                            const selection::SelectionState& selection);

} // namespace kelvara::sqlgen
