/*
 * Ends each line with CR LF and collects the text in memory or sends it to a Windows-1252 file.
 * For a file, lines gather in pending_, go from there to a stdio stream opened on the replacement
 * file's descriptor, and reach the output's path only through close(). A sink destroyed before
 * close() throws its work away. A failed fwrite is kept in writeError_, which later writes and
 * close() check.
 */
#include "modulegen/text_sink.h"

#include "schema/file_paths.h"
#include "support/replacement_file.h"
#include "support/text_coding.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kelvara::modulegen {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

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
    if (support::isAscii(utf8))
        return std::string(utf8);
    std::optional<std::string> converted = support::utf8ToWindows1252(utf8);
    if (!converted)
        throw WriteError("The Windows-1252 code page is not available on this system");
    return std::move(*converted);
}

Windows1252FileSink::Windows1252FileSink(const std::string& path, const std::vector<KeptFile>& filesKept,
                                         support::ExistingFile existing, const std::string& existsReason)
    : path_(path)
{
    try {
        file_ = std::make_unique<support::ReplacementFile>(path, filesKept, existing, existsReason);
    } catch (const support::ReplacementError& error) {
        throw WriteError(error.what());
    }
    // The descriptor must be closed here from now on: by fclose once fdopen has succeeded, by the
    // close below when it hasn't.
    const int fd = file_->takeDescriptor();
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
        // Saved first, because close may change errno.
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
    // After a finished close() both members are already null, so the destructor's call does
    // nothing.
    if (stream_)
        std::fclose(stream_);
    stream_ = nullptr;
    file_.reset(); // removes the temporary file
}

void Windows1252FileSink::writeLine(std::string_view line)
{
    if (!stream_)
        throw WriteError("The file " + schema::quoted(path_) + " is not open");
    if (!writeError_.empty())
        throw WriteError(writeError_);
    // Most lines are plain ASCII, which needs no conversion and no copy.
    if (support::isAscii(line)) {
        pending_.append(line);
    } else {
        pending_.append(ToWindows1252(line));
    }
    pending_.append(kLineEnd);
    // Checked after the whole line is in: 65,530 bytes pending and a line of 10 with its CR LF go
    // out as one write of 65,540.
    if (pending_.size() >= kPendingLimit)
        writePending();
}

void Windows1252FileSink::writePending()
{
    if (!pending_.empty() && writeError_.empty() &&
        std::fwrite(pending_.data(), 1, pending_.size(), stream_) != pending_.size()) {
        writeError_ = writeFailure(path_, errno);
        pending_.clear();
        throw WriteError(writeError_);
    }
    unsynced_ += pending_.size();
    pending_.clear();
    // Offset 0 with length 0 reaches to the end of the file. The call only starts the writeback,
    // so its result isn't needed.
    if (unsynced_ >= kWritebackStep) {
        // What stdio still holds goes with the next step, or the sync.
        ::sync_file_range(::fileno(stream_), 0, 0, SYNC_FILE_RANGE_WRITE);
        unsynced_ = 0;
    }
}

void Windows1252FileSink::close()
{
    if (!stream_)
        return;
    // The exception can be dropped because writePending has put its message in writeError_; the
    // check below then discards the file before throwing.
    try {
        writePending();
    } catch (const WriteError&) {
    }
    std::string error = writeError_;
    if (error.empty() && std::fflush(stream_) != 0)
        error = writeFailure(path_, errno);
    if (!error.empty()) {
        discard();
        throw WriteError(error);
    }
    const bool closed = std::fclose(stream_) == 0;
    const int closeError = errno;
    // fclose gives up the stream even when it fails, so the pointer is cleared before discard()
    // could close it again.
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
