// The SQL definition of a database: CREATE TABLE, CREATE INDEX and (SQL
// Server) CREATE VIEW statements for the selected part of a schema snapshot.
//
// Plain C++ with no widgets: the SQL window, the command line and the tests
// all call GenerateSqlScript and get the same bytes. Every line break the
// generator writes is CR LF; text taken from the database (a query's SQL, a
// default value) is copied unchanged. Texts are UTF-8.
#pragma once

#include "mainwindow/selection.h"
#include "schema/snapshot.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::sqlgen {

// The Index of the Generate SQL menu item the user chose.
enum class SqlDialect : int {
    MsAccess = 1,
    SqlServer = 2,
};

inline constexpr std::string_view kCrLf = "\r\n";

// The name between the dialect's delimiters, [name] or "name"; a closing
// delimiter inside the name is doubled, so the name can't end early.
std::string QuoteSqlName(SqlDialect dialect, std::string_view name);

// The type clause of one column: type name, optional size, (SQL Server)
// NULL or NOT NULL, optional DEFAULT with the stored default value.
std::string ColumnTypeSql(SqlDialect dialect, const schema::Field& field);

// An index field string such as "+Name;-Born" as a column list:
// [Name] Asc,[Born] Desc.
std::string IndexColumnList(SqlDialect dialect, std::string_view indexFields);

// Whether an index becomes a key constraint inside CREATE TABLE (SQL Server
// only; the index selection is not consulted).
bool IsKeyConstraint(const schema::Index& index);
// Whether an index gets a CREATE INDEX statement after the table.
bool GetsCreateIndexStatement(SqlDialect dialect, const schema::Index& index, bool selected);

// CONSTRAINT "name" PRIMARY KEY CLUSTERED  ("col" Asc)  (ends in a space).
std::string KeyConstraintSql(SqlDialect dialect, const schema::Index& index);
// One CREATE [UNIQUE] INDEX statement ending in ";", no line break.
std::string CreateIndexSql(SqlDialect dialect, const schema::Index& index, std::string_view tableName);
// CREATE VIEW "name" AS <the query's SQL as stored>, then CR LF. A query the
// snapshot doesn't hold gives a comment line instead.
std::string CreateViewSql(SqlDialect dialect, const schema::Snapshot& snapshot, std::string_view queryName);

// The block of the table at object-list position t: CREATE TABLE and its
// CREATE INDEX statements. A table that could not be read (or that the
// snapshot doesn't hold) gives one comment line naming it and the error.
std::string CreateTableSql(SqlDialect dialect, const schema::Snapshot& snapshot,
                           const mainwindow::SelectionState& selection, std::size_t t);

struct SqlScript {
    std::string text;
    // Descriptions of the tables and queries that could not be read, in the
    // order they were met; each also stands as a comment line in the text.
    std::vector<std::string> readErrors;
};

// The whole text: every selected table in list order, each block followed by
// an empty line; then, SQL Server only, every selected query as a view, each
// followed by an empty line.
SqlScript GenerateSqlScript(SqlDialect dialect, const schema::Snapshot& snapshot,
                            const mainwindow::SelectionState& selection);

} // namespace kelvara::sqlgen
