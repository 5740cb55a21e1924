#include "schema/schema_reader.h"

#include "schema/file_paths.h"
#include "schema/reader_process.h"
#include "schema/snapshot_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kelvara::schema {
namespace {

constexpr const char* kReaderName = "kelvara-schema-reader";

std::string damaged(const std::string& path, const std::string& what = {})
{
    std::string text = "The file " + quoted(path) + " " + kDamagedFile;
    if (!what.empty())
        text += " (" + what + ")";
    return text + ".";
}

bool isExecutableFile(const std::string& path)
{
    return isRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string describeOpenFailure(const std::string& path, int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "Could not find file " + quoted(path) + ".";
    case EACCES:
    case EPERM:
        return "The file " + quoted(path) + " can't be opened: you are not allowed to read it.";
    case EISDIR:
        return quoted(path) + " is a folder, not a database file.";
    default:
        return "The file " + quoted(path) + " can't be opened: " + std::strerror(error) + ".";
    }
}

void checkDatabasePath(const std::string& path)
{
    if (path.empty())
        throw SchemaError("No database file was named.");
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        throw SchemaError(describeOpenFailure(path, errno));
    if (S_ISDIR(st.st_mode))
        throw SchemaError(describeOpenFailure(path, EISDIR));
    if (!S_ISREG(st.st_mode))
        throw SchemaError(quoted(path) + " is not a database file (it is a device, pipe or socket).");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw SchemaError(describeOpenFailure(path, errno));
    ::close(fd);
    if (st.st_size == 0)
        throw SchemaError("The file " + quoted(path) + " is empty; it is not a Jet database.");
}

std::string schemaReaderExecutable(const ReaderOptions& options)
{
    if (!options.readerExecutable.empty())
        return options.readerExecutable;
    if (const char* fromEnvironment = std::getenv("KELVARA_SCHEMA_READER"); fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    const std::string self = runningExecutable();
    if (self.empty())
        return kReaderName; // searched on PATH by the spawn
    const std::string folder = folderOf(self);
    const std::string beside = folder + "/" + kReaderName;
    if (isExecutableFile(beside))
        return beside;
    const std::string installed = folder + "/../libexec/kelvara-wizard/" + kReaderName;
    if (isExecutableFile(installed))
        return installed;
    return beside; // reported as missing by the spawn
}

Snapshot readSnapshot(const std::string& path, const ReaderOptions& options)
{
    checkDatabasePath(path);
    const std::string reader = schemaReaderExecutable(options);
    const ChildRun run = runChild(reader, {path}, options.timeLimit, options.answerLimit);

    switch (run.outcome) {
    case ChildOutcome::CouldNotStart:
        throw SchemaError("The schema reader " + quoted(reader) + " could not be started: " +
                          std::strerror(run.error) + ".");
    case ChildOutcome::TimedOut:
    case ChildOutcome::Signalled:
    case ChildOutcome::TooMuchOutput:
        throw SchemaError(damaged(path, killedReaderNote(run.outcome, options.timeLimit)));
    case ChildOutcome::Exited:
        break;
    }
    ReaderReply reply;
    try {
        reply = decodeReply(run.output);
    } catch (const CodecError&) {
        if (run.exitStatus != 0 && run.output.empty())
            throw SchemaError("The schema reader " + quoted(reader) + " stopped with status " +
                              std::to_string(run.exitStatus) + " while reading " + quoted(path) + ".");
        throw SchemaError(damaged(path, kGarbledAnswerNote));
    }
    switch (reply.failure) {
    case ReaderFailure::None:
        break;
    case ReaderFailure::NotJetDatabase:
        throw SchemaError(damaged(path));
    case ReaderFailure::OutOfMemory:
        throw SchemaError("There is not enough memory to read the file " + quoted(path) + ".");
    case ReaderFailure::Internal:
        throw SchemaError(damaged(path, reply.detail));
    }
    reply.snapshot.name = path;
    return std::move(reply.snapshot);
}

} // namespace kelvara::schema
