// Running a helper program as a new process (posix_spawn, never a fork of
// the threaded program) within a time limit, its standard output handed over
// piece by piece as it comes or collected whole; or, for a program that has
// no other thread, a function in a copy of itself (runForkedChild). Knows
// nothing of what the helper is or what its output means.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::support {

enum class ChildOutcome {
    Exited,        // exitStatus holds its status
    Signalled,     // crashed (or was killed from outside)
    TimedOut,      // killed by us when the time limit ran out
    CouldNotStart, // error holds the errno value
    TooMuchOutput, // killed by us: the output handler refused more (or the collected output hit its limit)
};

struct ChildRun {
    ChildOutcome outcome = ChildOutcome::CouldNotStart;
    int exitStatus = 0;
    int signal = 0;
    int error = 0;
    std::size_t outputSize = 0; // bytes it wrote to standard output, handed over or not
    std::string output;         // everything it wrote, when collected (runChild with a limit)
};

// Takes the next piece of the child's standard output; false stops the child
// (it is killed and the run ends as TooMuchOutput).
using ChildOutputHandler = std::function<bool(std::string_view piece)>;

// Starts program with args (argv[1]...), standard input (unless given) and
// error on /dev/null, standard output into a pipe read until the child closes it.
// The time limit covers the whole run. Safe to call from several threads.
ChildRun runChild(const std::string& program, const std::vector<std::string>& args,
                  std::chrono::milliseconds timeLimit, const ChildOutputHandler& onOutput);

// The same for a helper that streams for as long as its work takes: the
// limit is one on silence. It starts again after each piece has been handed
// over (the handler's own time doesn't count), so the helper is stopped, as
// TimedOut, only when it stops sending for that long: a hang.
// input, when given, is what the helper reads on its standard input (at
// most a megabyte): how a secret reaches it without showing in its
// arguments or its environment.
ChildRun runChildWhileItSends(const std::string& program, const std::vector<std::string>& args,
                              std::chrono::milliseconds idleLimit, const ChildOutputHandler& onOutput,
                              std::string_view input = {});

// The same, with the output collected in run.output; reaching outputLimit
// bytes ends the run as TooMuchOutput. environment holds NAME=VALUE settings
// the child gets in place of ours of those names (the rest it inherits);
// input is its standard input, as above.
ChildRun runChild(const std::string& program, const std::vector<std::string>& args,
                  std::chrono::milliseconds timeLimit, std::size_t outputLimit = std::size_t(1) << 30,
                  const std::vector<std::string>& environment = {}, std::string_view input = {});

// As runChild with the output collected, the child a copy of this process
// (fork, without exec) that runs childMain and ends with the status it
// returns; it may also replace itself with a program. Only for a process
// with no other thread (the copy has just the calling one, and whatever
// locks the others held stay locked in it): a short command-line run. It
// saves the start of a program (its loading and its libraries'), which
// counts for a helper that has little to do.
ChildRun runForkedChild(const std::function<int()>& childMain, std::chrono::milliseconds timeLimit,
                        std::size_t outputLimit = std::size_t(1) << 30, std::string_view input = {});

// A time limit as words: "30 seconds", "1 second", "250 milliseconds".
std::string durationText(std::chrono::milliseconds limit);

} // namespace kelvara::support
