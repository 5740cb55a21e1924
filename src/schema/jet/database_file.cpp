#include "schema/jet/database_file.h"

#include "schema/jet/jet_schema.h"
#include "schema/jet/row_values.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kelvara::schema::jet {
namespace {

// libmdb reads each page through the stream it holds: a seek to the end (to
// learn the size), a seek to the page and a read. Both streams below are
// stdio streams over a cookie: a position in a file whose size is known from
// the start, moved by seeks; each adds its own read.
template <typename Stream>
class PositionedStream {
protected:
    explicit PositionedStream(off_t size) : size_(size) {}

    // The stdio stream over a new Stream(args...), which it owns, with a
    // buffer of `buffer` bytes; nullptr when stdio can't make one.
    template <typename... Args>
    static std::FILE* openOver(std::size_t buffer, Args&&... args)
    {
        auto* stream = new Stream(std::forward<Args>(args)...);
        const cookie_io_functions_t functions{&Stream::read, nullptr, &PositionedStream::seek,
                                              &PositionedStream::close};
        std::FILE* file = ::fopencookie(stream, "r", functions);
        if (!file) {
            delete stream;
            return nullptr;
        }
        std::setvbuf(file, nullptr, _IOFBF, buffer);
        return file;
    }

    off_t size_;
    off_t position_ = 0;

private:
    static int seek(void* cookie, off64_t* offset, int whence)
    {
        auto* s = static_cast<Stream*>(cookie);
        const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position_ : s->size_;
        if (base + *offset < 0) {
            errno = EINVAL;
            return -1;
        }
        s->position_ = base + *offset;
        *offset = s->position_;
        return 0;
    }

    static int close(void* cookie)
    {
        delete static_cast<Stream*>(cookie);
        return 0;
    }
};

// The rows' stream reads the pages from the mapping of the file, a copy
// each. The kernel maps the file's pages in around each one touched, and they
// count as this process's memory: every so many bytes read, the stream hands
// the mapped pages back (they stay in the page cache), so that a large file
// is never held whole.
class MappedStream : public PositionedStream<MappedStream> {
public:
    static std::FILE* open(const OpenDatabase& db)
    {
        return openOver(kBuffer, static_cast<const char*>(db.mapping), static_cast<off_t>(db.mappedSize));
    }

private:
    friend class PositionedStream<MappedStream>;
    static constexpr std::size_t kBuffer = 4096;
    static constexpr std::size_t kReadBetweenReleases = std::size_t(1) << 20;

    MappedStream(const char* bytes, off_t size) : PositionedStream(size), bytes_(bytes) {}

    static ssize_t read(void* cookie, char* buffer, std::size_t size)
    {
        auto* s = static_cast<MappedStream*>(cookie);
        if (s->position_ >= s->size_)
            return 0;
        // stdio asks for more than libmdb wants (the page after the one it
        // reads); one buffer's worth serves both, and a short read is fine.
        const std::size_t n = std::min({size, kBuffer, static_cast<std::size_t>(s->size_ - s->position_)});
        std::memcpy(buffer, s->bytes_ + s->position_, n);
        s->position_ += static_cast<off_t>(n);
        s->readSinceRelease_ += n;
        if (s->readSinceRelease_ >= kReadBetweenReleases) {
            ::madvise(const_cast<char*>(s->bytes_), static_cast<std::size_t>(s->size_), MADV_DONTNEED);
            s->readSinceRelease_ = 0;
        }
        return static_cast<ssize_t>(n);
    }

    const char* bytes_;
    std::size_t readSinceRelease_ = 0;
};

// The schema's stream: each read a pread at the stream's position (the
// descriptor is the OpenDatabase's, not the stream's).
class PreadStream : public PositionedStream<PreadStream> {
public:
    static std::FILE* open(int fd, off_t size, std::size_t buffer) { return openOver(buffer, fd, size); }

private:
    friend class PositionedStream<PreadStream>;

    PreadStream(int fd, off_t size) : PositionedStream(size), fd_(fd) {}

    static ssize_t read(void* cookie, char* buffer, std::size_t size)
    {
        auto* s = static_cast<PreadStream*>(cookie);
        if (s->position_ >= s->size_)
            return 0;
        for (;;) {
            const ssize_t n = ::pread(s->fd_, buffer, size, s->position_);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0)
                s->position_ += n;
            return n;
        }
    }

    int fd_;
};

} // namespace

PageFile::PageFile(MdbHandle* mdb, int fd, std::uint64_t fileSize)
    : mdb_(mdb), fd_(fd), fileSize_(fileSize), pageSize_(static_cast<std::size_t>(mdb->fmt->pg_size)),
      buffer_(kKept * pageSize_)
{
}

PageFile::PageFile(MdbHandle* mdb)
    : mdb_(mdb), pageSize_(static_cast<std::size_t>(mdb->fmt->pg_size)), buffer_(kKept * pageSize_)
{
    std::FILE* stream = mdb->f->stream;
    if (stream && ::fseeko(stream, 0, SEEK_END) == 0) {
        const off_t size = ::ftello(stream);
        fileSize_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }
}

const unsigned char* PageFile::read(unsigned long page)
{
    for (std::size_t k = 0; k < kKept; ++k)
        if (keptValid_[k] && kept_[k] == page)
            return buffer_.data() + k * pageSize_;
    const std::size_t k = nextSlot_;
    unsigned char* slot = buffer_.data() + k * pageSize_;
    keptValid_[k] = false;
    if (fd_ < 0 || (page != 0 && mdb_->f->db_key != 0)) {
        if (mdb_read_alt_pg(mdb_, page) != static_cast<ssize_t>(pageSize_))
            return nullptr;
        std::memcpy(slot, mdb_->alt_pg_buf, pageSize_);
    } else {
        const std::uint64_t offset = static_cast<std::uint64_t>(page) * pageSize_;
        if (offset > fileSize_)
            return nullptr;
        std::size_t done = 0;
        while (done < pageSize_) {
            const ssize_t n = ::pread(fd_, slot + done, pageSize_ - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return nullptr;
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        std::memset(slot + done, 0, pageSize_ - done);
    }
    kept_[k] = page;
    keptValid_[k] = true;
    nextSlot_ = (k + 1) % kKept;
    return slot;
}

std::optional<PageFile::Row> PageFile::row(std::int32_t pageRow)
{
    const unsigned char* page = read(static_cast<unsigned>(pageRow >> 8));
    if (!page)
        return std::nullopt;
    const unsigned row = static_cast<unsigned>(pageRow) & 0xFF;
    const std::size_t offsets = static_cast<std::size_t>(mdb_->fmt->row_count_offset) + 2 * row;
    constexpr unsigned kOffsetMask = 0x1FFF;
    const std::size_t start = static_cast<std::uint16_t>(le16(page + offsets + 2)) & kOffsetMask;
    const std::size_t end = row == 0 ? pageSize_ : static_cast<std::uint16_t>(le16(page + offsets)) & kOffsetMask;
    if (start >= pageSize_ || start > end || end > pageSize_)
        return std::nullopt;
    return Row{page, start, end - start};
}

std::unique_ptr<OpenDatabase> openDatabase(const std::string& path, OpenFor purpose)
{
    auto db = std::make_unique<OpenDatabase>();
    db->path = path;
    db->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    const bool sized = db->fd >= 0 && ::fstat(db->fd, &st) == 0 && st.st_size > 0;
    if (sized && purpose == OpenFor::Rows) {
        db->mappedSize = static_cast<std::size_t>(st.st_size);
        db->mapping = ::mmap(nullptr, db->mappedSize, PROT_READ, MAP_PRIVATE, db->fd, 0);
    }
    db->mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!db->mdb)
        throw JetReadError(ReaderFailure::NotJetDatabase, "libmdb refused the file");
    std::FILE* stream = nullptr;
    if (db->mapping != MAP_FAILED)
        stream = MappedStream::open(*db);
    else if (sized)
        stream = PreadStream::open(db->fd, st.st_size, static_cast<std::size_t>(db->mdb->fmt->pg_size));
    if (stream) {
        std::fclose(db->mdb->f->stream);
        db->mdb->f->stream = stream;
    }
    db->pages = sized ? PageFile(db->mdb, db->fd, static_cast<std::uint64_t>(st.st_size)) : PageFile(db->mdb);
    if (fileEndsInsidePage(db->mdb))
        db->damage.push_back("the file ends inside page " + std::to_string(filePageCount(db->mdb)) +
                             ": it has been cut short");
    db->catalog = readCatalog(db->mdb, db->damage, purpose == OpenFor::Schema, &db->pages);
    return db;
}

} // namespace kelvara::schema::jet
