// A database file opened by libmdb, with its catalog.
#pragma once

#include "schema/jet/catalog.h"

#include <sys/mman.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvara::schema::jet {

// A database file mapped into memory and opened by libmdb from there: its
// page reads are then copies, not a seek and a read each.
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

// Opens the file and reads its catalog; throws JetReadError when libmdb
// refuses it or the catalog can't be read. A file cut short and the
// catalog's damage go to damage.
std::unique_ptr<OpenDatabase> openDatabase(const std::string& path);

} // namespace kelvara::schema::jet
