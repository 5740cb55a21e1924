// The child-process runner: output handed over in order as it comes, a
// handler that stops the child, the collected form's limit, the outcomes;
// the same for a function in a forked copy, and how that copy starts.
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace kelvara::support;
using namespace std::chrono_literals;

TEST(ChildProcess, StreamsTheWholeOutputInPiecesInOrder)
{
    std::string seen;
    int pieces = 0;
    // 3 MiB of numbered lines: more than the pipe holds at once.
    const ChildRun run = runChild("seq", {"1", "400000"}, 10s, [&](std::string_view piece) {
        seen.append(piece);
        ++pieces;
        return true;
    });
    ASSERT_EQ(run.outcome, ChildOutcome::Exited);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(run.outputSize, seen.size());
    EXPECT_TRUE(run.output.empty()); // handed over, not collected
    EXPECT_EQ(seen.substr(0, 6), "1\n2\n3\n");
    EXPECT_EQ(seen.substr(seen.size() - 7), "400000\n");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), 400000);
}

TEST(ChildProcess, AHandlerThatRefusesStopsTheChild)
{
    const auto start = std::chrono::steady_clock::now();
    const ChildRun run = runChild("yes", {}, 10s, [](std::string_view) { return false; });
    EXPECT_EQ(run.outcome, ChildOutcome::TooMuchOutput);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(ChildProcess, OutcomesOfTheCollectedForm)
{
    struct Case {
        std::string program;
        std::vector<std::string> args;
        ChildOutcome outcome;
        int exitStatus;
        std::string output;
    };
    const Case cases[] = {
        {"sh", {"-c", "printf abc; exit 4"}, ChildOutcome::Exited, 4, "abc"},
        {"sh", {"-c", "printf 12345678"}, ChildOutcome::TooMuchOutput, 0, "12345"}, // limit 5 below
        {"sh", {"-c", "kill -SEGV $$"}, ChildOutcome::Signalled, 0, ""},
        {"sleep", {"30"}, ChildOutcome::TimedOut, 0, ""},
        {"/nonexistent/program", {}, ChildOutcome::CouldNotStart, 0, ""},
    };
    for (const auto& c : cases) {
        const ChildRun run = runChild(c.program, c.args, 300ms, 5);
        EXPECT_EQ(run.outcome, c.outcome) << c.program << " " << c.args[0];
        EXPECT_EQ(run.exitStatus, c.exitStatus) << c.program;
        EXPECT_EQ(run.output, c.output) << c.program;
        if (c.outcome == ChildOutcome::CouldNotStart) {
            EXPECT_EQ(run.error, ENOENT);
        }
    }
}

// The forked form: a function in a copy of this process, with the outcomes
// of a program; the copy starts as a spawned program does: its input given,
// none of our descriptors, no signal ignored or blocked, nothing of what we
// had buffered for standard output.
TEST(ChildProcess, OutcomesOfTheForkedForm)
{
    struct Case {
        const char* name;
        std::function<int()> childMain;
        ChildOutcome outcome;
        int exitStatus;
        std::string output;
    };
    const auto say = [](const char* text) {
        return ::write(STDOUT_FILENO, text, std::strlen(text)) < 0 ? 1 : 0;
    };
    const Case cases[] = {
        {"exits", [&] { return say("abc") + 4; }, ChildOutcome::Exited, 4, "abc"},
        {"too much", [&] { return say("12345678"); }, ChildOutcome::TooMuchOutput, 0, "12345"}, // limit 5
        {"crashes", [] { return ::raise(SIGSEGV); }, ChildOutcome::Signalled, 0, ""},
        {"hangs", [] { return ::sleep(30); }, ChildOutcome::TimedOut, 0, ""},
        {"replaces itself", [] { return ::execlp("sh", "sh", "-c", "printf sh", nullptr); }, ChildOutcome::Exited, 0, "sh"},
    };
    for (const auto& c : cases) {
        const ChildRun run = runForkedChild(c.childMain, 300ms, 5);
        EXPECT_EQ(run.outcome, c.outcome) << c.name;
        EXPECT_EQ(run.exitStatus, c.exitStatus) << c.name;
        EXPECT_EQ(run.output, c.output) << c.name;
    }
}

TEST(ChildProcess, TheForkedChildStartsAsASpawnedOne)
{
    int ours[2];
    ASSERT_EQ(::pipe(ours), 0);
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    std::fputs("buffered here", stdout); // not flushed before the fork
    const ChildRun run = runForkedChild(
        [&] {
            std::string seen;
            char input[16] = {};
            seen += ::read(STDIN_FILENO, input, sizeof input - 1) > 0 ? input : "(no input)";
            seen += ::fcntl(ours[0], F_GETFD) < 0 && ::fcntl(ours[1], F_GETFD) < 0 ? " closed" : " open";
            seen += std::signal(SIGPIPE, SIG_DFL) == SIG_DFL ? " default" : " ignored";
            sigset_t mask;
            ::sigprocmask(SIG_BLOCK, nullptr, &mask);
            seen += sigismember(&mask, SIGTERM) ? " blocked" : " unblocked";
            std::fputs(seen.c_str(), stdout);
            std::fflush(stdout);
            return 0;
        },
        10s, 1000, "secret");
    std::signal(SIGPIPE, SIG_DFL);
    ::sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
    ::__fpurge(stdout);
    ::close(ours[0]);
    ::close(ours[1]);
    ASSERT_EQ(run.outcome, ChildOutcome::Exited);
    EXPECT_EQ(run.output, "secret closed default unblocked");
}

// A setting replaces our variable of its name, even one whose name starts
// the same; the rest is inherited.
TEST(ChildProcess, TheChildGetsTheSettingsInPlaceOfOurs)
{
    ::setenv("KW_TEST_SETTING", "ours", 1);
    ::setenv("KW_TEST_SETTING_LONGER", "kept", 1);
    ::setenv("KW_TEST_INHERITED", "inherited", 1);
    const ChildRun run =
        runChild("sh", {"-c", "printf '%s %s %s' \"$KW_TEST_SETTING\" \"$KW_TEST_SETTING_LONGER\" \"$KW_TEST_INHERITED\""},
                 10s, 1000, {"KW_TEST_SETTING=given"});
    ::unsetenv("KW_TEST_SETTING");
    ::unsetenv("KW_TEST_SETTING_LONGER");
    ::unsetenv("KW_TEST_INHERITED");
    ASSERT_EQ(run.outcome, ChildOutcome::Exited);
    EXPECT_EQ(run.output, "given kept inherited");
}

TEST(ChildProcess, DurationText)
{
    EXPECT_EQ(durationText(1000ms), "1 second");
    EXPECT_EQ(durationText(30000ms), "30 seconds");
    EXPECT_EQ(durationText(300ms), "300 milliseconds");
}

} // namespace
