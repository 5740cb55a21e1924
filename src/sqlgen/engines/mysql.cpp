// MySQL 8.0.16+ and MariaDB 10.6+: their types, the Jet translation and how
// a script for them is written.
#include "sqlgen/engines/engines.h"

#include "schema/snapshot.h"
#include "sqlgen/sql_dialect.h"
#include "sqlgen/jet_functions.h"
#include "sqlgen/transaction_parts.h"

#include <array>

namespace kelvara::sqlgen {
namespace {

using namespace schema; // the dbXxx type codes
using T = JetValueType;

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

constexpr IntervalPatterns kMySqlIntervals = {
    {"YEAR({0})", "QUARTER({0})", "MONTH({0})", "DAYOFYEAR({0})", "DAYOFMONTH({0})", "DAYOFWEEK({0})", "", "HOUR({0})",
     "MINUTE({0})", "SECOND({0})"},
    {"DATE_ADD({1}, INTERVAL ({0}) YEAR)", "DATE_ADD({1}, INTERVAL ({0}) QUARTER)", "DATE_ADD({1}, INTERVAL ({0}) MONTH)",
     "DATE_ADD({1}, INTERVAL ({0}) DAY)", "DATE_ADD({1}, INTERVAL ({0}) DAY)", "DATE_ADD({1}, INTERVAL ({0}) DAY)",
     "DATE_ADD({1}, INTERVAL ({0}) WEEK)", "DATE_ADD({1}, INTERVAL ({0}) HOUR)", "DATE_ADD({1}, INTERVAL ({0}) MINUTE)",
     "DATE_ADD({1}, INTERVAL ({0}) SECOND)"},
    {"(YEAR({1}) - YEAR({0}))", "((YEAR({1}) * 4 + QUARTER({1})) - (YEAR({0}) * 4 + QUARTER({0})))",
     "((YEAR({1}) * 12 + MONTH({1})) - (YEAR({0}) * 12 + MONTH({0})))", "DATEDIFF({1}, {0})", "DATEDIFF({1}, {0})", "", "",
     "TIMESTAMPDIFF(HOUR, DATE_FORMAT({0}, '%Y-%m-%d %H:00:00'), DATE_FORMAT({1}, '%Y-%m-%d %H:00:00'))",
     "TIMESTAMPDIFF(MINUTE, DATE_FORMAT({0}, '%Y-%m-%d %H:%i:00'), DATE_FORMAT({1}, '%Y-%m-%d %H:%i:00'))",
     "TIMESTAMPDIFF(SECOND, {0}, {1})"},
};

constexpr FormatPieces kMySqlFormat = {
    "DATE_FORMAT({0}, {1})",
    {"%Y", "%y", "", "%M", "%b", "%m", "%c", "%W", "%a", "%d", "%e", "%H", "%k", "%h", "%l", "%i", "", "%S", "", "%p"},
    {"", "", "QUARTER({0})", "", "", "", "", "", "", "", "", "", "", "", "", "", "MINUTE({0})", "", "SECOND({0})", ""},
    percentFormatLiteral,
};

constexpr char kMySqlSigned[] = "SIGNED";

const JetFunctionWriter kMySqlFunctions[] = {
    KW_COMMON_FUNCTIONS,
    {"Len", 1, 1, T::Number, {"CHAR_LENGTH({0})"}},
    {"CCur", 1, 1, T::Number, {}, writeCurrency},
    {"CLng", 1, 1, T::Number, {}, writeWholeNumber<kMySqlSigned>},
    {"CInt", 1, 1, T::Number, {}, writeWholeNumber<kMySqlSigned>},
    {"CDbl", 1, 1, T::Number, {"CAST({0} AS DOUBLE)"}},
    {"CStr", 1, 1, T::Text, {"CAST({0} AS CHAR)"}},
    {"Fix", 1, 1, T::Number, {"TRUNCATE({0}, 0)"}},
    {"StDev", 1, 1, T::Number, {"STDDEV_SAMP({0})"}, nullptr, true},
    {"StDevP", 1, 1, T::Number, {"STDDEV_POP({0})"}, nullptr, true},
    {"Var", 1, 1, T::Number, {"VAR_SAMP({0})"}, nullptr, true},
    {"VarP", 1, 1, T::Number, {"VAR_POP({0})"}, nullptr, true},
};

} // namespace

constexpr DialectDescription kMySqlDialect = {
    .dialect = SqlDialect::MySQL,
    .cliName = "mysql",
    .menuCaption = "M&ySQL/MariaDB",
    .displayName = "MySQL/MariaDB",
    .openQuote = '`',
    .closeQuote = '`',
    .types = kMySqlTypes,
    .autoIncrement = AutoIncrementForm::KeyedClause,
    .autoIncrementClause = "AUTO_INCREMENT",
    .indexKeyPrefixes = true,
    // Index names are per table; foreign-key and CHECK constraint names
    // per database (MySQL 8), compared without case: the defaults.
    .identifierLimit = 64,
    .namesOnlyInPlane0WithoutEndSpace = true,
    .primaryKeyIndexName = "PRIMARY",
    // The server's own default may be latin1 (MariaDB before 11.6),
    // and a literal's backslash escapes only without NO_BACKSLASH_ESCAPES.
    // The tables' collation: Jet compares text without regard to case but
    // not to accents, and tells every two characters apart (résumé and
    // resume, two emoji), which utf8mb4's default collation doesn't. The
    // server's case-insensitive, accent-sensitive collation of current
    // Unicode (MariaDB 10.10 and later lists it without its character
    // set; MySQL 8), else the exact bytes. It ignores the case of every
    // letter, as the default keyTextMatching says.
    .preamble = "SET NAMES utf8mb4;\nSET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_AUTO_VALUE_ON_ZERO,"
                "NO_ENGINE_SUBSTITUTION,NO_ZERO_IN_DATE,ERROR_FOR_DIVISION_BY_ZERO', time_zone = '+00:00';\n"
                "SET @kw_collation = COALESCE((SELECT MAX(CASE COLLATION_NAME WHEN 'uca1400_as_ci' THEN "
                "'utf8mb4_uca1400_as_ci' ELSE COLLATION_NAME END) FROM information_schema.COLLATIONS WHERE "
                "COLLATION_NAME IN ('uca1400_as_ci', 'utf8mb4_uca1400_as_ci', 'utf8mb4_0900_as_ci')), 'utf8mb4_bin');",
    .tableOptions = " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
    // The collation is the server's (see preamble): a statement made from text.
    .afterCreateTable = "SET @kw_sql = CONCAT('ALTER TABLE ', {0}, ' CONVERT TO CHARACTER SET utf8mb4 COLLATE ', "
                        "@kw_collation);\nPREPARE kw_statement FROM @kw_sql;\nEXECUTE kw_statement;\n"
                        "DEALLOCATE PREPARE kw_statement;",
    .namedPrimaryKey = false, // always PRIMARY
    // Its default collations pad with spaces: ' ' = '' is true there.
    .notEmptyCheck = "CHAR_LENGTH({}) > 0",
    .setNotNull = "MODIFY COLUMN {column} {type} NOT NULL{default}",
    .identityPositioning = IdentityPositioning::AutoIncrementToMax,
    // InnoDB (DYNAMIC rows): 3,072 bytes a key, 65,535 a row.
    .keyLengthLimit = 3072,
    .rowSizeLimit = 65535,
    .inlineRowLimit = 8000,
    .offPageFrom = 255,
    .offPageCost = 22,
    .checksOnCascadedColumns = false,
    // MySQL computes no column from an AUTO_INCREMENT one, nor from one in
    // a foreign key with an action.
    .identityNotComputedFrom = "an AUTO_INCREMENT column, which MySQL/MariaDB compute no column from",
    .cascadedNotComputedFrom = "a column of a foreign key with an ON UPDATE or ON DELETE action, which MySQL/MariaDB "
                               "compute no column from",
    .literals = {
        .backslashEscapes = true,
        .keepsNegativeZero = false,
    },
    .tableRowsBegin = "START TRANSACTION;",
    .tableRowsEnd = "COMMIT;",
    .constraintsAfterRows = true,
    .translation = &kMySqlTarget,
};

constinit const JetSqlTarget kMySqlTarget = {
    .description = &kMySqlDialect,
    .concat = JetConcatStyle::ConcatWs,
    .now = "NOW()",
    .timeOfDay = "TIMESTAMP('1899-12-30', CURRENT_TIME)",
    .parenthesizeLongTextDefaults = true,
    .patternFallback = JetPatternFallback::MySqlRegexp,
    .smallerPattern = "LEAST({0}, {1})",
    .largerPattern = "GREATEST({0}, {1})",
    .textCast = "CHAR",
    .floatCast = "DOUBLE",
    .functions = kMySqlFunctions,
    .intervals = &kMySqlIntervals,
    .dateFormat = &kMySqlFormat,
    .fixedDecimalsText = "CAST(CAST({0} AS DECIMAL(65, {1})) AS CHAR)",
    // Its collation already compares without regard to case.
    .inStrPattern = "LOCATE({1}, {0})",
    .truncatePattern = "TRUNCATE({0}, 0)",
    .currencyOfTenThousandths = "CAST(CAST({0} AS DECIMAL(65, 0)) / 10000 AS DECIMAL(19, 4))",
    .daysBetweenPattern = "(TIMESTAMPDIFF(SECOND, {1}, {0}) / 86400)",
};

} // namespace kelvara::sqlgen
