/*
 * Draws one progress line per table on standard error and redraws it in place as rows move.
 * tableStarted sets the clock and the stored row count that the later calls rely on, rowsMoved
 * redraws at intervals, and tableEnded draws the final count and ends the line. The same observer
 * passes a noted signal on to the move as a request to cancel.
 */
#include "app/move_progress.h"

#include "app/cli_common.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace kelvara::app {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kShowEvery = std::chrono::milliseconds(200);

// The terminal's width, 0 when it doesn't say.
int terminalColumns()
{
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// Characters of UTF-8 text (the bytes that start one).
std::size_t characters(const std::string& text)
{
    std::size_t count = 0;
    // Continuation bytes have the form 10xxxxxx and aren't counted: C3 A9 is one character.
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The first `keep` characters of the text.
std::string firstCharacters(const std::string& text, std::size_t keep)
{
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size(); ++end) {
        // Stops at the first byte of the character after the last one kept, so no character is
        // split: keeping 2 of "aéb" ends at byte 3.
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == keep)
            break;
    }
    return text.substr(0, end);
}
} // namespace

bool progressWanted(bool quiet)
{
    return !quiet && ::isatty(STDERR_FILENO) == 1;
}

void TerminalProgress::show(const std::string& table, std::int64_t rowsDone, std::int64_t storedRowCount, bool last)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - tableStart_).count();
    const double rate = seconds > 0 ? static_cast<double>(rowsDone) / seconds : 0;
    char counts[96];
    std::snprintf(counts, sizeof counts, ": %lld of %lld rows, %.0f rows/s", static_cast<long long>(rowsDone),
                  static_cast<long long>(storedRowCount), rate);
    // The line is rewritten in place, which works only while it fits on one
    // row: a long name is cut to the terminal's width.
    std::string name = table;
    const std::size_t columns = static_cast<std::size_t>(terminalColumns());
    const std::size_t countsWidth = characters(counts);
    // With 80 columns and 40 for the counts, a name of 40 characters is cut to 38 plus the
    // ellipsis, 79 in all, so the last column stays free. The first test keeps the subtraction
    // from wrapping below zero and leaves the name whole when the width is unknown (0).
    if (columns > countsWidth + 2 && characters(name) + countsWidth >= columns)
        name = firstCharacters(name, columns - countsWidth - 2) + "\u2026";
    // Back to the line's start, then erase to its end, so that a shorter line leaves nothing of a
    // longer one.
    std::fprintf(stderr, "\r\033[K%s%s%s", name.c_str(), counts, last ? "\n" : "");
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
    // Ignores the interval: the final count and the line break must appear even for a table that
    // took less time than that.
    if (enabled_)
        show(table, result.rowsRead, storedRowCount_, true);
}

bool TerminalProgress::cancelRequested()
{
    return interruptions_ && interruptions_->signal() != 0;
}

int reportMove(const targets::MoveSummary& summary, bool quiet)
{
    const bool succeeded = summary.succeeded();
    if (!succeeded || !quiet)
        printError(targets::summaryLine(summary));
    return succeeded ? 0 : 1;
}

} // namespace kelvara::app
