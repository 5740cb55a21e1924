// What the command line shows while rows move: progress on standard error
// when it is a terminal (table, rows done of the table's row count, rows per
// second), and the last summary line.
#pragma once

#include "app/interruption.h"
#include "targets/move.h"

#include <chrono>
#include <string>

namespace kelvara::app {

class TerminalProgress final : public targets::MoveObserver {
public:
    // Shows nothing unless enabled (not --quiet, and standard error is a
    // terminal); with interruptions, a watched signal cancels the move.
    explicit TerminalProgress(bool enabled, const InterruptionWatch* interruptions = nullptr)
        : enabled_(enabled), interruptions_(interruptions) {}

    void tableStarted(const std::string& table, std::int64_t storedRowCount) override;
    void rowsMoved(const std::string& table, std::int64_t rowsDone, std::int64_t storedRowCount) override;
    void tableEnded(const std::string& table, const schema::TableReadResult& result) override;
    // A watched signal came (app/interruption.h).
    bool cancelRequested() override;

private:
    void show(const std::string& table, std::int64_t rowsDone, std::int64_t storedRowCount, bool last);

    bool enabled_;
    const InterruptionWatch* interruptions_;
    std::chrono::steady_clock::time_point tableStart_;
    std::chrono::steady_clock::time_point lastShown_;
    std::int64_t storedRowCount_ = 0;
};

// Whether progress is shown: not quiet, and standard error is a terminal.
bool progressWanted(bool quiet);

// Prints the summary line (as "kelvara-wizard: ..." on standard error) unless
// quiet and all went well; returns the exit status: 0 when every table was
// complete and the target finished, else 1.
int reportMove(const targets::MoveSummary& summary, bool quiet);

} // namespace kelvara::app
