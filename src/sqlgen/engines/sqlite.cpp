// SQLite 3.39+ with its math functions: its types, its Jet translation and
// how a script for it is written.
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

// Stated once for the dialect and its translation: the identifiers' quote,
// the Yes/No literals, whether a literal's backslash escapes.
constexpr char kQuote = '"';
constexpr std::string_view kTrue = "1";
constexpr std::string_view kFalse = "0";
constexpr bool kBackslashEscapes = false;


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

// SQLite's date arithmetic by months rolls over instead of stopping at the
// month's end (Jan 31 + 1 month = Mar 2), so DateAdd by months is refused.
constexpr IntervalPatterns kSqliteIntervals = {
    {"CAST(strftime('%Y', {0}) AS INTEGER)", "((CAST(strftime('%m', {0}) AS INTEGER) + 2) / 3)",
     "CAST(strftime('%m', {0}) AS INTEGER)", "CAST(strftime('%j', {0}) AS INTEGER)", "CAST(strftime('%d', {0}) AS INTEGER)",
     "(CAST(strftime('%w', {0}) AS INTEGER) + 1)", "", "CAST(strftime('%H', {0}) AS INTEGER)",
     "CAST(strftime('%M', {0}) AS INTEGER)", "CAST(strftime('%S', {0}) AS INTEGER)"},
    {"", "", "", "datetime({1}, ({0}) || ' days')", "datetime({1}, ({0}) || ' days')", "datetime({1}, ({0}) || ' days')",
     "datetime({1}, (({0}) * 7) || ' days')", "datetime({1}, ({0}) || ' hours')", "datetime({1}, ({0}) || ' minutes')",
     "datetime({1}, ({0}) || ' seconds')"},
    {"(CAST(strftime('%Y', {1}) AS INTEGER) - CAST(strftime('%Y', {0}) AS INTEGER))",
     "((CAST(strftime('%Y', {1}) AS INTEGER) * 4 + (CAST(strftime('%m', {1}) AS INTEGER) + 2) / 3) - (CAST(strftime('%Y', {0}) AS INTEGER) * 4 + (CAST(strftime('%m', {0}) AS INTEGER) + 2) / 3))",
     "((CAST(strftime('%Y', {1}) AS INTEGER) * 12 + CAST(strftime('%m', {1}) AS INTEGER)) - (CAST(strftime('%Y', {0}) AS INTEGER) * 12 + CAST(strftime('%m', {0}) AS INTEGER)))",
     "CAST(julianday(date({1})) - julianday(date({0})) AS INTEGER)", "CAST(julianday(date({1})) - julianday(date({0})) AS INTEGER)", "", "",
     "((strftime('%s', strftime('%Y-%m-%d %H:00:00', {1})) - strftime('%s', strftime('%Y-%m-%d %H:00:00', {0}))) / 3600)",
     "((strftime('%s', strftime('%Y-%m-%d %H:%M:00', {1})) - strftime('%s', strftime('%Y-%m-%d %H:%M:00', {0}))) / 60)",
     "(strftime('%s', {1}) - strftime('%s', {0}))"},
};

constexpr FormatPieces kSqliteFormat = {
    "strftime({1}, {0})",
    {"%Y", "", "", "", "", "%m", "", "", "", "%d", "", "%H", "", "", "", "%M", "", "%S", "", ""},
    {"", "substr(strftime('%Y', {0}), 3, 2)", "((CAST(strftime('%m', {0}) AS INTEGER) + 2) / 3)", "", "",
     "", "CAST(strftime('%m', {0}) AS INTEGER)", "", "", "", "CAST(strftime('%d', {0}) AS INTEGER)", "",
     "CAST(strftime('%H', {0}) AS INTEGER)", "", "", "", "CAST(strftime('%M', {0}) AS INTEGER)", "",
     "CAST(strftime('%S', {0}) AS INTEGER)", ""},
    percentFormatLiteral,
};

constexpr char kSqliteInteger[] = "INTEGER";

const JetFunctionWriter kSqliteFunctions[] = {
    KW_COMMON_FUNCTIONS,
    {"Len", 1, 1, T::Number, {"length({0})"}},
    {"CCur", 1, 1, T::Number, {}, writeCurrency},
    {"CLng", 1, 1, T::Number, {}, writeWholeNumber<kSqliteInteger>},
    {"CInt", 1, 1, T::Number, {}, writeWholeNumber<kSqliteInteger>},
    {"CDbl", 1, 1, T::Number, {"CAST({0} AS REAL)"}},
    {"CStr", 1, 1, T::Text, {"CAST({0} AS TEXT)"}},
    {"Fix", 1, 1, T::Number, {"CAST({0} AS INTEGER)"}},
};

} // namespace

// SQLite's CHECK may not call date('now') or turn a time to local time;
// CURRENT_DATE and CURRENT_TIMESTAMP are allowed there, but they are UTC,
// while Jet's clock and the defaults' datetime('now', 'localtime') are
// local: east of UTC a row taking Now() as its default would break
// "<=Now()". A rule with the clock is left out.
constinit const JetSqlTarget kSqliteTarget = {
    .name = "SQLite",
    .identifierQuote = kQuote,
    .backslashEscapes = kBackslashEscapes,
    .trueLiteral = kTrue,
    .falseLiteral = kFalse,
    .timestampPrefix = "",
    .concat = JetConcatStyle::Pipes,
    .today = "datetime('now', 'localtime', 'start of day')",
    .now = "datetime('now', 'localtime')",
    .timeOfDay = "('1899-12-30 ' || time('now', 'localtime'))",
    .todayInCheck = "",
    .nowInCheck = "",
    .timeOfDayInCheck = "",
    .clockInCheckRefusal = "has only the UTC clock there, and Jet compares with local time",
    .parenthesizeExpressionDefaults = true,
    .parenthesizeLongTextDefaults = false,
    .likeOperator = "LIKE",
    .patternFallback = JetPatternFallback::LowerGlob,
    .textComparison = JetTextComparison::NoCase,
    .betweenSymmetric = false,
    .smallerPattern = "min({0}, {1})",
    .largerPattern = "max({0}, {1})",
    .limitClause = "LIMIT {0}",
    .limitWithOrderClause = "LIMIT {0}",
    .ascendingNulls = "",
    .descendingNulls = "",
    .textCast = "TEXT",
    .castToTextForStringFunctions = false,
    .castIntegerArguments = false,
    .floatCast = "REAL",
    .modPattern = "({0} % {1})",
    .powerPattern = "POWER({0}, {1})",
    .functions = kSqliteFunctions,
    .generatedStorage = "",
    .intervals = &kSqliteIntervals,
    .dateFormat = &kSqliteFormat,
    .fixedDecimalsText = "printf('%.{1}f', {0})",
    .inStrPattern = "INSTR(LOWER({0}), LOWER({1}))",
    .leftPattern = "substr({0}, 1, {1})",
    .rightPattern = "substr({0}, max(length({0}) - ({1}) + 1, 1))",
    .roundingOperand = "({0})",
    .truncatePattern = "CAST({0} AS INTEGER)",
    .currencyOfTenThousandths = "({0} / 10000.0)",
    .daysBetweenPattern = "(julianday({0}) - julianday({1}))",
};

constinit const DialectDescription kSqliteDialect = {
    .dialect = SqlDialect::SQLite,
    .cliName = "sqlite",
    .menuCaption = "SQ&Lite",
    .displayName = "SQLite",
    .openQuote = kQuote,
    .closeQuote = kQuote,
    .lineEnd = "\n",
    .encoding = "UTF-8",
    .types = kSqliteTypes,
    .unknownType = {0, ""},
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
    .identityNotComputedFrom = "",
    .cascadedNotComputedFrom = "",
    // The loader counts each value whose digits SQLite's number loses.
    .decimalNotComputed = "SQLite keeps 15 significant digits of a Decimal, and a computed value's loss would not be counted",
    .literals = {
        .trueLiteral = kTrue,
        .falseLiteral = kFalse,
        .backslashEscapes = kBackslashEscapes,
        .controlTextAsBytes = true,
        .bytesOpen = "X'",
        .bytesClose = "'",
        .fractionDigits = 0,
        .singleAsFloatText = false,
        .notANumber = "",
        .infinity = "9e999", // past the largest double: SQLite reads an infinity
        .negativeInfinity = "-9e999",
        .keepsNegativeZero = false,
    },
    .rowsByCopy = false,
    .tableRowsBegin = "",
    .tableRowsEnd = "",
    // No ALTER TABLE adds a constraint in SQLite.
    .constraintsAfterRows = false,
    .stopOnErrorCommand = "",
    .keyTextMatching = KeyTextMatching::AsciiCaseIgnored,
    .translation = &kSqliteTarget,
};

} // namespace kelvara::sqlgen
