// A row value as the text an engine reads: in PostgreSQL's COPY text format,
// and as a literal in an INSERT statement of a script, shared by the targets
// and the scripts. Each engine's forms are the LiteralRules of its dialect
// description (sqlgen/engines/<engine>.cpp):
//
//   value      PostgreSQL           MySQL/MariaDB       SQLite
//   NULL       NULL (COPY: \N)      NULL                NULL
//   Boolean    TRUE/FALSE (t/f)     TRUE/FALSE          1/0
//   integer    digits               digits              digits
//   Currency,  the exact decimal    the exact decimal   the exact decimal (its
//   Decimal                                             DECIMAL column keeps a double)
//   Single     shortest float text  the float's exact   the float's exact value
//                                   value as a double   as a double
//   Double     shortest text that reads back the same double (SQLite, which
//              doesn't always read the nearest double: a text it reads right,
//              the realText of its row in targets/target_engines.h)
//   Date/Time  'YYYY-MM-DD HH:MM:SS[.fff]': an ordinary Date/Time with its
//              milliseconds; a Date/Time Extended with up to 7 digits in
//              SQLite, 6 in PostgreSQL and MySQL, which hold no more (the 7th
//              is cut, never rounded into the next second, and counted:
//              losesFractionDigits)
//   text, GUID '...' ('' for a quote; MySQL also \\ for a backslash, \0 for NUL,
//              \r and \n for line breaks, which its client would change; SQLite
//              a text with a carriage return, which sqlite3 would drop, or a
//              NUL as CAST(X'...' AS TEXT))
//   Binary     '\x0a0b'::bytea      X'0a0b'             X'0a0b'
// A Single or Double that is no number is 'NaN' in PostgreSQL and NULL
// elsewhere; an infinity 'Infinity' or '-Infinity' in PostgreSQL, 9e999 or
// -9e999 in SQLite and NULL in MySQL. What an
// engine can't hold is counted and named by a target's RealLossTally.
#pragma once

#include "schema/row_value.h"
#include "sqlgen/sql_dialect.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::targets {

// The digits of a second's fraction PostgreSQL's timestamp and MySQL's
// DATETIME hold.
inline constexpr std::size_t kServerFractionDigits = 6;

// Whether the value is a Date/Time whose fraction has more digits than
// `digits` (PostgreSQL and MySQL hold kServerFractionDigits; 0: every digit
// is held).
bool losesFractionDigits(const schema::Value& value, std::size_t digits = kServerFractionDigits);

// One value in COPY's text format (backslash, tab, line feed and carriage
// return escaped; bytea in its hex form).
void appendCopyValue(std::string& out, const schema::Value& value);
void appendCopyText(std::string& out, std::string_view text);

// PostgreSQL's text can't hold a NUL character: the move and the script
// refuse such a row with this message, which names the engine.
bool textHoldsNul(const schema::Value& value);
std::string nulTextRefusal(std::int64_t row, const std::string& table, std::string_view engine);

// The values of a dialect (PostgreSQL, MySQL or SQLite) as its literals:
// its literal rules and its engine's text of a real number looked up once,
// for a move or script, rather than for each value.
class SqlLiterals {
public:
    explicit SqlLiterals(sqlgen::SqlDialect dialect);
    void append(std::string& out, const schema::Value& value) const;

private:
    const sqlgen::LiteralRules* rules_;
    std::string (*realText_)(double); // nullptr: the shortest text
};

// What an engine makes of a Single or Double it can't hold as it is: SQLite
// and MySQL hold no NaN (NULL), MySQL no infinity (NULL), and neither keeps
// the sign of a zero (-0 reads back as 0: MariaDB stores 0, SQLite a REAL
// column's whole numbers as integers). PostgreSQL holds them all.
enum class RealLoss { None, NotANumber, Infinity, NegativeZero };

// The values a move changed this way, counted by table and column, and
// the summary's notes that name them, e.g.
// 2 NaN in "Readings"."Value": SQLite holds no NaN, written as NULL
class RealLossTally {
public:
    explicit RealLossTally(sqlgen::SqlDialect dialect);
    // Counts the value if the engine can't hold it; names are as the engine's SQL quotes them.
    void add(std::string_view quotedTable, std::string_view quotedColumn, double value);
    void appendNotes(std::vector<std::string>& notes) const;

private:
    struct Count {
        std::string table;
        std::string column;
        RealLoss loss = RealLoss::None;
        std::int64_t values = 0;
    };
    const sqlgen::DialectDescription* engine_;
    std::vector<Count> counts_; // in the order first met
};

} // namespace kelvara::targets
