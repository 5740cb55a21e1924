#include "schema/jet/database_file.h"

#include "schema/jet/jet_schema.h"
#include "schema/jet/reader_passwords.h"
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

// The pages of an encrypted file, for a stream that reads at any position:
// the page that holds it is fetched whole, decrypted and kept for the reads
// that follow; a read ends at the end of its page (stdio takes a short read).
class DecryptedPages {
public:
    DecryptedPages(const PageCipher* cipher, std::size_t pageSize) : cipher_(cipher), page_(pageSize) {}

    bool active() const { return cipher_ != nullptr; }

    // fetch(offset, bytes, n) copies the file's n bytes at offset; false
    // when it can't.
    template <typename Fetch>
    ssize_t read(off_t position, off_t fileSize, char* buffer, std::size_t size, const Fetch& fetch)
    {
        const std::size_t pageSize = page_.size();
        const auto number = static_cast<unsigned long>(static_cast<std::uint64_t>(position) / pageSize);
        const off_t start = static_cast<off_t>(number) * static_cast<off_t>(pageSize);
        if (!kept_ || keptNumber_ != number) {
            kept_ = false;
            const std::size_t length = static_cast<std::size_t>(std::min<off_t>(pageSize, fileSize - start));
            if (!fetch(start, page_.data(), length))
                return -1;
            std::memset(page_.data() + length, 0, pageSize - length);
            cipher_->decrypt(number, page_.data(), pageSize);
            keptNumber_ = number;
            keptLength_ = length;
            kept_ = true;
        }
        const std::size_t inPage = static_cast<std::size_t>(position - start);
        const std::size_t n = std::min(size, keptLength_ - inPage);
        std::memcpy(buffer, page_.data() + inPage, n);
        return static_cast<ssize_t>(n);
    }

private:
    const PageCipher* cipher_;
    std::vector<unsigned char> page_;
    unsigned long keptNumber_ = 0;
    std::size_t keptLength_ = 0;
    bool kept_ = false;
};

// Reads n bytes at offset with pread; false on an error or an early end.
bool preadFully(int fd, unsigned char* bytes, std::size_t n, off_t offset)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, bytes + done, n - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The rows' stream reads the pages from the mapping of the file, a copy
// each. The kernel maps the file's pages in around each one touched, and they
// count as this process's memory: every so many bytes read, the stream hands
// the mapped pages back (they stay in the page cache), so that a large file
// is never held whole.
class MappedStream : public PositionedStream<MappedStream> {
public:
    static std::FILE* open(const OpenDatabase& db, std::size_t pageSize)
    {
        return openOver(kBuffer, static_cast<const char*>(db.mapping), static_cast<off_t>(db.mappedSize),
                        db.cipher.get(), pageSize);
    }

private:
    friend class PositionedStream<MappedStream>;
    static constexpr std::size_t kBuffer = 4096;
    static constexpr std::size_t kReadBetweenReleases = std::size_t(1) << 20;

    MappedStream(const char* bytes, off_t size, const PageCipher* cipher, std::size_t pageSize)
        : PositionedStream(size), bytes_(bytes), decrypted_(cipher, pageSize)
    {
    }

    static ssize_t read(void* cookie, char* buffer, std::size_t size)
    {
        auto* s = static_cast<MappedStream*>(cookie);
        if (s->position_ >= s->size_)
            return 0;
        // stdio asks for more than libmdb wants (the page after the one it
        // reads); one buffer's worth serves both, and a short read is fine.
        std::size_t n = std::min({size, kBuffer, static_cast<std::size_t>(s->size_ - s->position_)});
        if (s->decrypted_.active()) {
            const auto copy = [s](off_t offset, unsigned char* bytes, std::size_t length) {
                std::memcpy(bytes, s->bytes_ + offset, length);
                return true;
            };
            n = static_cast<std::size_t>(s->decrypted_.read(s->position_, s->size_, buffer, n, copy));
        } else {
            std::memcpy(buffer, s->bytes_ + s->position_, n);
        }
        s->position_ += static_cast<off_t>(n);
        s->readSinceRelease_ += n;
        if (s->readSinceRelease_ >= kReadBetweenReleases) {
            ::madvise(const_cast<char*>(s->bytes_), static_cast<std::size_t>(s->size_), MADV_DONTNEED);
            s->readSinceRelease_ = 0;
        }
        return static_cast<ssize_t>(n);
    }

    const char* bytes_;
    DecryptedPages decrypted_;
    std::size_t readSinceRelease_ = 0;
};

// The schema's stream: each read a pread at the stream's position (the
// descriptor is the OpenDatabase's, not the stream's).
class PreadStream : public PositionedStream<PreadStream> {
public:
    static std::FILE* open(int fd, off_t size, std::size_t pageSize, const PageCipher* cipher)
    {
        return openOver(pageSize, fd, size, cipher, pageSize);
    }

private:
    friend class PositionedStream<PreadStream>;

    PreadStream(int fd, off_t size, const PageCipher* cipher, std::size_t pageSize)
        : PositionedStream(size), fd_(fd), decrypted_(cipher, pageSize)
    {
    }

    static ssize_t read(void* cookie, char* buffer, std::size_t size)
    {
        auto* s = static_cast<PreadStream*>(cookie);
        if (s->position_ >= s->size_)
            return 0;
        if (s->decrypted_.active()) {
            const auto fetch = [s](off_t offset, unsigned char* bytes, std::size_t length) {
                return preadFully(s->fd_, bytes, length, offset);
            };
            const ssize_t n = s->decrypted_.read(s->position_, s->size_, buffer, size, fetch);
            if (n > 0)
                s->position_ += n;
            return n;
        }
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
    DecryptedPages decrypted_;
};

} // namespace

PageFile::PageFile(MdbHandle* mdb, int fd, std::uint64_t fileSize, const PageCipher* cipher)
    : mdb_(mdb), fd_(fd), cipher_(cipher), fileSize_(fileSize), pageSize_(static_cast<std::size_t>(mdb->fmt->pg_size)),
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
        if (cipher_)
            cipher_->decrypt(page, slot, pageSize_);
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

namespace {

// The header page's first bytes: what an encrypted file keeps there.
constexpr std::size_t kHeaderRead = 4096;

// Checks the reader's password for the file against its header and returns
// what decrypts its pages (null for a file that isn't encrypted); throws
// JetReadError when there is no password, a wrong one, or an unknown scheme.
std::unique_ptr<const PageCipher> openPagesOf(const OpenDatabase& db, std::uint64_t fileSize)
{
    std::string header(static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kHeaderRead)), '\0');
    if (!preadFully(db.fd, reinterpret_cast<unsigned char*>(header.data()), header.size(), 0))
        return nullptr; // libmdb says what is wrong with it
    PageAccess access = openPages(header, readerPasswordFor(db.path));
    switch (access.result) {
    case PageAccess::Result::Open:
        return std::move(access.cipher);
    case PageAccess::Result::NeedsPassword:
        throw JetReadError(ReaderFailure::NeedsPassword, "the file is encrypted with a password");
    case PageAccess::Result::WrongPassword:
        throw JetReadError(ReaderFailure::WrongPassword, "the password is not right");
    case PageAccess::Result::UnknownScheme:
        break;
    }
    throw JetReadError(ReaderFailure::UnknownEncryption, access.scheme);
}

} // namespace

std::unique_ptr<OpenDatabase> openDatabase(const std::string& path, OpenFor purpose)
{
    auto db = std::make_unique<OpenDatabase>();
    db->path = path;
    db->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    const bool sized = db->fd >= 0 && ::fstat(db->fd, &st) == 0 && st.st_size > 0;
    if (sized)
        db->cipher = openPagesOf(*db, static_cast<std::uint64_t>(st.st_size));
    if (sized && purpose == OpenFor::Rows) {
        db->mappedSize = static_cast<std::size_t>(st.st_size);
        db->mapping = ::mmap(nullptr, db->mappedSize, PROT_READ, MAP_PRIVATE, db->fd, 0);
    }
    db->mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!db->mdb)
        throw JetReadError(ReaderFailure::NotJetDatabase, "libmdb refused the file");
    std::FILE* stream = nullptr;
    const auto pageSize = static_cast<std::size_t>(db->mdb->fmt->pg_size);
    if (db->mapping != MAP_FAILED)
        stream = MappedStream::open(*db, pageSize);
    else if (sized)
        stream = PreadStream::open(db->fd, st.st_size, pageSize, db->cipher.get());
    if (db->cipher && !stream)
        throw JetReadError(ReaderFailure::OutOfMemory, "no stream for the decrypted pages");
    if (stream) {
        std::fclose(db->mdb->f->stream);
        db->mdb->f->stream = stream;
    }
    // The key at 0x3E marks the file as encrypted; libmdb would take it for
    // its own page coding.
    if (db->cipher)
        db->mdb->f->db_key = 0;
    db->pages = sized ? PageFile(db->mdb, db->fd, static_cast<std::uint64_t>(st.st_size), db->cipher.get())
                      : PageFile(db->mdb);
    if (fileEndsInsidePage(db->mdb))
        db->damage.push_back("the file ends inside page " + std::to_string(filePageCount(db->mdb)) +
                             ": it has been cut short");
    db->catalog = readCatalog(db->mdb, db->damage, purpose == OpenFor::Schema, &db->pages);
    return db;
}

} // namespace kelvara::schema::jet
