// --sql postgresql|mysql|sqlite FILE --data: the script that makes the
// structure and loads every row, written as the rows come.
//
// Its order: the tables (PostgreSQL and MySQL without their CHECKs and
// foreign keys), the rows (PostgreSQL: COPY ... FROM stdin, so the script is
// for psql; MySQL and SQLite: multi-row INSERTs of bounded size), the
// indexes, the CHECKs and foreign keys (PostgreSQL, MySQL: ALTER TABLE;
// SQLite has them in CREATE TABLE), the sequence positions (the next new row
// gets max + 1) and the views. PostgreSQL and SQLite load it in one
// transaction.
//
// A script can't look at its rows, so the rows are first moved into a
// scratch SQLite file (targets/sqlite_target.h), which counts the rows that
// break each CHECK and foreign key; those constraints are left out of the
// script, named with their counts in a comment at its top and in the
// summary.
#pragma once

#include "sqlgen/sql_dialect.h"
#include "targets/move.h"
#include "targets/sqlite_target.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kelvara::targets {

// Takes the script piece by piece; throws TargetError when it can't be written.
using ScriptSink = std::function<void(std::string_view text)>;

struct DataScriptOptions {
    std::string scratchFolder; // where the scratch SQLite file goes ("" for $TMPDIR or /tmp)
    std::string sourceName;    // how the script's first comment names the database
};

// The first pass's target: a scratch SQLite file at path that compares text
// as the dialect's engine does (without regard to case but in PostgreSQL; a
// MySQL script's keys without regard to the case of any letter, not only
// ASCII's as SQLite's own files).
std::unique_ptr<SqliteTarget> makeRuleCheck(sqlgen::SqlDialect dialect, const std::string& path);

// The second pass alone: the script's writer as a target, leaving out the
// rules the first pass (checked, after its finish()) found broken.
std::unique_ptr<Target> makeScriptWriter(sqlgen::SqlDialect dialect, const ScriptSink& sink,
                                         const std::string& sourceName, const SqliteTarget* checked = nullptr);

// Both passes. A table that can't be read completely in the first ends the
// run before any of the script is written. A run that fails (or is
// cancelled) ends what it wrote with a comment saying why and a statement
// that fails in every engine's client, so that the script can't be loaded
// as if it were whole.
MoveSummary writeDataScript(sqlgen::SqlDialect dialect, const std::string& path, const MovePlan& plan,
                            const ScriptSink& sink, MoveObserver* observer = nullptr,
                            const DataScriptOptions& options = {});

} // namespace kelvara::targets
