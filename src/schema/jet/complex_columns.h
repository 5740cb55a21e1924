// MSysComplexColumns (ACE): the tables behind each complex field.
#pragma once

#include "schema/jet/catalog.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kelvara::schema::jet {

// One row of MSysComplexColumns (ACE): the tables behind a complex field.
struct ComplexColumn {
    std::int64_t typeTable = 0; // its columns tell the kind of values
    std::int64_t flatTable = 0; // holds the values, with their properties
};

// By (definition page of the table, column name).
using ComplexColumns = std::map<std::pair<std::int64_t, std::string>, ComplexColumn>;

// What can't be read goes to damage.
ComplexColumns readComplexColumns(MdbHandle* mdb, const std::vector<CatalogRow>& catalog, std::vector<std::string>& damage);

} // namespace kelvara::schema::jet
