// MS Access: the document dialect of Jet's own DDL, written from the stored
// text; no translation.
#include "sqlgen/engines/engines.h"

#include "schema/snapshot.h"
#include "sqlgen/sql_dialect.h"

#include <array>

namespace kelvara::sqlgen {
namespace {

using namespace schema; // the dbXxx type codes

constexpr std::array kAccessTypes{
    SqlTypeRow{dbBoolean, "Bit"},
    SqlTypeRow{dbByte, "Byte"},
    SqlTypeRow{dbInteger, "Short"},
    SqlTypeRow{dbLong, "Long"},
    SqlTypeRow{dbCurrency, "Currency"},
    SqlTypeRow{dbSingle, "Single"},
    SqlTypeRow{dbDouble, "Double"},
    SqlTypeRow{dbDate, "Date"},
    SqlTypeRow{dbText, "Text", TypeSize::FieldSize},
    SqlTypeRow{dbLongBinary, "LongBinary"},
    SqlTypeRow{dbMemo, "Memo"},
};

} // namespace

constinit const DialectDescription kAccessDialect = {
    .dialect = SqlDialect::MsAccess,
    .cliName = "access",
    .menuCaption = "&MS Access",
    .displayName = "MS Access",
    .openQuote = '[',
    .closeQuote = ']',
    .lineEnd = "\r\n",
    .encoding = "UTF-8",
    .types = kAccessTypes,
    .unknownType = {0, "<Unknown Field Type>"},
    .autoIncrementLong = SqlTypeRow{dbLong, "Counter"},
    .autoIncrement = AutoIncrementForm::TypeTable,
    .autoIncrementClause = "",
    .nullability = Nullability::NotWritten,
    .layout = TableLayout::DocumentBlocks,
    .keysAsConstraints = false,
    .uniqueAsConstraint = false,
    .indexWithClause = true,
    .orderWords = true,
    .partialIndexes = false,
    .indexKeyPrefixes = false,
    .defaults = DefaultForm::StoredText,
    .views = ViewForm::None,
    .foreignKeys = ForeignKeyPlacement::None,
    .checkConstraints = false,
    .identifierLimit = 0,
    .limitInBytes = false,
    .indexNames = NameScope::Table,
    .constraintNames = NameScope::Table,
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
