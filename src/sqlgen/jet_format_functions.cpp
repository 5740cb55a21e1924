// Format(): a date by the target's format pieces, a number by its count of
// decimals.
#include "sqlgen/jet_functions.h"

#include "sqlgen/jet_date_format.h"
#include "sqlgen/jet_tokens.h"

#include <string>

namespace kelvara::sqlgen {

// Turns a Jet Format() call into SQL text for one target. writeFormat picks the path from the
// value's type and the literal format: dates go through the target's FormatPieces table, numbers
// through a count of decimals. Both join their pieces with strictConcat. A format that can't be
// written sets the refusal and returns an empty string, so a caller must look at the refusal
// before using the SQL.
std::string_view percentFormatLiteral(char c, std::string& buffer)
{
    buffer = c == '%' ? std::string("%%") : std::string(1, c);
    return buffer;
}

namespace {

using jet::FormatItem;

// Joins so that a Null piece makes the whole text Null, as || and MySQL's CONCAT do; CONCAT_WS
// would skip the Null.
std::string strictConcat(const JetSqlTarget& target, const std::vector<std::string>& pieces)
{
    if (pieces.size() == 1)
        return pieces[0];
    std::string out;
    if (target.concat == JetConcatStyle::ConcatWs) {
        out = "CONCAT(";
        for (std::size_t i = 0; i < pieces.size(); ++i)
            out += (i ? ", " : "") + pieces[i];
        return out + ")";
    }
    out = "(";
    for (std::size_t i = 0; i < pieces.size(); ++i)
        out += (i ? " || " : "") + pieces[i];
    return out + ")";
}

// Neighbouring pattern pieces and literals gather in one pattern, so they share one formatting
// call. A part the target can only write as an expression ends that pattern and stands as its own
// piece.
std::string writeDateFormat(const JetFunctionCall& call, const std::vector<FormatItem>& items, std::string& refusal)
{
    const FormatPieces& pieces = *call.target.dateFormat;
    std::vector<std::string> parts;
    std::string pattern;
    std::string buffer;
    auto flush = [&] {
        if (!pattern.empty())
            parts.push_back(fill(pieces.call, {call.sql[0], quoteSqlString(pattern, call.target.backslashEscapes())}));
        pattern.clear();
    };
    for (const FormatItem& item : items) {
        if (item.part < 0) {
            // The returned view may point into buffer, so it is copied before the next literal
            // overwrites it.
            pattern += pieces.literal(item.literal, buffer);
            continue;
        }
        if (!pieces.pattern[item.part].empty()) {
            pattern += pieces.pattern[item.part];
        } else if (!pieces.expression[item.part].empty()) {
            // Writes the text gathered so far first, which keeps the pieces in the format's order.
            flush();
            parts.push_back(fill1(pieces.expression[item.part], call.sql[0]));
        } else {
            refusal = "Format() with \"" + call.args[1]->text.substr(0, 30) + "\" in " + std::string(call.target.name());
            return {};
        }
    }
    // A trailing literal alone would be text even for a Null value.
    if (parts.empty() || !pattern.empty())
        flush();
    return strictConcat(call.target, parts);
}

// Number formats: the count of decimals of "0", "0.00", "Fixed", "Percent".
std::string writeNumberFormat(const JetFunctionCall& call, std::string_view f, std::string& refusal)
{
    int decimals = -1;
    bool percent = false;
    std::string_view digits = f;
    if (sameJetWord(f, "Fixed"))
        digits = "0.00";
    else if (sameJetWord(f, "Percent"))
        digits = "0.00%";
    // "Percent" has become "0.00%" here, so it loses its sign and counts two decimals like a
    // written "0.00%".
    if (!digits.empty() && digits.back() == '%') {
        percent = true;
        digits.remove_suffix(1);
    }
    // "0.00" has four characters, less the "0." gives 2. "0." alone, "#,##0" and more than 15
    // decimals leave -1 and are refused.
    if (digits == "0")
        decimals = 0;
    else if (digits.size() > 2 && digits.substr(0, 2) == "0." && digits.find_first_not_of('0', 2) == std::string_view::npos &&
             digits.size() - 2 <= 15)
        decimals = static_cast<int>(digits.size() - 2);
    if (decimals < 0) {
        refusal = "Format() with \"" + std::string(f.substr(0, 30)) + "\"";
        return {};
    }
    // The parentheses make * 100 apply to the whole value, as in (a + b) * 100.
    const std::string value = percent ? "(" + call.sql[0] + ") * 100" : call.sql[0];
    const std::string d = std::to_string(decimals);
    std::string text = fill(call.target.fixedDecimalsText, {value, d});
    if (percent)
        text = strictConcat(call.target, {text, "'%'"});
    return text;
}

} // namespace

std::string writeFormat(const JetFunctionCall& call, std::string& refusal)
{
    if (call.args[1]->kind != JetExprKind::String) {
        refusal = "Format() with a format that isn't a literal";
        return {};
    }
    const std::string& f = call.args[1]->text;
    // A known number is tested first, so its format is never read as a date format.
    if (call.types[0] == JetValueType::Number)
        return writeNumberFormat(call, f, refusal);
    if (auto items = jet::parseDateFormat(f)) {
        if (call.types[0] != JetValueType::Date && call.types[0] != JetValueType::Unknown) {
            refusal = "Format() of a value that isn't a date with \"" + f.substr(0, 30) + "\"";
            return {};
        }
        return writeDateFormat(call, *items, refusal);
    }
    // Without a date format nothing shows what an unknown value is, whereas a date format above
    // lets it pass as a date.
    if (call.types[0] == JetValueType::Unknown) {
        refusal = "Format() of a value of unknown type";
        return {};
    }
    return writeNumberFormat(call, f, refusal);
}

} // namespace kelvara::sqlgen
