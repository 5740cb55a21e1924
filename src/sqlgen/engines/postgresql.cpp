// PostgreSQL 13 and later: its types, its Jet translation and how a script
// for it is written.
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

// One row for each Jet type code. A row with a TypeSize takes its numbers from the field, so a
// Text field of 50 becomes varchar(50), while text, bytea and uuid stand alone because those types
// take no length. Several codes share one name, so a column type can't be traced back to a single
// Jet type.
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

// Three lists, part, add and diff, each in the order year, quarter, month, day of year, day,
// weekday, week, hour, minute, second, as intervalOf() numbers them. An empty pattern makes the
// date writers refuse. In add, {0} is the count and {1} the date; in diff, {0} is the start and
// {1} the end. Diff counts boundaries crossed: 2023-12-31 to 2024-01-01 is one quarter, 8097 -
// 8096. DOW starts at 0 for Sunday, hence the + 1. FLOOR comes before the cast because a cast
// rounds, and 59.7 seconds would become 60.
constexpr IntervalPatterns kPostgreSqlIntervals = {
    {"CAST(EXTRACT(YEAR FROM {0}) AS integer)", "CAST(EXTRACT(QUARTER FROM {0}) AS integer)",
     "CAST(EXTRACT(MONTH FROM {0}) AS integer)", "CAST(EXTRACT(DOY FROM {0}) AS integer)",
     "CAST(EXTRACT(DAY FROM {0}) AS integer)", "(CAST(EXTRACT(DOW FROM {0}) AS integer) + 1)", "",
     "CAST(EXTRACT(HOUR FROM {0}) AS integer)", "CAST(EXTRACT(MINUTE FROM {0}) AS integer)",
     "CAST(FLOOR(EXTRACT(SECOND FROM {0})) AS integer)"},
    {"({1} + ({0}) * INTERVAL '1 year')", "({1} + ({0}) * INTERVAL '3 months')", "({1} + ({0}) * INTERVAL '1 month')",
     "({1} + ({0}) * INTERVAL '1 day')", "({1} + ({0}) * INTERVAL '1 day')", "({1} + ({0}) * INTERVAL '1 day')",
     "({1} + ({0}) * INTERVAL '7 days')", "({1} + ({0}) * INTERVAL '1 hour')", "({1} + ({0}) * INTERVAL '1 minute')",
     "({1} + ({0}) * INTERVAL '1 second')"},
    {"(CAST(EXTRACT(YEAR FROM {1}) AS integer) - CAST(EXTRACT(YEAR FROM {0}) AS integer))",
     "(CAST(EXTRACT(YEAR FROM {1}) * 4 + EXTRACT(QUARTER FROM {1}) AS integer) - CAST(EXTRACT(YEAR FROM {0}) * 4 + EXTRACT(QUARTER FROM {0}) AS integer))",
     "(CAST(EXTRACT(YEAR FROM {1}) * 12 + EXTRACT(MONTH FROM {1}) AS integer) - CAST(EXTRACT(YEAR FROM {0}) * 12 + EXTRACT(MONTH FROM {0}) AS integer))",
     "(CAST({1} AS date) - CAST({0} AS date))", "(CAST({1} AS date) - CAST({0} AS date))", "", "",
     "CAST(EXTRACT(EPOCH FROM (date_trunc('hour', CAST({1} AS timestamp)) - date_trunc('hour', CAST({0} AS timestamp)))) / 3600 AS bigint)",
     "CAST(EXTRACT(EPOCH FROM (date_trunc('minute', CAST({1} AS timestamp)) - date_trunc('minute', CAST({0} AS timestamp)))) / 60 AS bigint)",
     "CAST(EXTRACT(EPOCH FROM (date_trunc('second', CAST({1} AS timestamp)) - date_trunc('second', CAST({0} AS timestamp)))) AS bigint)"},
};

// The result is a view into buffer, so it holds only until buffer is changed or destroyed. The
// caller must copy it before asking for the next character.
std::string_view postgresFormatLiteral(char c, std::string& buffer)
{
    // Letters could be read as patterns: between double quotes.
    if (c == '"' || c == '\\') {
        // A bare double quote would open a quoted stretch in to_char's template and swallow the
        // patterns after it.
        buffer = std::string("\\") + c;
        return buffer;
    }
    // Quotes go around one character at a time, so a literal D comes out as "D" and isn't read as
    // a day pattern.
    buffer = std::string("\"") + c + "\"";
    return buffer;
}

// A piece's place in the list decides which format part it writes, so the order must not change.
// FM drops the padding: the 5th is 05 by DD and 5 by FMDD, and without it Month and Day would be
// filled up with blanks. The second list, for parts written as whole expressions, stays empty
// because to_char has a piece for each part.
constexpr FormatPieces kPostgreSqlFormat = {
    "to_char({0}, {1})",
    {"YYYY", "YY", "Q", "FMMonth", "Mon", "MM", "FMMM", "FMDay", "Dy", "DD", "FMDD", "HH24", "FMHH24", "HH12", "FMHH12", "MI",
     "FMMI", "SS", "FMSS", "AM"},
    {},
    postgresFormatLiteral,
};

// Named arrays, because a string literal can't itself be a template argument of writeWholeNumber.
constexpr char kPostgresInteger[] = "integer";
constexpr char kPostgresSmallint[] = "smallint";

// Writer::call() reads this table: name, fewest and most arguments, result type, then patterns or
// a writer function, which goes before patterns. The last matching row wins, so a row below
// KW_COMMON_FUNCTIONS replaces a common one of the same name. The final true marks an aggregate,
// refused outside a query.
const JetFunctionWriter kPostgreSqlFunctions[] = {
    KW_COMMON_FUNCTIONS,
    {"Len", 1, 1, T::Number, {}, writeLength},
    {"CCur", 1, 1, T::Number, {}, writeCurrency},
    {"CLng", 1, 1, T::Number, {}, writeWholeNumber<kPostgresInteger>},
    {"CInt", 1, 1, T::Number, {}, writeWholeNumber<kPostgresSmallint>},
    {"CDbl", 1, 1, T::Number, {"CAST({0} AS double precision)"}},
    {"CStr", 1, 1, T::Text, {"CAST({0} AS text)"}},
    {"Fix", 1, 1, T::Number, {"TRUNC({0})"}},
    {"StDev", 1, 1, T::Number, {"STDDEV_SAMP({0})"}, nullptr, true},
    {"StDevP", 1, 1, T::Number, {"STDDEV_POP({0})"}, nullptr, true},
    {"Var", 1, 1, T::Number, {"VAR_SAMP({0})"}, nullptr, true},
    {"VarP", 1, 1, T::Number, {"VAR_POP({0})"}, nullptr, true},
    {"GenGUID", 0, 0, T::Unknown, {"gen_random_uuid()"}},
};

} // namespace

// Dialect and target point at each other, so both need static storage. The name limit counts
// bytes: 32 letters é take 64 bytes in UTF-8 and are too long. NaN and the infinities are quoted
// because PostgreSQL has no bare number literal for them.
constexpr DialectDescription kPostgreSqlDialect = {
    .dialect = SqlDialect::PostgreSQL,
    .cliName = "postgresql",
    .menuCaption = "&PostgreSQL",
    .displayName = "PostgreSQL",
    .types = kPostgreSqlTypes,
    .autoIncrement = AutoIncrementForm::IdentityClause,
    // Accepts the ids the rows bring; setval moves the sequence past them.
    .autoIncrementClause = "GENERATED BY DEFAULT AS IDENTITY",
    .partialIndexes = true,
    // Longer names are cut by the server, so two could become one.
    .identifierLimit = 63,
    .limitInBytes = true,
    .indexNames = NameScope::Database,
    .namesIgnoreCase = false,
    // A backslash in a literal is a backslash ('\x..'::bytea relies on it).
    .preamble = "SET client_encoding = 'UTF8';\nSET standard_conforming_strings = on;",
    .scriptBegin = "BEGIN;",
    .scriptEnd = "COMMIT;",
    .scriptPartRelations = kScriptPartRelations,
    .notEmptyCheck = "{} <> ''",
    .setNotNull = "ALTER COLUMN {column} SET NOT NULL",
    .identityPositioning = IdentityPositioning::SetvalAfterMax,
    .literals = {
        .bytesOpen = "'\\x",
        .bytesClose = "'::bytea",
        .singleAsFloatText = true,
        .notANumber = "'NaN'",
        .infinity = "'Infinity'",
        .negativeInfinity = "'-Infinity'",
    },
    .rowsByCopy = true,
    .constraintsAfterRows = true,
    // psql goes on after a failed statement unless told otherwise.
    .stopOnErrorCommand = "\\set ON_ERROR_STOP on",
    // Its unique keys compare text with case, where Jet's don't.
    .keyTextMatching = KeyTextMatching::CaseKept,
    .translation = &kPostgreSqlTarget,
};

// Times have no fraction of a second, and a time alone sits on 1899-12-30, Jet's day zero.
// PostgreSQL sorts nulls as the largest values and Jet as the smallest, so both directions say
// where nulls go. Rounding casts to numeric because ROUND with a digit count doesn't take double
// precision. Currency casts before dividing, since integer division would turn 12345 / 10000 into
// 1, not 1.2345. Days between dates keep their fraction: 36 hours are 129600 / 86400 = 1.5.
constinit const JetSqlTarget kPostgreSqlTarget = {
    .description = &kPostgreSqlDialect,
    .now = "LOCALTIMESTAMP(0)",
    .timeOfDay = "(TIMESTAMP '1899-12-30 00:00:00' + LOCALTIME(0))",
    .todayInCheck = "CURRENT_DATE",
    .nowInCheck = "LOCALTIMESTAMP(0)",
    .timeOfDayInCheck = "(TIMESTAMP '1899-12-30 00:00:00' + LOCALTIME(0))",
    .parenthesizeExpressionDefaults = false,
    .likeOperator = "ILIKE",
    .textComparison = JetTextComparison::Lower,
    .betweenSymmetric = true,
    .limitWithOrderClause = "FETCH FIRST {0} ROWS WITH TIES",
    .ascendingNulls = " NULLS FIRST",
    .descendingNulls = " NULLS LAST",
    .textCast = "text",
    .castToTextForStringFunctions = true,
    .castIntegerArguments = true,
    .floatCast = "double precision",
    .functions = kPostgreSqlFunctions,
    .intervals = &kPostgreSqlIntervals,
    .dateFormat = &kPostgreSqlFormat,
    .fixedDecimalsText = "CAST(ROUND(CAST({0} AS numeric), {1}) AS text)",
    .inStrPattern = "STRPOS(LOWER({0}), LOWER({1}))",
    .roundingOperand = "CAST({0} AS numeric)",
    .truncatePattern = "TRUNC({0})",
    .currencyOfTenThousandths = "CAST(CAST({0} AS numeric) / 10000 AS numeric(19, 4))",
    .daysBetweenPattern = "(EXTRACT(EPOCH FROM (CAST({0} AS timestamp) - CAST({1} AS timestamp))) / 86400)",
};

} // namespace kelvara::sqlgen
