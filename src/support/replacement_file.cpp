#include "support/replacement_file.h"

#include "support/file_paths.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvara::support {
namespace {

// path with its symbolic links followed to the file they lead to, which
// need not exist yet. Sets errno and returns "" when the links go round.
std::string followLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return path;
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : folderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return {};
}

// What an existing output that is not a regular file is.
const char* notRegularFileKind(mode_t mode)
{
    struct Kind {
        mode_t type;
        const char* text;
    };
    static constexpr Kind kKinds[] = {
        {S_IFDIR, "it is a folder"},
        {S_IFIFO, "it is a named pipe, not a file"},
        {S_IFCHR, "it is a device, not a file"},
        {S_IFBLK, "it is a device, not a file"},
        {S_IFSOCK, "it is a socket, not a file"},
    };
    for (const auto& kind : kKinds)
        if ((mode & S_IFMT) == kind.type)
            return kind.text;
    return "it is not a regular file";
}

// Whether output names keptFile: the same file on disk when both exist,
// else the same resolved path.
bool isSameFile(const std::string& output, const struct stat* outputInfo, const std::string& keptFile)
{
    struct stat kept {};
    const bool keptExists = ::stat(keptFile.c_str(), &kept) == 0;
    if (outputInfo && keptExists)
        return outputInfo->st_dev == kept.st_dev && outputInfo->st_ino == kept.st_ino;
    if (outputInfo || keptExists)
        return false;
    return absolutePath(output) == absolutePath(keptFile);
}

// The temporary file being written, removed when the program is told to
// end before the file is in place. One write at a time registers here.
std::atomic<const char*> gPendingFile{nullptr};
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
struct sigaction gPreviousActions[std::size(kEndSignals)];
bool gHandled[std::size(kEndSignals)]; // not the ones the program ignores (nohup)
struct sigaction gPreviousFileSizeAction;

extern "C" void removePendingFileAndEnd(int signal)
{
    if (const char* path = gPendingFile.exchange(nullptr))
        ::unlink(path);
    // The signal then does what it did before: usually end the program.
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
        if (kEndSignals[i] == signal)
            ::sigaction(signal, &gPreviousActions[i], nullptr);
    ::raise(signal);
}

// The end signals held back while a file is created or put in place, so
// that the file and gPendingFile change together.
class EndSignalsHeld {
public:
    EndSignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : kEndSignals)
            sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~EndSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    EndSignalsHeld(const EndSignalsHeld&) = delete;
    EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// Has the end signals remove the file at path (which must stay valid) until
// releasePendingFile(), and a file-size limit reported as a failed write
// (EFBIG) instead of ending the program meanwhile. False when another write
// already holds the place.
bool guardPendingFile(const char* path)
{
    const char* expected = nullptr;
    if (!gPendingFile.compare_exchange_strong(expected, path))
        return false;
    struct sigaction action {};
    action.sa_handler = removePendingFileAndEnd;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        ::sigaction(kEndSignals[i], nullptr, &gPreviousActions[i]);
        gHandled[i] = gPreviousActions[i].sa_handler != SIG_IGN;
        if (gHandled[i])
            ::sigaction(kEndSignals[i], &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &gPreviousFileSizeAction);
    return true;
}

void releasePendingFile()
{
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
        if (gHandled[i])
            ::sigaction(kEndSignals[i], &gPreviousActions[i], nullptr);
    ::sigaction(SIGXFSZ, &gPreviousFileSizeAction, nullptr);
    gPendingFile.store(nullptr);
}

// A new file beside target, for writing only, opened exclusively: never a
// file that was there before. Its name starts with a dot and ends in a
// random part. Returns -1 with errno set when the folder takes no new file.
int createTemporaryBeside(const std::string& target, std::string& temporary)
{
    const std::string folder = folderOf(target);
    const auto slash = target.find_last_of('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    static thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(8, 'x');
        for (char& c : suffix)
            c = kLetters[random() % (sizeof kLetters - 1)];
        temporary = folder + "/." + base.substr(0, 200) + "." + suffix + ".tmp";
        const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

std::string ReplacementFile::openFailure(const std::string& path, const std::string& reason)
{
    return "Could not open " + quoted(path) + " for writing: " + reason;
}

std::string ReplacementFile::writeFailure(const std::string& path, int error)
{
    return "Could not write to " + quoted(path) + ": " + std::strerror(error);
}

ReplacementFile::ReplacementFile(const std::string& path, const std::vector<KeptFile>& filesKept,
                                 ExistingFile existing, const std::string& existsReason)
    : path_(path), existing_(existing), existsReason_(existsReason.empty() ? "the file exists" : existsReason)
{
    if (path.empty())
        throw ReplacementError(openFailure(path, std::strerror(ENOENT)));
    target_ = followLinks(path);
    if (target_.empty())
        throw ReplacementError(openFailure(path, std::strerror(errno)));
    struct stat info {};
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode))
        throw ReplacementError(openFailure(path, notRegularFileKind(info.st_mode)));
    for (const KeptFile& kept : filesKept)
        if (isSameFile(target_, exists ? &info : nullptr, kept.path))
            throw ReplacementError(openFailure(path, kept.reason));
    if (exists && existing == ExistingFile::Refuse)
        throw ReplacementError(openFailure(path, existsReason_));
    if (exists) {
        // A file no one may write to counts as read-only even for a user
        // the system would let through; one the user may not write isn't
        // replaced either.
        if ((info.st_mode & 0222) == 0)
            throw ReplacementError(openFailure(path, "the file is read-only"));
        if (::access(target_.c_str(), W_OK) != 0)
            throw ReplacementError(openFailure(path, std::strerror(errno)));
    }
    {
        const EndSignalsHeld held;
        fd_ = createTemporaryBeside(target_, temporary_);
        if (fd_ >= 0) {
            pending_ = true;
            guarded_ = guardPendingFile(temporary_.c_str());
        }
    }
    if (fd_ < 0)
        throw ReplacementError(openFailure(path, std::strerror(errno)));
    if (exists) {
        ::fchmod(fd_, info.st_mode & 07777);
        if (info.st_uid != ::geteuid() || info.st_gid != ::getegid())
            (void)!::fchown(fd_, info.st_uid, info.st_gid); // kept where the system allows it
    }
}

ReplacementFile::~ReplacementFile()
{
    discard();
}

int ReplacementFile::takeDescriptor()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void ReplacementFile::release() noexcept
{
    if (guarded_)
        releasePendingFile();
    guarded_ = false;
}

void ReplacementFile::discard() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!pending_)
        return;
    const EndSignalsHeld held;
    ::unlink(temporary_.c_str());
    pending_ = false;
    release();
}

void ReplacementFile::putInPlace()
{
    if (!pending_)
        throw ReplacementError(writeFailure(path_, EBADF));
    // The data on the disk before the name: a crash never leaves a short
    // file under the destination's name.
    const int fd = fd_ >= 0 ? fd_ : ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    const int syncError = errno;
    if (fd >= 0 && fd != fd_)
        ::close(fd);
    if (!synced) {
        discard();
        throw ReplacementError(writeFailure(path_, syncError));
    }
    if (fd_ >= 0) {
        const bool closed = ::close(fd_) == 0;
        const int closeError = errno;
        fd_ = -1;
        if (!closed) {
            discard();
            throw ReplacementError(writeFailure(path_, closeError));
        }
    }
    const EndSignalsHeld held;
    const int renamed = existing_ == ExistingFile::Refuse
                            ? ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE)
                            : ::rename(temporary_.c_str(), target_.c_str());
    if (renamed != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        pending_ = false;
        release();
        throw ReplacementError(error == EEXIST ? openFailure(path_, existsReason_) : writeFailure(path_, error));
    }
    pending_ = false;
    release();
}

} // namespace kelvara::support
