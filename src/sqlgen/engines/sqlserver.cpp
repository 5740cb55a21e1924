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
    .openQuote = '"',
    .closeQuote = '"',
    .lineEnd = "\r\n",
    .encoding = "UTF-8",
    .types = kSqlServerTypes,
    .unknownType = {0, "<Unknown Field Type>"},
    .autoIncrementLong = SqlTypeRow{dbLong, "Integer Identity(1,1)"},
    .autoIncrement = AutoIncrementForm::TypeTable,
    .autoIncrementClause = "",
    .nullability = Nullability::NullOrNotNull,
    .layout = TableLayout::DocumentBlocks,
    .keysAsConstraints = true,
    .uniqueAsConstraint = true,
    .indexWithClause = false,
    .orderWords = true,
    .partialIndexes = false,
    .indexKeyPrefixes = false,
    .defaults = DefaultForm::StoredText,
    .views = ViewForm::StoredText,
    .foreignKeys = ForeignKeyPlacement::None,
    .checkConstraints = false,
    // Key and unique constraint names are per database; the document's
    // names are kept unless another table already has them.
    .identifierLimit = 128,
    .limitInBytes = false,
    .indexNames = NameScope::Table,
    .constraintNames = NameScope::Database,
    .namesIgnoreCase = true,
    .namesOnlyInPlane0WithoutEndSpace = false,
    .primaryKeyIndexName = "",
    .preamble = "",
    .scriptBegin = "",
    .scriptEnd = "",
    .scriptPartRelations = 0,
    .tableOptions = "",
    .afterCreateTable = "",
    .textCollation = "",
    .namedPrimaryKey = true,
    .notEmptyCheck = "",
    .setNotNull = "",
    .identityPositioning = IdentityPositioning::None,
    .keyLengthLimit = 0,
    .rowSizeLimit = 0,
    .bytesPerCharacter = 1,
    .inlineRowLimit = 0,
    .offPageFrom = 0,
    .offPageCost = 0,
    .checksOnCascadedColumns = true,
    .identityNotComputedFrom = "",
    .cascadedNotComputedFrom = "",
    .decimalNotComputed = "",
    .literals = {
        .trueLiteral = "TRUE",
        .falseLiteral = "FALSE",
        .backslashEscapes = false,
        .controlTextAsBytes = false,
        .bytesOpen = "X'",
        .bytesClose = "'",
        .fractionDigits = 6,
        .singleAsFloatText = false,
        .notANumber = "",
        .infinity = "",
        .negativeInfinity = "",
        .keepsNegativeZero = true,
    },
    .rowsByCopy = false,
    .tableRowsBegin = "",
    .tableRowsEnd = "",
    .constraintsAfterRows = false,
    .stopOnErrorCommand = "",
    // Jet's own comparison, and SQL Server's default collation.
    .keyTextMatching = KeyTextMatching::EveryCaseIgnored,
    .translation = nullptr,
};

} // namespace kelvara::sqlgen
