/*
 * Turns one row value at a time into text at the end of the caller's string, by two routes. The
 * COPY route has its rules fixed in the code, while the literal route takes quoting, escapes, byte
 * delimiters and names for non-finite numbers from the dialect's rules. Both cut a Date/Time with
 * the same helper. The tally of lost reals asks the same function for a non-finite literal as the
 * writer does, so a note of NULL and the NULL written can't disagree.
 */
#include "targets/value_literals.h"

#include "targets/target_engines.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>

namespace kelvara::targets {

using schema::ValueKind;
using sqlgen::SqlDialect;

// Works byte by byte; UTF-8 sequences pass unchanged, since their bytes never equal one of these
// four ASCII characters. A text that reads \N comes out as \\N and so stays distinct from the NULL
// mark.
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

// A Date/Time's text with at most `digits` after the point (0: all of them).
std::string_view withFractionDigits(std::string_view text, std::size_t digits)
{
    // With 6 digits wanted, "2024-01-02 03:04:05.1234567" has its point at 19 and a size of 27, so
    // 27 - 19 - 1 = 7 digits: too many, and the first 26 characters are kept, ending in ".123456".
    const std::size_t point = text.find('.');
    if (digits == 0 || point == std::string_view::npos || text.size() - point - 1 <= digits)
        return text;
    // The result is a view into the caller's text, so it must not outlive that text.
    return text.substr(0, point + 1 + digits);
}

std::string_view serverDateTime(std::string_view text)
{
    return withFractionDigits(text, kServerFractionDigits);
}

// Must stay a reference: SqlLiterals keeps the address of what this returns.
const sqlgen::LiteralRules& rulesOf(SqlDialect dialect)
{
    return sqlgen::describe(dialect).literals;
}

} // namespace

bool losesFractionDigits(const schema::Value& value, std::size_t digits)
{
    // Compares lengths, not digits, so a seventh digit of 0 counts as lost too.
    return value.kind == ValueKind::DateTime && withFractionDigits(value.text, digits).size() < value.text.size();
}

void appendCopyValue(std::string& out, const schema::Value& value)
{
    switch (value.kind) {
    // Written directly, because appendCopyText would double the backslash and make it an ordinary
    // text.
    case ValueKind::Null: out += "\\N"; break;
    case ValueKind::Boolean: out += value.integer ? 't' : 'f'; break;
    case ValueKind::Integer: out += std::to_string(value.integer); break;
    case ValueKind::Currency: out += schema::currencyText(value.integer); break;
    // The float is held widened in a double; narrowing it first gives 0.1 rather than
    // 0.10000000149011612.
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

// A text with a carriage return or a NUL, which controlTextAsBytes writes as
// its bytes.
bool holdsControlText(std::string_view text)
{
    // The explicit length 2 keeps the NUL in the search set; without it the set would end at the
    // carriage return.
    return text.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos;
}

void appendQuoted(std::string& out, const sqlgen::LiteralRules& rules, std::string_view text)
{
    // The whole text goes out as hex, so no quoting is needed: a, NUL, b becomes CAST(X'610062' AS
    // TEXT).
    if (rules.controlTextAsBytes && holdsControlText(text)) {
        out += "CAST(X'";
        out += schema::hexText(text);
        out += "' AS TEXT)";
        return;
    }
    out += '\'';
    // A quote is doubled whatever the rules, but a backslash only where the dialect reads it as an
    // escape; there, C:\new left as it is would turn its \n into a line feed.
    for (const char c : text) {
        if (c == '\'')
            out += "''";
        else if (rules.backslashEscapes && c == '\\')
            out += "\\\\";
        else if (rules.backslashEscapes && c == '\0')
            out += "\\0";
        else if (rules.backslashEscapes && c == '\r') // the client would drop it before a line end
            out += "\\r";
        else if (rules.backslashEscapes && c == '\n')
            out += "\\n";
        else
            out += c;
    }
    out += '\'';
}

// The literal of a value that is no number or infinite: "" where the engine
// holds none (NULL).
std::string_view nonFiniteLiteral(const sqlgen::LiteralRules& rules, double value)
{
    // NaN is tested first because NaN < 0 is false and would pass for positive infinity. The value
    // must not be finite.
    return std::isnan(value) ? rules.notANumber : value < 0 ? rules.negativeInfinity : rules.infinity;
}

void appendReal(std::string& out, const sqlgen::LiteralRules& rules, std::string (*realText)(double),
                const schema::Value& value)
{
    // Non-finite values leave here, so the number formatters below get finite ones only.
    if (!std::isfinite(value.real)) {
        const std::string_view literal = nonFiniteLiteral(rules, value.real);
        out += literal.empty() ? std::string_view("NULL") : literal;
        return;
    }
    // A float column that reads the literal as a float gets the float's
    // text; the others keep a double, or read the literal as one and round
    // it to the float.
    if (value.kind == ValueKind::Single && rules.singleAsFloatText)
        out += schema::singleText(static_cast<float>(value.real));
    else if (realText)
        out += realText(value.real);
    else
        out += schema::doubleText(value.real);
}

struct RealLossWords {
    RealLoss loss;
    const char* one;
    const char* many;
    const char* why; // after the engine's name
};

// appendNotes looks its words up here by loss; a loss without a row would be counted but give no
// note.
constexpr RealLossWords kRealLossWords[] = {
    {RealLoss::NotANumber, "NaN", "NaN", "holds no NaN, written as NULL"},
    {RealLoss::Infinity, "infinity", "infinities", "holds no infinity, written as NULL"},
    {RealLoss::NegativeZero, "-0", "-0", "keeps no sign of a zero, written as 0"},
};

} // namespace

namespace {

RealLoss realLoss(const sqlgen::LiteralRules& rules, double value)
{
    // An infinity or NaN is a loss only where its literal is empty, the case in which appendReal
    // writes NULL.
    if (!std::isfinite(value) && nonFiniteLiteral(rules, value).empty())
        return std::isnan(value) ? RealLoss::NotANumber : RealLoss::Infinity;
    // -0.0 == 0 is true, so only the sign bit tells the two zeros apart.
    if (value == 0 && std::signbit(value) && !rules.keepsNegativeZero)
        return RealLoss::NegativeZero;
    return RealLoss::None;
}

} // namespace

RealLossTally::RealLossTally(SqlDialect dialect) : engine_(&sqlgen::describe(dialect)) {}

void RealLossTally::add(std::string_view quotedTable, std::string_view quotedColumn, double value)
{
    const RealLoss loss = realLoss(engine_->literals, value);
    if (loss == RealLoss::None)
        return;
    // One entry per table, column and kind of loss, so the list grows with the columns affected
    // and not with the rows; names are copied only when an entry is first made.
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
                                std::string(engine_->displayName) + " " + words.why);
}

bool textHoldsNul(const schema::Value& value)
{
    return value.kind == ValueKind::Text && value.text.find('\0') != std::string::npos;
}

std::string nulTextRefusal(std::int64_t row, const std::string& table, std::string_view engine)
{
    return "row " + std::to_string(row) + " of '" + table + "' holds a text with a NUL character, which " +
           std::string(engine) + " can't store";
}

// realText_ stays null when the dialect has no engine row or the row names no function; appendReal
// then uses doubleText.
SqlLiterals::SqlLiterals(SqlDialect dialect) : rules_(&rulesOf(dialect)), realText_(nullptr)
{
    if (const TargetEngineRow* engine = targetEngineOfDialect(dialect))
        realText_ = engine->realText;
}

void SqlLiterals::append(std::string& out, const schema::Value& value) const
{
    const sqlgen::LiteralRules& rules = *rules_;
    switch (value.kind) {
    case ValueKind::Null: out += "NULL"; break;
    case ValueKind::Boolean: out += value.integer ? rules.trueLiteral : rules.falseLiteral; break;
    case ValueKind::Integer: out += std::to_string(value.integer); break;
    case ValueKind::Currency: out += schema::currencyText(value.integer); break;
    // Unquoted, so the engine reads a number; the text must already be a valid numeric literal.
    case ValueKind::Decimal: out += value.text; break;
    case ValueKind::Single:
    case ValueKind::Double: appendReal(out, rules, realText_, value); break;
    case ValueKind::Binary:
        out += rules.bytesOpen;
        out += schema::hexText(value.text);
        out += rules.bytesClose;
        break;
    // Cut by the dialect's own digit count, where 0 keeps them all, unlike COPY's fixed six.
    case ValueKind::DateTime: appendQuoted(out, rules, withFractionDigits(value.text, rules.fractionDigits)); break;
    case ValueKind::Text:
    case ValueKind::Guid: appendQuoted(out, rules, value.text); break;
    }
}

} // namespace kelvara::targets
