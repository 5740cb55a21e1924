// kelvara-schema-reader [--depth N] [--time-limit MS] [--linked-time-limit MS]
// FILE: reads the schema of the Jet database FILE and writes it to standard
// output in the binary form of snapshot_codec.h, within MS milliseconds (the
// limit its starter kills it at); each linked file gets a run of its own,
// side by side, with the linked-file limit (or what is left of ours).
// kelvara-schema-reader --rows FILE TABLE [COLUMN...]: streams the rows of
// TABLE (those columns, in that order) as the row frames of row_codec.h.
// kelvara-schema-reader --values FILE TABLE FIELD: the same for the values
// of a complex field (table_rows.h).
//
// The program starts this for every read, so a file that makes libmdb crash
// or loop costs only this process. A linked file is read the same way, by
// another process of this program, so that a damaged linked file fails only
// the tables linked to it. It is meant to be started by the program, not by
// people; its standard error carries libmdb's warnings.
//
// The same reader is also a module (reader_module.cpp) that a command-line
// run of the program calls in a copy of itself instead of starting this
// program (schema_reader.h).
#include "schema/jet/reader_main.h"

#include "schema/file_paths.h"
#include "schema/jet/jet_schema.h"
#include "schema/jet/reader_codecs.h"
#include "schema/jet/reader_passwords.h"
#include "schema/jet/table_rows.h"
#include "schema/reader_run.h"
#include "schema/row_codec.h"
#include "schema/snapshot_codec.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

namespace {

using namespace kelvara::schema;
namespace support = kelvara::support;

// Links are followed through at most this many files (a link may also lead
// back to the file it came from).
constexpr int kMaxLinkDepth = 4;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The limits of this run, from the command line.
struct RunLimits {
    int depth = 0;
    milliseconds timeLimit{30000};
    milliseconds linkedTimeLimit{10000};
    Clock::time_point started = Clock::now();

    // Linked files must be done in time for us to answer: a quarter of our
    // time is kept for the rest of the read and the answer.
    Clock::time_point linkedDeadline() const { return started + timeLimit - timeLimit / 4; }
};

// A test hook: standing for a file on a slow disk or share, each read of a
// linked file first waits this many milliseconds (KELVARA_READER_TEST_DELAY_MS).
void waitAsTestsAsk(int depth)
{
    const char* delay = std::getenv("KELVARA_READER_TEST_DELAY_MS");
    if (depth > 0 && delay && *delay)
        std::this_thread::sleep_for(milliseconds(std::strtol(delay, nullptr, 10)));
}

// A damaged file may make libmdb crash: no core files for that, and a bound
// on how much memory a runaway read can take. Whoever started us waits for
// the answer; when it is gone (killed us on time-out, or ended), so are we.
void limitThisProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const rlim_t twoGiB = rlim_t(2) << 30;
    const rlimit memory{twoGiB, twoGiB};
    ::setrlimit(RLIMIT_AS, &memory);
}

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Why a linked file was not read, as the words after its name.
support::Failure unread(std::string words)
{
    return {support::FailureKind::Unread, std::move(words)};
}

LinkedFileResult readLinkedFile(const std::string& path, const RunLimits& limits, const std::string& reader)
{
    if (limits.depth + 1 >= kMaxLinkDepth)
        return {std::nullopt, unread("can't be read: the links lead on through too many files, or back in a circle")};
    const auto left = std::chrono::duration_cast<milliseconds>(limits.linkedDeadline() - Clock::now());
    const milliseconds limit = std::min(limits.linkedTimeLimit, left);
    if (limit <= milliseconds(0))
        return {std::nullopt, unread("was not read: the time for reading the database ran out")};
    const support::ChildRun run = support::runChild(
        reader,
        {"--depth", std::to_string(limits.depth + 1), "--time-limit", std::to_string(limit.count()),
         "--linked-time-limit", std::to_string(limits.linkedTimeLimit.count()), path},
        limit, std::size_t(1) << 30, {}, kelvara::schema::jet::readerPasswordInput());
    ReaderReply reply;
    const std::optional<ReaderAnswer> answer = decodeReaderRun(run, reply);
    if (auto failure = describeReaderRun(run, answer, {ReaderRunOf::LinkedFile, path, reader, limit}))
        return {std::nullopt, std::move(failure), answer ? answer->failure : ReaderFailure::Internal};
    return {std::move(reply.snapshot), {}};
}

// Takes the options before FILE; false on anything else.
bool takeOptions(int& argc, char**& argv, RunLimits& limits)
{
    while (argc > 2 && std::strncmp(argv[1], "--", 2) == 0) {
        const std::string option = argv[1];
        const long value = std::strtol(argv[2], nullptr, 10);
        if (option == "--depth")
            limits.depth = static_cast<int>(value);
        else if (option == "--time-limit" && value > 0)
            limits.timeLimit = milliseconds(value);
        else if (option == "--linked-time-limit" && value > 0)
            limits.linkedTimeLimit = milliseconds(value);
        else
            return false;
        argv += 2;
        argc -= 2;
    }
    return argc == 2;
}

// --rows: the frames go out as they are made; when the program has gone
// away (a cancel), so do we.
// --values: the same for the values of a complex field (columns holds the
// field's name).
int streamRows(int answer, const std::string& path, const std::string& table, std::vector<std::string> columns,
               bool complexValues)
{
    const kelvara::schema::jet::FrameSender send = [answer](const std::string& frame) {
        if (!writeAll(answer, frame))
            ::_exit(1);
    };
    try {
        const auto db = kelvara::schema::jet::openDatabase(path, kelvara::schema::jet::OpenFor::Rows);
        if (complexValues)
            kelvara::schema::jet::streamComplexFieldValues(*db, table, columns.front(), send);
        else
            kelvara::schema::jet::streamTableRows(*db, table, columns, send);
        kelvara::schema::jet::wipeReaderPasswords();
    } catch (const JetReadError& e) {
        kelvara::schema::jet::wipeReaderPasswords();
        send(encodeStartFrame(0));
        send(encodeFailureFrame(0, isEncryptionFailure(e.failure())
                                       ? "the file " + encryptedFileWords(e.failure(), e.what())
                                       : std::string("the file is damaged or is not a Jet database")));
    } catch (const std::bad_alloc&) {
        send(encodeFailureFrame(0, "there is not enough memory to read it"));
    } catch (const std::exception& e) {
        send(encodeFailureFrame(0, e.what()));
    }
    ::_exit(0);
}

// What every run does first: limits this process, takes the passwords
// (they come on standard input, from the program, never in our arguments; a
// terminal there is someone trying the reader by hand), and moves the
// answer off standard output, where libmdb's own chatter, wherever it
// prints it, must not get mixed into it. The answer's descriptor, or -1.
int startRun()
{
    limitThisProcess();
    if (!::isatty(STDIN_FILENO))
        kelvara::schema::jet::takeReaderPasswords(STDIN_FILENO);
    const int answer = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return answer;
}

} // namespace

namespace kelvara::schema::jet {

std::string readerProgram()
{
    const std::string self = runningExecutable();
    return self.empty() ? std::string("kelvara-schema-reader") : self;
}

int readerMain(int argc, char** argv, const std::string& reader)
{
    findReaderCodecsBeside(reader);
    const bool values = argc == 5 && std::strcmp(argv[1], "--values") == 0;
    if (values || (argc >= 4 && std::strcmp(argv[1], "--rows") == 0)) {
        const int answer = startRun();
        if (answer < 0)
            return 1;
        return streamRows(answer, argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc), values);
    }
    RunLimits limits;
    if (!takeOptions(argc, argv, limits)) {
        std::fputs("usage: kelvara-schema-reader [--depth N] [--time-limit MS] [--linked-time-limit MS] FILE\n"
                   "       kelvara-schema-reader --rows FILE TABLE [COLUMN...]\n"
                   "       kelvara-schema-reader --values FILE TABLE FIELD\n",
                   stderr);
        return 2;
    }
    const int answer = startRun();
    if (answer < 0)
        return 1;
    waitAsTestsAsk(limits.depth);
    std::string reply;
    try {
        const LinkedFileReader readLinked = [&limits, &reader](const std::string& path) {
            return readLinkedFile(path, limits, reader);
        };
        reply = encodeSnapshotReply(readJetSchema(argv[1], readLinked));
    } catch (const JetReadError& e) {
        reply = encodeFailureReply(e.failure(), e.what());
    } catch (const std::bad_alloc&) {
        reply = encodeFailureReply(ReaderFailure::OutOfMemory, "out of memory");
    } catch (const std::exception& e) {
        reply = encodeFailureReply(ReaderFailure::Internal, e.what());
    }
    kelvara::schema::jet::wipeReaderPasswords();
    // Leave at once: there is nothing left worth tidying up.
    ::_exit(writeAll(answer, reply) ? 0 : 1);
}

} // namespace kelvara::schema::jet
