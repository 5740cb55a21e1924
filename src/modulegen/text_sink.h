// Where generated text goes, one line at a time.
#pragma once

#include "support/replacement_file.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::modulegen {

// A failed write; what() is the description the user sees.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TextSink {
public:
    virtual ~TextSink() = default;
    // Writes one line (UTF-8, without its line end). Throws WriteError.
    virtual void writeLine(std::string_view line) = 0;
};

// Collects the lines as UTF-8 text, each ended by CR LF.
class StringSink : public TextSink {
public:
    void writeLine(std::string_view line) override;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A text file in Windows-1252 with CR LF line ends. A character the code
// page lacks becomes "?".
//
// The lines go into a new file beside the output, which takes the output's
// place only when close() has written all of them: a failed write (a full
// disk, a file-size limit) or the program told to end on the way leaves an
// existing file as it was and no partial file behind. An output that is a
// symbolic link has the file it leads to replaced; a replaced file's
// permission bits carry over.
// A file an output must not replace, and why, as the end of "Could not open
// ... for writing: ".
using KeptFile = support::KeptFile;

class Windows1252FileSink : public TextSink {
public:
    // Prepares to write path. Throws WriteError, with nothing created or
    // changed, when path can't be written: an existing path that is not a
    // regular file (a folder, a named pipe, a device), a read-only file, a
    // folder that can't take a new file, or one of filesKept (the same file
    // through any symbolic link, hard link or relative path). With Refuse,
    // an existing path is refused too, for existsReason.
    explicit Windows1252FileSink(const std::string& path, const std::vector<KeptFile>& filesKept = {},
                                 support::ExistingFile existing = support::ExistingFile::Replace,
                                 const std::string& existsReason = {});
    ~Windows1252FileSink() override;
    Windows1252FileSink(const Windows1252FileSink&) = delete;
    Windows1252FileSink& operator=(const Windows1252FileSink&) = delete;

    // Throws WriteError when the line could not be written; the file will
    // then not replace the output.
    void writeLine(std::string_view line) override;
    // Puts the written file in the output's place. Throws WriteError when
    // the data could not all be written or the file not put in place; the
    // output is then as it was before.
    void close();

private:
    void discard();
    // Writes the lines gathered so far. Throws WriteError.
    void writePending();

    // Lines are gathered into one write of about this many bytes.
    static constexpr std::size_t kPendingLimit = std::size_t(64) << 10;
    // The file is synced to the disk before it takes the output's place;
    // its writeback is started every so many bytes, so that the disk works
    // while the rest is made and the sync waits for the last part only.
    static constexpr std::size_t kWritebackStep = std::size_t(1) << 20;
    std::size_t unsynced_ = 0; // bytes written since writeback was last started

    std::string path_; // as given, for messages
    std::string pending_;
    std::unique_ptr<support::ReplacementFile> file_;
    std::FILE* stream_ = nullptr;
    std::string writeError_; // the first failed write's WriteError, thrown again on every later write
};

// UTF-8 text in Windows-1252; characters it lacks and malformed bytes
// become "?".
std::string ToWindows1252(std::string_view utf8);

} // namespace kelvara::modulegen
