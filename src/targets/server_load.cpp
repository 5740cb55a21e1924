#include "targets/server_load.h"

#include <algorithm>

namespace kelvara::targets {

std::vector<LoadTable> loadTables(const MovePlan& plan, const sqlgen::EngineScript& script,
                                  const std::function<std::string(const std::string&)>& quote)
{
    std::vector<LoadTable> tables;
    for (const TablePlan& moved : plan.tables) {
        LoadTable table;
        table.name = moved.table->name;
        table.quotedName = quote(table.name);
        const auto made = std::find_if(script.tables().begin(), script.tables().end(),
                                       [&](const sqlgen::ScriptTable& t) { return t.listPosition == moved.position; });
        if (made != script.tables().end()) {
            table.made = true;
            table.name = made->name; // as the engine has it: a long name may have been made distinct
            table.quotedName = quote(table.name);
            for (std::size_t slot = 0; slot < moved.fields.size(); ++slot)
                for (const sqlgen::ScriptColumn& column : made->columns)
                    if (column.fieldPosition == moved.fields[slot])
                        table.columns.push_back({slot, quote(column.name), column.identity});
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

std::string breakingRowsQuery(const sqlgen::ScriptConstraint& constraint,
                              const std::function<std::string(const std::string&)>& quote)
{
    if (constraint.kind != sqlgen::ConstraintKind::ForeignKey) {
        if (constraint.condition.empty())
            return "";
        // A CHECK fails only where its condition is false, not where it is NULL.
        return "SELECT COUNT(*) FROM " + quote(constraint.table) + " WHERE NOT (" + constraint.condition + ")";
    }
    if (constraint.columns.empty() || constraint.columns.size() != constraint.referencedColumns.size())
        return "";
    // A row with a NULL in any of the key's columns refers to nothing (MATCH SIMPLE).
    std::string notNull;
    std::string match;
    for (std::size_t i = 0; i < constraint.columns.size(); ++i) {
        notNull += "kw_child." + quote(constraint.columns[i]) + " IS NOT NULL AND ";
        match += std::string(match.empty() ? "" : " AND ") + "kw_parent." + quote(constraint.referencedColumns[i]) +
                 " = kw_child." + quote(constraint.columns[i]);
    }
    return "SELECT COUNT(*) FROM " + quote(constraint.table) + " AS kw_child WHERE " + notNull +
           "NOT EXISTS (SELECT 1 FROM " + quote(constraint.referencedTable) + " AS kw_parent WHERE " + match + ")";
}

std::string constraintDescription(const sqlgen::ScriptConstraint& constraint,
                                  const std::function<std::string(const std::string&)>& quote)
{
    if (constraint.kind == sqlgen::ConstraintKind::NotNull)
        return "NOT NULL " + (constraint.definition.empty() ? quote(constraint.field) : constraint.definition);
    if (constraint.kind != sqlgen::ConstraintKind::ForeignKey)
        return "CHECK " + quote(constraint.name) + " (" + constraint.condition + ")";
    std::string text = "FOREIGN KEY " + quote(constraint.name);
    if (!constraint.columns.empty()) {
        std::string from;
        std::string to;
        for (std::size_t i = 0; i < constraint.columns.size(); ++i) {
            from += std::string(from.empty() ? "" : ", ") + quote(constraint.columns[i]);
            to += std::string(to.empty() ? "" : ", ") + quote(constraint.referencedColumns.at(i));
        }
        text += " (" + quote(constraint.table) + " (" + from + ") -> " + quote(constraint.referencedTable) + " (" + to + "))";
    }
    return text;
}

std::vector<std::string> constraintTables(const sqlgen::ScriptConstraint& constraint)
{
    std::vector<std::string> tables{constraint.table};
    if (constraint.kind == sqlgen::ConstraintKind::ForeignKey && !constraint.referencedTable.empty())
        tables.push_back(constraint.referencedTable);
    return tables;
}

std::vector<ConstraintStatement> constraintsToAdd(
    const sqlgen::EngineScript& script,
    const std::function<std::string(const std::string&)>& quote,
    const std::function<std::int64_t(const sqlgen::ScriptConstraint&, const std::string&)>& countRows,
    FinishReport& report)
{
    // One statement per table: the engine checks (and MySQL rebuilds) the
    // table once for all its constraints.
    std::vector<std::string> tables;
    std::vector<ConstraintStatement> clauses;
    for (const sqlgen::ScriptConstraint& constraint : script.constraints()) {
        if (constraint.addClause.empty())
            continue;
        const std::string query = breakingRowsQuery(constraint, quote);
        const std::int64_t breaking = query.empty() ? 0 : countRows(constraint, query);
        if (breaking > 0) {
            report.leftOut.push_back({constraint.table, constraintDescription(constraint, quote), breaking});
            continue;
        }
        const auto at = std::find(tables.begin(), tables.end(), constraint.table);
        if (at == tables.end()) {
            tables.push_back(constraint.table);
            clauses.push_back({"ALTER TABLE " + quote(constraint.table) + " " + constraint.addClause,
                               constraintTables(constraint)});
        } else {
            ConstraintStatement& statement = clauses[static_cast<std::size_t>(at - tables.begin())];
            statement.sql += ", " + constraint.addClause;
            for (const std::string& table : constraintTables(constraint))
                if (std::find(statement.tables.begin(), statement.tables.end(), table) == statement.tables.end())
                    statement.tables.push_back(table);
        }
    }
    for (ConstraintStatement& clause : clauses)
        clause.sql += ";\n";
    return clauses;
}

std::vector<std::string> checkAndForeignKeyNames(const sqlgen::EngineScript& script)
{
    std::vector<std::string> names;
    for (const sqlgen::ScriptConstraint& constraint : script.constraints())
        names.push_back(constraint.name);
    return names;
}

std::vector<std::string> madeNames(const sqlgen::EngineScript& script)
{
    std::vector<std::string> names;
    for (const sqlgen::ScriptTable& table : script.tables())
        names.push_back(table.name);
    for (const std::string& view : script.viewNames())
        names.push_back(view);
    return names;
}

std::string namesForMessage(const std::vector<std::string>& names,
                            const std::function<std::string(const std::string&)>& quote)
{
    std::string list;
    const std::size_t shown = std::min(names.size(), kNamesInMessage);
    for (std::size_t i = 0; i < shown; ++i)
        list += (i == 0 ? "" : ", ") + quote(names[i]);
    if (names.size() > shown)
        list += " and " + std::to_string(names.size() - shown) + " more";
    return list;
}

} // namespace kelvara::targets
