#include "targets/value_literals.h"

#include <sqlite3.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>

namespace kelvara::targets {

using schema::ValueKind;
using sqlgen::SqlDialect;

void appendCopyText(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

namespace {

// A Date/Time's text with at most kServerFractionDigits after the point.
std::string_view serverDateTime(std::string_view text)
{
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos || text.size() - point - 1 <= kServerFractionDigits)
        return text;
    return text.substr(0, point + 1 + kServerFractionDigits);
}

} // namespace

bool losesFractionDigits(const schema::Value& value)
{
    return value.kind == ValueKind::DateTime && serverDateTime(value.text).size() < value.text.size();
}

void appendCopyValue(std::string& out, const schema::Value& value)
{
    switch (value.kind) {
    case ValueKind::Null: out += "\\N"; break;
    case ValueKind::Boolean: out += value.integer ? 't' : 'f'; break;
    case ValueKind::Integer: out += std::to_string(value.integer); break;
    case ValueKind::Currency: out += schema::currencyText(value.integer); break;
    case ValueKind::Single: out += schema::singleText(static_cast<float>(value.real)); break;
    case ValueKind::Double: out += schema::doubleText(value.real); break;
    case ValueKind::Binary:
        out += "\\\\x"; // bytea's hex form, its backslash escaped for COPY
        out += schema::hexText(value.text);
        break;
    case ValueKind::DateTime: appendCopyText(out, serverDateTime(value.text)); break;
    case ValueKind::Decimal:
    case ValueKind::Text:
    case ValueKind::Guid: appendCopyText(out, value.text); break;
    }
}

namespace {

// SQLite: a text with a carriage return (which sqlite3 drops before a line
// end) or a NUL (which ends its literal) is its UTF-8 bytes cast to text, one
// term of any length.
bool sqliteNeedsBytes(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos;
}

void appendQuoted(std::string& out, SqlDialect dialect, std::string_view text)
{
    if (dialect == SqlDialect::SQLite && sqliteNeedsBytes(text)) {
        out += "CAST(X'";
        out += schema::hexText(text);
        out += "' AS TEXT)";
        return;
    }
    out += '\'';
    for (const char c : text) {
        if (c == '\'')
            out += "''";
        else if (dialect == SqlDialect::MySQL && c == '\\')
            out += "\\\\";
        else if (dialect == SqlDialect::MySQL && c == '\0')
            out += "\\0";
        else if (dialect == SqlDialect::MySQL && c == '\r') // the client would drop it before a line end
            out += "\\r";
        else if (dialect == SqlDialect::MySQL && c == '\n')
            out += "\\n";
        else
            out += c;
    }
    out += '\'';
}

// SQLite's own reading of a number's text (sqlite3 reads a script's
// literals the same way), which is not always the nearest double.
class SqliteNumberReader {
public:
    SqliteNumberReader()
    {
        if (sqlite3_open(":memory:", &db_) == SQLITE_OK)
            sqlite3_prepare_v2(db_, "SELECT CAST(?1 AS REAL)", -1, &statement_, nullptr);
    }
    ~SqliteNumberReader()
    {
        sqlite3_finalize(statement_);
        sqlite3_close(db_);
    }
    SqliteNumberReader(const SqliteNumberReader&) = delete;
    SqliteNumberReader& operator=(const SqliteNumberReader&) = delete;

    bool readsAs(const std::string& text, double value)
    {
        if (!statement_)
            return true;
        sqlite3_bind_text(statement_, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        const bool same = sqlite3_step(statement_) == SQLITE_ROW && sqlite3_column_double(statement_, 0) == value;
        sqlite3_reset(statement_);
        return same;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

// A double as SQLite text that reads back as the same double: the shortest
// text where SQLite reads it so, else one with 17 digits, else the exact
// value as a whole number times or divided by powers of two (exact in
// floating point).
std::string sqliteRealLiteral(double v)
{
    thread_local SqliteNumberReader reader;
    std::string text = schema::doubleText(v);
    if (reader.readsAs(text, v))
        return text;
    char digits[40];
    std::snprintf(digits, sizeof digits, "%.17g", v);
    if (reader.readsAs(digits, v))
        return digits;
    int exponent = 0;
    const double fraction = std::frexp(v, &exponent); // v = fraction * 2^exponent, 0.5 <= |fraction| < 1
    const auto whole = static_cast<std::int64_t>(std::ldexp(fraction, 53));
    int shift = exponent - 53; // v = whole * 2^shift
    std::string exact = "(CAST(" + std::to_string(whole) + " AS REAL)";
    while (shift != 0) {
        const int step = std::max(-62, std::min(62, shift));
        exact += (step < 0 ? " / " : " * ") + std::to_string(std::int64_t(1) << std::abs(step));
        shift -= step;
    }
    return exact + ")";
}

void appendReal(std::string& out, SqlDialect dialect, const schema::Value& value)
{
    if (!std::isfinite(value.real)) {
        if (dialect == SqlDialect::PostgreSQL) {
            out += std::isnan(value.real) ? "'NaN'" : value.real < 0 ? "'-Infinity'" : "'Infinity'";
        } else if (dialect == SqlDialect::SQLite && !std::isnan(value.real)) {
            out += value.real < 0 ? "-9e999" : "9e999"; // past the largest double: SQLite reads an infinity
        } else {
            out += "NULL";
        }
        return;
    }
    // PostgreSQL reads a real column's literal as a float; the others keep a
    // double, or read the literal as one and round it to the float.
    if (value.kind == ValueKind::Single && dialect == SqlDialect::PostgreSQL)
        out += schema::singleText(static_cast<float>(value.real));
    else if (dialect == SqlDialect::SQLite)
        out += sqliteRealLiteral(value.real);
    else
        out += schema::doubleText(value.real);
}

struct RealLossWords {
    RealLoss loss;
    const char* one;
    const char* many;
    const char* why; // after the engine's name
};

constexpr RealLossWords kRealLossWords[] = {
    {RealLoss::NotANumber, "NaN", "NaN", "holds no NaN, written as NULL"},
    {RealLoss::Infinity, "infinity", "infinities", "holds no infinity, written as NULL"},
    {RealLoss::NegativeZero, "-0", "-0", "keeps no sign of a zero, written as 0"},
};

} // namespace

RealLoss realLoss(SqlDialect dialect, double value)
{
    switch (dialect) {
    case SqlDialect::PostgreSQL: return RealLoss::None;
    case SqlDialect::MySQL:
        return std::isnan(value)                   ? RealLoss::NotANumber
               : std::isinf(value)                 ? RealLoss::Infinity
               : value == 0 && std::signbit(value) ? RealLoss::NegativeZero
                                                   : RealLoss::None;
    case SqlDialect::SQLite:
        return std::isnan(value)                          ? RealLoss::NotANumber
               : value == 0 && std::signbit(value)        ? RealLoss::NegativeZero
                                                          : RealLoss::None;
    default: return RealLoss::None;
    }
}

void RealLossTally::add(std::string_view quotedTable, std::string_view quotedColumn, double value)
{
    const RealLoss loss = realLoss(dialect_, value);
    if (loss == RealLoss::None)
        return;
    for (Count& count : counts_)
        if (count.loss == loss && count.column == quotedColumn && count.table == quotedTable) {
            ++count.values;
            return;
        }
    counts_.push_back({std::string(quotedTable), std::string(quotedColumn), loss, 1});
}

void RealLossTally::appendNotes(std::vector<std::string>& notes) const
{
    for (const Count& count : counts_)
        for (const RealLossWords& words : kRealLossWords)
            if (words.loss == count.loss)
                notes.push_back(std::to_string(count.values) + " " + (count.values == 1 ? words.one : words.many) +
                                " in " + count.table + "." + count.column + ": " +
                                std::string(sqlgen::describe(dialect_).displayName) + " " + words.why);
}

bool textHoldsNul(const schema::Value& value)
{
    return value.kind == ValueKind::Text && value.text.find('\0') != std::string::npos;
}

std::string nulTextRefusal(std::int64_t row, const std::string& table)
{
    return "row " + std::to_string(row) + " of '" + table +
           "' holds a text with a NUL character, which PostgreSQL can't store";
}

void appendSqlLiteral(std::string& out, SqlDialect dialect, const schema::Value& value)
{
    switch (value.kind) {
    case ValueKind::Null: out += "NULL"; break;
    case ValueKind::Boolean:
        if (dialect == SqlDialect::SQLite)
            out += value.integer ? "1" : "0";
        else
            out += value.integer ? "TRUE" : "FALSE";
        break;
    case ValueKind::Integer: out += std::to_string(value.integer); break;
    case ValueKind::Currency: out += schema::currencyText(value.integer); break;
    case ValueKind::Decimal: out += value.text; break;
    case ValueKind::Single:
    case ValueKind::Double: appendReal(out, dialect, value); break;
    case ValueKind::Binary:
        if (dialect == SqlDialect::PostgreSQL) {
            out += "'\\x";
            out += schema::hexText(value.text);
            out += "'::bytea";
        } else {
            out += "X'";
            out += schema::hexText(value.text);
            out += '\'';
        }
        break;
    case ValueKind::DateTime:
        appendQuoted(out, dialect, dialect == SqlDialect::SQLite ? std::string_view(value.text) : serverDateTime(value.text));
        break;
    case ValueKind::Text:
    case ValueKind::Guid: appendQuoted(out, dialect, value.text); break;
    }
}

} // namespace kelvara::targets
