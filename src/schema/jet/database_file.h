// A database file opened by libmdb, with its catalog.
#pragma once

#include "schema/jet/catalog.h"
#include "schema/jet/page_cipher.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::schema::jet {

// The pages of the file, read straight from it (pread) for the decoding
// of ours that needs no more of libmdb than its file format: libmdb's own
// page read is a seek to the end, a seek and a read through its stream, and
// leaves the page in its buffer. A page is read as libmdb reads it: one that
// starts past the end of the file can't be read, the part of one past the
// end is zeros. A file encrypted with a password has its pages decrypted
// here (the cipher); one coded by Jet's own page coding, and a file we hold
// no descriptor of, are read by libmdb.
class PageFile {
public:
    PageFile() = default;
    PageFile(MdbHandle* mdb, int fd, std::uint64_t fileSize, const PageCipher* cipher = nullptr);
    // Pages read by libmdb (the file's size from its stream).
    explicit PageFile(MdbHandle* mdb);

    std::size_t pageSize() const { return pageSize_; }
    // The whole pages in the file.
    std::size_t pageCount() const { return static_cast<std::size_t>(fileSize_ / pageSize_); }
    // The page's pageSize() bytes, valid until the next read; null when it
    // can't be read. The last few pages read are kept.
    const unsigned char* read(unsigned long page);

    // A row of a page, named (page << 8 | row), found as libmdb finds it
    // (mdb_find_pg_row): the page can be read, and the row's start and end
    // (the start of the row before it, or the page's end) lie in order
    // inside the page. Valid until the next read.
    struct Row {
        const unsigned char* page;
        std::size_t start;
        std::size_t length;
    };
    std::optional<Row> row(std::int32_t pageRow);

private:
    static constexpr std::size_t kKept = 4;
    MdbHandle* mdb_ = nullptr;
    int fd_ = -1;
    const PageCipher* cipher_ = nullptr;
    std::uint64_t fileSize_ = 0;
    std::size_t pageSize_ = 1;
    std::vector<unsigned char> buffer_; // kKept pages
    unsigned long kept_[kKept] = {};
    bool keptValid_[kKept] = {};
    std::size_t nextSlot_ = 0;
};

// A database file opened by libmdb, which reads its pages through a stream
// of ours (database_file.cpp). For the rows of a table, that stream copies
// them from a mapping of the file, handing the mapped pages back as the read
// goes on so that they never add up to the whole file; for the schema, which
// reads a few pages here and there, it reads each with pread, and nothing of
// the file stays in memory. The pages of a file encrypted with a password
// are decrypted in that stream, one whole page at a time, before libmdb
// sees them.
struct OpenDatabase {
    std::unique_ptr<const PageCipher> cipher; // outlives mdb's stream
    MdbHandle* mdb = nullptr;
    int fd = -1;
    void* mapping = MAP_FAILED;
    std::size_t mappedSize = 0;
    PageFile pages;
    std::string path;
    std::vector<CatalogRow> catalog;
    std::vector<std::string> damage; // what openDatabase found damaged

    OpenDatabase() = default;
    OpenDatabase(const OpenDatabase&) = delete;
    OpenDatabase& operator=(const OpenDatabase&) = delete;
    // Hands the mapped pages read so far back to the system (they are read
    // from the file again when needed).
    void releasePages() const
    {
        if (mapping != MAP_FAILED)
            ::madvise(mapping, mappedSize, MADV_DONTNEED);
    }
    ~OpenDatabase()
    {
        if (mdb)
            mdb_close(mdb);
        if (mapping != MAP_FAILED)
            ::munmap(mapping, mappedSize);
        if (fd >= 0)
            ::close(fd);
    }
};

// What the file is opened for: its schema (the catalog with every table's
// properties), or the rows of a table (the catalog without properties; the
// scan hands the mapped pages it has read back now and then, so that its
// memory doesn't grow with the table).
enum class OpenFor { Schema, Rows };

// Opens the file and reads its catalog; throws JetReadError when libmdb
// refuses it or the catalog can't be read, when it is encrypted and the
// reader was given no password for it or a wrong one (checked before any
// page is decrypted), or when its encryption is of a scheme we can't read. A file cut short and the
// catalog's damage go to damage.
std::unique_ptr<OpenDatabase> openDatabase(const std::string& path, OpenFor purpose = OpenFor::Schema);

} // namespace kelvara::schema::jet
