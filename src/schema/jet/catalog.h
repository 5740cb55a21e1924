// The catalog: the rows of MSysObjects that the listing shows.
#pragma once

#include "schema/jet/jet_bytes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::schema::jet {

class PageFile;

// MSysObjects.Type of the objects the listing shows.
constexpr int kJetTable = 1;
constexpr int kJetOdbcLinkedTable = 4;
constexpr int kJetQuery = 5;
constexpr int kJetLinkedTable = 6;
constexpr int kJetContainer = 3;
constexpr std::int64_t kJetSystemFlags = 0x80000002LL;

// The page of a table's definition: the low three bytes of its object id.
inline std::int64_t tdefPageOf(std::int64_t objectId)
{
    return objectId & 0x00FFFFFF;
}

struct CatalogRow {
    std::int64_t id = 0;
    std::int64_t parentId = 0;
    std::string name;
    int type = 0;
    std::int64_t flags = 0;
    std::string database;    // linked tables: the linked file
    std::string foreignName; // linked tables: the table's name there
    std::string connect;
    std::string properties;  // LvProp, the property blob (tables only)
    std::string propertiesDamage; // why the blob could not be read, if it couldn't

    unsigned long tdefPage() const { return static_cast<unsigned long>(tdefPageOf(id)); }
    bool isSystem() const { return (flags & kJetSystemFlags) != 0; }
    bool isListed() const
    {
        return type == kJetTable || type == kJetQuery || type == kJetLinkedTable || type == kJetOdbcLinkedTable;
    }
};

// Every listed row of MSysObjects (tables, links and queries); throws
// JetReadError when the catalog can't be read at all. What is damaged is
// added to damage: pages and rows it could not read, a count that doesn't
// add up, a row without a name, of an unknown type, or outside the Tables
// container (which is listed all the same), a name Jet would not allow.
// withProperties false: the tables' property blobs (LvProp) are not read,
// which a read of rows doesn't need; with propertiesOnlyOf, only the blob
// of the object of that id is (object id 0 is no table's: every table's).
// With pages, the property blobs are read from there.
std::vector<CatalogRow> readCatalog(MdbHandle* mdb, std::vector<std::string>& damage, bool withProperties = true,
                                    PageFile* pages = nullptr, std::int64_t propertiesOnlyOf = 0);

// Why name can't be the name of a Jet object or field (empty, longer than
// 64 characters, a leading space, a control character or one of . ! ` [ ]),
// or "" when it can.
std::string jetNameDefect(std::string_view name);

// The catalog row of the system table of that name, or null.
const CatalogRow* systemTable(const std::vector<CatalogRow>& catalog, std::string_view name);

class TableScan;

// A scan of the rows of the system table `name`, or null when the file has
// none or it can't be read; then the damage says so ("NAME, which HOLDS,
// can't be read").
std::unique_ptr<TableScan> scanSystemTable(MdbHandle* mdb, const std::vector<CatalogRow>& catalog, const char* name,
                                           std::string_view holds, std::vector<std::string>& damage);

} // namespace kelvara::schema::jet
