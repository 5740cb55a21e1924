#include "modulegen/text_sink.h"

#include "schema/file_paths.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvara::modulegen {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool isAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Past the malformed or unmappable sequence at in: its lead byte and the
// continuation bytes that follow it.
std::size_t sequenceLength(const char* in, std::size_t left)
{
    std::size_t n = 1;
    while (n < left && n < 4 && (static_cast<unsigned char>(in[n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

class Converter {
public:
    Converter() : cd_(iconv_open("WINDOWS-1252", "UTF-8")) {}
    ~Converter()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string convert(std::string_view utf8)
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw WriteError("The Windows-1252 code page is not available on this system");
        std::string out(utf8.size(), '\0'); // never more bytes than the input
        char* in = const_cast<char*>(utf8.data());
        std::size_t inLeft = utf8.size();
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1))
                break;
            if (errno == E2BIG)
                throw WriteError("Text could not be converted to Windows-1252");
            // EILSEQ or EINVAL: a character the code page lacks, or bytes that
            // are no UTF-8.
            const std::size_t skip = sequenceLength(in, inLeft);
            in += skip;
            inLeft -= skip;
            *outPtr++ = '?';
            --outLeft;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t cd_;
};

std::string openFailure(const std::string& path, const std::string& reason)
{
    return "Could not open " + schema::quoted(path) + " for writing: " + reason;
}

std::string writeFailure(const std::string& path, int error)
{
    return "Could not write to " + schema::quoted(path) + ": " + std::strerror(error);
}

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
        path = target.front() == '/' ? target : schema::folderOf(path) + "/" + target;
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
    return schema::absolutePath(output) == schema::absolutePath(keptFile);
}

// The temporary file being written, removed when the program is told to
// end before the file is in place. One write at a time registers here.
std::atomic<const char*> gPendingFile{nullptr};
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
struct sigaction gPreviousActions[std::size(kEndSignals)];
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
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
        ::sigaction(kEndSignals[i], &action, &gPreviousActions[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &gPreviousFileSizeAction);
    return true;
}

void releasePendingFile()
{
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
        ::sigaction(kEndSignals[i], &gPreviousActions[i], nullptr);
    ::sigaction(SIGXFSZ, &gPreviousFileSizeAction, nullptr);
    gPendingFile.store(nullptr);
}

// A new file beside target, for writing only, opened exclusively: never a
// file that was there before. Its name starts with a dot and ends in a
// random part. Returns -1 with errno set when the folder takes no new file.
int createTemporaryBeside(const std::string& target, std::string& temporary)
{
    const std::string folder = schema::folderOf(target);
    const auto slash = target.find_last_of('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    static thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(8, 'x');
        for (char& c : suffix)
            c = kLetters[random() % (sizeof kLetters - 1)];
        temporary = folder + "/." + base.substr(0, 200) + "." + suffix + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

void StringSink::writeLine(std::string_view line)
{
    text_.append(line);
    text_.append(kLineEnd);
}

std::string ToWindows1252(std::string_view utf8)
{
    if (isAscii(utf8))
        return std::string(utf8);
    thread_local Converter converter;
    return converter.convert(utf8);
}

Windows1252FileSink::Windows1252FileSink(const std::string& path, const std::vector<KeptFile>& filesKept)
    : path_(path)
{
    target_ = followLinks(path);
    if (target_.empty())
        throw WriteError(openFailure(path, std::strerror(errno)));
    struct stat info {};
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode))
        throw WriteError(openFailure(path, notRegularFileKind(info.st_mode)));
    for (const KeptFile& kept : filesKept)
        if (isSameFile(target_, exists ? &info : nullptr, kept.path))
            throw WriteError(openFailure(path, kept.reason));
    if (exists) {
        // A file no one may write to counts as read-only even for a user
        // the system would let through; one the user may not write isn't
        // replaced either.
        if ((info.st_mode & 0222) == 0)
            throw WriteError(openFailure(path, "the file is read-only"));
        if (::access(target_.c_str(), W_OK) != 0)
            throw WriteError(openFailure(path, std::strerror(errno)));
    }
    int fd = -1;
    {
        const EndSignalsHeld held;
        fd = createTemporaryBeside(target_, temporary_);
        if (fd >= 0)
            guarded_ = guardPendingFile(temporary_.c_str());
    }
    if (fd < 0)
        throw WriteError(openFailure(path, std::strerror(errno)));
    if (exists) {
        ::fchmod(fd, info.st_mode & 07777);
        if (info.st_uid != ::geteuid() || info.st_gid != ::getegid())
            (void)!::fchown(fd, info.st_uid, info.st_gid); // kept where the system allows it
    }
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        const int error = errno;
        ::close(fd);
        removeTemporary();
        throw WriteError(openFailure(path, std::strerror(error)));
    }
}

Windows1252FileSink::~Windows1252FileSink()
{
    discard();
}

void Windows1252FileSink::discard()
{
    if (!file_)
        return;
    std::fclose(file_);
    file_ = nullptr;
    removeTemporary();
}

void Windows1252FileSink::removeTemporary()
{
    const EndSignalsHeld held;
    ::unlink(temporary_.c_str());
    release();
}

void Windows1252FileSink::release()
{
    if (guarded_)
        releasePendingFile();
    guarded_ = false;
}

void Windows1252FileSink::writeLine(std::string_view line)
{
    if (!file_)
        throw WriteError("The file " + schema::quoted(path_) + " is not open");
    if (!failure_.empty())
        throw WriteError(failure_);
    // Most lines are plain ASCII, which needs no conversion and no copy.
    std::string converted;
    std::string_view bytes = line;
    if (!isAscii(line)) {
        converted = ToWindows1252(line);
        bytes = converted;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fwrite(kLineEnd.data(), 1, kLineEnd.size(), file_) != kLineEnd.size()) {
        failure_ = writeFailure(path_, errno);
        throw WriteError(failure_);
    }
}

void Windows1252FileSink::close()
{
    if (!file_)
        return;
    std::string failure = failure_;
    if (failure.empty() && (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0))
        failure = writeFailure(path_, errno);
    if (!failure.empty()) {
        discard();
        throw WriteError(failure);
    }
    const bool closed = std::fclose(file_) == 0;
    const int closeError = errno;
    file_ = nullptr;
    if (!closed) {
        removeTemporary();
        throw WriteError(writeFailure(path_, closeError));
    }
    const EndSignalsHeld held;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        removeTemporary();
        throw WriteError(writeFailure(path_, error));
    }
    release();
}

} // namespace kelvara::modulegen
