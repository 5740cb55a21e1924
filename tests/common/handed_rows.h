// Rows made in a test handed straight to a target, in the order a move
// hands them (targets/move.h), for structures and values no shared file has.
#pragma once

#include "common/schema_builders.h"
#include "selection/selection.h"
#include "schema/row_value.h"
#include "schema/snapshot.h"
#include "targets/target.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace kelvara::testing {

// A made schema with everything selected, and its rows (each row holds every
// field of its table, in order).
struct MadeDatabase {
    schema::Snapshot snapshot;
    std::vector<std::vector<schema::Row>> rows; // by table, as snapshot.tables
    selection::SelectionState selection;
    targets::MovePlan plan;

    void add(schema::TableDef table, std::vector<schema::Row> tableRows = {})
    {
        snapshot.objects.push_back({table.name, schema::kTableTypeTable, 0});
        snapshot.tables.push_back(std::move(table));
        rows.push_back(std::move(tableRows));
    }

    // After the last add() and relation: the selection (less what
    // `exclusions` leave out) and the plan.
    void select(const selection::Exclusions& exclusions = {})
    {
        std::sort(snapshot.objects.begin(), snapshot.objects.end(),
                  [](const auto& a, const auto& b) { return schema::objectNameLess(a.name, b.name); });
        selection = selection::selectionFromSnapshot(snapshot, exclusions);
        plan = targets::planMove(snapshot, selection);
    }
};

// What the target made of the rows: the failure's message ("" when it
// finished) and its report.
struct HandedRows {
    std::string failure;
    targets::FinishReport report;
};

// begin, createStructure, each table's rows, finish; rollBack after a failure.
inline HandedRows handRows(targets::Target& target, const MadeDatabase& db)
{
    HandedRows result;
    try {
        target.begin(db.plan);
        target.createStructure();
        for (std::size_t t = 0; t < db.plan.tables.size(); ++t) {
            const std::size_t at = static_cast<std::size_t>(db.plan.tables[t].table - db.snapshot.tables.data());
            std::vector<schema::Row> rows;
            for (const schema::Row& row : db.rows.at(at)) {
                schema::Row moved;
                for (const std::size_t f : db.plan.tables[t].fields)
                    moved.push_back(row.at(f));
                rows.push_back(std::move(moved));
            }
            target.startTable(t, static_cast<std::int64_t>(rows.size()));
            target.putRows(t, rows);
            target.endTable(t, static_cast<std::int64_t>(rows.size()), true);
        }
        result.report = target.finish();
    } catch (const std::exception& error) {
        result.failure = error.what();
        target.rollBack();
    }
    return result;
}

inline schema::Value text(std::string s)
{
    return schema::Value::textual(schema::ValueKind::Text, std::move(s));
}

} // namespace kelvara::testing
