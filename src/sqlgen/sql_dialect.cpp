// The rule every dialect's type table is read by; the dialects themselves
// are in sqlgen/engines/.
#include "sqlgen/sql_dialect.h"

#include "schema/snapshot.h"

namespace kelvara::sqlgen {

const SqlTypeRow& typeRowFor(const DialectDescription& dialect, int daoType, bool autoIncrement)
{
    if (daoType == schema::dbLong && autoIncrement && dialect.autoIncrementLong)
        return *dialect.autoIncrementLong;
    for (const SqlTypeRow& row : dialect.types)
        if (row.daoType == daoType)
            return row;
    return dialect.unknownType;
}

} // namespace kelvara::sqlgen
