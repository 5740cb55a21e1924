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
    ~OpenDatabase()
    {
        if (mdb)
            mdb_close(mdb);
        if (mapping != MAP_FAILED)
            ::munmap(mapping, mappedSize);
    }
};

// How the file's pages are read: from a mapping of the whole file (fast for
// the schema's jumps from page to page), or page by page (for a scan of a
// table's rows, whose memory then doesn't grow with the file).
enum class PageAccess { Mapped, Read };

// Opens the file and reads its catalog; throws JetReadError when libmdb
// refuses it or the catalog can't be read. A file cut short and the
// catalog's damage go to damage.
std::unique_ptr<OpenDatabase> openDatabase(const std::string& path, PageAccess access = PageAccess::Mapped);

} // namespace kelvara::schema::jet
