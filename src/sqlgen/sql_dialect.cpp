// The dialect descriptions.
#include "sqlgen/sql_dialect.h"

#include "schema/snapshot.h"
#include "sqlgen/jet_translation.h"
#include "sqlgen/transaction_parts.h"

#include <array>

namespace kelvara::sqlgen {
namespace {

using namespace schema; // the dbXxx type codes

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";

// ---- Type tables -------------------------------------------------------------

constexpr SqlTypeRow kDocumentUnknown{0, "<Unknown Field Type>"};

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

// The engines: every Jet type that has a sound mapping. Complex columns
// (attachments, multi-valued fields) and unknown codes have none.
constexpr SqlTypeRow kEngineUnknown{0, ""};

constexpr std::array kPostgreSqlTypes{
    SqlTypeRow{dbBoolean, "boolean"},
    SqlTypeRow{dbByte, "smallint"}, // 0..255: PostgreSQL has no one-byte integer
    SqlTypeRow{dbInteger, "smallint"},
    SqlTypeRow{dbLong, "integer"},
    SqlTypeRow{dbCurrency, "numeric(19,4)"}, // exact, four decimals
    SqlTypeRow{dbSingle, "real"},
    SqlTypeRow{dbDouble, "double precision"},
    SqlTypeRow{dbDate, "timestamp(3)"}, // Jet keeps milliseconds
    SqlTypeRow{dbBinary, "bytea"},
    SqlTypeRow{dbText, "varchar", TypeSize::FieldSize},
    SqlTypeRow{dbLongBinary, "bytea"},
    SqlTypeRow{dbMemo, "text"},
    SqlTypeRow{dbGUID, "uuid"},
    SqlTypeRow{dbBigInt, "bigint"},
    SqlTypeRow{dbVarBinary, "bytea"},
    SqlTypeRow{dbChar, "char", TypeSize::FieldSize},
    SqlTypeRow{dbNumeric, "numeric", TypeSize::PrecisionScale, 0, "numeric"},
    SqlTypeRow{dbDecimal, "numeric", TypeSize::PrecisionScale, 0, "numeric"},
    SqlTypeRow{dbFloat, "double precision"},
    SqlTypeRow{dbTime, "time(0)"},
    SqlTypeRow{dbTimeStamp, "timestamp"},
    SqlTypeRow{dbDateTimeExtended, "timestamp(6)"}, // microseconds: the 7th digit is cut and counted
};

constexpr std::array kMySqlTypes{
    SqlTypeRow{dbBoolean, "BOOLEAN"},
    SqlTypeRow{dbByte, "TINYINT UNSIGNED"},
    SqlTypeRow{dbInteger, "SMALLINT"},
    SqlTypeRow{dbLong, "INT"},
    SqlTypeRow{dbCurrency, "DECIMAL(19,4)"},
    SqlTypeRow{dbSingle, "FLOAT"},
    SqlTypeRow{dbDouble, "DOUBLE"},
    SqlTypeRow{dbDate, "DATETIME(3)"}, // Jet keeps milliseconds
    SqlTypeRow{dbBinary, "VARBINARY", TypeSize::FieldSizeOr, 255},
    SqlTypeRow{dbText, "VARCHAR", TypeSize::FieldSizeOr, 255},
    SqlTypeRow{dbLongBinary, "LONGBLOB"},
    SqlTypeRow{dbMemo, "LONGTEXT"},
    SqlTypeRow{dbGUID, "CHAR(36)"},
    SqlTypeRow{dbBigInt, "BIGINT"},
    SqlTypeRow{dbVarBinary, "VARBINARY", TypeSize::FieldSizeOr, 255},
    SqlTypeRow{dbChar, "CHAR", TypeSize::FieldSizeOr, 255},
    // Any Jet decimal (28 digits, scale up to 28) fits 65,30.
    SqlTypeRow{dbNumeric, "DECIMAL", TypeSize::PrecisionScale, 0, "DECIMAL(65,30)"},
    SqlTypeRow{dbDecimal, "DECIMAL", TypeSize::PrecisionScale, 0, "DECIMAL(65,30)"},
    SqlTypeRow{dbFloat, "DOUBLE"},
    SqlTypeRow{dbTime, "TIME"},
    SqlTypeRow{dbTimeStamp, "DATETIME(6)"},
    SqlTypeRow{dbDateTimeExtended, "DATETIME(6)"}, // microseconds: the 7th digit is cut and counted
};

// SQLite's types are affinities: integers, REAL, TEXT, BLOB, NUMERIC. The
// names keep what the Jet type was; DECIMAL and NUMERIC columns have NUMERIC
// affinity, which keeps 15 significant digits of a value with a fraction.
constexpr std::array kSqliteTypes{
    SqlTypeRow{dbBoolean, "BOOLEAN"},
    SqlTypeRow{dbByte, "INTEGER"},
    SqlTypeRow{dbInteger, "INTEGER"},
    SqlTypeRow{dbLong, "INTEGER"},
    SqlTypeRow{dbCurrency, "DECIMAL(19,4)"},
    SqlTypeRow{dbSingle, "REAL"},
    SqlTypeRow{dbDouble, "REAL"},
    SqlTypeRow{dbDate, "DATETIME"},
    SqlTypeRow{dbBinary, "BLOB"},
    SqlTypeRow{dbText, "VARCHAR", TypeSize::FieldSize},
    SqlTypeRow{dbLongBinary, "BLOB"},
    SqlTypeRow{dbMemo, "TEXT"},
    SqlTypeRow{dbGUID, "CHAR(36)"},
    SqlTypeRow{dbBigInt, "INTEGER"},
    SqlTypeRow{dbVarBinary, "BLOB"},
    SqlTypeRow{dbChar, "CHAR", TypeSize::FieldSize},
    SqlTypeRow{dbNumeric, "NUMERIC", TypeSize::PrecisionScale, 0, "NUMERIC"},
    SqlTypeRow{dbDecimal, "NUMERIC", TypeSize::PrecisionScale, 0, "NUMERIC"},
    SqlTypeRow{dbFloat, "REAL"},
    SqlTypeRow{dbTime, "TIME"},
    SqlTypeRow{dbTimeStamp, "DATETIME"},
    SqlTypeRow{dbDateTimeExtended, "DATETIME"}, // ISO text, all 7 fractional digits
};

// ---- The dialects ------------------------------------------------------------

const std::array<DialectDescription, 5> kDialects{{
    {
        .dialect = SqlDialect::MsAccess,
        .cliName = "access",
        .menuCaption = "&MS Access",
        .displayName = "MS Access",
        .openQuote = '[',
        .closeQuote = ']',
        .lineEnd = kCrLf,
        .encoding = "UTF-8",
        .types = kAccessTypes,
        .unknownType = kDocumentUnknown,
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
        .translation = nullptr,
    },
    {
        .dialect = SqlDialect::SqlServer,
        .cliName = "sqlserver",
        .menuCaption = "&SQL Server",
        .displayName = "SQL Server",
        .openQuote = '"',
        .closeQuote = '"',
        .lineEnd = kCrLf,
        .encoding = "UTF-8",
        .types = kSqlServerTypes,
        .unknownType = kDocumentUnknown,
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
        .translation = nullptr,
    },
    {
        .dialect = SqlDialect::PostgreSQL,
        .cliName = "postgresql",
        .menuCaption = "&PostgreSQL",
        .displayName = "PostgreSQL",
        .openQuote = '"',
        .closeQuote = '"',
        .lineEnd = kLf,
        .encoding = "UTF-8",
        .types = kPostgreSqlTypes,
        .unknownType = kEngineUnknown,
        .autoIncrementLong = std::nullopt,
        .autoIncrement = AutoIncrementForm::IdentityClause,
        // Accepts the ids the rows bring; setval moves the sequence past them.
        .autoIncrementClause = "GENERATED BY DEFAULT AS IDENTITY",
        .nullability = Nullability::NotNullOnly,
        .layout = TableLayout::EngineSections,
        .keysAsConstraints = true,
        .uniqueAsConstraint = false,
        .indexWithClause = false,
        .orderWords = false,
        .partialIndexes = true,
        .indexKeyPrefixes = false,
        .defaults = DefaultForm::Translated,
        .views = ViewForm::Translated,
        .foreignKeys = ForeignKeyPlacement::AlterTable,
        .checkConstraints = true,
        // Longer names are cut by the server, so two could become one.
        .identifierLimit = 63,
        .limitInBytes = true,
        .indexNames = NameScope::Database,
        .constraintNames = NameScope::Database,
        .namesIgnoreCase = false,
        .namesOnlyInPlane0WithoutEndSpace = false,
        .primaryKeyIndexName = "",
        // A backslash in a literal is a backslash ('\x..'::bytea relies on it).
        .preamble = "SET client_encoding = 'UTF8';\nSET standard_conforming_strings = on;",
        .scriptBegin = "BEGIN;",
        .scriptEnd = "COMMIT;",
        .scriptPartRelations = kScriptPartRelations,
        .tableOptions = "",
        .afterCreateTable = "",
        .textCollation = "",
        .namedPrimaryKey = true,
        .notEmptyCheck = "{} <> ''",
        .setNotNull = "ALTER COLUMN {column} SET NOT NULL",
        .identityPositioning = IdentityPositioning::SetvalAfterMax,
        .keyLengthLimit = 0,
        .rowSizeLimit = 0,
        .bytesPerCharacter = 4,
        .inlineRowLimit = 0,
        .offPageFrom = 0,
        .offPageCost = 0,
        .checksOnCascadedColumns = true,
        .translation = &kPostgreSqlTarget,
    },
    {
        .dialect = SqlDialect::MySQL,
        .cliName = "mysql",
        .menuCaption = "M&ySQL/MariaDB",
        .displayName = "MySQL/MariaDB",
        .openQuote = '`',
        .closeQuote = '`',
        .lineEnd = kLf,
        .encoding = "UTF-8",
        .types = kMySqlTypes,
        .unknownType = kEngineUnknown,
        .autoIncrementLong = std::nullopt,
        .autoIncrement = AutoIncrementForm::KeyedClause,
        .autoIncrementClause = "AUTO_INCREMENT",
        .nullability = Nullability::NotNullOnly,
        .layout = TableLayout::EngineSections,
        .keysAsConstraints = true,
        .uniqueAsConstraint = false,
        .indexWithClause = false,
        .orderWords = false,
        .partialIndexes = false,
        .indexKeyPrefixes = true,
        .defaults = DefaultForm::Translated,
        .views = ViewForm::Translated,
        .foreignKeys = ForeignKeyPlacement::AlterTable,
        .checkConstraints = true,
        // Index names are per table; foreign-key and CHECK constraint names
        // per database (MySQL 8), compared without case.
        .identifierLimit = 64,
        .limitInBytes = false,
        .indexNames = NameScope::Table,
        .constraintNames = NameScope::Database,
        .namesIgnoreCase = true,
        .namesOnlyInPlane0WithoutEndSpace = true,
        .primaryKeyIndexName = "PRIMARY",
        // The server's own default may be latin1 (MariaDB before 11.6),
        // and a literal's backslash escapes only without NO_BACKSLASH_ESCAPES.
        // The tables' collation: Jet compares text without regard to case but
        // not to accents, and tells every two characters apart (résumé and
        // resume, two emoji), which utf8mb4's default collation doesn't. The
        // server's case-insensitive, accent-sensitive collation of current
        // Unicode (MariaDB 10.10 and later lists it without its character
        // set; MySQL 8), else the exact bytes.
        .preamble = "SET NAMES utf8mb4;\nSET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_AUTO_VALUE_ON_ZERO,"
                    "NO_ENGINE_SUBSTITUTION,NO_ZERO_IN_DATE,ERROR_FOR_DIVISION_BY_ZERO', time_zone = '+00:00';\n"
                    "SET @kw_collation = COALESCE((SELECT MAX(CASE COLLATION_NAME WHEN 'uca1400_as_ci' THEN "
                    "'utf8mb4_uca1400_as_ci' ELSE COLLATION_NAME END) FROM information_schema.COLLATIONS WHERE "
                    "COLLATION_NAME IN ('uca1400_as_ci', 'utf8mb4_uca1400_as_ci', 'utf8mb4_0900_as_ci')), 'utf8mb4_bin');",
        .scriptBegin = "",
        .scriptEnd = "",
        .scriptPartRelations = 0,
        .tableOptions = " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
        // The collation is the server's (see preamble): a statement made from text.
        .afterCreateTable = "SET @kw_sql = CONCAT('ALTER TABLE ', {0}, ' CONVERT TO CHARACTER SET utf8mb4 COLLATE ', "
                            "@kw_collation);\nPREPARE kw_statement FROM @kw_sql;\nEXECUTE kw_statement;\n"
                            "DEALLOCATE PREPARE kw_statement;",
        .textCollation = "",
        .namedPrimaryKey = false, // always PRIMARY
        // Its default collations pad with spaces: ' ' = '' is true there.
        .notEmptyCheck = "CHAR_LENGTH({}) > 0",
        .setNotNull = "MODIFY COLUMN {column} {type} NOT NULL{default}",
        .identityPositioning = IdentityPositioning::AutoIncrementToMax,
        // InnoDB (DYNAMIC rows): 3,072 bytes a key, 65,535 a row.
        .keyLengthLimit = 3072,
        .rowSizeLimit = 65535,
        .bytesPerCharacter = 4,
        .inlineRowLimit = 8000,
        .offPageFrom = 255,
        .offPageCost = 22,
        .checksOnCascadedColumns = false,
        .translation = &kMySqlTarget,
    },
    {
        .dialect = SqlDialect::SQLite,
        .cliName = "sqlite",
        .menuCaption = "SQ&Lite",
        .displayName = "SQLite",
        .openQuote = '"',
        .closeQuote = '"',
        .lineEnd = kLf,
        .encoding = "UTF-8",
        .types = kSqliteTypes,
        .unknownType = kEngineUnknown,
        .autoIncrementLong = std::nullopt,
        .autoIncrement = AutoIncrementForm::RowidPrimaryKey,
        .autoIncrementClause = "PRIMARY KEY AUTOINCREMENT",
        .nullability = Nullability::NotNullOnly,
        .layout = TableLayout::EngineSections,
        .keysAsConstraints = true,
        .uniqueAsConstraint = false,
        .indexWithClause = false,
        .orderWords = false,
        .partialIndexes = true,
        .indexKeyPrefixes = false,
        .defaults = DefaultForm::Translated,
        .views = ViewForm::Translated,
        .foreignKeys = ForeignKeyPlacement::InCreateTable,
        .checkConstraints = true,
        // Index names are per database and compared without case.
        .identifierLimit = 0,
        .limitInBytes = false,
        .indexNames = NameScope::Database,
        .constraintNames = NameScope::Database,
        .namesIgnoreCase = true,
        .namesOnlyInPlane0WithoutEndSpace = false,
        .primaryKeyIndexName = "",
        .preamble = "",
        .scriptBegin = "BEGIN;",
        .scriptEnd = "COMMIT;",
        .scriptPartRelations = 0,
        .tableOptions = "",
        .afterCreateTable = "",
        // ASCII letters only: SQLite's own collations know no other case.
        .textCollation = " COLLATE NOCASE",
        .namedPrimaryKey = true,
        .notEmptyCheck = "{} <> ''",
        .setNotNull = "",
        .identityPositioning = IdentityPositioning::None,
        .keyLengthLimit = 0,
        .rowSizeLimit = 0,
        .bytesPerCharacter = 4,
        .inlineRowLimit = 0,
        .offPageFrom = 0,
        .offPageCost = 0,
        .checksOnCascadedColumns = true,
        .translation = &kSqliteTarget,
    },
}};

} // namespace

const DialectDescription& describe(SqlDialect dialect)
{
    for (const DialectDescription& d : kDialects)
        if (d.dialect == dialect)
            return d;
    return kDialects.front();
}

std::span<const DialectDescription> allDialects() { return kDialects; }

std::optional<SqlDialect> dialectByCliName(std::string_view name)
{
    for (const DialectDescription& d : kDialects)
        if (d.cliName == name)
            return d.dialect;
    return std::nullopt;
}

std::optional<SqlDialect> dialectByMenuIndex(int index)
{
    for (const DialectDescription& d : kDialects)
        if (static_cast<int>(d.dialect) == index)
            return d.dialect;
    return std::nullopt;
}

const SqlTypeRow& typeRowFor(const DialectDescription& dialect, int daoType, bool autoIncrement)
{
    if (daoType == dbLong && autoIncrement && dialect.autoIncrementLong)
        return *dialect.autoIncrementLong;
    for (const SqlTypeRow& row : dialect.types)
        if (row.daoType == daoType)
            return row;
    return dialect.unknownType;
}

} // namespace kelvara::sqlgen
