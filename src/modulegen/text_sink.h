// Where generated text goes, one line at a time.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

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
class Windows1252FileSink : public TextSink {
public:
    // Opens path for output: a missing file is created, an existing one
    // emptied. Throws WriteError when it can't be opened, and then leaves an
    // existing file as it was.
    explicit Windows1252FileSink(const std::string& path);
    ~Windows1252FileSink() override;
    Windows1252FileSink(const Windows1252FileSink&) = delete;
    Windows1252FileSink& operator=(const Windows1252FileSink&) = delete;

    void writeLine(std::string_view line) override;
    // Flushes and closes the file. Throws WriteError when the data could not
    // all be written.
    void close();

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

// UTF-8 text in Windows-1252; characters it lacks and malformed bytes
// become "?".
std::string ToWindows1252(std::string_view utf8);

} // namespace kelvara::modulegen
