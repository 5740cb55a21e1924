// kelvara-schema-reader FILE: reads the schema of the Jet database FILE and
// writes it to standard output in the binary form of snapshot_codec.h.
//
// The program starts this for every read, so a file that makes libmdb crash
// or loop costs only this process. It is meant to be started by the program,
// not by people; its standard error carries libmdb's warnings.
#include "schema/jet_schema.h"
#include "schema/snapshot_codec.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

namespace {

// A damaged file may make libmdb crash: no core files for that, and a bound
// on how much memory a runaway read can take.
void limitThisProcess()
{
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

} // namespace

int main(int argc, char** argv)
{
    using namespace kelvara::schema;
    if (argc != 2) {
        std::fputs("usage: kelvara-schema-reader FILE\n", stderr);
        return 2;
    }
    limitThisProcess();
    std::string reply;
    try {
        reply = encodeSnapshotReply(readJetSchema(argv[1]));
    } catch (const JetReadError& e) {
        reply = encodeFailureReply(e.failure(), e.what());
    } catch (const std::bad_alloc&) {
        reply = encodeFailureReply(ReaderFailure::OutOfMemory, "out of memory");
    } catch (const std::exception& e) {
        reply = encodeFailureReply(ReaderFailure::Internal, e.what());
    }
    // Leave at once: there is nothing left worth tidying up.
    ::_exit(writeAll(STDOUT_FILENO, reply) ? 0 : 1);
}
