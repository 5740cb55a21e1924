// Running a helper program as a new process (posix_spawn, never a fork of
// the threaded program), collecting its standard output within a time limit.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kelvara::schema {

enum class ChildOutcome {
    Exited,        // exitStatus holds its status
    Signalled,     // crashed (or was killed from outside)
    TimedOut,      // killed by us when the time limit ran out
    CouldNotStart, // error holds the errno value
    TooMuchOutput, // killed by us: it wrote more than the limit
};

struct ChildRun {
    ChildOutcome outcome = ChildOutcome::CouldNotStart;
    int exitStatus = 0;
    int signal = 0;
    int error = 0;
    std::string output; // everything it wrote to standard output
};

// Starts program with args (argv[1]...), standard input and error on
// /dev/null, standard output into a pipe. Safe to call from several threads.
ChildRun runChild(const std::string& program, const std::vector<std::string>& args,
                  std::chrono::milliseconds timeLimit, std::size_t outputLimit = std::size_t(1) << 30);

// How a file the schema reader could not read is described: this, then a
// note in parentheses on what went wrong.
inline constexpr const char* kDamagedFile = "is damaged or is not a Jet database";
inline constexpr const char* kGarbledAnswerNote = "the schema reader's answer was garbled";

// The note for a run of the schema reader that was killed or crashed
// (time-out, crash, too much output); "" for any other outcome.
std::string killedReaderNote(ChildOutcome outcome, std::chrono::milliseconds timeLimit);

} // namespace kelvara::schema
