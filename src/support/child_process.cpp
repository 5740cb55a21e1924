#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio_ext.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace kelvara::support {
namespace {

using Clock = std::chrono::steady_clock;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// The remaining time in the form poll takes: never negative, because poll reads a negative timeout
// as "wait for ever", and capped at 2^30 ms (about 12 days) to fit an int. A passed deadline gives
// 0, so poll still reports what is ready at that moment.
int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Complete also covers a poll or read that failed for good; the child's own status then decides
// the outcome.
enum class ReadEnd { Complete, TimedOut, Refused };

// Reads the pipe to its end or to the deadline, handing every piece to
// onOutput until it refuses one. With an idle limit, the deadline moves to
// that far after each piece has been handed over.
ReadEnd readUntilEnd(int fd, Clock::time_point& deadline, std::chrono::milliseconds idleLimit,
                     const ChildOutputHandler& onOutput, std::size_t& total)
{
    // Grows while reads fill it, up to the pipe's 1 MiB.
    std::string buffer(std::size_t(1) << 16, '\0');
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready == 0)
            return ReadEnd::TimedOut;
        // A hang-up wakes poll too; read then returns what is left in the pipe, and 0 once it is
        // empty.
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            break;
        }
        if (n == 0)
            break;
        // Counted before the handler is asked, so a refused piece is part of the total.
        total += static_cast<std::size_t>(n);
        const bool full = static_cast<std::size_t>(n) == buffer.size();
        if (!onOutput(std::string_view(buffer.data(), static_cast<std::size_t>(n))))
            return ReadEnd::Refused;
        if (idleLimit.count() > 0)
            deadline = Clock::now() + idleLimit;
        // Only after the handler has returned, because its piece points into buffer and growing
        // may move it. Four full reads take it from 64 KiB to 1 MiB.
        if (full && buffer.size() < (std::size_t(1) << 20))
            buffer.resize(buffer.size() * 2);
    }
    return ReadEnd::Complete;
}

// Waits for the child until the deadline; false on time-out. A pidfd lets
// us sleep exactly until it ends; without one we poll waitpid.
bool waitUntil(pid_t pid, Clock::time_point deadline, int& status)
{
#ifdef SYS_pidfd_open
    if (const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); pidfd >= 0) {
        Fd guard(pidfd);
        for (;;) {
            pollfd p{pidfd, POLLIN, 0};
            const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                return false;
            // The pidfd only signals the end and doesn't reap, so the status still comes from
            // waitpid below. If poll failed instead, that loop does the waiting.
            break;
        }
    }
#endif
    // The pause doubles from 100 microseconds (200, 400, ... 12800) and then stays at 20 ms: a
    // short-lived child is noticed quickly, a long one costs few wake-ups.
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR) {
            status = 0; // already reaped elsewhere (SIGCHLD ignored): trust the output
            return true;
        }
        // Checked after waitpid, so a child that has already ended isn't called late.
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

// The child must not have been reaped yet: until then its pid can't pass to another process, so
// the signal can't hit a stranger.
void killAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::string durationText(std::chrono::milliseconds limit)
{
    const auto ms = limit.count();
    // 30000 gives "30 seconds", but 1500 stays "1500 milliseconds" because it is no whole number
    // of seconds.
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
    return std::to_string(ms) + " milliseconds";
}

namespace {

// Our environment with the NAME=VALUE settings in place of ours of those
// names.
std::vector<char*> environmentWith(const std::vector<std::string>& settings)
{
    std::vector<char*> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view own(*entry);
        // The comparison includes the "=", so a setting for PATH leaves PATHEXT alone. A setting
        // without "=" replaces nothing: find gives npos, and no entry is longer than that.
        const bool replaced = std::any_of(settings.begin(), settings.end(), [&](const std::string& setting) {
            const std::size_t name = setting.find('=');
            return own.size() > name && own.compare(0, name + 1, setting, 0, name + 1) == 0;
        });
        if (!replaced)
            result.push_back(*entry);
    }
    // The result holds pointers into settings and environ, not copies, so both must stay unchanged
    // until the spawn is done.
    for (const std::string& setting : settings)
        result.push_back(const_cast<char*>(setting.c_str()));
    result.push_back(nullptr);
    return result;
}

// Starts the child with its standard input from inputFd (or /dev/null when
// -1) and its standard output into outputFd; 0 with pid set, or an errno
// value.
using ChildStarter = std::function<int(int inputFd, int outputFd, pid_t& pid)>;

// program with args, as posix_spawn starts it.
ChildStarter spawnedProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& environment)
{
    return [&program, &args, &environment](int inputFd, int outputFd, pid_t& pid) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (inputFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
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

        std::vector<char*> settings;
        if (!environment.empty())
            settings = environmentWith(environment);
        char** const envp = environment.empty() ? environ : settings.data();

        const int spawned = program.find('/') == std::string::npos
                                ? ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp)
                                : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        return spawned;
    };
}

// A copy of this process that runs childMain and ends with its status,
// with the same standard streams and signal state as a spawned program
// gets, and no other descriptor of ours.
ChildStarter forkedFunction(const std::function<int()>& childMain)
{
    return [&childMain](int inputFd, int outputFd, pid_t& pid) {
        pid = ::fork();
        if (pid < 0)
            return errno;
        if (pid > 0)
            return 0;
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(inputFd >= 0 ? inputFd : devNull, STDIN_FILENO);
        ::dup2(outputFd, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        // What this process had buffered for its own standard output is not
        // the child's to write.
        ::__fpurge(stdout);
        for (int signal = 1; signal < NSIG; ++signal)
            ::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::_exit(childMain());
    };
}

// timeLimit from the start; with a non-zero idleLimit, the deadline moves
// on with the output.
ChildRun runChildWithLimit(const ChildStarter& start, std::chrono::milliseconds timeLimit,
                           std::chrono::milliseconds idleLimit, const ChildOutputHandler& onOutput,
                           std::string_view input = {})
{
    ChildRun run;
    auto deadline = Clock::now() + timeLimit;

    // The input waits in a pipe of its own, written whole before the child
    // starts (it is small: no more than the pipe holds).
    Fd inputRead;
    if (!input.empty()) {
        int inputFds[2];
        if (::pipe2(inputFds, O_CLOEXEC) != 0) {
            run.error = errno;
            return run;
        }
        inputRead.reset(inputFds[0]);
        Fd inputWrite(inputFds[1]);
        if (input.size() > (std::size_t(1) << 16))
            ::fcntl(inputWrite.get(), F_SETPIPE_SZ, static_cast<int>(input.size()));
        std::size_t written = 0;
        while (written < input.size()) {
            const ssize_t n = ::write(inputWrite.get(), input.data() + written, input.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                run.error = n < 0 ? errno : EPIPE;
                return run;
            }
            written += static_cast<std::size_t>(n);
        }
    }

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.error = errno;
        return run;
    }
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);
    ::fcntl(writeEnd.get(), F_SETPIPE_SZ, 1 << 20); // fewer round trips for big schemas

    pid_t pid = -1;
    const int spawned = start(inputRead.get(), writeEnd.get(), pid);
    writeEnd.reset();
    inputRead.reset();
    if (spawned != 0) {
        run.error = spawned;
        return run;
    }

    int status = 0;
    const ReadEnd end = readUntilEnd(readEnd.get(), deadline, idleLimit, onOutput, run.outputSize);
    if (end != ReadEnd::Complete || !waitUntil(pid, deadline, status)) {
        killAndReap(pid);
        run.outcome = end == ReadEnd::Refused ? ChildOutcome::TooMuchOutput : ChildOutcome::TimedOut;
        return run;
    }
    if (WIFSIGNALED(status)) {
        run.outcome = ChildOutcome::Signalled;
        run.signal = WTERMSIG(status);
    } else {
        run.outcome = ChildOutcome::Exited;
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        // glibc's posix_spawn reports a failed exec as exit status 127.
        if (run.exitStatus == 127 && run.outputSize == 0) {
            run.outcome = ChildOutcome::CouldNotStart;
            run.error = ENOENT;
        }
    }
    return run;
}

} // namespace

ChildRun runChild(const std::string& program, const std::vector<std::string>& args,
                  std::chrono::milliseconds timeLimit, const ChildOutputHandler& onOutput)
{
    return runChildWithLimit(spawnedProgram(program, args, {}), timeLimit, {}, onOutput);
}

ChildRun runChildWhileItSends(const std::string& program, const std::vector<std::string>& args,
                              std::chrono::milliseconds idleLimit, const ChildOutputHandler& onOutput,
                              std::string_view input)
{
    return runChildWithLimit(spawnedProgram(program, args, {}), idleLimit, idleLimit, onOutput, input);
}

namespace {

// The run of the child that start starts, its output collected up to
// outputLimit bytes.
ChildRun runCollecting(const ChildStarter& start, std::chrono::milliseconds timeLimit, std::size_t outputLimit,
                       std::string_view input)
{
    const std::size_t limit = std::max<std::size_t>(outputLimit, 1);
    std::string output;
    ChildRun run = runChildWithLimit(
        start, timeLimit, {},
        [&](std::string_view piece) {
            output.append(piece.substr(0, limit - std::min(limit, output.size())));
            return output.size() < limit;
        },
        input);
    run.output = std::move(output);
    return run;
}

} // namespace

ChildRun runChild(const std::string& program, const std::vector<std::string>& args,
                  std::chrono::milliseconds timeLimit, std::size_t outputLimit,
                  const std::vector<std::string>& environment, std::string_view input)
{
    return runCollecting(spawnedProgram(program, args, environment), timeLimit, outputLimit, input);
}

ChildRun runForkedChild(const std::function<int()>& childMain, std::chrono::milliseconds timeLimit,
                        std::size_t outputLimit, std::string_view input)
{
    return runCollecting(forkedFunction(childMain), timeLimit, outputLimit, input);
}

} // namespace kelvara::support
