// The Jet translation for the engine script.
#include "sqlgen/engine_translation.h"

namespace kelvara::sqlgen {

// Both a name's quote and a text's quote are escaped by writing the character twice. With double
// quotes as the dialect's delimiters, a"b becomes "a""b", and an empty name gives the two quotes
// alone.
std::string quoteName(const DialectDescription& dialect, std::string_view name)
{
    std::string quoted(1, dialect.openQuote);
    for (const char c : name) {
        if (c == '\0')
            continue;
        quoted += c;
        if (c == dialect.closeQuote)
            quoted += c;
    }
    quoted += dialect.closeQuote;
    return quoted;
}

std::string stringLiteral(const DialectDescription& dialect, std::string_view text)
{
    std::string literal = "'";
    for (const char c : text) {
        if (c == '\0')
            continue;
        literal += c;
        // A backslash starts an escape in a MySQL literal, so it is doubled there and written once
        // for the other dialects: a\b becomes 'a\\b' for MySQL and 'a\b' elsewhere.
        if (c == '\'' || (c == '\\' && dialect.dialect == SqlDialect::MySQL))
            literal += c;
    }
    literal += '\'';
    return literal;
}

ExpressionTranslation translateFieldDefault(const DialectDescription&, std::string_view, int)
{
    return {"", "not translated yet"};
}

ExpressionTranslation translateFieldRule(const DialectDescription&, std::string_view, std::string_view, int)
{
    return {"", "not translated yet"};
}

ViewTranslation translateView(const DialectDescription&, std::string_view, const ViewSourceLookup&)
{
    ViewTranslation t;
    t.refusal = "not translated yet";
    return t;
}

} // namespace kelvara::sqlgen
