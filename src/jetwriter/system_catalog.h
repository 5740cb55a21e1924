// The system tables of a new Jet 4 file and their rows, as the empty
// databases of Access 2000 and 2003 hold them: MSysObjects (page 2) with
// the containers Tables, Databases and Relationships and the database's
// own object MSysDb; MSysACEs (the permissions of each object); MSysQueries;
// MSysRelationships. Their columns, column numbers, flags and indexes are
// those of the empty Access files. The objects Access itself adds the first
// time it opens a file (the containers of forms, reports, modules, scripts,
// data access pages and SysRel, AccessLayout, SummaryInfo, UserDefined,
// MSysAccessObjects) are the program's, not the engine's: not written.
#pragma once

#include "jetwriter/table_layout.h"
#include "schema/row_value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::jetwriter {

inline constexpr std::uint32_t kMSysObjectsPage = 2;
inline constexpr std::uint32_t kMSysACEsPage = 3;
inline constexpr std::uint32_t kMSysQueriesPage = 4;
inline constexpr std::uint32_t kMSysRelationshipsPage = 5;

inline constexpr std::int32_t kRootId = 0x0F000000;
inline constexpr std::int32_t kTablesContainerId = 0x0F000001;
inline constexpr std::int32_t kDatabasesContainerId = 0x0F000002;
inline constexpr std::int32_t kRelationshipsContainerId = 0x0F000003;
inline constexpr std::int32_t kMSysDbId = 0x10000000;

// MSysObjects.Type.
inline constexpr int kObjectTable = 1;
inline constexpr int kObjectDatabase = 2;
inline constexpr int kObjectContainer = 3;
inline constexpr int kObjectQuery = 5;
inline constexpr int kObjectOdbcLinkedTable = 4;
inline constexpr int kObjectLinkedTable = 6;
// MSysObjects.Flags of the engine's own objects.
inline constexpr std::int32_t kSystemObjectFlags = static_cast<std::int32_t>(0x80000000u);

TableLayout msysObjectsLayout();
TableLayout msysAcesLayout();
TableLayout msysQueriesLayout();
TableLayout msysRelationshipsLayout();

// One row of MSysObjects.
struct CatalogObject {
    std::int32_t id = 0;
    std::int32_t parentId = kTablesContainerId;
    std::string name;
    int type = kObjectTable;
    std::int32_t flags = 0;
    bool engineOwned = false;          // owned by the engine (else by the creating user)
    std::string properties;            // LvProp; none when empty
    std::optional<std::string> database;
    std::optional<std::string> connect;
    std::optional<std::string> foreignName;
};

// The engine's objects (containers, MSysDb, the four system tables), in
// the order of the empty Access files' catalog.
std::vector<CatalogObject> engineObjects(const std::string& databaseProperties);

// MSysObjects rows (in its column order); dates as Jet day numbers.
schema::Row msysObjectsRow(const CatalogObject& object, double created);

// The MSysACEs rows of an object: the engine's objects as in the empty
// Access files, a new table or query as Access gives the objects it makes.
std::vector<schema::Row> aceRows(const CatalogObject& object);

} // namespace kelvara::jetwriter
