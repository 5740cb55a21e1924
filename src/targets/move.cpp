#include "targets/move.h"

#include <cstdio>

namespace kelvara::targets {
namespace {

using Clock = std::chrono::steady_clock;

// Hands one table's chunks to the target and tells the observer.
class TableMover final : public schema::RowConsumer {
public:
    // The name is held by reference, so it must outlive the mover; moveDatabase passes one that
    // lasts through the table's read.
    TableMover(Target& target, std::size_t t, const std::string& name, MoveObserver* observer)
        : target_(target), t_(t), name_(name), observer_(observer) {}

    void tableStarts(std::int64_t storedRowCount) override
    {
        count_ = storedRowCount;
        target_.startTable(t_, storedRowCount);
        if (observer_)
            observer_->tableStarted(name_, storedRowCount);
    }
    bool putRows(std::span<const schema::Row> rows) override
    {
        // Asked before the chunk is handed over, so a cancelled chunk is neither written nor
        // counted.
        if (observer_ && observer_->cancelRequested())
            return false;
        target_.putRows(t_, rows);
        done_ += static_cast<std::int64_t>(rows.size());
        if (observer_)
            observer_->rowsMoved(name_, done_, count_);
        return true;
    }

private:
    Target& target_;
    std::size_t t_;
    const std::string& name_;
    MoveObserver* observer_;
    std::int64_t count_ = 0;
    std::int64_t done_ = 0;
};

std::string secondsText(std::chrono::milliseconds time)
{
    char buffer[32];
    // One decimal is kept: 1260 ms reads "1.3 s", and 40 ms reads "0.0 s".
    std::snprintf(buffer, sizeof buffer, "%.1f s", static_cast<double>(time.count()) / 1000.0);
    return buffer;
}

// The rows of a table of the plan: a complex field's values are read from
// the table that has the field.
schema::TableReadResult readRows(const std::string& path, const TablePlan& table, schema::RowConsumer& consumer,
                                 const schema::RowReadOptions& options)
{
    const schema::TableDef& def = *table.table;
    if (def.holdsComplexValues())
        return schema::readComplexValues(path, def.valuesOfTable, def.valuesOfField, def.fields.size() - 1, consumer,
                                         options);
    return schema::readTableRows(path, def.name, table.columnNames(), consumer, options);
}

} // namespace

MoveSummary moveDatabase(const std::string& path, const MovePlan& plan, Target& target, MoveObserver* observer,
                         const schema::RowReadOptions& options)
{
    MoveSummary summary;
    const auto started = Clock::now();
    summary.incomplete = plan.unreadTables;
    summary.tablesLeftOut = plan.unreadTables.size();
    try {
        target.begin(plan);
        target.createStructure();
        for (std::size_t t = 0; t < plan.tables.size(); ++t) {
            // A table without rows never asks its rows' consumer, so a cancel
            // is looked for before each table too.
            if (observer && observer->cancelRequested()) {
                summary.cancelled = true;
                break;
            }
            const TablePlan& table = plan.tables[t];
            if (const schema::ObjectEntry* object = plan.snapshot->findObject(table.table->name);
                object && object->isLinkedThroughOdbc()) {
                target.startTable(t, 0);
                target.endTable(t, 0, true);
                ++summary.tables; // the script's notes say why it has no rows
                continue;
            }
            TableMover mover(target, t, table.table->name, observer);
            schema::TableReadResult result;
            if (plan.structureOnly || !target.takesRowsOf(t)) {
                mover.tableStarts(0);
                result.complete = true;
            } else {
                result = readRows(path, table, mover, options);
            }
            if (observer)
                observer->tableEnded(table.table->name, result);
            summary.rows += result.rowsRead;
            ++summary.tables;
            if (result.cancelled) {
                summary.cancelled = true;
                break;
            }
            if (!result.complete)
                summary.incomplete.push_back(result.error);
            target.endTable(t, result.rowsRead, result.complete);
        }
        // A cancel asked for during the last chunk still counts: the target
        // is not finished.
        if (!summary.cancelled && observer && observer->cancelRequested())
            summary.cancelled = true;
        // A short table is no copy of the database: nothing is kept.
        if (!summary.cancelled && summary.incomplete.empty())
            summary.report = target.finish();
    } catch (const std::exception& error) {
        summary.failure = support::Failure{support::FailureKind::NotWritten, error.what()};
    }
    if (!summary.succeeded())
        target.rollBack();
    summary.time = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    return summary;
}

bool movedNothingBeforeFailing(const MoveSummary& summary)
{
    return summary.tables == 0 && summary.failure;
}

namespace {

// "; " and the clause after what the line holds: a sentence's full stop
// (an engine's message, a table's message) gives way to it.
void appendClause(std::string& line, const std::string& clause)
{
    if (!line.empty() && line.back() == '.')
        line.pop_back();
    line += "; " + clause;
}

} // namespace

std::string tablesText(const MoveSummary& summary)
{
    const std::size_t selected = summary.tables + summary.tablesLeftOut;
    const std::string noun = selected == 1 ? " table" : " tables";
    if (summary.tablesLeftOut == 0)
        return std::to_string(summary.tables) + noun;
    return std::to_string(summary.tables) + " of " + std::to_string(selected) + noun;
}

std::string summaryLine(const MoveSummary& summary)
{
    // A target refused before the first table (an existing file, a refused
    // login) is told by its message alone.
    std::string line;
    if (movedNothingBeforeFailing(summary)) {
        line = summary.failure->message;
    } else {
        line = tablesText(summary) + ", " + std::to_string(summary.rows) + (summary.rows == 1 ? " row" : " rows") + " in " +
               secondsText(summary.time);
        if (summary.cancelled)
            appendClause(line, "cancelled, nothing was kept");
        if (summary.failure)
            appendClause(line, "failed: " + summary.failure->message);
    }
    for (const auto& table : summary.incomplete)
        appendClause(line, table);
    if (!summary.cancelled && !summary.failure && !summary.incomplete.empty())
        appendClause(line, "nothing was kept (--exclude leaves a table out)");
    for (const auto& constraint : summary.report.leftOut)
        appendClause(line, "not made: " + constraint.description + " on '" + constraint.table + "' (" +
                std::to_string(constraint.breakingRows) + (constraint.breakingRows == 1 ? " row breaks it" : " rows break it") +
                (constraint.why.empty() ? "" : ": " + constraint.why) + ")");
    if (summary.report.valuesThatLostDigits > 0)
        appendClause(line, std::to_string(summary.report.valuesThatLostDigits) +
                               (summary.report.valuesThatLostDigits == 1 ? " value lost digits" : " values lost digits"));
    // Each note as given, its own full stop kept (a validation text's): only
    // the line's own clause before the first gives way.
    bool afterNote = false;
    const auto appendNote = [&](const std::string& note) {
        if (afterNote)
            line += "; " + note;
        else
            appendClause(line, note);
        afterNote = true;
    };
    for (const std::string& note : summary.notes)
        appendNote(note);
    for (const std::string& note : summary.report.notes)
        appendNote(note);
    // An engine's message may end a sentence of its own ("...on that socket?").
    if (!line.empty() && (line.back() == '.' || line.back() == '?' || line.back() == '!'))
        return line;
    return line + ".";
}

} // namespace kelvara::targets
