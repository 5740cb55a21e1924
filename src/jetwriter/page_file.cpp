/*
 * Hands out page numbers in sequence and writes each page at its number times the page size, so
 * the order of writes is free.
 */
#include "jetwriter/page_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvara::jetwriter {

std::uint32_t PageFile::allocate()
{
    if (next_ >= kMaxPages)
        throw JetWriteError("Could not write '" + name_ +
                            "': the database would pass 2 GB, the most a Jet 4 file holds.");
    return next_++;
}

void PageFile::write(std::uint32_t page, const Page& bytes)
{
    // Widened before multiplying, so the product isn't formed in 32 bits.
    const off_t at = static_cast<off_t>(page) * static_cast<off_t>(kPageSize);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so it is reported as a full disk.
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            throw JetWriteError("Could not write to '" + name_ + "': " + std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace kelvara::jetwriter
