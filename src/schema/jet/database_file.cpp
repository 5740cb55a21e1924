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

namespace kelvara::schema::jet {
namespace {

// libmdb reads each page through the stream it holds: a seek to the end (to
// learn the size), a seek to the page and a read. This stream reads them
// from the mapping of the file, a copy each. The kernel maps the file's pages
// in around each one touched, and they count as this process's memory: every
// so many bytes read, the stream hands the mapped pages back (they stay in
// the page cache), so that a large file is never held whole.
class MappedStream {
public:
    static std::FILE* open(const OpenDatabase& db)
    {
        auto* stream = new MappedStream(static_cast<const char*>(db.mapping), static_cast<off_t>(db.mappedSize));
        const cookie_io_functions_t functions{&MappedStream::read, nullptr, &MappedStream::seek, &MappedStream::close};
        std::FILE* file = ::fopencookie(stream, "r", functions);
        if (!file) {
            delete stream;
            return nullptr;
        }
        std::setvbuf(file, nullptr, _IOFBF, kBuffer);
        return file;
    }

private:
    static constexpr std::size_t kBuffer = 4096;
    static constexpr std::size_t kReadBetweenReleases = std::size_t(1) << 20;

    MappedStream(const char* bytes, off_t size) : bytes_(bytes), size_(size) {}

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

    static int seek(void* cookie, off64_t* offset, int whence)
    {
        auto* s = static_cast<MappedStream*>(cookie);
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
        delete static_cast<MappedStream*>(cookie);
        return 0;
    }

    const char* bytes_;
    off_t size_;
    off_t position_ = 0;
    std::size_t readSinceRelease_ = 0;
};

} // namespace

std::unique_ptr<OpenDatabase> openDatabase(const std::string& path, OpenFor purpose)
{
    auto db = std::make_unique<OpenDatabase>();
    db->path = path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
        db->mappedSize = static_cast<std::size_t>(st.st_size);
        db->mapping = ::mmap(nullptr, db->mappedSize, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    if (fd >= 0)
        ::close(fd);
    db->mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!db->mdb)
        throw JetReadError(ReaderFailure::NotJetDatabase, "libmdb refused the file");
    if (db->mapping != MAP_FAILED) {
        if (std::FILE* stream = MappedStream::open(*db)) {
            std::fclose(db->mdb->f->stream);
            db->mdb->f->stream = stream;
        }
    }
    if (fileEndsInsidePage(db->mdb))
        db->damage.push_back("the file ends inside page " + std::to_string(filePageCount(db->mdb)) +
                             ": it has been cut short");
    db->catalog = readCatalog(db->mdb, db->damage, purpose == OpenFor::Schema);
    return db;
}

} // namespace kelvara::schema::jet
