/*
 * Turns a move's plan and an engine's script plan into what a loading target needs: the columns to
 * fill, queries that count the rows breaking a constraint, and the statements that add the
 * constraints that hold. constraintsToAdd() joins these steps: it gets a query from
 * breakingRowsQuery(), has the caller's callback run it, then either reports the constraint as
 * left out or adds it to its table's statement. The functions here only build text and lists; the
 * counts come from the callbacks.
 */
#include "targets/server_load.h"

#include "sqlgen/sqlgen.h"

#include <algorithm>

namespace kelvara::targets {

// Gives one entry per moved table, in the plan's order, even for a table the script doesn't make
// (made stays false and it has no columns). Callers can therefore use a table's index in the plan
// here as well.
std::vector<LoadTable> loadTables(const MovePlan& plan, const sqlgen::EngineScriptPlan& script)
{
    std::vector<LoadTable> tables;
    for (const TablePlan& moved : plan.tables) {
        LoadTable table;
        table.name = moved.table->name;
        table.quotedName = script.quotedName(table.name);
        const auto made = std::find_if(script.tables().begin(), script.tables().end(),
                                       [&](const sqlgen::ScriptTable& t) { return t.listPosition == moved.position; });
        if (made != script.tables().end()) {
            table.made = true;
            // A slot is the field's place in the moved row, not in the database's table: with
            // moved.fields {0, 2, 3}, the column of field 3 gets slot 2. Generated columns are
            // left out, as the engine computes them itself.
            for (std::size_t slot = 0; slot < moved.fields.size(); ++slot)
                for (const sqlgen::ScriptColumn& column : made->columns)
                    if (column.fieldPosition == moved.fields[slot] && !column.generated)
                        table.columns.push_back({slot, script.quotedName(column.name), column.identity});
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

namespace {

const schema::Relation* relationNamed(const schema::Snapshot& snapshot, const std::string& name)
{
    for (const schema::Relation& relation : snapshot.relations)
        if (relation.name == name)
            return &relation;
    return nullptr;
}

} // namespace

namespace {

// kw_parent's key column = kw_child's, as the engine compares, or without
// regard to case (any type: LOWER of its text).
enum class KeyComparison { AsTheEngine, IgnoringCase };

// Counts child rows whose full key has no parent, for example: kw_child."CustId" IS NOT NULL AND
// NOT EXISTS (SELECT 1 FROM "Customers" AS kw_parent WHERE kw_parent."Id" = kw_child."CustId").
// The aliases keep the two sides apart when a table refers to itself. The relation needs at least
// one field pair, or the inner WHERE would be empty; both callers test for that.
std::string foreignKeyBreakingRows(const schema::Relation& relation,
                                   const sqlgen::EngineScriptPlan& script, std::string_view keyCollation, KeyComparison comparison)
{
    // A row with a NULL in any of the key's columns refers to nothing (MATCH SIMPLE).
    std::string notNull;
    std::string match;
    const auto side = [&](const std::string& column) {
        return comparison == KeyComparison::IgnoringCase ? "LOWER(CAST(" + column + " AS TEXT))" : column;
    };
    for (const schema::RelationField& pair : relation.fields) {
        notNull += "kw_child." + script.quotedName(pair.foreignName) + " IS NOT NULL AND ";
        // keyCollation follows each child column directly, with no space added.
        match += std::string(match.empty() ? "" : " AND ") + side("kw_parent." + script.quotedName(pair.name)) + " = " +
                 side("kw_child." + script.quotedName(pair.foreignName)) + std::string(keyCollation);
    }
    return "SELECT COUNT(*) FROM " + script.quotedName(relation.foreignTable) + " AS kw_child WHERE " + notNull +
           "NOT EXISTS (SELECT 1 FROM " + script.quotedName(relation.table) + " AS kw_parent WHERE " + match + ")";
}

} // namespace

// Returns "" when there is nothing to count with: no condition, or a relation that is missing or
// has no fields. constraintsToAdd() takes that as no broken rows and adds the constraint.
std::string breakingRowsQuery(const sqlgen::ScriptConstraint& constraint, const sqlgen::EngineScriptPlan& script,
                              std::string_view keyCollation)
{
    if (constraint.kind != sqlgen::ConstraintKind::ForeignKey) {
        if (constraint.condition.empty())
            return "";
        // A CHECK fails only where its condition is false, not where it is NULL.
        return "SELECT COUNT(*) FROM " + script.quotedName(constraint.table) + " WHERE NOT (" + constraint.condition + ")";
    }
    const schema::Relation* relation = relationNamed(script.snapshot(), constraint.relation);
    if (!relation || relation->fields.empty())
        return "";
    return foreignKeyBreakingRows(*relation, script, keyCollation, KeyComparison::AsTheEngine);
}

// Counts again without regard to case and takes the difference. With 5 breaking rows and 2 that
// still have no parent, 3 differ only by case, and the text begins "3 of them have their parent".
// A case-blind collation is used if given, else LOWER on both sides. Returns "" when case explains
// none of the rows.
std::string caseOnlyMatchesWhy(const sqlgen::ScriptConstraint& constraint, const sqlgen::EngineScriptPlan& script,
                               const std::function<std::int64_t(const std::string&)>& count, std::int64_t breaking,
                               std::string_view engineWay, std::string_view caseBlindCollation)
{
    if (constraint.kind != sqlgen::ConstraintKind::ForeignKey || breaking <= 0)
        return "";
    const schema::Relation* relation = relationNamed(script.snapshot(), constraint.relation);
    if (!relation || relation->fields.empty())
        return "";
    const std::int64_t caseOnly =
        breaking - count(caseBlindCollation.empty()
                             ? foreignKeyBreakingRows(*relation, script, {}, KeyComparison::IgnoringCase)
                             : foreignKeyBreakingRows(*relation, script, caseBlindCollation, KeyComparison::AsTheEngine));
    if (caseOnly <= 0)
        return "";
    return std::to_string(caseOnly) + (caseOnly == 1 ? " of them has its parent" : " of them have their parent") +
           " but for case, as Jet matches keys; " + std::string(engineWay);
}

std::string constraintDescription(const sqlgen::ScriptConstraint& constraint, const sqlgen::EngineScriptPlan& script)
{
    if (constraint.kind == sqlgen::ConstraintKind::NotNull)
        return "NOT NULL " + script.quotedName(constraint.field);
    if (constraint.kind != sqlgen::ConstraintKind::ForeignKey)
        return "CHECK " + script.quotedName(constraint.name) + " (" + constraint.condition + ")";
    // Reads like FOREIGN KEY "fk" ("Orders" ("CustId") -> "Customers" ("Id")), or just the name
    // when the relation isn't found.
    std::string text = "FOREIGN KEY " + script.quotedName(constraint.name);
    if (const schema::Relation* relation = relationNamed(script.snapshot(), constraint.relation)) {
        std::string from;
        std::string to;
        for (const schema::RelationField& pair : relation->fields) {
            from += std::string(from.empty() ? "" : ", ") + script.quotedName(pair.foreignName);
            to += std::string(to.empty() ? "" : ", ") + script.quotedName(pair.name);
        }
        text += " (" + script.quotedName(relation->foreignTable) + " (" + from + ") -> " + script.quotedName(relation->table) + " (" + to + "))";
    }
    return text;
}

std::vector<std::string> constraintTables(const sqlgen::ScriptConstraint& constraint, const schema::Snapshot& snapshot)
{
    std::vector<std::string> tables{constraint.table};
    if (constraint.kind == sqlgen::ConstraintKind::ForeignKey)
        if (const schema::Relation* relation = relationNamed(snapshot, constraint.relation))
            tables.push_back(relation->table);
    return tables;
}

// The rows must already be loaded, since each constraint is tested against them before it is
// added. An empty textWithCaseIn skips the second count that looks for keys differing only by
// case.
std::vector<ConstraintStatement> constraintsToAdd(
    const sqlgen::EngineScriptPlan& script,
    const std::function<std::int64_t(const sqlgen::ScriptConstraint&, const std::string&)>& countRows,
    FinishReport& report, std::string_view textWithCaseIn)
{
    const schema::Snapshot& snapshot = script.snapshot();
    // One statement per table: the engine checks (and MySQL rebuilds) the
    // table once for all its constraints.
    std::vector<std::string> tables;
    // Runs parallel to tables: the statement at an index belongs to the table name at the same
    // index.
    std::vector<ConstraintStatement> clauses;
    for (const sqlgen::ScriptConstraint& constraint : script.constraints()) {
        if (constraint.addClause.empty())
            continue;
        const std::string query = breakingRowsQuery(constraint, script);
        const std::int64_t breaking = query.empty() ? 0 : countRows(constraint, query);
        if (breaking > 0) {
            std::string why;
            if (!textWithCaseIn.empty())
                why = caseOnlyMatchesWhy(constraint, script,
                                         [&](const std::string& sql) { return countRows(constraint, sql); }, breaking,
                                         std::string(textWithCaseIn) + " compares text with regard to case");
            report.leftOut.push_back(
                {constraint.table, constraintDescription(constraint, script), breaking, std::move(why)});
            continue;
        }
        const auto at = std::find(tables.begin(), tables.end(), constraint.table);
        if (at == tables.end()) {
            tables.push_back(constraint.table);
            clauses.push_back({"ALTER TABLE " + script.quotedName(constraint.table) + " " + constraint.addClause,
                               constraintTables(constraint, snapshot)});
        } else {
            // Further clauses follow a comma, giving "ALTER TABLE t first, second". The semicolon
            // is added only after the loop, when no clause can follow.
            ConstraintStatement& statement = clauses[static_cast<std::size_t>(at - tables.begin())];
            statement.sql += ", " + constraint.addClause;
            for (const std::string& table : constraintTables(constraint, snapshot))
                if (std::find(statement.tables.begin(), statement.tables.end(), table) == statement.tables.end())
                    statement.tables.push_back(table);
        }
    }
    for (ConstraintStatement& clause : clauses)
        clause.sql += ";\n";
    return clauses;
}

std::vector<std::string> madeNames(const sqlgen::EngineScriptPlan& script, const MovePlan& plan)
{
    std::vector<std::string> names;
    for (const sqlgen::ScriptTable& table : script.tables())
        names.push_back(script.engineName(table.name));
    // Adds the chosen objects that aren't tables; the tables were taken from the script above, so
    // they aren't listed twice.
    for (std::size_t t = 0; t < plan.selection->count(); ++t) {
        const auto& entry = plan.selection->entries[t];
        if (!entry.isTable() && plan.selection->objectIncluded(t))
            names.push_back(script.engineName(entry.name));
    }
    return names;
}

std::string namesForMessage(const std::vector<std::string>& names, sqlgen::SqlDialect dialect)
{
    const auto quote = [dialect](const std::string& name) { return sqlgen::QuoteSqlName(dialect, name); };
    std::string list;
    const std::size_t shown = std::min(names.size(), kNamesInMessage);
    for (std::size_t i = 0; i < shown; ++i)
        list += (i == 0 ? "" : ", ") + quote(names[i]);
    // Names past the limit are only counted: with two more than kNamesInMessage, the list ends in
    // "and 2 more".
    if (names.size() > shown)
        list += " and " + std::to_string(names.size() - shown) + " more";
    return list;
}

} // namespace kelvara::targets
