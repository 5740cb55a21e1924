#include "schema/jet/query_rows.h"

#include "schema/jet/row_values.h"

namespace kelvara::schema::jet {

std::unordered_map<std::int64_t, std::vector<QueryRow>> readQueryRows(MdbHandle* mdb, const std::vector<CatalogRow>& catalog)
{
    std::unordered_map<std::int64_t, std::vector<QueryRow>> rows;
    const CatalogRow* catalogRow = systemTable(catalog, "MSysQueries");
    if (!catalogRow)
        return rows;
    TableScan scan(mdb, catalogRow->tdefPage(), "MSysQueries");
    if (!scan.ok())
        return rows;
    const MdbColumn* attribute = scan.column("Attribute");
    const MdbColumn* expression = scan.column("Expression");
    const MdbColumn* flag = scan.column("Flag");
    const MdbColumn* name1 = scan.column("Name1");
    const MdbColumn* name2 = scan.column("Name2");
    const MdbColumn* objectId = scan.column("ObjectId");
    const MdbColumn* order = scan.column("Order");
    const MdbColumn* extra = scan.column("LvExtra");
    while (scan.next()) {
        QueryRow q;
        q.objectId = integerValue(mdb, objectId);
        if (!q.objectId)
            continue;
        q.attribute = static_cast<int>(integerValue(mdb, attribute).value_or(0));
        q.expression = textValue(mdb, expression);
        q.flag = integerValue(mdb, flag);
        q.name1 = textValue(mdb, name1);
        q.name2 = textValue(mdb, name2);
        q.order = binaryValue(mdb, order);
        if (const auto bytes = binaryValue(mdb, extra); bytes && bytes->size() >= 4)
            q.extra = le32(reinterpret_cast<const unsigned char*>(bytes->data()));
        rows[*q.objectId].push_back(std::move(q));
    }
    return rows;
}

} // namespace kelvara::schema::jet
