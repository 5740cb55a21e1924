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

constexpr DialectDescription kSqliteDialect = {
    .dialect = SqlDialect::SQLite,
    .cliName = "sqlite",
    .menuCaption = "SQ&Lite",
    .displayName = "SQLite",
    .types = kSqliteTypes,
    .autoIncrement = AutoIncrementForm::RowidPrimaryKey,
    .autoIncrementClause = "PRIMARY KEY AUTOINCREMENT",
    .partialIndexes = true,
    // No ALTER TABLE adds a constraint in SQLite: foreign keys and CHECKs
    // are made with the tables, the rows checked as they come.
    .foreignKeys = ForeignKeyPlacement::InCreateTable,
    // Index names are per database and compared without case.
    .indexNames = NameScope::Database,
    .scriptBegin = "BEGIN;",
    .scriptEnd = "COMMIT;",
    // ASCII letters only: SQLite's own collations know no other case.
    .textCollation = " COLLATE NOCASE",
    .notEmptyCheck = "{} <> ''",
    // The loader counts each value whose digits SQLite's number loses.
    .decimalNotComputed = "SQLite keeps 15 significant digits of a Decimal, and a computed value's loss would not be counted",
    .literals = {
        .trueLiteral = "1",
        .falseLiteral = "0",
        .controlTextAsBytes = true,
        .fractionDigits = 0,
        .infinity = "9e999", // past the largest double: SQLite reads an infinity
        .negativeInfinity = "-9e999",
        .keepsNegativeZero = false,
    },
    .keyTextMatching = KeyTextMatching::AsciiCaseIgnored,
    .translation = &kSqliteTarget,
};

// SQLite's CHECK may not call date('now') or turn a time to local time;
// CURRENT_DATE and CURRENT_TIMESTAMP are allowed there, but they are UTC,
// while Jet's clock and the defaults' datetime('now', 'localtime') are
// local: east of UTC a row taking Now() as its default would break
// "<=Now()". A rule with the clock is left out.
constinit const JetSqlTarget kSqliteTarget = {
    .description = &kSqliteDialect,
    .timestampPrefix = "",
    .concat = JetConcatStyle::Pipes,
    .today = "datetime('now', 'localtime', 'start of day')",
    .now = "datetime('now', 'localtime')",
    .timeOfDay = "('1899-12-30 ' || time('now', 'localtime'))",
    .clockInCheckRefusal = "has only the UTC clock there, and Jet compares with local time",
    .patternFallback = JetPatternFallback::LowerGlob,
    .textComparison = JetTextComparison::NoCase,
    .smallerPattern = "min({0}, {1})",
    .largerPattern = "max({0}, {1})",
    .textCast = "TEXT",
    .floatCast = "REAL",
    .modPattern = "({0} % {1})",
    .functions = kSqliteFunctions,
    .generatedStorage = "",
    .intervals = &kSqliteIntervals,
    .dateFormat = &kSqliteFormat,
    .fixedDecimalsText = "printf('%.{1}f', {0})",
    .inStrPattern = "INSTR(LOWER({0}), LOWER({1}))",
    .leftPattern = "substr({0}, 1, {1})",
    .rightPattern = "substr({0}, max(length({0}) - ({1}) + 1, 1))",
    .truncatePattern = "CAST({0} AS INTEGER)",
    .currencyOfTenThousandths = "({0} / 10000.0)",
    .daysBetweenPattern = "(julianday({0}) - julianday({1}))",
};

} // namespace kelvara::sqlgen
