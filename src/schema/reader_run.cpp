#include "schema/reader_run.h"

#include "schema/file_paths.h"

#include <cstring>

namespace kelvara::schema {
namespace {

using support::ChildOutcome;
using support::ChildRun;

constexpr std::string_view kDamagedFile = "is damaged or is not a Jet database";
constexpr std::string_view kGarbledAnswerNote = "the schema reader's answer was garbled";

// The ways a run can fail, each told once below.
enum class RunFailure {
    None,
    CouldNotStart,     // the executable is missing or can't be run
    Killed,            // time limit, crash, or more output than any answer
    StoppedWithStatus, // ended with a status and said nothing
    Garbled,           // its output is no complete answer
    NotJetDatabase,
    OutOfMemory,
    Encrypted, // no password, a wrong one, or a scheme we can't read
    Internal,  // libmdb or the reader failed; the answer's detail says how
};

RunFailure failureOf(const ChildRun& run, const std::optional<ReaderAnswer>& answer)
{
    switch (run.outcome) {
    case ChildOutcome::CouldNotStart:
        return RunFailure::CouldNotStart;
    case ChildOutcome::TimedOut:
    case ChildOutcome::Signalled:
    case ChildOutcome::TooMuchOutput:
        return RunFailure::Killed;
    case ChildOutcome::Exited:
        break;
    }
    if (!answer)
        return run.exitStatus != 0 && run.outputSize == 0 ? RunFailure::StoppedWithStatus : RunFailure::Garbled;
    switch (answer->failure) {
    case ReaderFailure::None:
        return RunFailure::None;
    case ReaderFailure::NotJetDatabase:
        return RunFailure::NotJetDatabase;
    case ReaderFailure::OutOfMemory:
        return RunFailure::OutOfMemory;
    case ReaderFailure::NeedsPassword:
    case ReaderFailure::WrongPassword:
    case ReaderFailure::UnknownEncryption:
        return RunFailure::Encrypted;
    case ReaderFailure::Internal:
        break;
    }
    return RunFailure::Internal;
}

// The note in parentheses for a run we killed, or that crashed.
std::string killedNote(ChildOutcome outcome, std::chrono::milliseconds timeLimit)
{
    switch (outcome) {
    case ChildOutcome::TimedOut:
        return "reading it took longer than " + support::durationText(timeLimit);
    case ChildOutcome::Signalled:
        return "reading it made the schema reader crash";
    case ChildOutcome::TooMuchOutput:
    case ChildOutcome::Exited:
    case ChildOutcome::CouldNotStart:
        break;
    }
    return std::string(kGarbledAnswerNote);
}

// "is damaged or is not a Jet database", with a note in parentheses.
std::string damagedWords(std::string_view note = {})
{
    std::string text(kDamagedFile);
    if (!note.empty())
        text += " (" + std::string(note) + ")";
    return text;
}

std::string damagedSentence(const std::string& path, std::string_view note = {})
{
    return "The file " + quoted(path) + " " + damagedWords(note) + ".";
}

// Both forms of each failure side by side: the sentence about the opened
// file and the words after a linked file's name (which name no executable
// and no status, and leave the technical detail out).
struct Wording {
    std::string openedFile;
    std::string linkedFile;
};

constexpr std::string_view kPasswordSources =
    "set KELVARA_PASSWORD, give --password-file FILE, or open it in the window";
constexpr std::string_view kUnknownScheme = "is encrypted with a scheme this program can't read: ";

// An encrypted file: never called damaged.
Wording encryptionWording(const std::string& path, ReaderFailure failure, std::string_view scheme)
{
    switch (failure) {
    case ReaderFailure::NeedsPassword: {
        const std::string words = "is encrypted with a password: " + std::string(kPasswordSources);
        return {"The file " + quoted(path) + " " + words, words};
    }
    case ReaderFailure::WrongPassword:
        return {"The password for " + quoted(path) + " is not right",
                "can't be read: the password given for it is not right"};
    default:
        break;
    }
    const std::string words = std::string(kUnknownScheme) + std::string(scheme);
    return {"The file " + quoted(path) + " " + words, words};
}

Wording wordingOf(RunFailure failure, const ChildRun& run, const std::optional<ReaderAnswer>& answer,
                  const ReaderRunContext& context)
{
    const std::string& path = context.path;
    switch (failure) {
    case RunFailure::None:
        break;
    case RunFailure::CouldNotStart: {
        const std::string why = std::strerror(run.error);
        return {"The schema reader " + quoted(context.reader) + " could not be started: " + why + ".",
                "can't be read: " + why};
    }
    case RunFailure::Killed: {
        const std::string note = killedNote(run.outcome, context.timeLimit);
        // A linked file that is only slow (on a slow disk or share) is not
        // called damaged: it has a limit of its own, and only its tables fail.
        if (run.outcome == support::ChildOutcome::TimedOut)
            return {damagedSentence(path, note), "can't be read in time (" + note + ")"};
        return {damagedSentence(path, note), damagedWords(note)};
    }
    case RunFailure::StoppedWithStatus:
        return {"The schema reader " + quoted(context.reader) + " stopped with status " +
                    std::to_string(run.exitStatus) + " while reading " + quoted(path) + ".",
                damagedWords(kGarbledAnswerNote)};
    case RunFailure::Garbled:
        return {damagedSentence(path, kGarbledAnswerNote), damagedWords(kGarbledAnswerNote)};
    case RunFailure::NotJetDatabase:
        return {damagedSentence(path), damagedWords()};
    case RunFailure::OutOfMemory:
        return {"There is not enough memory to read the file " + quoted(path) + ".",
                "can't be read: there is not enough memory"};
    case RunFailure::Encrypted:
        return encryptionWording(path, answer->failure, answer->detail);
    case RunFailure::Internal:
        return {damagedSentence(path, answer ? answer->detail : std::string_view()), damagedWords()};
    }
    return {};
}

} // namespace

bool isEncryptionFailure(ReaderFailure failure)
{
    return failure == ReaderFailure::NeedsPassword || failure == ReaderFailure::WrongPassword ||
           failure == ReaderFailure::UnknownEncryption;
}

std::string encryptedFileWords(ReaderFailure failure, std::string_view scheme)
{
    return encryptionWording({}, failure, scheme).linkedFile;
}

std::string encryptedFileSentence(const std::string& path, ReaderFailure failure, std::string_view scheme)
{
    return encryptionWording(path, failure, scheme).openedFile;
}

std::optional<ReaderAnswer> decodeReaderRun(const ChildRun& run, ReaderReply& reply)
{
    if (run.outcome != ChildOutcome::Exited)
        return std::nullopt;
    try {
        reply = decodeReply(run.output);
    } catch (const CodecError&) {
        return std::nullopt;
    }
    return ReaderAnswer{reply.failure, reply.detail};
}

support::Outcome describeReaderRun(const ChildRun& run, const std::optional<ReaderAnswer>& answer,
                                   const ReaderRunContext& context)
{
    const RunFailure failure = failureOf(run, answer);
    if (failure == RunFailure::None)
        return std::nullopt;
    Wording wording = wordingOf(failure, run, answer, context);
    return support::Failure{support::FailureKind::Unread, context.of == ReaderRunOf::OpenedFile
                                                              ? std::move(wording.openedFile)
                                                              : std::move(wording.linkedFile)};
}

} // namespace kelvara::schema
