#include "modulegen/text_sink.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <sys/stat.h>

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

std::string reasonFor(int error)
{
    switch (error) {
    case EISDIR:
        return "it is a folder";
    case ENOENT:
    case ENOTDIR:
        return "the folder does not exist";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EROFS:
        return "the disk is read-only";
    case ENOSPC:
        return "the disk is full";
    default:
        return std::strerror(error);
    }
}

// A file no one may write to (mode bits without any w) counts as read-only
// even for a user the system would let through.
bool isReadOnlyFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0;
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

Windows1252FileSink::Windows1252FileSink(const std::string& path) : path_(path)
{
    if (isReadOnlyFile(path))
        throw WriteError("Could not open \"" + path + "\" for writing: the file is read-only");
    // "w" truncates only a file it could open for writing, so a read-only
    // file or a folder is left as it was.
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        throw WriteError("Could not open \"" + path + "\" for writing: " + reasonFor(errno));
}

Windows1252FileSink::~Windows1252FileSink()
{
    if (file_)
        std::fclose(file_);
}

void Windows1252FileSink::writeLine(std::string_view line)
{
    if (!file_)
        throw WriteError("The file \"" + path_ + "\" is not open");
    // Most lines are plain ASCII, which needs no conversion and no copy.
    std::string converted;
    std::string_view bytes = line;
    if (!isAscii(line)) {
        converted = ToWindows1252(line);
        bytes = converted;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fwrite(kLineEnd.data(), 1, kLineEnd.size(), file_) != kLineEnd.size())
        throw WriteError("Could not write to \"" + path_ + "\": " + reasonFor(errno));
}

void Windows1252FileSink::close()
{
    if (!file_)
        return;
    const bool flushed = std::fflush(file_) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file_) == 0;
    const int closeError = errno;
    file_ = nullptr;
    if (!flushed || !closed)
        throw WriteError("Could not write to \"" + path_ + "\": " + reasonFor(flushed ? closeError : flushError));
}

} // namespace kelvara::modulegen
