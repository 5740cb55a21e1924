#include "schema/schema_reader.h"

#include "schema/file_paths.h"
#include "schema/passwords.h"
#include "schema/reader_module.h"
#include "schema/reader_run.h"
#include "schema/snapshot_codec.h"
#include "support/heap_pages.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace kelvara::schema {
namespace {

constexpr const char* kReaderName = "kelvara-schema-reader";

bool isExecutableFile(const std::string& path)
{
    return isRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

// The reader asked for by the options or the environment; empty: the
// program's own.
std::string askedForReader(const ReaderOptions& options)
{
    if (!options.readerExecutable.empty())
        return options.readerExecutable;
    const char* fromEnvironment = std::getenv("KELVARA_SCHEMA_READER");
    return fromEnvironment ? fromEnvironment : "";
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
    if (std::string asked = askedForReader(options); !asked.empty())
        return asked;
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

namespace {

// The reader's allocations go on huge pages where the system gives them on
// request (transparent huge pages in "madvise" mode, the default of many
// systems): a big schema's read spent a fifth of its time in the faults of
// 4 KiB pages. Only for a big file: a small heap can land on a huge page
// too, which would then count 2 MiB. The C library takes the setting as
// the process starts; a setting of the user's own is left as it is.
std::vector<std::string> readerEnvironment(const std::string& path)
{
    constexpr off_t kBigFile = off_t(8) << 20;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || st.st_size < kBigFile)
        return {};
    constexpr std::string_view kHugePages = "glibc.malloc.hugetlb=1";
    const char* own = std::getenv("GLIBC_TUNABLES");
    if (!own || !*own)
        return {"GLIBC_TUNABLES=" + std::string(kHugePages)};
    if (std::string_view(own).find("glibc.malloc.hugetlb=") != std::string_view::npos)
        return {};
    return {"GLIBC_TUNABLES=" + std::string(own) + ":" + std::string(kHugePages)};
}

// The reader module beside the default reader program, or nothing when
// another reader was asked for.
std::string readerModuleFor(const std::string& reader, const ReaderOptions& options)
{
    if (!askedForReader(options).empty() || reader.find('/') == std::string::npos)
        return {};
    const std::string module = folderOf(reader) + "/" + kReaderModuleName;
    return isRegularFile(module) ? module : std::string();
}

// In the copy of this process: the module's reader with these arguments;
// the reader program in its place when the module can't be loaded. Its
// functions and its libraries' are bound as they are first called, as the
// program's would be (on nwind.mdb 2% fewer instructions than binding all).
int runReaderModule(const std::string& module, const std::string& reader, std::vector<std::string> args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(reader.c_str()));
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (void* library = ::dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL))
        if (auto* entry = reinterpret_cast<ReaderModuleEntry*>(::dlsym(library, kReaderModuleEntry)))
            return entry(static_cast<int>(argv.size() - 1), argv.data(), reader.c_str());
    ::execv(reader.c_str(), argv.data());
    return 127; // as a spawn that could not start it reports
}

} // namespace

Snapshot readSnapshot(const std::string& path, const ReaderOptions& options)
{
    checkDatabasePath(path);
    const std::string reader = schemaReaderExecutable(options);
    std::string passwords = passwordInputForReader();
    const std::vector<std::string> args{"--time-limit", std::to_string(options.timeLimit.count()),
                                        "--linked-time-limit", std::to_string(options.linkedFileTimeLimit.count()),
                                        path};
    const std::vector<std::string> environment = readerEnvironment(path);
    const std::string module = options.forkReader && environment.empty() ? readerModuleFor(reader, options) : "";
    const support::ChildRun run =
        module.empty()
            ? support::runChild(reader, args, options.timeLimit, options.answerLimit, environment, passwords)
            : support::runForkedChild([&] { return runReaderModule(module, reader, args); }, options.timeLimit,
                                      options.answerLimit, passwords);
    wipeText(passwords);
    // The snapshot takes about eight times the bytes of its answer.
    constexpr std::size_t kBigAnswer = std::size_t(256) << 10;
    if (options.bigSnapshotOnHugePages && run.output.size() >= kBigAnswer)
        support::reserveHugePageHeap(run.output.size() * 10);
    ReaderReply reply;
    const std::optional<ReaderAnswer> answer = decodeReaderRun(run, reply);
    if (const auto unread = describeReaderRun(run, answer, {ReaderRunOf::OpenedFile, path, reader, options.timeLimit})) {
        if (answer && answer->failure == ReaderFailure::NeedsPassword)
            throw PasswordError(PasswordError::Kind::Needed, path, unread->message);
        if (answer && answer->failure == ReaderFailure::WrongPassword)
            throw PasswordError(PasswordError::Kind::Wrong, path, unread->message);
        throw SchemaError(unread->message);
    }
    reply.snapshot.name = path;
    return std::move(reply.snapshot);
}

std::vector<PasswordError> linkedFilePasswordErrors(const Snapshot& snapshot)
{
    std::vector<PasswordError> wanted;
    for (const LockedLinkedFile& locked : snapshot.lockedLinkedFiles) {
        const ReaderFailure failure = locked.passwordWrong ? ReaderFailure::WrongPassword : ReaderFailure::NeedsPassword;
        wanted.emplace_back(locked.passwordWrong ? PasswordError::Kind::Wrong : PasswordError::Kind::Needed,
                            locked.path, encryptedFileSentence(locked.path, failure), snapshot.name);
    }
    return wanted;
}

} // namespace kelvara::schema
