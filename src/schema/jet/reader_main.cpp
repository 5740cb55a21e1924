// kelvara-schema-reader [--depth N] FILE: reads the schema of the Jet
// database FILE and writes it to standard output in the binary form of
// snapshot_codec.h.
// kelvara-schema-reader --rows FILE TABLE [COLUMN...]: streams the rows of
// TABLE (those columns, in that order) as the row frames of row_codec.h.
//
// The program starts this for every read, so a file that makes libmdb crash
// or loop costs only this process. A linked file is read the same way, by
// another process of this program, so that a damaged linked file fails only
// the tables linked to it. It is meant to be started by the program, not by
// people; its standard error carries libmdb's warnings.
#include "schema/file_paths.h"
#include "schema/jet/jet_schema.h"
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
#include <new>
#include <vector>

namespace {

using namespace kelvara::schema;
namespace support = kelvara::support;

// Links are followed through at most this many files (a link may also lead
// back to the file it came from).
constexpr int kMaxLinkDepth = 4;
constexpr std::chrono::seconds kLinkedFileTimeLimit{10};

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

std::string thisProgram()
{
    const std::string self = runningExecutable();
    return self.empty() ? std::string("kelvara-schema-reader") : self;
}

LinkedFileResult readLinkedFile(const std::string& path, int depth)
{
    if (depth + 1 >= kMaxLinkDepth)
        return {std::nullopt, "can't be read: the links lead on through too many files, or back in a circle"};
    const std::string reader = thisProgram();
    const support::ChildRun run =
        support::runChild(reader, {"--depth", std::to_string(depth + 1), path}, kLinkedFileTimeLimit);
    ReaderReply reply;
    const std::optional<ReaderAnswer> answer = decodeReaderRun(run, reply);
    if (auto problem = describeReaderRun(run, answer, {ReaderRunOf::LinkedFile, path, reader, kLinkedFileTimeLimit}))
        return {std::nullopt, std::move(*problem)};
    return {std::move(reply.snapshot), {}};
}

// --rows: the frames go out as they are made; when the program has gone
// away (a cancel), so do we.
int streamRows(int answer, const std::string& path, const std::string& table, std::vector<std::string> columns)
{
    const kelvara::schema::jet::FrameSender send = [answer](const std::string& frame) {
        if (!writeAll(answer, frame))
            ::_exit(1);
    };
    try {
        const auto db = kelvara::schema::jet::openDatabase(path);
        kelvara::schema::jet::streamTableRows(*db, table, columns, send);
    } catch (const JetReadError&) {
        send(encodeStartFrame(0));
        send(encodeFailureFrame(0, "the file is damaged or is not a Jet database"));
    } catch (const std::bad_alloc&) {
        send(encodeFailureFrame(0, "there is not enough memory to read it"));
    } catch (const std::exception& e) {
        send(encodeFailureFrame(0, e.what()));
    }
    ::_exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--rows") == 0) {
        limitThisProcess();
        const int answer = ::dup(STDOUT_FILENO);
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        if (answer < 0)
            return 1;
        return streamRows(answer, argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
    }
    int depth = 0;
    if (argc == 4 && std::strcmp(argv[1], "--depth") == 0) {
        depth = std::atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc != 2) {
        std::fputs("usage: kelvara-schema-reader [--depth N] FILE\n"
                   "       kelvara-schema-reader --rows FILE TABLE [COLUMN...]\n",
                   stderr);
        return 2;
    }
    limitThisProcess();
    // The answer goes to the standard output we were given; libmdb's own
    // chatter, wherever it prints it, must not get mixed into it.
    const int answer = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    if (answer < 0)
        return 1;
    std::string reply;
    try {
        const LinkedFileReader readLinked = [depth](const std::string& path) { return readLinkedFile(path, depth); };
        reply = encodeSnapshotReply(readJetSchema(argv[1], readLinked));
    } catch (const JetReadError& e) {
        reply = encodeFailureReply(e.failure(), e.what());
    } catch (const std::bad_alloc&) {
        reply = encodeFailureReply(ReaderFailure::OutOfMemory, "out of memory");
    } catch (const std::exception& e) {
        reply = encodeFailureReply(ReaderFailure::Internal, e.what());
    }
    // Leave at once: there is nothing left worth tidying up.
    ::_exit(writeAll(answer, reply) ? 0 : 1);
}
