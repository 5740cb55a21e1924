/*
 * Notes the first of the watched signals in a process-wide flag, which the running move polls
 * through signal(). A watch saves the earlier actions in gBefore and restores them on destruction.
 * Both are shared by the whole process, so only one watch may live at a time: a second would save
 * noteSignal as the earlier action.
 */
#include "app/interruption.h"

#include "app/cli_common.h"

#include <csignal>
#include <cstring>
#include <string>

namespace kelvara::app {
namespace {

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t gSignal = 0;
struct sigaction gBefore[std::size(kWatched)];

extern "C" void noteSignal(int number)
{
    // The first signal wins: Ctrl-C followed by SIGTERM still ends the program as SIGINT.
    if (gSignal == 0)
        gSignal = number;
}

} // namespace

InterruptionWatch::InterruptionWatch()
{
    // Cleared before the handlers go in; clearing it afterwards could lose a signal that had just
    // come.
    gSignal = 0;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    action.sa_flags = SA_RESTART; // a server's reply still arrives; the move stops at its next chunk
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kWatched); ++i)
        sigaction(kWatched[i], &action, &gBefore[i]);
}

InterruptionWatch::~InterruptionWatch()
{
    for (std::size_t i = 0; i < std::size(kWatched); ++i)
        sigaction(kWatched[i], &gBefore[i], nullptr);
}

int InterruptionWatch::signal() const
{
    return gSignal;
}

void InterruptionWatch::endByTheSignal(const targets::MoveSummary& summary, const std::string& target)
{
    const int number = gSignal;
    if (number == 0)
        return;
    const char* name = number == SIGINT ? "SIGINT (Ctrl-C)" : number == SIGTERM ? "SIGTERM" : "SIGHUP";
    std::string line = std::string("interrupted by ") + name + " after " + std::to_string(summary.tables) +
                       (summary.tables == 1 ? " table" : " tables") + " and " + std::to_string(summary.rows) +
                       (summary.rows == 1 ? " row" : " rows");
    // A signal may come too late to cancel anything, so the summary decides which ending is true.
    line += summary.succeeded() ? "; the move had finished, and " + target + " holds it"
                                : "; what this run had made in " + target + " was dropped: nothing was kept";
    printError(line);
    for (std::size_t i = 0; i < std::size(kWatched); ++i)
        sigaction(kWatched[i], &gBefore[i], nullptr);
    // The restored action may be to ignore the signal or to run a handler; only the default one
    // surely ends the program at raise().
    std::signal(number, SIG_DFL);
    std::raise(number);
}

} // namespace kelvara::app
