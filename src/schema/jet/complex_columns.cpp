#include "schema/jet/complex_columns.h"

#include "schema/jet/row_values.h"

namespace kelvara::schema::jet {

ComplexColumns readComplexColumns(MdbHandle* mdb, const std::vector<CatalogRow>& catalog, std::vector<std::string>& damage)
{
    ComplexColumns columns;
    const CatalogRow* catalogRow = systemTable(catalog, "MSysComplexColumns");
    if (!catalogRow)
        return columns;
    TableScan scan(mdb, catalogRow->tdefPage(), "MSysComplexColumns");
    if (!scan.ok()) {
        damage.push_back("MSysComplexColumns, which describes the multi-valued fields, can't be read");
        return columns;
    }
    const MdbColumn* name = scan.column("ColumnName");
    const MdbColumn* table = scan.column("ConceptualTableID");
    const MdbColumn* typeTable = scan.column("ComplexTypeObjectID");
    const MdbColumn* flatTable = scan.column("FlatTableID");
    if (!name || !table || !typeTable || !flatTable)
        return columns;
    while (scan.next()) {
        const auto columnName = textValue(mdb, name);
        const auto tablePage = integerValue(mdb, table);
        if (!columnName || !tablePage)
            continue;
        columns[{tdefPageOf(*tablePage), *columnName}] =
            ComplexColumn{tdefPageOf(integerValue(mdb, typeTable).value_or(0)),
                          tdefPageOf(integerValue(mdb, flatTable).value_or(0))};
    }
    damage.insert(damage.end(), scan.problems().begin(), scan.problems().end());
    return columns;
}

} // namespace kelvara::schema::jet
