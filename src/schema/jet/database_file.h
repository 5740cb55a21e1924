// A database file opened by libmdb, with its catalog.
#pragma once

#include "schema/jet/catalog.h"

#include <sys/mman.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvara::schema::jet {

// A database file opened by libmdb, which reads its pages from a mapping of
// the file through a stream of ours (database_file.cpp): a page read is a
// copy, not a seek and a read, and the mapped pages are handed back as the
// read goes on, so that they never add up to the whole file.
struct OpenDatabase {
    MdbHandle* mdb = nullptr;
    void* mapping = MAP_FAILED;
    std::size_t mappedSize = 0;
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
    }
};

// What the file is opened for: its schema (the catalog with every table's
// properties), or the rows of a table (the catalog without properties; the
// scan hands the mapped pages it has read back now and then, so that its
// memory doesn't grow with the table).
enum class OpenFor { Schema, Rows };

// Opens the file and reads its catalog; throws JetReadError when libmdb
// refuses it or the catalog can't be read. A file cut short and the
// catalog's damage go to damage.
std::unique_ptr<OpenDatabase> openDatabase(const std::string& path, OpenFor purpose = OpenFor::Schema);

} // namespace kelvara::schema::jet
