#include "app/move_progress.h"

#include "app/cli_common.h"

#include <unistd.h>

#include <cstdio>

namespace kelvara::app {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kShowEvery = std::chrono::milliseconds(200);
} // namespace

bool progressWanted(bool quiet)
{
    return !quiet && ::isatty(STDERR_FILENO) == 1;
}

void TerminalProgress::show(const std::string& table, std::int64_t rowsDone, std::int64_t storedRowCount, bool last)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - tableStart_).count();
    const double rate = seconds > 0 ? static_cast<double>(rowsDone) / seconds : 0;
    std::fprintf(stderr, "\r\033[K%s: %lld of %lld rows, %.0f rows/s%s", table.c_str(), static_cast<long long>(rowsDone),
                 static_cast<long long>(storedRowCount), rate, last ? "\n" : "");
    std::fflush(stderr);
}

void TerminalProgress::tableStarted(const std::string& table, std::int64_t storedRowCount)
{
    if (!enabled_)
        return;
    tableStart_ = lastShown_ = Clock::now();
    storedRowCount_ = storedRowCount;
    show(table, 0, storedRowCount, false);
}

void TerminalProgress::rowsMoved(const std::string& table, std::int64_t rowsDone, std::int64_t storedRowCount)
{
    if (!enabled_ || Clock::now() - lastShown_ < kShowEvery)
        return;
    lastShown_ = Clock::now();
    show(table, rowsDone, storedRowCount, false);
}

void TerminalProgress::tableEnded(const std::string& table, const schema::TableReadResult& result)
{
    if (enabled_)
        show(table, result.rowsRead, storedRowCount_, true);
}

int reportMove(const targets::MoveSummary& summary, bool quiet)
{
    const bool succeeded = summary.succeeded();
    if (!succeeded || !quiet)
        printError(targets::summaryLine(summary));
    return succeeded ? 0 : 1;
}

} // namespace kelvara::app
