// What the targets that load rows share: which values of a row go into which
// column of the made table, and the count of rows that break a constraint
// before it is added. Names are written as the script's plan has them
// (EngineScriptPlan::quotedName: renamed where the engine can't hold them).
#pragma once

#include "sqlgen/engine_script.h"
#include "targets/target.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvara::targets {

// One made column and where its value sits in the rows the reader sends.
struct LoadColumn {
    std::size_t slot = 0;   // position in the row
    std::string quotedName; // as the engine's SQL writes it
    bool identity = false;
};

// One table of the plan as the script made it.
struct LoadTable {
    std::string name;       // the table's name
    std::string quotedName;
    std::vector<LoadColumn> columns;
    bool made = false;      // the script wrote a CREATE TABLE for it
};

// The move's tables (in plan order) matched with the script's.
std::vector<LoadTable> loadTables(const MovePlan& plan, const sqlgen::EngineScriptPlan& script);

// The SQL that counts the rows breaking a CHECK or foreign key of the
// script; "" when the constraint can't be counted (it is then added as it is).
// keyCollation follows each comparison of a key's columns (" COLLATE NOCASE"
// where the columns compared have lost theirs).
std::string breakingRowsQuery(const sqlgen::ScriptConstraint& constraint, const sqlgen::EngineScriptPlan& script,
                              std::string_view keyCollation = {});

// For an engine that compares text with regard to case (engineWay says how:
// "PostgreSQL compares text with regard to case"), where Jet matches a key
// without: why `breaking` rows break a foreign key when some of them have a
// parent row but for case (count runs a query); "" when none has, or the
// constraint is no foreign key. The key's columns are compared without case
// by LOWER, or by caseBlindCollation (" COLLATE name") when given.
std::string caseOnlyMatchesWhy(const sqlgen::ScriptConstraint& constraint, const sqlgen::EngineScriptPlan& script,
                               const std::function<std::int64_t(const std::string&)>& count, std::int64_t breaking,
                               std::string_view engineWay, std::string_view caseBlindCollation = {});

// How the summary names a constraint: CHECK "name" (condition), or
// FOREIGN KEY "name" ("Orders"."CustomerID" -> "Customers"."CustomerID").
std::string constraintDescription(const sqlgen::ScriptConstraint& constraint, const sqlgen::EngineScriptPlan& script);

// The tables a constraint reads: its own and, for a foreign key, the one it refers to.
std::vector<std::string> constraintTables(const sqlgen::ScriptConstraint& constraint, const schema::Snapshot& snapshot);

// A statement that adds constraints, and the tables it reads.
struct ConstraintStatement {
    std::string sql;
    std::vector<std::string> tables;
};

// Counts the rows that break each CHECK and foreign key of the script
// (countRows runs a breakingRowsQuery of the constraint); those some row
// breaks go into report.leftOut with their count. Gives the statements that
// add the others, one ALTER TABLE per table in the script's order.
// textWithCaseIn names the engine where it compares text with regard to case
// (a key left out then says when that is why, caseOnlyMatchesWhy).
std::vector<ConstraintStatement> constraintsToAdd(
    const sqlgen::EngineScriptPlan& script,
    const std::function<std::int64_t(const sqlgen::ScriptConstraint&, const std::string&)>& countRows,
    FinishReport& report, std::string_view textWithCaseIn = {});

// Every table and view name the script makes, as the engine holds it (to
// refuse a target that holds one, and to drop what a failed move made).
std::vector<std::string> madeNames(const sqlgen::EngineScriptPlan& script, const MovePlan& plan);

// Names as a message lists them: the first kNamesInMessage quoted, then how
// many more ("`A`, `B` and 1998 more"), so that a database of thousands of
// tables gives a message that still fits on the screen.
inline constexpr std::size_t kNamesInMessage = 10;
std::string namesForMessage(const std::vector<std::string>& names, sqlgen::SqlDialect dialect);

} // namespace kelvara::targets
