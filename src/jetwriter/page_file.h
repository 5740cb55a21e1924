// The file being written, page by page: page numbers handed out in order
// and pages written where they belong (not necessarily in that order).
// A Jet 4 file holds at most 2 GB: a page past that is refused.
#pragma once

#include "jetwriter/page_bytes.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kelvara::jetwriter {

// A failure of the whole write; what() is the sentence the user sees.
class JetWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::uint32_t kMaxPages = static_cast<std::uint32_t>(kMaxFileSize / kPageSize);

class PageFile {
public:
    // fd: an empty file open for writing (not closed here); name for messages.
    PageFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

    // The next page number; throws JetWriteError past 2 GB.
    std::uint32_t allocate();
    // Writes a page that allocate() gave; throws JetWriteError when the system refuses.
    void write(std::uint32_t page, const Page& bytes);

    std::uint32_t pageCount() const { return next_; }
    const std::string& name() const { return name_; }

private:
    int fd_;
    std::string name_;
    std::uint32_t next_ = 0;
};

} // namespace kelvara::jetwriter
