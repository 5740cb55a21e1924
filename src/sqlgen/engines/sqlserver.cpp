// SQL Server: the document dialect beside MS Access, its stored text as it
// is; no translation.
#include "sqlgen/engines/engines.h"

#include "schema/snapshot.h"
#include "sqlgen/sql_dialect.h"

#include <array>

namespace kelvara::sqlgen {
namespace {

using namespace schema; // the dbXxx type codes

constexpr std::array kSqlServerTypes{
    SqlTypeRow{dbBoolean, "Bit"},
    SqlTypeRow{dbByte, "Tinyint"},
    SqlTypeRow{dbInteger, "Smallint"},
    SqlTypeRow{dbLong, "Integer"},
    SqlTypeRow{dbCurrency, "Money"},
    SqlTypeRow{dbSingle, "Float", TypeSize::Fixed, 7},
    SqlTypeRow{dbDouble, "Float", TypeSize::Fixed, 15},
    SqlTypeRow{dbDate, "Datetime"},
    SqlTypeRow{dbText, "Character Varying", TypeSize::FieldSize},
    SqlTypeRow{dbLongBinary, "Image"},
    SqlTypeRow{dbMemo, "Text"},
};

} // namespace

constinit const DialectDescription kSqlServerDialect = {
    .dialect = SqlDialect::SqlServer,
    .cliName = "sqlserver",
    .menuCaption = "&SQL Server",
    .displayName = "SQL Server",
    .lineEnd = "\r\n",
    .types = kSqlServerTypes,
    .unknownType = {0, "<Unknown Field Type>"},
    .autoIncrementLong = SqlTypeRow{dbLong, "Integer Identity(1,1)"},
    .nullability = Nullability::NullOrNotNull,
    .layout = TableLayout::DocumentBlocks,
    .uniqueAsConstraint = true,
    .orderWords = true,
    .defaults = DefaultForm::StoredText,
    .views = ViewForm::StoredText,
    .foreignKeys = ForeignKeyPlacement::None,
    .checkConstraints = false,
    // Key and unique constraint names are per database; the document's
    // names are kept unless another table already has them.
    .identifierLimit = 128,
    .bytesPerCharacter = 1,
};

} // namespace kelvara::sqlgen
