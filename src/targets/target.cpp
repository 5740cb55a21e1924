/*
 * Turns a selection over a snapshot into the tables a move writes, each with the positions of its
 * chosen fields, from which column names are looked up on request.
 */
#include "targets/target.h"

namespace kelvara::targets {

std::vector<std::string> TablePlan::columnNames() const
{
    std::vector<std::string> names;
    names.reserve(fields.size());
    for (const std::size_t f : fields)
        names.push_back(table->fields[f].name);
    return names;
}

MovePlan planMove(const schema::Snapshot& givenSnapshot, const selection::SelectionState& givenSelection)
{
    MovePlan plan;
    if (auto split = sqlgen::withComplexTables(givenSnapshot, givenSelection))
        plan.complexTables = std::make_shared<const sqlgen::EngineSchema>(std::move(*split));
    const schema::Snapshot& snapshot = plan.complexTables ? plan.complexTables->snapshot : givenSnapshot;
    const selection::SelectionState& selection = plan.complexTables ? plan.complexTables->selection : givenSelection;
    // After a split these point into the object complexTables owns; being shared, it keeps its
    // address when the plan is moved or copied.
    plan.snapshot = &snapshot;
    plan.selection = &selection;
    for (std::size_t t = 0; t < selection.count(); ++t) {
        const auto& entry = selection.entries[t];
        if (!entry.isTable() || !selection.objectIncluded(t))
            continue;
        const schema::TableDef* table = snapshot.findTableDef(entry.name);
        if (!table)
            continue;
        if (table->readFailed()) {
            plan.unreadTables.push_back("Table '" + table->name + "' can't be moved: " + table->error);
            continue;
        }
        // t counts every selection entry, so it can differ from the index in plan.tables: if entry
        // 0 is no table and entry 1 is one, tables[0].position is 1.
        TablePlan moved{t, table, {}};
        for (std::size_t f = 0; f < table->fields.size(); ++f)
            if (selection.fieldIncluded(t, f))
                moved.fields.push_back(f);
        plan.tables.push_back(std::move(moved));
    }
    return plan;
}

} // namespace kelvara::targets
