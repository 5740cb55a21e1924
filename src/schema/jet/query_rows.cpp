/*
 * Reads MSysQueries into QueryRow values grouped by object id. The columns are looked up once,
 * before the scan, and each value is then taken from the row that scan.next() has reached. Trouble
 * with a row or a value doesn't stop the scan: it is collected on the way and added to damage
 * afterwards, where the catalog gives the query its name.
 */
#include "schema/jet/query_rows.h"

#include "schema/file_paths.h"
#include "schema/jet/row_values.h"

namespace kelvara::schema::jet {

std::unordered_map<std::int64_t, std::vector<QueryRow>> readQueryRows(MdbHandle* mdb, const std::vector<CatalogRow>& catalog,
                                                                       std::vector<std::string>& damage)
{
    std::unordered_map<std::int64_t, std::vector<QueryRow>> rows;
    const auto found = scanSystemTable(mdb, catalog, "MSysQueries", "holds the saved queries", damage);
    if (!found)
        return rows;
    TableScan& scan = *found;
    const MdbColumn* attribute = scan.column("Attribute");
    const MdbColumn* expression = scan.column("Expression");
    const MdbColumn* flag = scan.column("Flag");
    const MdbColumn* name1 = scan.column("Name1");
    const MdbColumn* name2 = scan.column("Name2");
    const MdbColumn* objectId = scan.column("ObjectId");
    const MdbColumn* order = scan.column("Order");
    const MdbColumn* extra = scan.column("LvExtra");
    std::vector<std::pair<std::int64_t, std::string>> unreadable; // query, why
    std::size_t unnamed = 0;
    while (scan.next()) {
        QueryRow q;
        q.objectId = integerValue(mdb, objectId);
        // Without an object id there is no group to put the row in. Such rows are only counted,
        // which gives one message however many there are.
        if (!q.objectId) {
            ++unnamed;
            continue;
        }
        q.attribute = static_cast<int>(integerValue(mdb, attribute).value_or(0));
        if (expression && expression->col_type == MDB_MEMO) {
            LongValueRead text = readLongValue(mdb, expression, kMaxSystemLongValue);
            // A damaged expression is left unset but its row is kept, so the query's other parts
            // survive.
            if (!text.damage.empty())
                unreadable.emplace_back(*q.objectId, std::move(text.damage));
            else if (text.bytes)
                q.expression = fileText(mdb, text.bytes->data(), text.bytes->size());
        } else {
            q.expression = textValue(mdb, expression);
        }
        q.flag = integerValue(mdb, flag);
        q.name1 = textValue(mdb, name1);
        q.name2 = textValue(mdb, name2);
        q.order = binaryValue(mdb, order);
        // le32 takes 4 bytes, so a shorter value leaves extra unset.
        if (const auto bytes = binaryValue(mdb, extra); bytes && bytes->size() >= 4)
            q.extra = le32(reinterpret_cast<const unsigned char*>(bytes->data()));
        // The key is read before push_back moves q away.
        rows[*q.objectId].push_back(std::move(q));
    }
    damage.insert(damage.end(), scan.damage().begin(), scan.damage().end());
    if (unnamed != 0)
        damage.push_back("MSysQueries: " + std::to_string(unnamed) + " of its rows name no query; they are left out");
    for (const auto& [id, why] : unreadable) {
        // The id stands in when no catalog row matches.
        std::string query = "query " + std::to_string(id);
        for (const auto& row : catalog)
            if (row.id == id)
                query = "query " + quoted(row.name);
        damage.push_back(query + ": a part of its text can't be read: " + why);
    }
    return rows;
}

} // namespace kelvara::schema::jet
