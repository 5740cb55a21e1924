// Jet defaults, validation rules and saved queries written for PostgreSQL,
// MySQL/MariaDB and SQLite.
//
//   translateDefault(text, daoType, target)               -> the DEFAULT expression
//   translateValidationRule(rule, field, daoType, target) -> the CHECK condition
//   translateQuery(jetSql, target, resolver)              -> the SELECT of CREATE VIEW
//   translateCalculation(expression, type, columns, target) -> GENERATED ALWAYS AS (...)
//
// Each gives the SQL text or, in `refusal`, a short phrase saying why there is
// none ("Date() in a CHECK: MySQL/MariaDB refuse the clock there", "a crosstab
// query (TRANSFORM)"), for a comment such as
//     -- query "Sales" is not a view: <refusal>
// Nothing is half translated: whatever can't be written exactly as Jet means
// it is refused. The engines are rows of data (JetSqlTarget), each in its
// engine's file (sqlgen/engines/); the function writers they share are in
// jet_functions.h.
//
// Values the translations assume the table loader also uses: Yes/No columns
// hold the engine's TRUE/FALSE (1/0 in SQLite), date/time values are the
// engine's timestamp (in SQLite text 'YYYY-MM-DD HH:MM:SS'), and a Text field
// the loader turns into a MySQL TEXT column is passed as dbMemo.
#pragma once

#include "sqlgen/jet_expression.h"
#include "sqlgen/sql_dialect.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::sqlgen {

// ---- Results ---------------------------------------------------------------

struct JetTranslation {
    std::string sql;     // the translated text; for a default, "" means no DEFAULT at all
    std::string refusal; // why there is no translation ("" when there is one)
    bool ok() const { return refusal.empty(); }
};

// What a value is, as far as the translation can tell.
enum class JetValueType { Unknown, Boolean, Number, Text, Date, Binary };

// The value type of a column of the given DAO type code (schema::FieldType).
JetValueType jetValueTypeOfDaoType(int daoType);

struct JetColumn {
    std::string name;
    JetValueType type = JetValueType::Unknown;
};

// ---- Targets ---------------------------------------------------------------

struct JetSqlTarget;
struct IntervalPatterns; // jet_functions.h
struct FormatPieces;

// A Jet function call being written: the arguments as parsed, as written for
// the target, and their types.
struct JetFunctionCall {
    const JetSqlTarget& target;
    std::string_view name; // as the query spells it
    const std::vector<const JetExpr*>& args;
    const std::vector<std::string>& sql;
    const std::vector<JetValueType>& types;
};

// One row of a target's function table. Either `pattern` with the arguments
// put in for {0}, {1}, ... (a pattern per argument count: patterns[n - minArgs])
// or `write`, which returns the text or sets `refusal`.
struct JetFunctionWriter {
    std::string_view jetName; // matched without regard to case
    int minArgs = 0;
    int maxArgs = 0;
    JetValueType result = JetValueType::Unknown; // Unknown: the first argument's type
    std::string_view patterns[3] = {};
    std::string (*write)(const JetFunctionCall&, std::string& refusal) = nullptr;
    bool aggregate = false;
};

// How `&` (Null as "") and `+` on text (Null stays Null) are written.
enum class JetConcatStyle {
    ConcatFunction, // concat(a, b) for &, a || b for +             (PostgreSQL)
    ConcatWs,       // CONCAT_WS('', a, b) for &, CONCAT(a, b) for + (MySQL)
    Pipes,          // COALESCE(a, '') || COALESCE(b, '') for &, a || b for + (SQLite)
};

// How a Like pattern that LIKE can't express (#, [...]) is written.
enum class JetPatternFallback {
    PosixRegex,  // x ~* '^...$'
    MySqlRegexp, // x REGEXP '(?s)^...$'
    LowerGlob,   // LOWER(x) GLOB '...'
};

// How text comparisons (=, <, In, Between) are made to ignore case as Jet's do.
enum class JetTextComparison {
    Collation, // as written: the columns' case-insensitive collation does it (MySQL)
    Lower,     // LOWER(a) = LOWER(b)                                       (PostgreSQL)
    NoCase,    // a COLLATE NOCASE = b (ASCII letters only)                 (SQLite)
};

// An engine's translation target. Every field has a default: the neutral
// value ("", false, null) or, where most of the engines share one, that
// value, which the field's comment names; an engine file sets only what
// differs, and its description.
struct JetSqlTarget {
    // The engine's description (every target has one), where the
    // translation reads what it states: its display name (in refusals:
    // "PostgreSQL"), the identifier quote, whether a string literal doubles
    // a backslash, and the Yes/No literals.
    const DialectDescription* description = nullptr;
    std::string_view name() const { return description->displayName; }
    char identifierQuote() const { return description->closeQuote; }
    bool backslashEscapes() const { return description->literals.backslashEscapes; }
    std::string_view trueLiteral() const { return description->literals.trueLiteral; }
    std::string_view falseLiteral() const { return description->literals.falseLiteral; }
    // Before 'YYYY-MM-DD HH:MM:SS': "TIMESTAMP " (the default) or "".
    std::string_view timestampPrefix = "TIMESTAMP ";
    JetConcatStyle concat = JetConcatStyle::ConcatFunction;
    // Date(), Now() and Time() in defaults and queries, and in CHECK ("" =
    // the engine refuses the clock in a CHECK, the default). Date() is
    // standard SQL's CURRENT_DATE unless set.
    std::string_view today = "CURRENT_DATE", now = "", timeOfDay = "";
    std::string_view todayInCheck = "", nowInCheck = "", timeOfDayInCheck = "";
    // Why a clock in a CHECK is refused, after the engine's name.
    std::string_view clockInCheckRefusal = "refuses the clock there";
    bool parenthesizeExpressionDefaults = true; // DEFAULT (expr) for anything but a literal
    bool parenthesizeLongTextDefaults = false;  // DEFAULT ('x') on dbMemo (MySQL TEXT)
    std::string_view likeOperator = "LIKE";     // Jet's Like ignores case
    JetPatternFallback patternFallback = JetPatternFallback::PosixRegex;
    JetTextComparison textComparison = JetTextComparison::Collation;
    // Jet's Between takes its bounds in either order: BETWEEN SYMMETRIC, or
    // else the smaller and larger of the two ({0}, {1}: the bounds).
    bool betweenSymmetric = false;
    std::string_view smallerPattern = "", largerPattern = "";
    // TOP n: without and with ORDER BY ({} is n; default LIMIT for both);
    // Jet's TOP keeps ties.
    std::string_view limitClause = "LIMIT {0}", limitWithOrderClause = "LIMIT {0}";
    // Jet sorts Null first ascending and last descending ("": as the engine does).
    std::string_view ascendingNulls = "", descendingNulls = "";
    std::string_view textCast = "";   // CAST(x AS <textCast>)
    bool castToTextForStringFunctions = false; // LEFT(CAST(x AS text), n) for a non-text x
    bool castIntegerArguments = false;         // LEFT(x, CAST(n AS integer)) for a non-literal n
    std::string_view floatCast = "";  // the divisor of / (Jet's / is never integer division)
    std::string_view modPattern = "MOD({0}, {1})"; // {0} Mod {1} (default MOD)
    std::string_view powerPattern = "POWER({0}, {1})";
    std::span<const JetFunctionWriter> functions = {};
    // After GENERATED ALWAYS AS (...): " STORED" (the default) or "".
    std::string_view generatedStorage = " STORED";
    // The intervals of DatePart, DateAdd, DateDiff and of a date plus days,
    // and the pieces Format() writes a date with.
    const IntervalPatterns* intervals = nullptr;
    const FormatPieces* dateFormat = nullptr;
    // Format(x, "0.00"): the text of the number {0} with {1} decimals.
    std::string_view fixedDecimalsText = "";
    // InStr(a, b): where {1} starts in {0}, without regard to case (0: nowhere).
    std::string_view inStrPattern = "";
    // Left(s, n) and Right(s, n): the first and the last {1} characters of
    // {0} (default LEFT and RIGHT).
    std::string_view leftPattern = "LEFT({0}, {1})", rightPattern = "RIGHT({0}, {1})";
    // Rounding a half to even: the value {0} as the rounding reads it (made
    // exact where the engine's ROUND of a double follows the C library;
    // default as it is), and that value {0} with its fraction cut off.
    std::string_view roundingOperand = "({0})", truncatePattern = "";
    // CCur: the Currency value of {0} ten-thousandths (a whole number).
    std::string_view currencyOfTenThousandths = "";
    // A date minus a date: the days from {1} to {0}, with their fraction.
    std::string_view daysBetweenPattern = "";
};

// ---- Translations ----------------------------------------------------------

// A field's DefaultValue as the expression of DEFAULT: the text as is (the
// caller writes "DEFAULT " before it; parentheses are included where the
// engine needs them). A blank default gives "" and no refusal.
JetTranslation translateDefault(std::string_view text, int daoType, const JetSqlTarget& target);

// A ValidationRule as the condition of CHECK (...), the field's own operand
// being `fieldName`; a table's rule (fieldName "") names its columns. A Null
// value passes, as in Jet: the condition is unknown then.
// How the engine names a table, query or column (where it renames what it
// can't hold); null: as stored.
using JetNameSpelling = std::function<std::string(std::string_view name)>;

JetTranslation translateValidationRule(std::string_view rule, std::string_view fieldName, int daoType,
                                       const JetSqlTarget& target, const JetNameSpelling* spelling = nullptr);

// A table's own ValidationRule ("[Shipped]>=[Ordered]") as the condition of
// a table CHECK: every name must be one of `columns` (the table's written
// columns), written as `spelling` gives them (as translateValidationRule);
// `read` (when given) gets the columns it names, once each.
JetTranslation translateTableValidationRule(std::string_view rule, const std::vector<JetColumn>& columns,
                                            const JetSqlTarget& target, std::vector<std::string>* read = nullptr,
                                            const JetNameSpelling* spelling = nullptr);

// What the query translation asks the caller about a name in FROM: the table
// or saved query of that name, or nullopt when the database has none.
struct JetSourceInfo {
    std::string name;           // as stored (the view writes it so)
    bool isQuery = false;
    bool columnsKnown = false;  // false: any column name is taken as one of it
    std::vector<JetColumn> columns;
};
using JetNameResolver = std::function<std::optional<JetSourceInfo>(std::string_view name)>;

struct JetQueryTranslation : JetTranslation {
    // The view's columns, in order, for the resolver of queries that read it
    // (columnsKnown false when a * of a source with unknown columns hides them).
    bool columnsKnown = false;
    std::vector<JetColumn> columns;
    // The tables and queries it reads, as the resolver named them, once each:
    // the views it reads must be created first.
    std::vector<std::string> sources;
};

// A saved select or union query as the SELECT of CREATE VIEW. Names in
// brackets or not are quoted for the target in the case they are stored in;
// a name that is no column of FROM's sources is a parameter (refused).
JetQueryTranslation translateQuery(std::string_view jetSql, const JetSqlTarget& target, const JetNameResolver& resolver,
                                   const JetNameSpelling* spelling = nullptr);

// A column of the table a calculated field reads.
struct JetTableColumn {
    std::string name;
    int daoType = 0;
    std::string expression; // a calculated field's expression; "" for stored values
    // Why the engine computes no column from this one ("" when it does).
    std::string notComputedFrom;
};

// A calculated field's expression as the engine's generation expression
// (GENERATED ALWAYS AS (sql)), names written as `spelling` gives them, its result converted into `resultDaoType` as
// the column's type converts it. A calculated field it reads is computed
// from its own expression in its place (PostgreSQL computes no column from
// another computed one). Only what gives Jet's stored value exactly, row for
// row, is translated: text joined from text, text functions, conditions,
// whole numbers from whole numbers, a copy of a column of the same type. The
// rest is refused with the reason (division and fractions, which Jet rounds
// into the field's type with halves to even; a number's or date's text; a
// computed date; the clock).
JetTranslation translateCalculation(std::string_view expression, int resultDaoType, std::span<const JetTableColumn> columns,
                                    const JetSqlTarget& target, const JetNameSpelling* spelling = nullptr);

} // namespace kelvara::sqlgen
