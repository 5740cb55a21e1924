#include "schema/jet/catalog.h"

#include "schema/jet/jet_schema.h"
#include "schema/jet/row_values.h"

namespace kelvara::schema::jet {

std::vector<CatalogRow> readCatalog(MdbHandle* mdb)
{
    TableScan scan(mdb, 2, "MSysObjects");
    if (!scan.ok())
        throw JetReadError(ReaderFailure::NotJetDatabase, "the catalog MSysObjects can't be read");
    const MdbColumn* id = scan.column("Id");
    const MdbColumn* parentId = scan.column("ParentId");
    const MdbColumn* name = scan.column("Name");
    const MdbColumn* type = scan.column("Type");
    const MdbColumn* flags = scan.column("Flags");
    const MdbColumn* database = scan.column("Database");
    const MdbColumn* foreignName = scan.column("ForeignName");
    const MdbColumn* connect = scan.column("Connect");
    const MdbColumn* lvProp = scan.column("LvProp");
    if (!id || !name || !type)
        throw JetReadError(ReaderFailure::NotJetDatabase, "the catalog MSysObjects lacks its columns");

    std::vector<CatalogRow> all;
    std::int64_t tablesContainer = -1;
    while (scan.next()) {
        CatalogRow row;
        row.type = static_cast<int>(integerValue(mdb, type).value_or(0) & 0x7F);
        row.name = textValue(mdb, name).value_or("");
        row.id = integerValue(mdb, id).value_or(0);
        row.parentId = integerValue(mdb, parentId).value_or(0);
        if (row.type == kJetContainer && row.name == "Tables")
            tablesContainer = row.id;
        if (!row.isListed() || row.name.empty())
            continue;
        row.flags = integerValue(mdb, flags).value_or(0);
        if (row.type == kJetLinkedTable || row.type == kJetOdbcLinkedTable) {
            row.database = textValue(mdb, database).value_or("");
            row.foreignName = textValue(mdb, foreignName).value_or("");
            row.connect = textValue(mdb, connect).value_or("");
        }
        if (row.type == kJetTable || row.type == kJetOdbcLinkedTable)
            row.properties = binaryValue(mdb, lvProp).value_or("");
        all.push_back(std::move(row));
    }
    if (tablesContainer != -1)
        std::erase_if(all, [&](const CatalogRow& r) { return r.parentId != tablesContainer; });
    return all;
}

const CatalogRow* systemTable(const std::vector<CatalogRow>& catalog, std::string_view name)
{
    for (const auto& row : catalog)
        if (row.type == kJetTable && row.name == name)
            return &row;
    return nullptr;
}

} // namespace kelvara::schema::jet
