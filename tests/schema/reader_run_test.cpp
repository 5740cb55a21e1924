// describeReaderRun: every way a run of the reader can fail, in both forms
// (the sentence about the opened file, the words after a linked file's name).
#include "schema/reader_run.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using namespace kelvara::schema;
using kelvara::support::ChildOutcome;
using kelvara::support::ChildRun;

// The defaults describe a run that exited with status 0, wrote nothing and met no system error, so
// a case names only what differs. Only the size of the output is set here; the bytes themselves
// stay empty.
ChildRun runOf(ChildOutcome outcome, int exitStatus = 0, std::size_t outputSize = 0, int error = 0)
{
    ChildRun run;
    run.outcome = outcome;
    run.exitStatus = exitStatus;
    run.outputSize = outputSize;
    run.error = error;
    return run;
}

// Wraps the expected words in a Failure of kind Unread, the one kind the table below expects for
// both forms.
kelvara::support::Outcome unread(std::string message)
{
    return kelvara::support::Failure{kelvara::support::FailureKind::Unread, std::move(message)};
}

TEST(ReaderRun, EachFailureInBothForms)
{
    struct Case {
        const char* what;
        ChildRun run;
        // Given by hand, so decodeReaderRun plays no part here; nullopt stands for a run whose
        // output gave no answer.
        std::optional<ReaderAnswer> answer;
        std::string openedFile;
        std::string linkedFile;
    };
    const std::string damaged = "The file '/d/x.mdb' is damaged or is not a Jet database";
    const std::string words = "is damaged or is not a Jet database";
    // "silent status" and "garbage" both exit with 3 and differ only in output size: 0 bytes gives
    // the sentence with the status, 10 bytes the garbled one. The linked form words both alike.
    // The reader's detail shows only for an internal failure of the opened file: "catalog row 7"
    // appears there, "bad page" nowhere.
    const Case cases[] = {
        {"missing reader", runOf(ChildOutcome::CouldNotStart, 0, 0, ENOENT), std::nullopt,
         "The schema reader '/r/reader' could not be started: No such file or directory.",
         "can't be read: No such file or directory"},
        {"time-out", runOf(ChildOutcome::TimedOut), std::nullopt,
         damaged + " (reading it took longer than 2 seconds).", "can't be read in time (reading it took longer than 2 seconds)"},
        {"crash", runOf(ChildOutcome::Signalled), std::nullopt, damaged + " (reading it made the schema reader crash).",
         words + " (reading it made the schema reader crash)"},
        {"endless output", runOf(ChildOutcome::TooMuchOutput), std::nullopt,
         damaged + " (the schema reader's answer was garbled).", words + " (the schema reader's answer was garbled)"},
        {"silent status", runOf(ChildOutcome::Exited, 3), std::nullopt,
         "The schema reader '/r/reader' stopped with status 3 while reading '/d/x.mdb'.",
         words + " (the schema reader's answer was garbled)"},
        {"garbage", runOf(ChildOutcome::Exited, 3, 10), std::nullopt,
         damaged + " (the schema reader's answer was garbled).", words + " (the schema reader's answer was garbled)"},
        {"not Jet", runOf(ChildOutcome::Exited, 0, 10), ReaderAnswer{ReaderFailure::NotJetDatabase, "bad page"},
         damaged + ".", words},
        {"memory", runOf(ChildOutcome::Exited, 0, 10), ReaderAnswer{ReaderFailure::OutOfMemory, "out of memory"},
         "There is not enough memory to read the file '/d/x.mdb'.", "can't be read: there is not enough memory"},
        {"internal", runOf(ChildOutcome::Exited, 0, 10), ReaderAnswer{ReaderFailure::Internal, "catalog row 7"},
         damaged + " (catalog row 7).", words},
    };
    for (const auto& c : cases) {
        // The paths and the 2 seconds are spelled out in the expected texts above, so they must
        // change together.
        const ReaderRunContext opened{ReaderRunOf::OpenedFile, "/d/x.mdb", "/r/reader", std::chrono::seconds(2)};
        ReaderRunContext linked = opened;
        linked.of = ReaderRunOf::LinkedFile;
        EXPECT_EQ(describeReaderRun(c.run, c.answer, opened), unread(c.openedFile)) << c.what;
        EXPECT_EQ(describeReaderRun(c.run, c.answer, linked), unread(c.linkedFile)) << c.what;
    }
}

TEST(ReaderRun, ASnapshotIsNoFailure)
{
    // The run equals that of "not Jet" above, so the answer alone makes the difference.
    EXPECT_EQ(describeReaderRun(runOf(ChildOutcome::Exited, 0, 10), ReaderAnswer{}, {}), std::nullopt);
}

TEST(ReaderRun, OnlyACompleteAnswerOfARunThatEndedDecodes)
{
    ChildRun run = runOf(ChildOutcome::Exited);
    run.output = encodeFailureReply(ReaderFailure::OutOfMemory, "out of memory");
    ReaderReply reply;
    const auto answer = decodeReaderRun(run, reply);
    // Must stop the test on failure, since the next lines dereference the answer.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->failure, ReaderFailure::OutOfMemory);
    EXPECT_EQ(answer->detail, "out of memory");

    // One byte short, the reply must be refused, not decoded with the detail "out of memor".
    run.output.pop_back();
    EXPECT_FALSE(decodeReaderRun(run, reply));
    // A whole reply again, so that only the outcome can be the reason for the refusal.
    run.output = encodeFailureReply(ReaderFailure::OutOfMemory, "x");
    run.outcome = ChildOutcome::TimedOut;
    EXPECT_FALSE(decodeReaderRun(run, reply));
}

} // namespace
