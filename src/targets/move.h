// Moving a database's rows into a target: the one loop the command line and
// the window share. Each table is read by a reader run of its own
// (schema/row_stream.h) and its rows go straight into the target, chunk by
// chunk; a table that can't be read completely is named in the summary.
#pragma once

#include "schema/row_stream.h"
#include "support/outcome.h"
#include "targets/target.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvara::targets {

// Told about the move as it goes (progress display, the Cancel button).
class MoveObserver {
public:
    virtual ~MoveObserver() = default;
    virtual void tableStarted(const std::string& table, std::int64_t storedRowCount) { (void)table, (void)storedRowCount; }
    virtual void rowsMoved(const std::string& table, std::int64_t rowsDone, std::int64_t storedRowCount)
    {
        (void)table, (void)rowsDone, (void)storedRowCount;
    }
    virtual void tableEnded(const std::string& table, const schema::TableReadResult& result) { (void)table, (void)result; }
    // Asked between chunks; true stops the move and rolls the target back.
    virtual bool cancelRequested() { return false; }
};

struct MoveSummary {
    std::size_t tables = 0;               // tables whose rows were moved (complete or not)
    std::size_t tablesLeftOut = 0;        // selected tables whose definition could not be read (in incomplete)
    std::int64_t rows = 0;                // rows moved
    std::chrono::milliseconds time{0};
    std::vector<std::string> incomplete;  // the message of every table that could not be read completely
    FinishReport report;                  // from the target's finish()
    bool cancelled = false;
    support::Outcome failure;             // the target failed (NotWritten): its message; the target was rolled back
    std::vector<std::string> notes;       // what the move itself tells, beside the target's notes

    // Every table complete and the target finished.
    bool succeeded() const { return !cancelled && !failure && incomplete.empty(); }
};

// Runs the whole move of plan from the database at path into target. A table
// linked through ODBC, whose rows are on a server, is made without rows (the
// target's notes say so). Never
// throws for the target's or the tables' faults: they are in the summary.
// A table that can't be read completely is reported and the other tables
// are still read (so that the summary names every such table), but the
// target is then rolled back, as after a failure or a cancel: a move keeps
// all of the database or nothing.
MoveSummary moveDatabase(const std::string& path, const MovePlan& plan, Target& target,
                         MoveObserver* observer = nullptr, const schema::RowReadOptions& options = {});

// "8 tables", or "1 of 2 tables" when some selected tables could not be
// read at all (the summary names them).
std::string tablesText(const MoveSummary& summary);

// The last line the command line prints, e.g.
// "9 tables, 3308 rows in 0.4 s; Table 'Readings' could not be read completely: it stopped at
// row 1201 (reading it made the schema reader crash); nothing was kept (--exclude leaves a table out)."
std::string summaryLine(const MoveSummary& summary);

// The target failed before any table was moved: there are no counts to give.
bool movedNothingBeforeFailing(const MoveSummary& summary);

} // namespace kelvara::targets
