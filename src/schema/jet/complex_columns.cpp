/*
 * Maps complex fields, by their table's definition page and column name, to the tables behind
 * them; a file without MSysComplexColumns gives an empty map.
 */
#include "schema/jet/complex_columns.h"

#include "schema/jet/row_values.h"

namespace kelvara::schema::jet {

ComplexColumns readComplexColumns(MdbHandle* mdb, const std::vector<CatalogRow>& catalog, std::vector<std::string>& damage)
{
    ComplexColumns columns;
    const auto found = scanSystemTable(mdb, catalog, "MSysComplexColumns", "describes the multi-valued fields", damage);
    if (!found)
        return columns;
    TableScan& scan = *found;
    const MdbColumn* name = scan.column("ColumnName");
    const MdbColumn* table = scan.column("ConceptualTableID");
    const MdbColumn* typeTable = scan.column("ComplexTypeObjectID");
    const MdbColumn* flatTable = scan.column("FlatTableID");
    if (!name || !table || !typeTable || !flatTable)
        return columns;
    while (scan.next()) {
        const auto columnName = textValue(mdb, name);
        const auto tablePage = integerValue(mdb, table);
        // Both make up the key, so a row lacking either can't be stored.
        if (!columnName || !tablePage)
            continue;
        // Masking the table id with tdefPageOf makes the key match CatalogRow::tdefPage. A missing
        // type or flat table becomes 0, and a repeated key keeps its last row.
        columns[{tdefPageOf(*tablePage), *columnName}] =
            ComplexColumn{tdefPageOf(integerValue(mdb, typeTable).value_or(0)),
                          tdefPageOf(integerValue(mdb, flatTable).value_or(0))};
    }
    damage.insert(damage.end(), scan.problems().begin(), scan.problems().end());
    return columns;
}

} // namespace kelvara::schema::jet
