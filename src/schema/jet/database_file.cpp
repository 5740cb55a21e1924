#include "schema/jet/database_file.h"

#include "schema/jet/jet_schema.h"
#include "schema/jet/row_values.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvara::schema::jet {

std::unique_ptr<OpenDatabase> openDatabase(const std::string& path, PageAccess access)
{
    auto db = std::make_unique<OpenDatabase>();
    db->path = path;
    const int fd = access == PageAccess::Mapped ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    struct stat st{};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
        db->mappedSize = static_cast<std::size_t>(st.st_size);
        db->mapping = ::mmap(nullptr, db->mappedSize, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    if (fd >= 0)
        ::close(fd);
    if (db->mapping != MAP_FAILED) {
        db->mdb = mdb_open_buffer(db->mapping, db->mappedSize, MDB_NOFLAGS);
    } else {
        db->mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    }
    if (!db->mdb)
        throw JetReadError(ReaderFailure::NotJetDatabase, "libmdb refused the file");
    if (fileEndsInsidePage(db->mdb))
        db->damage.push_back("the file ends inside page " + std::to_string(filePageCount(db->mdb)) +
                             ": it has been cut short");
    db->catalog = readCatalog(db->mdb, db->damage);
    return db;
}

} // namespace kelvara::schema::jet
