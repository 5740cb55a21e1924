// Jet's Like: its pattern (*, ?, #, [...], [!...]) as the engine's LIKE, or
// where LIKE can't say it, as the target's fallback (a regular expression or
// GLOB).
#include "sqlgen/jet_writer.h"

#include <string>

namespace kelvara::sqlgen::jet {
namespace {

// One piece of a parsed pattern. parseLikePattern makes a list of them in pattern order, and the
// three writers below each turn that same list into their own syntax. For example a*[!b-d]#
// becomes Literal a, Any, Class b-d with negated set, Digit.
struct PatternItem {
    enum Kind { Any, One, Digit, Literal, Class } kind;
    std::string text; // Literal: the character (UTF-8); Class: the list between [ ]
    bool negated = false;
};

// Reads the pattern from left to right; each branch moves i past exactly what it consumed.
std::vector<PatternItem> parseLikePattern(std::string_view p)
{
    std::vector<PatternItem> items;
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '*') {
            items.push_back({PatternItem::Any, {}});
            ++i;
        } else if (c == '?') {
            items.push_back({PatternItem::One, {}});
            ++i;
        } else if (c == '#') {
            items.push_back({PatternItem::Digit, {}});
            ++i;
        } else if (c == '[') {
            // The first ] after the [ closes the list, so a list can't hold a ]: []a] is an empty
            // list followed by the literals a and ].
            const std::size_t end = p.find(']', i + 1);
            if (end == std::string_view::npos)
                refuse("a Like pattern with [ but no ]");
            std::string inside(p.substr(i + 1, end - i - 1));
            // i moves past the ] before the checks below; otherwise the continue for an empty list
            // would read the same [ again without end.
            i = end + 1;
            bool negated = false;
            if (!inside.empty() && inside[0] == '!') {
                negated = true;
                inside.erase(0, 1);
            }
            if (inside.empty()) {
                if (negated)
                    refuse("a Like pattern with [!]");
                continue; // [] matches nothing: an empty string
            }
            // A list of one character, either one byte or one UTF-8 lead byte followed only by
            // continuation bytes (10xxxxxx). [é] is the bytes C3 A9, so n reaches 2, the whole
            // size, and it counts as single; [ab] doesn't.
            const bool single = inside.size() == 1 || (static_cast<unsigned char>(inside[0]) >= 0x80 &&
                                                       inside.find('-') == std::string::npos &&
                                                       inside.find_first_of("[]") == std::string::npos &&
                                                       [&] {
                                                           std::size_t n = 1;
                                                           while (n < inside.size() && (static_cast<unsigned char>(inside[n]) & 0xC0) == 0x80)
                                                               ++n;
                                                           return n == inside.size();
                                                       }());
            // [*] means a plain *, so it becomes a Literal and LIKE can still say it. A negated
            // list stays a Class even with one character, since LIKE has no "anything but this".
            if (single && !negated)
                items.push_back({PatternItem::Literal, inside});
            else
                items.push_back({PatternItem::Class, inside, negated});
        } else {
            std::size_t n = 1;
            // The continuation bytes stay with their lead byte, so one item is one whole
            // character.
            if (static_cast<unsigned char>(c) >= 0x80)
                while (i + n < p.size() && (static_cast<unsigned char>(p[i + n]) & 0xC0) == 0x80)
                    ++n;
            items.push_back({PatternItem::Literal, std::string(p.substr(i, n))});
            i += n;
        }
    }
    return items;
}

// What likePatternOf gives back. When usesLike is false, text stops at the first item LIKE can't
// express and must not be used.
struct WrittenPattern {
    std::string text;
    bool usesLike = true;
    bool escaped = false;
};

// Writes the items as a LIKE pattern: 50%* becomes 50\%% with escaped set, the first % literal and
// the second the wildcard.
WrittenPattern likePatternOf(const std::vector<PatternItem>& items)
{
    WrittenPattern out;
    for (const PatternItem& item : items) {
        switch (item.kind) {
        case PatternItem::Any:
            out.text += '%';
            break;
        case PatternItem::One:
            out.text += '_';
            break;
        case PatternItem::Literal:
            // The backslash is escaped too, because like() names it as the ESCAPE character.
            if (item.text == "%" || item.text == "_" || item.text == "\\") {
                out.text += '\\';
                out.escaped = true;
            }
            out.text += item.text;
            break;
        // Digit and Class have no LIKE form, so one of them sends the whole pattern to the
        // target's fallback.
        default:
            out.usesLike = false;
            return out;
        }
    }
    return out;
}

// Writes a list as a regular expression's bracket list. The hyphen isn't escaped, so b-d stays a
// range; a ^ is, so that it can't be read as the negation.
std::string regexClass(const PatternItem& item, bool lower)
{
    std::string out = item.negated ? "[^" : "[";
    for (char c : item.text) {
        if (c == '\\' || c == '^' || c == '[' || c == ']')
            out += '\\';
        out += lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
    }
    return out + "]";
}

// start and end are the anchors: a regular expression is satisfied by a match inside the text,
// while Like must cover all of it. With ^ and $, a.#* becomes ^a\.[0-9].*$.
std::string regexPatternOf(const std::vector<PatternItem>& items, std::string_view start, std::string_view end)
{
    std::string out(start);
    for (const PatternItem& item : items) {
        switch (item.kind) {
        case PatternItem::Any:
            out += ".*";
            break;
        case PatternItem::One:
            out += '.';
            break;
        case PatternItem::Digit:
            out += "[0-9]";
            break;
        case PatternItem::Literal:
            // The special characters are all one byte long, so a longer literal is one non-ASCII
            // character and needs no backslash.
            if (item.text.size() == 1 && std::string_view(".^$|?*+()[]{}\\").find(item.text[0]) != std::string_view::npos)
                out += '\\';
            out += item.text;
            break;
        case PatternItem::Class:
            out += regexClass(item, false);
            break;
        }
    }
    return out + std::string(end);
}

// Literals and lists are put in lower case because like() compares the pattern with
// LOWER(subject), and GLOB minds case.
std::string globPatternOf(const std::vector<PatternItem>& items)
{
    std::string out;
    for (const PatternItem& item : items) {
        switch (item.kind) {
        case PatternItem::Any:
            out += '*';
            break;
        case PatternItem::One:
            out += '?';
            break;
        case PatternItem::Digit:
            out += "[0-9]";
            break;
        case PatternItem::Literal:
            // GLOB has no escape character, so a wildcard meant literally is written as a list of
            // one: * becomes [*].
            if (item.text == "*" || item.text == "?" || item.text == "[")
                out += "[" + item.text + "]";
            else
                out += lowerAscii(item.text);
            break;
        case PatternItem::Class: {
            // GLOB: ] first in the list is literal, ^ first negates.
            std::string inside = lowerAscii(item.text);
            std::string list;
            if (inside.find(']') != std::string::npos)
                list += ']';
            for (char c : inside)
                if (c != ']')
                    list += c;
            // Moves a leading ^ to the end, where it is an ordinary character: ^ab becomes ab^. A
            // negated list needs no move, since its own ^ already stands in front.
            if (!item.negated && !list.empty() && list[0] == '^')
                list = list.size() > 1 ? list.substr(1) + "^" : "^";
            out += (item.negated ? "[^" : "[") + list + "]";
            break;
        }
        }
    }
    return out;
}

} // namespace

Written Writer::like(const JetExpr& e, const Scope* scope)
{
    const Written a = write(*e.args[0], scope);
    // The pattern is translated while the SQL is being written, so its characters have to be known
    // here; a column's value would come too late.
    if (e.args[1]->kind != JetExprKind::String)
        refuse("Like with a pattern that isn't a literal");
    const std::vector<PatternItem> items = parseLikePattern(e.args[1]->text);
    const WrittenPattern p = likePatternOf(items);
    const std::string not_ = e.negated ? "NOT " : "";
    if (a.type == JetValueType::Boolean)
        refuse("Like on a Yes/No value");
    // Jet compares a number's text.
    const std::string subject = t_.castToTextForStringFunctions && a.type != JetValueType::Text
                                    ? "CAST(" + a.sql + " AS " + std::string(t_.textCast) + ")"
                                    : operand(a, kAdditive);
    if (p.usesLike) {
        std::string out = subject + " " + not_ + std::string(t_.likeOperator) + " " + quoteSqlString(p.text, t_.backslashEscapes());
        // ESCAPE is written only when likePatternOf put a backslash in front of something.
        if (p.escaped)
            out += " ESCAPE " + quoteSqlString("\\", t_.backslashEscapes());
        return condition(out, a.aggregate);
    }
    switch (t_.patternFallback) {
    case JetPatternFallback::PosixRegex:
        // ~* ignores case, and its negation is an operator of its own, !~*, so not_ isn't used
        // here.
        return condition(subject + (e.negated ? " !~* " : " ~* ") +
                             quoteSqlString(regexPatternOf(items, "^", "$"), t_.backslashEscapes()),
                         a.aggregate);
    case JetPatternFallback::MySqlRegexp:
        // (?s) lets the dot match line breaks too, and \z matches only at the very end, where $
        // would also accept a position before a final line break.
        return condition(operand(a, kAdditive) + " " + not_ + "REGEXP " +
                             quoteSqlString(regexPatternOf(items, "(?s)^", "\\z"), t_.backslashEscapes()),
                         a.aggregate);
    case JetPatternFallback::LowerGlob:
        return condition(not_ + "LOWER(" + a.sql + ") GLOB " + quoteSqlString(globPatternOf(items), t_.backslashEscapes()),
                         a.aggregate);
    }
    refuse("a Like pattern");
}

} // namespace kelvara::sqlgen::jet
