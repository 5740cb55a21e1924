#include "modulegen/text_sink.h"

#include "schema/file_paths.h"
#include "support/replacement_file.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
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

std::string writeFailure(const std::string& path, int error)
{
    return support::ReplacementFile::writeFailure(path, error);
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
    try {
        file_ = std::make_unique<support::ReplacementFile>(path, filesKept);
    } catch (const support::ReplacementError& error) {
        throw WriteError(error.what());
    }
    const int fd = file_->takeDescriptor();
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
        const int error = errno;
        ::close(fd);
        file_.reset();
        throw WriteError(support::ReplacementFile::openFailure(path, std::strerror(error)));
    }
}

Windows1252FileSink::~Windows1252FileSink()
{
    discard();
}

void Windows1252FileSink::discard()
{
    if (stream_)
        std::fclose(stream_);
    stream_ = nullptr;
    file_.reset(); // removes the temporary file
}

void Windows1252FileSink::writeLine(std::string_view line)
{
    if (!stream_)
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
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size() ||
        std::fwrite(kLineEnd.data(), 1, kLineEnd.size(), stream_) != kLineEnd.size()) {
        failure_ = writeFailure(path_, errno);
        throw WriteError(failure_);
    }
}

void Windows1252FileSink::close()
{
    if (!stream_)
        return;
    std::string failure = failure_;
    if (failure.empty() && std::fflush(stream_) != 0)
        failure = writeFailure(path_, errno);
    if (!failure.empty()) {
        discard();
        throw WriteError(failure);
    }
    const bool closed = std::fclose(stream_) == 0;
    const int closeError = errno;
    stream_ = nullptr;
    if (!closed) {
        discard();
        throw WriteError(writeFailure(path_, closeError));
    }
    try {
        file_->putInPlace();
    } catch (const support::ReplacementError& error) {
        file_.reset();
        throw WriteError(error.what());
    }
    file_.reset();
}

} // namespace kelvara::modulegen
