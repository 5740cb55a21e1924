/*
 * Runs one program as a child process and reports how it ended, with what it wrote to standard
 * output. runChild sets up a pipe and the spawn settings, then goes through readUntilEnd and
 * waitUntil, both measured against a single deadline fixed at the start. The pipe has to be
 * drained before the wait, because a child blocked on a full pipe would never end. A child that
 * misses the deadline or writes too much goes to killAndReap, so it doesn't stay behind as a
 * zombie.
 */
#include "schema/reader_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace kelvara::schema {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one file descriptor; -1 means it holds none. Copying is deleted because two owners would
// close the same number twice, the second time perhaps hitting a descriptor another thread has
// just opened.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Remaining time in the form poll wants. A passed deadline gives 0, which makes poll check without
// blocking, where a negative number would make it wait without limit. The cap keeps the result
// within int.
int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

enum class ReadEnd { Complete, TimedOut, TooLarge };

// Reads the pipe to its end, to the deadline or to the size limit.
ReadEnd readUntilEnd(int fd, Clock::time_point deadline, std::size_t limit, std::string& out)
{
    // The first used bytes of out are data, the rest is room for the next read, so each return
    // trims out back to used. The buffer starts at 64 KiB and doubles up to limit: with a limit of
    // 100000 it goes from 65536 straight to 100000.
    std::size_t used = 0;
    out.resize(std::min<std::size_t>(1 << 16, limit));
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready == 0) {
            out.resize(used);
            return ReadEnd::TimedOut;
        }
        if (used == out.size()) {
            if (used >= limit) {
                out.resize(used);
                return ReadEnd::TooLarge;
            }
            out.resize(std::min(out.size() * 2, limit));
        }
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            break;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    return ReadEnd::Complete;
}

// Waits for the child until the deadline; false on time-out. A pidfd lets
// us sleep exactly until it ends; without one we poll waitpid.
bool waitUntil(pid_t pid, Clock::time_point deadline, int& status)
{
#ifdef SYS_pidfd_open
    // The pidfd becomes readable when the child ends, but polling it doesn't collect the status,
    // so control falls through to waitpid below. The same loop does all the waiting when no pidfd
    // can be had.
    if (const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); pidfd >= 0) {
        Fd guard(pidfd);
        for (;;) {
            pollfd p{pidfd, POLLIN, 0};
            const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                return false;
            break;
        }
    }
#endif
    // Sleeps double from 100 microseconds up to 20 milliseconds (12800 is followed by 20000, not
    // 25600), so a short run is noticed quickly and a long one costs few wake-ups.
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR) {
            status = 0; // already reaped elsewhere (SIGCHLD ignored): trust the output
            return true;
        }
        // Checked after waitpid, so a child that has already ended when the deadline passes still
        // counts as finished.
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

// Whole seconds are told in seconds, the rest in milliseconds: 30000 gives "30 seconds", 1000 "1
// second", 1500 "1500 milliseconds".
std::string durationText(std::chrono::milliseconds limit)
{
    const auto ms = limit.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
    return std::to_string(ms) + " milliseconds";
}

// Call this before waitpid has collected the child, since the number of a reaped process can be
// given to another. SIGKILL can't be caught or ignored, so the wait has no deadline.
void killAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::string killedReaderNote(ChildOutcome outcome, std::chrono::milliseconds timeLimit)
{
    switch (outcome) {
    case ChildOutcome::TimedOut:
        return "reading it took longer than " + durationText(timeLimit);
    case ChildOutcome::Signalled:
        return "reading it made the schema reader crash";
    case ChildOutcome::TooMuchOutput:
        return kGarbledAnswerNote;
    case ChildOutcome::Exited:
    case ChildOutcome::CouldNotStart:
        break;
    }
    return {};
}

ChildRun runChild(const std::string& program, const std::vector<std::string>& args,
                  std::chrono::milliseconds timeLimit, std::size_t outputLimit)
{
    ChildRun run;
    const auto deadline = Clock::now() + timeLimit;

    // Close-on-exec keeps the write end out of children that other threads start meanwhile; a copy
    // held there would delay the end of file. The dup2 below gives this child its copy as standard
    // output.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.error = errno;
        return run;
    }
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);
    ::fcntl(writeEnd.get(), F_SETPIPE_SZ, 1 << 20); // fewer round trips for big schemas

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Blocked and ignored signals are inherited across exec, so the child gets an empty mask and
    // default handling whatever the calling thread has set.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = program.find('/') == std::string::npos
                            ? ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                            : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's own write end must be closed before reading, or the pipe would never report its
    // end.
    writeEnd.reset();
    if (spawned != 0) {
        run.error = spawned;
        return run;
    }

    int status = 0;
    // At least 1, because with a limit of 0 even the end of file from a silent child would count
    // as too much output.
    const ReadEnd end = readUntilEnd(readEnd.get(), deadline, std::max<std::size_t>(outputLimit, 1), run.output);
    if (end != ReadEnd::Complete || !waitUntil(pid, deadline, status)) {
        killAndReap(pid);
        run.outcome = end == ReadEnd::TooLarge ? ChildOutcome::TooMuchOutput : ChildOutcome::TimedOut;
        return run;
    }
    if (WIFSIGNALED(status)) {
        run.outcome = ChildOutcome::Signalled;
        run.signal = WTERMSIG(status);
    } else {
        run.outcome = ChildOutcome::Exited;
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        // glibc's posix_spawn reports a failed exec as exit status 127.
        if (run.exitStatus == 127 && run.output.empty()) {
            // The output must be empty as well: a program that wrote something and then ended with
            // 127 did start, and stays Exited.
            run.outcome = ChildOutcome::CouldNotStart;
            run.error = ENOENT;
        }
    }
    return run;
}

} // namespace kelvara::schema
