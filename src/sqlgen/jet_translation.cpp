#include "sqlgen/jet_translation.h"

#include "sqlgen/jet_functions.h"

#include "schema/snapshot.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <utility>

namespace kelvara::sqlgen {

JetValueType jetValueTypeOfDaoType(int daoType)
{
    using namespace schema;
    switch (daoType) {
    case dbBoolean:
        return JetValueType::Boolean;
    case dbByte: case dbInteger: case dbLong: case dbCurrency: case dbSingle: case dbDouble:
    case dbBigInt: case dbNumeric: case dbDecimal: case dbFloat:
        return JetValueType::Number;
    case dbDate: case dbTime: case dbTimeStamp:
        return JetValueType::Date;
    case dbText: case dbMemo: case dbChar:
        return JetValueType::Text;
    case dbBinary: case dbLongBinary: case dbVarBinary:
        return JetValueType::Binary;
    default:
        return JetValueType::Unknown;
    }
}

namespace {

std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// Puts args into {0}, {1}, ... of a pattern.
std::string fill(std::string_view pattern, const std::vector<std::string>& args)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i + 1])) &&
            pattern[i + 2] == '}') {
            const std::size_t k = static_cast<std::size_t>(pattern[i + 1] - '0');
            if (k < args.size())
                out += args[k];
            i += 2;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string fill1(std::string_view pattern, const std::string& a)
{
    return fill(pattern, std::vector<std::string>{a});
}

namespace {


struct Refusal {
    std::string why;
};

[[noreturn]] void refuse(std::string why)
{
    throw Refusal{std::move(why)};
}


std::string timestampText(const JetDateTime& d)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
    return buf;
}

int intervalOf(std::string_view code)
{
    static constexpr std::pair<std::string_view, Interval> codes[] = {
        {"yyyy", kYear}, {"q", kQuarter}, {"m", kMonth}, {"y", kDayOfYear}, {"d", kDay},
        {"w", kWeekday}, {"ww", kWeek},  {"h", kHour},   {"n", kMinute},    {"s", kSecond}};
    for (const auto& [c, i] : codes)
        if (sameJetWord(code, c))
            return i;
    return -1;
}

std::string intervalArgument(const JetFunctionCall& call, std::size_t i, std::string& refusal, int& interval)
{
    if (call.args[i]->kind != JetExprKind::String) {
        refusal = std::string(call.name) + "() with an interval that isn't a literal";
        return {};
    }
    interval = intervalOf(call.args[i]->text);
    if (interval < 0) {
        refusal = std::string(call.name) + "() with the interval \"" + call.args[i]->text.substr(0, 10) + "\"";
        return {};
    }
    return call.args[i]->text;
}

} // namespace

// ---- Intervals of DatePart, DateAdd and DateDiff --------------------------

std::string writeDatePart(const JetFunctionCall& call, std::string& refusal)
{
    int interval = -1;
    intervalArgument(call, 0, refusal, interval);
    if (!refusal.empty())
        return {};
    if (call.args.size() > 2) {
        // DatePart("w", x, 1) keeps Sunday as day 1; other first days and week rules differ.
        const bool sundayFirst = call.args[2]->kind == JetExprKind::Number && call.args[2]->text == "1";
        if (!sundayFirst || call.args.size() > 3) {
            refusal = "DatePart() with a first day of the week or year";
            return {};
        }
    }
    const std::string_view pattern = call.target.intervals->part[interval];
    if (pattern.empty()) {
        refusal = "DatePart() by \"" + call.args[0]->text + "\" in " + std::string(call.target.name);
        return {};
    }
    return fill1(pattern, call.sql[1]);
}

std::string writeDateAdd(const JetFunctionCall& call, std::string& refusal)
{
    int interval = -1;
    intervalArgument(call, 0, refusal, interval);
    if (!refusal.empty())
        return {};
    const std::string_view pattern = call.target.intervals->add[interval];
    if (pattern.empty()) {
        refusal = "DateAdd() by \"" + call.args[0]->text + "\" in " + std::string(call.target.name) +
                  " (its month arithmetic doesn't stop at the end of a month)";
        return {};
    }
    return fill(pattern, {call.sql[1], call.sql[2]});
}

std::string writeDateDiff(const JetFunctionCall& call, std::string& refusal)
{
    int interval = -1;
    intervalArgument(call, 0, refusal, interval);
    if (!refusal.empty())
        return {};
    if (call.args.size() > 3) {
        refusal = "DateDiff() with a first day of the week or year";
        return {};
    }
    const std::string_view pattern = call.target.intervals->diff[interval];
    if (pattern.empty()) {
        refusal = "DateDiff() by \"" + call.args[0]->text + "\"";
        return {};
    }
    return fill(pattern, {call.sql[1], call.sql[2]});
}

// ---- Format ----------------------------------------------------------------

std::string_view percentFormatLiteral(char c, std::string& buffer)
{
    buffer = c == '%' ? std::string("%%") : std::string(1, c);
    return buffer;
}

namespace {

// A date format as parts and literal characters (part -1).
struct FormatItem {
    int part = -1;
    char literal = 0;
};

std::optional<std::vector<FormatItem>> parseDateFormat(std::string_view f)
{
    static constexpr std::pair<std::string_view, std::string_view> named[] = {
        {"short date", "m/d/yyyy"},   {"medium date", "dd-mmm-yy"}, {"long date", "dddd, mmmm d, yyyy"},
        {"short time", "hh:nn"},      {"medium time", "hh:nn AM/PM"}, {"long time", "h:nn:ss AM/PM"}};
    std::string expanded;
    for (const auto& [n, pattern] : named)
        if (sameJetWord(f, n))
            expanded = pattern;
    if (!expanded.empty())
        f = expanded;
    std::vector<FormatItem> items;
    bool anyPart = false;
    bool afterHour = false;
    bool twelveHour = false;
    std::size_t i = 0;
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < f.size() && std::tolower(static_cast<unsigned char>(f[i + n])) == c)
            ++n;
        return n;
    };
    while (i < f.size()) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
        int part = -1;
        std::size_t len = 1;
        if (c == 'y') {
            len = run('y');
            if (len == 4)
                part = kFYear4;
            else if (len == 2)
                part = kFYear2;
            else
                return std::nullopt;
        } else if (c == 'q') {
            part = kFQuarter;
        } else if (c == 'm') {
            len = run('m');
            if (afterHour && len <= 2)
                part = len == 2 ? kFMinute2 : kFMinute1;
            else if (len == 4)
                part = kFMonthName;
            else if (len == 3)
                part = kFMonthAbbr;
            else if (len == 2)
                part = kFMonth2;
            else if (len == 1)
                part = kFMonth1;
            else
                return std::nullopt;
        } else if (c == 'd') {
            len = run('d');
            if (len == 4)
                part = kFDayName;
            else if (len == 3)
                part = kFDayAbbr;
            else if (len == 2)
                part = kFDay2;
            else if (len == 1)
                part = kFDay1;
            else
                return std::nullopt;
        } else if (c == 'h') {
            len = run('h');
            if (len > 2)
                return std::nullopt;
            part = len == 2 ? kFHour2 : kFHour1;
        } else if (c == 'n') {
            len = run('n');
            if (len > 2)
                return std::nullopt;
            part = len == 2 ? kFMinute2 : kFMinute1;
        } else if (c == 's') {
            len = run('s');
            if (len > 2)
                return std::nullopt;
            part = len == 2 ? kFSecond2 : kFSecond1;
        } else if (c == 'a' && i + 5 <= f.size() && f.substr(i, 5) == "AM/PM") {
            part = kFAmPm;
            len = 5;
            twelveHour = true;
        } else if (c == '\\' && i + 1 < f.size()) {
            items.push_back({-1, f[i + 1]});
            i += 2;
            continue;
        } else if (c == '"') {
            const std::size_t end = f.find('"', i + 1);
            if (end == std::string_view::npos)
                return std::nullopt;
            for (std::size_t k = i + 1; k < end; ++k)
                items.push_back({-1, f[k]});
            i = end + 1;
            continue;
        } else if (std::string_view(" /-:.,").find(c) != std::string_view::npos) {
            items.push_back({-1, f[i]});
            ++i;
            continue;
        } else {
            return std::nullopt;
        }
        if (part != kFMinute1 && part != kFMinute2)
            afterHour = part == kFHour1 || part == kFHour2;
        anyPart = true;
        items.push_back({part, 0});
        i += len;
    }
    if (!anyPart)
        return std::nullopt;
    if (twelveHour)
        for (FormatItem& item : items)
            if (item.part == kFHour1 || item.part == kFHour2)
                item.part = item.part == kFHour1 ? kFHour12_1 : kFHour12_2;
    return items;
}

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

std::string writeDateFormat(const JetFunctionCall& call, const std::vector<FormatItem>& items, std::string& refusal)
{
    const FormatPieces& pieces = *call.target.dateFormat;
    std::vector<std::string> parts;
    std::string pattern;
    std::string buffer;
    auto flush = [&] {
        if (!pattern.empty())
            parts.push_back(fill(pieces.call, {call.sql[0], quoteSqlString(pattern, call.target.backslashEscapes)}));
        pattern.clear();
    };
    for (const FormatItem& item : items) {
        if (item.part < 0) {
            pattern += pieces.literal(item.literal, buffer);
            continue;
        }
        if (!pieces.pattern[item.part].empty()) {
            pattern += pieces.pattern[item.part];
        } else if (!pieces.expression[item.part].empty()) {
            flush();
            parts.push_back(fill1(pieces.expression[item.part], call.sql[0]));
        } else {
            refusal = "Format() with \"" + call.args[1]->text.substr(0, 30) + "\" in " + std::string(call.target.name);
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
    if (!digits.empty() && digits.back() == '%') {
        percent = true;
        digits.remove_suffix(1);
    }
    if (digits == "0")
        decimals = 0;
    else if (digits.size() > 2 && digits.substr(0, 2) == "0." && digits.find_first_not_of('0', 2) == std::string_view::npos &&
             digits.size() - 2 <= 15)
        decimals = static_cast<int>(digits.size() - 2);
    if (decimals < 0) {
        refusal = "Format() with \"" + std::string(f.substr(0, 30)) + "\"";
        return {};
    }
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
    if (call.types[0] == JetValueType::Number)
        return writeNumberFormat(call, f, refusal);
    if (auto items = parseDateFormat(f)) {
        if (call.types[0] != JetValueType::Date && call.types[0] != JetValueType::Unknown) {
            refusal = "Format() of a value that isn't a date with \"" + f.substr(0, 30) + "\"";
            return {};
        }
        return writeDateFormat(call, *items, refusal);
    }
    if (call.types[0] == JetValueType::Unknown) {
        refusal = "Format() of a value of unknown type";
        return {};
    }
    return writeNumberFormat(call, f, refusal);
}

// ---- Text functions ----------------------------------------------------------

namespace {

std::string textArgument(const JetFunctionCall& call, std::size_t i)
{
    if (call.target.castToTextForStringFunctions && call.types[i] != JetValueType::Text)
        return "CAST(" + call.sql[i] + " AS " + std::string(call.target.textCast) + ")";
    return call.sql[i];
}

std::string integerArgument(const JetFunctionCall& call, std::size_t i)
{
    const JetExpr& e = *call.args[i];
    const bool wholeLiteral = e.kind == JetExprKind::Number && e.text.find_first_not_of("0123456789") == std::string::npos;
    if (call.target.castIntegerArguments && !wholeLiteral)
        return "CAST(" + call.sql[i] + " AS integer)";
    return call.sql[i];
}

} // namespace

std::string writeLength(const JetFunctionCall& call, std::string&)
{
    return "LENGTH(" + textArgument(call, 0) + ")";
}

std::string writeLeft(const JetFunctionCall& call, std::string&)
{
    return fill(call.target.leftPattern, {textArgument(call, 0), integerArgument(call, 1)});
}

std::string writeRight(const JetFunctionCall& call, std::string&)
{
    return fill(call.target.rightPattern, {textArgument(call, 0), integerArgument(call, 1)});
}

std::string writeMid(const JetFunctionCall& call, std::string&)
{
    std::string out = "SUBSTR(" + textArgument(call, 0) + ", " + integerArgument(call, 1);
    if (call.args.size() > 2)
        out += ", " + integerArgument(call, 2);
    return out + ")";
}

std::string writeInStr(const JetFunctionCall& call, std::string& refusal)
{
    if (call.args.size() != 2) {
        refusal = "InStr() with a start position or a comparison mode";
        return {};
    }
    // Jet compares text without regard to case here.
    return fill(call.target.inStrPattern, {textArgument(call, 0), textArgument(call, 1)});
}

std::string writeNz(const JetFunctionCall& call, std::string&)
{
    if (call.args.size() == 2)
        return "COALESCE(" + call.sql[0] + ", " + call.sql[1] + ")";
    // Nz(x) in a query gives "" for Null, so a text.
    if (call.types[0] == JetValueType::Text)
        return "COALESCE(" + call.sql[0] + ", '')";
    return "COALESCE(CAST(" + call.sql[0] + " AS " + std::string(call.target.textCast) + "), '')";
}

// Jet rounds a half to the even neighbour (Round(2.5) = 2, CInt(3.5) = 4);
// the engines' ROUND takes it away from zero. In PostgreSQL the value is
// made numeric first (its ROUND of a double follows the C library).
std::string halfEven(const JetSqlTarget& target, const std::string& value)
{
    const std::string v = fill1(target.roundingOperand, value);
    const std::string whole = fill1(target.truncatePattern, v);
    return "CASE WHEN ABS(" + v + " - " + whole + ") = 0.5 THEN 2 * ROUND(" + v + " / 2) ELSE ROUND(" + v + ") END";
}

namespace {


// CCur rounds the double itself (its exact binary value, not its shortest
// decimal text) to four places, a half to the even neighbour: CCur(0.03125)
// is 0.0312, and the double nearest 123456789.00005 (a little below it) gives
// 123456789.0000.
// An engine's CAST rounds the text (PostgreSQL: 15 digits) or a half away
// from zero, so the rounding is done here in the engine's own double
// arithmetic, exactly: p = x * 10000 rounded, and its rounding error e
// (Dekker's product without a fused multiply-add: x split into a high half
// of 26 bits and the rest, each product with 10000 exact), so that
// x * 10000 = p + e. With g = FLOOR(p), the sign of (p - g - 0.5) + e says on
// which side of the half x * 10000 lies (a sum of doubles keeps the sign of
// the exact sum). An exact argument (numeric, DECIMAL, an integer) gives
// e = 0 and the same rounding.
std::string currencyOfDouble(const std::string& value, std::string_view ofTenThousandths)
{
    const std::string x = "(" + value + ")";
    const std::string p = "(" + x + " * 10000.0)";
    const std::string c = "(" + x + " * 134217729.0)";
    const std::string high = "(" + c + " - (" + c + " - " + x + "))";
    const std::string error = "((" + high + " * 10000.0 - " + p + ") + (" + x + " - " + high + ") * 10000.0)";
    const std::string g = "FLOOR(" + p + ")";
    const std::string side = "SIGN((" + p + " - " + g + " - 0.5) + " + error + ")";
    const std::string n = "(" + g + " + CASE " + side + " WHEN 1 THEN 1 WHEN -1 THEN 0 ELSE " + g + " - 2 * FLOOR(" +
                          g + " / 2.0) END)";
    return fill1(ofTenThousandths, n);
}

} // namespace


std::string writeCurrency(const JetFunctionCall& call, std::string&)
{
    return currencyOfDouble(call.sql[0], call.target.currencyOfTenThousandths);
}

std::string writeRound(const JetFunctionCall& call, std::string& refusal)
{
    if (call.args.size() == 1)
        return halfEven(call.target, call.sql[0]);
    const JetExpr& digits = *call.args[1];
    if (digits.kind != JetExprKind::Number || digits.text.find_first_not_of("0123456789") != std::string::npos ||
        digits.text.size() > 2) {
        refusal = "Round() with a number of decimals that isn't a whole literal";
        return {};
    }
    const int n = std::stoi(digits.text);
    if (n == 0)
        return halfEven(call.target, call.sql[0]);
    const std::string scale = "1" + std::string(static_cast<std::size_t>(std::min(n, 30)), '0');
    return "(" + halfEven(call.target, "(" + call.sql[0] + ") * " + scale) + ") / " + scale;
}

std::string refuseFirstLast(const JetFunctionCall& call, std::string& refusal)
{
    refusal = std::string(call.name) + "() has no sound translation (it depends on the order rows are read in)";
    return {};
}

namespace {

// Jet functions none of the tables has, so the reason can say it is Jet's own
// and not a function of the database's code.
constexpr std::string_view kKnownJetFunctions[] = {
    "StDev", "StDevP", "Var", "VarP", "GenGUID", "CDate", "CBool", "CByte", "CSng", "CVar", "CDec", "DateSerial",
    "TimeSerial", "DateValue", "TimeValue", "Space", "String", "StrConv", "StrComp", "Replace", "Val", "Str", "Hex",
    "Oct", "Chr", "Asc", "IsNull", "IsNumeric", "IsDate", "Choose", "Switch", "DLookup", "DSum", "DCount", "DAvg",
    "DMin", "DMax", "DFirst", "DLast", "Rnd", "Exp", "Log", "Sin", "Cos", "Tan", "Atn", "MonthName", "WeekdayName",
    "FormatNumber", "FormatCurrency", "FormatDateTime", "FormatPercent", "Environ", "CurrentUser", "Eval", "Partition"};

// ---- Like patterns -----------------------------------------------------------

struct PatternItem {
    enum Kind { Any, One, Digit, Literal, Class } kind;
    std::string text; // Literal: the character (UTF-8); Class: the list between [ ]
    bool negated = false;
};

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
            const std::size_t end = p.find(']', i + 1);
            if (end == std::string_view::npos)
                refuse("a Like pattern with [ but no ]");
            std::string inside(p.substr(i + 1, end - i - 1));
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
            const bool single = inside.size() == 1 || (static_cast<unsigned char>(inside[0]) >= 0x80 &&
                                                       inside.find('-') == std::string::npos &&
                                                       inside.find_first_of("[]") == std::string::npos &&
                                                       [&] {
                                                           std::size_t n = 1;
                                                           while (n < inside.size() && (static_cast<unsigned char>(inside[n]) & 0xC0) == 0x80)
                                                               ++n;
                                                           return n == inside.size();
                                                       }());
            if (single && !negated)
                items.push_back({PatternItem::Literal, inside});
            else
                items.push_back({PatternItem::Class, inside, negated});
        } else {
            std::size_t n = 1;
            if (static_cast<unsigned char>(c) >= 0x80)
                while (i + n < p.size() && (static_cast<unsigned char>(p[i + n]) & 0xC0) == 0x80)
                    ++n;
            items.push_back({PatternItem::Literal, std::string(p.substr(i, n))});
            i += n;
        }
    }
    return items;
}

struct WrittenPattern {
    std::string text;
    bool usesLike = true;
    bool escaped = false;
};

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
            if (item.text == "%" || item.text == "_" || item.text == "\\") {
                out.text += '\\';
                out.escaped = true;
            }
            out.text += item.text;
            break;
        default:
            out.usesLike = false;
            return out;
        }
    }
    return out;
}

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
            if (!item.negated && !list.empty() && list[0] == '^')
                list = list.size() > 1 ? list.substr(1) + "^" : "^";
            out += (item.negated ? "[^" : "[") + list + "]";
            break;
        }
        }
    }
    return out;
}

// Whether two literal bounds are in order (low first); nullopt when they
// aren't literals of one kind.
std::optional<bool> literalsInOrder(const JetExpr& a, const JetExpr& b)
{
    auto number = [](const JetExpr& e) -> std::optional<double> {
        bool negative = false;
        const JetExpr* n = &e;
        if (e.kind == JetExprKind::Unary && (e.text == "-" || e.text == "+") && e.args[0]->kind == JetExprKind::Number) {
            negative = e.text == "-";
            n = e.args[0].get();
        }
        if (n->kind != JetExprKind::Number)
            return std::nullopt;
        const double v = std::strtod(n->text.c_str(), nullptr);
        return negative ? -v : v;
    };
    if (auto x = number(a), y = number(b); x && y)
        return *x <= *y;
    if (a.kind == JetExprKind::Date && b.kind == JetExprKind::Date)
        return timestampText(a.date) <= timestampText(b.date);
    auto ascii = [](const std::string& t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (a.kind == JetExprKind::String && b.kind == JetExprKind::String && ascii(a.text) && ascii(b.text))
        return lowerAscii(a.text) <= lowerAscii(b.text);
    return std::nullopt;
}

// ---- The expression writer ---------------------------------------------------

enum class Context { Default, Check, Query, Calculation };

// How tightly a written expression binds, for parentheses only where needed.
enum Precedence { kOr = 20, kAnd = 30, kNot = 40, kComparison = 50, kAdditive = 60, kMultiplicative = 70, kNegation = 80, kAtom = 100 };

struct Written {
    std::string sql;
    JetValueType type = JetValueType::Unknown;
    int precedence = kAtom;
    bool literal = false;   // a constant DEFAULT may take as it is
    bool maybeNull = true;
    bool aggregate = false;
};

struct ScopeSource {
    std::string refName;   // what qualifies its columns here (alias or name)
    std::string tableName; // as the resolver named it
    bool columnsKnown = false;
    std::vector<JetColumn> columns;
};

struct Scope {
    std::vector<ScopeSource> sources;
    const Scope* parent = nullptr;
    std::vector<bool>* covered = nullptr; // which sources the select list reads
    const std::vector<JetColumn>* outputNames = nullptr; // ORDER BY may name them
    const std::vector<std::string>* outputSql = nullptr;  // ... and then means these (RANK's ORDER BY)
};

class Writer {
public:
    Writer(const JetSqlTarget& target, Context context) : t_(target), context_(context) {}

    std::string fieldName;
    JetValueType fieldType = JetValueType::Unknown;
    // A table's rule: the columns it may name, and those it named.
    const std::vector<JetColumn>* tableColumns = nullptr;
    std::vector<std::string>* readColumns = nullptr;
    const JetNameResolver* resolver = nullptr;
    const JetNameSpelling* spelling = nullptr;
    std::vector<std::string> sources;
    // A calculated field's table, and what its expression has read so far.
    std::span<const JetTableColumn> calculationColumns;
    int inlinedDepth = 0;
    bool readsFractions = false; // a number that isn't whole, or a date

    Written write(const JetExpr& e, const Scope* scope)
    {
        switch (e.kind) {
        case JetExprKind::Number:
            if (e.text.find_first_not_of("0123456789") != std::string::npos)
                readsFractions = true;
            return numberLiteral(e.text);
        case JetExprKind::String:
            return {quoteSqlString(e.text, t_.backslashEscapes), JetValueType::Text, kAtom, true, false};
        case JetExprKind::Date:
            return dateLiteral(e.date);
        case JetExprKind::Boolean:
            return {std::string(e.boolValue ? t_.trueLiteral : t_.falseLiteral), JetValueType::Boolean, kAtom, true, false};
        case JetExprKind::Null:
            return {"NULL", JetValueType::Unknown, kAtom, true, true};
        case JetExprKind::Field:
            if (context_ == Context::Calculation)
                refuse("an operand left out");
            if (fieldName.empty())
                refuse("a table's rule with an operand left out");
            return {quote(fieldName), fieldType, kAtom, false, true};
        case JetExprKind::Name:
            return name(e, scope);
        case JetExprKind::Star:
            refuse("* where a value should be");
        case JetExprKind::Unary:
            return unary(e, scope);
        case JetExprKind::Binary:
            return binary(e, scope);
        case JetExprKind::Like:
            return like(e, scope);
        case JetExprKind::Between: {
            const Written a = write(*e.args[0], scope), b = write(*e.args[1], scope), c = write(*e.args[2], scope);
            const bool text = allText({&a, &b, &c});
            std::string low = compared(b, text, false), high = compared(c, text, false);
            std::string between = e.negated ? " NOT BETWEEN " : " BETWEEN ";
            // Jet's bounds may come in either order.
            if (const std::optional<bool> ordered = literalsInOrder(*e.args[1], *e.args[2])) {
                if (!*ordered)
                    std::swap(low, high);
            } else if (t_.betweenSymmetric) {
                between += "SYMMETRIC ";
            } else {
                const std::string l = low, h = high;
                low = fill(t_.smallerPattern, {l, h});
                high = fill(t_.largerPattern, {l, h});
            }
            return condition(compared(a, text, true) + between + low + " AND " + high, a.aggregate || b.aggregate || c.aggregate);
        }
        case JetExprKind::InList: {
            const Written a = write(*e.args[0], scope);
            std::vector<Written> values;
            std::vector<const Written*> all{&a};
            bool aggregate = a.aggregate;
            for (std::size_t i = 1; i < e.args.size(); ++i) {
                values.push_back(write(*e.args[i], scope));
                aggregate = aggregate || values.back().aggregate;
            }
            for (const Written& v : values)
                all.push_back(&v);
            const bool text = allText(all);
            std::string out = compared(a, text, true) + (e.negated ? " NOT IN (" : " IN (");
            for (std::size_t i = 0; i < values.size(); ++i)
                out += (i ? ", " : "") + (text && t_.textComparison == JetTextComparison::Lower ? lowered(values[i]) : values[i].sql);
            return condition(out + ")", aggregate);
        }
        case JetExprKind::InQuery: {
            if (context_ == Context::Calculation)
                refuse("a subquery");
            const Written a = write(*e.args[0], scope);
            return condition(operand(a, kAdditive) + (e.negated ? " NOT IN (" : " IN (") + subquery(*e.query, scope, nullptr) + ")",
                             a.aggregate);
        }
        case JetExprKind::IsNull: {
            const Written a = write(*e.args[0], scope);
            Written w = condition(operand(a, kAdditive) + (e.negated ? " IS NOT NULL" : " IS NULL"), a.aggregate);
            w.maybeNull = false;
            return w;
        }
        case JetExprKind::Exists:
            if (context_ == Context::Calculation)
                refuse("a subquery");
            return condition(std::string(e.negated ? "NOT EXISTS (" : "EXISTS (") + subquery(*e.query, scope, nullptr) + ")", false,
                             e.negated ? kNot : kAtom);
        case JetExprKind::Subquery: {
            if (context_ == Context::Calculation)
                refuse("a subquery");
            JetValueType type = JetValueType::Unknown;
            Written w{"(" + subquery(*e.query, scope, &type) + ")", type};
            return w;
        }
        case JetExprKind::Call:
            return call(e, scope);
        }
        refuse("an expression not understood");
    }

    std::string quote(std::string_view name) const
    {
        return quoteSqlIdentifier(spelling && *spelling ? (*spelling)(name) : std::string(name), t_.identifierQuote);
    }

    // A query as the target's SELECT (defined with the query writer below).
    // named: its column names matter (a view, a derived table, the first
    // SELECT of a UNION); else they are left as the engine makes them.
    std::string query(const JetQuery& q, const Scope* parent, std::vector<JetColumn>* columns, bool* columnsKnown, bool named = true);

private:
    const JetSqlTarget& t_;
    Context context_;

    static bool allText(std::initializer_list<const Written*> ws) { return allText(std::vector<const Written*>(ws)); }
    static bool allText(const std::vector<const Written*>& ws)
    {
        return std::all_of(ws.begin(), ws.end(), [](const Written* w) { return w->type == JetValueType::Text; });
    }

    // LOWER(x), or for a literal of ASCII text its lower-case text.
    static std::string lowered(const Written& w)
    {
        if (w.literal && w.type == JetValueType::Text &&
            std::all_of(w.sql.begin(), w.sql.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return lowerAscii(w.sql);
        return "LOWER(" + w.sql + ")";
    }

    // An operand of a comparison; text compared without regard to case.
    std::string compared(const Written& w, bool text, bool left) const
    {
        if (text && t_.textComparison == JetTextComparison::Lower)
            return lowered(w);
        if (text && left && t_.textComparison == JetTextComparison::NoCase)
            return operand(w, kAtom) + " COLLATE NOCASE";
        return operand(w, kAdditive);
    }

    // w as an operand of an operator that needs at least `least` there.
    static std::string operand(const Written& w, int least = kAtom) { return w.precedence < least ? "(" + w.sql + ")" : w.sql; }

    static Written condition(std::string sql, bool aggregate, int precedence = kComparison)
    {
        Written w{std::move(sql), JetValueType::Boolean, precedence};
        w.aggregate = aggregate;
        return w;
    }

    Written numberLiteral(const std::string& text) const
    {
        std::string out = text;
        if (!out.empty() && out[0] == '.')
            out.insert(0, "0");
        const std::size_t dot = out.find('.');
        if (dot != std::string::npos && (dot + 1 == out.size() || !std::isdigit(static_cast<unsigned char>(out[dot + 1]))))
            out.insert(dot + 1, "0");
        return {out, JetValueType::Number, kAtom, true, false};
    }

    Written dateLiteral(const JetDateTime& d) const
    {
        Written w{std::string(t_.timestampPrefix) + quoteSqlString(timestampText(d), false), JetValueType::Date};
        w.literal = t_.timestampPrefix.empty();
        w.maybeNull = false;
        return w;
    }

    Written name(const JetExpr& e, const Scope* scope);
    // A name in a table's rule: one of its columns.
    Written tableColumn(const JetExpr& e);
    // A name in a calculated field's expression: a field of its table.
    Written calculationColumn(const JetExpr& e);
    Written unary(const JetExpr& e, const Scope* scope);
    Written binary(const JetExpr& e, const Scope* scope);
    Written concatenation(const JetExpr& e, const Scope* scope);
    Written like(const JetExpr& e, const Scope* scope);
    Written call(const JetExpr& e, const Scope* scope);
    Written clock(std::string_view jetName, std::string_view inQuery, std::string_view inCheck);
    std::string subquery(const JetQuery& q, const Scope* scope, JetValueType* type);

    std::string select(const JetSelect& s, const Scope* parent, const std::vector<JetOrderItem>* orderBy,
                       std::vector<JetColumn>* columns, bool* columnsKnown, bool named);
    std::string fromItem(const JetSource& source, Scope& scope, const Scope* parent, bool nested);
    std::string orderItems(const std::vector<JetOrderItem>& items, const Scope* scope, const std::vector<JetColumn>* unionColumns);
};

std::string describeName(const JetExpr& e)
{
    std::string out;
    for (std::size_t i = 0; i < e.names.size(); ++i) {
        if (i)
            out += e.bang ? "!" : ".";
        out += "[" + e.names[i] + "]";
    }
    return out;
}

const JetColumn* findColumn(const ScopeSource& s, std::string_view name)
{
    for (const JetColumn& c : s.columns)
        if (schema::sameObjectName(c.name, name))
            return &c;
    return nullptr;
}

Written Writer::tableColumn(const JetExpr& e)
{
    for (const JetColumn& c : *tableColumns)
        if (schema::sameObjectName(c.name, e.names[0])) {
            if (readColumns && std::find(readColumns->begin(), readColumns->end(), c.name) == readColumns->end())
                readColumns->push_back(c.name);
            return {quote(c.name), c.type, kAtom, false, true};
        }
    refuse("it reads " + describeName(e) + ", which is no column of the table that is written");
}

// The functions whose result a computed column gives as Jet computes it:
// text taken apart and changed in case, lengths, choices and Abs.
bool computesAsJet(std::string_view jetName)
{
    static constexpr std::string_view kExact[] = {"Len", "Left", "Right", "Mid", "UCase", "LCase", "Trim",
                                                  "LTrim", "RTrim", "IIf", "Nz", "Abs"};
    return std::any_of(std::begin(kExact), std::end(kExact), [&](std::string_view f) { return sameJetWord(f, jetName); });
}

bool isWholeNumberType(int daoType)
{
    return daoType == schema::dbByte || daoType == schema::dbInteger || daoType == schema::dbLong || daoType == schema::dbBigInt;
}

// A field a calculated field reads: a stored one by its name, a calculated
// one by its own expression, in parentheses.
Written Writer::calculationColumn(const JetExpr& e)
{
    if (e.names.size() != 1)
        refuse("it reads " + describeName(e));
    const auto found = std::find_if(calculationColumns.begin(), calculationColumns.end(),
                                    [&](const JetTableColumn& c) { return schema::sameObjectName(c.name, e.names[0]); });
    if (found == calculationColumns.end())
        refuse("it reads " + describeName(e) + ", which is no field of the table");
    if (!found->notComputedFrom.empty())
        refuse("it reads " + describeName(e) + ", " + found->notComputedFrom);
    const JetValueType type = jetValueTypeOfDaoType(found->daoType);
    if (type == JetValueType::Date || (type == JetValueType::Number && !isWholeNumberType(found->daoType)))
        readsFractions = true;
    if (found->expression.empty())
        return {quote(found->name), type, kAtom, false, true};
    if (++inlinedDepth > 16)
        refuse("calculated fields that read each other in a circle");
    const JetExpressionParse parsed = parseJetExpression(found->expression);
    if (!parsed.error.empty() || !parsed.expr)
        refuse("it reads " + describeName(e) + ", whose expression is not understood");
    Written inner = write(*parsed.expr, nullptr);
    --inlinedDepth;
    // Jet converts the read field's value into its type first.
    const bool sameValue = type == JetValueType::Boolean ? inner.type == JetValueType::Boolean
                           : type == JetValueType::Text  ? inner.type == JetValueType::Text
                                                         : isWholeNumberType(found->daoType) && inner.type == JetValueType::Number;
    if (!sameValue)
        refuse("it reads the calculated " + describeName(e) + ", whose value Jet converts into its type its own way");
    inner.sql = "(" + inner.sql + ")";
    inner.precedence = kAtom;
    inner.literal = false;
    return inner;
}

Written Writer::name(const JetExpr& e, const Scope* scope)
{
    if (context_ == Context::Default)
        refuse("a default that reads " + describeName(e));
    if (context_ == Context::Calculation)
        return calculationColumn(e);
    if (context_ == Context::Check) {
        if (e.names.size() != 1)
            refuse("a rule that reads " + describeName(e));
        if (!fieldName.empty() && schema::sameObjectName(e.names[0], fieldName))
            return {quote(fieldName), fieldType, kAtom, false, true};
        if (tableColumns)
            return tableColumn(e);
        return {quote(e.names[0]), JetValueType::Unknown, kAtom, false, true};
    }
    if (e.names.size() > 2)
        refuse("it takes the parameter " + describeName(e));
    const std::string& column = e.names.back();
    for (const Scope* s = scope; s; s = s->parent) {
        if (e.names.size() == 2) {
            for (std::size_t i = 0; i < s->sources.size(); ++i) {
                const ScopeSource& src = s->sources[i];
                if (!schema::sameObjectName(src.refName, e.names[0]))
                    continue;
                JetValueType type = JetValueType::Unknown;
                std::string spelled = column;
                if (src.columnsKnown) {
                    const JetColumn* c = findColumn(src, column);
                    if (!c)
                        refuse("it takes the parameter " + describeName(e));
                    spelled = c->name;
                    type = c->type;
                }
                if (s == scope && s->covered)
                    (*s->covered)[i] = true;
                return {quote(src.refName) + "." + quote(spelled), type, kAtom, false, true};
            }
            continue;
        }
        // One part: the column of whichever source has it.
        int found = -1;
        bool unknownSource = false;
        for (std::size_t i = 0; i < s->sources.size(); ++i) {
            if (!s->sources[i].columnsKnown) {
                unknownSource = true;
                continue;
            }
            if (findColumn(s->sources[i], column)) {
                if (found >= 0)
                    refuse("the column [" + column + "] is in two sources");
                found = static_cast<int>(i);
            }
        }
        if (found >= 0) {
            const JetColumn* c = findColumn(s->sources[static_cast<std::size_t>(found)], column);
            if (s == scope && s->covered)
                (*s->covered)[static_cast<std::size_t>(found)] = true;
            return {quote(c->name), c->type, kAtom, false, true};
        }
        if (unknownSource)
            return {quote(column), JetValueType::Unknown, kAtom, false, true};
        if (s == scope && s->outputNames)
            for (std::size_t i = 0; i < s->outputNames->size(); ++i) {
                const JetColumn& c = (*s->outputNames)[i];
                if (!schema::sameObjectName(c.name, column))
                    continue;
                if (s->outputSql)
                    return {"(" + (*s->outputSql)[i] + ")", c.type, kAtom, false, true};
                return {quote(c.name), c.type, kAtom, false, true};
            }
    }
    refuse("it takes the parameter " + describeName(e));
}

Written Writer::unary(const JetExpr& e, const Scope* scope)
{
    const Written a = write(*e.args[0], scope);
    if (e.text == "Not") {
        Written w = condition("NOT " + operand(a, kComparison + 1), a.aggregate, kNot);
        return w;
    }
    if (a.type == JetValueType::Boolean)
        refuse("arithmetic on a Yes/No value (Jet's True is -1)");
    if (e.text == "+")
        return a;
    Written w{"-" + operand(a, kNegation + 1), a.type == JetValueType::Unknown ? JetValueType::Number : a.type, kNegation};
    w.literal = a.literal && a.type == JetValueType::Number;
    w.maybeNull = a.maybeNull;
    w.aggregate = a.aggregate;
    return w;
}

void collectConcatenation(const JetExpr& e, std::vector<const JetExpr*>& out)
{
    if (e.kind == JetExprKind::Binary && e.op == JetBinaryOp::Concatenate) {
        collectConcatenation(*e.args[0], out);
        collectConcatenation(*e.args[1], out);
    } else {
        out.push_back(&e);
    }
}

Written Writer::concatenation(const JetExpr& e, const Scope* scope)
{
    std::vector<const JetExpr*> operands;
    collectConcatenation(e, operands);
    std::vector<Written> parts;
    bool allMaybeNull = true;
    bool aggregate = false;
    for (const JetExpr* op : operands) {
        parts.push_back(write(*op, scope));
        if (parts.back().type == JetValueType::Boolean)
            refuse("& on a Yes/No value (its text differs between Jet and the engines)");
        allMaybeNull = allMaybeNull && parts.back().maybeNull;
        aggregate = aggregate || parts.back().aggregate;
    }
    JetConcatStyle style = t_.concat;
    if (context_ == Context::Calculation) {
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (parts[i].type != JetValueType::Text && operands[i]->kind != JetExprKind::Null)
                refuse("& on a value that isn't text (Jet's text of a number or date differs from the engine's)");
        // PostgreSQL computes a column only by immutable functions, and
        // concat() is not one.
        if (style == JetConcatStyle::ConcatFunction)
            style = JetConcatStyle::Pipes;
    }
    std::string out;
    switch (style) {
    case JetConcatStyle::ConcatFunction:
    case JetConcatStyle::ConcatWs:
        out = style == JetConcatStyle::ConcatWs ? "CONCAT_WS(''" : "concat(";
        for (std::size_t i = 0; i < parts.size(); ++i)
            out += (i || style == JetConcatStyle::ConcatWs ? ", " : "") + parts[i].sql;
        out += ")";
        break;
    case JetConcatStyle::Pipes:
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i)
                out += " || ";
            out += parts[i].maybeNull ? "COALESCE(" + parts[i].sql + ", '')" : operand(parts[i], kAtom);
        }
        break;
    }
    // Jet: Null & Null is Null; Null & "x" is "x".
    if (allMaybeNull) {
        std::string test;
        for (std::size_t i = 0; i < parts.size(); ++i)
            test += (i ? " AND " : "") + operand(parts[i], kAdditive) + " IS NULL";
        out = "CASE WHEN " + test + " THEN NULL ELSE " + out + " END";
    }
    Written w{out, JetValueType::Text, allMaybeNull || style != JetConcatStyle::Pipes ? kAtom : kAdditive};
    w.maybeNull = allMaybeNull;
    w.aggregate = aggregate;
    return w;
}

Written Writer::binary(const JetExpr& e, const Scope* scope)
{
    const std::string& op = e.text; // as Jet spells it
    switch (e.op) {
    case JetBinaryOp::Concatenate:
        return concatenation(e, scope);
    case JetBinaryOp::Xor:
    case JetBinaryOp::Eqv:
    case JetBinaryOp::Imp:
        refuse("the operator " + op);
    case JetBinaryOp::IntegerDivide:
        refuse("integer division (\\), which rounds its operands first");
    case JetBinaryOp::Divide:
    case JetBinaryOp::Power:
    case JetBinaryOp::Mod:
        if (context_ == Context::Calculation)
            refuse("the operator " + op + ": Jet rounds its result into the field's type with halves to even, the engine "
                   "its own way");
        break;
    default:
        break;
    }
    const Written a = write(*e.args[0], scope);
    const Written b = write(*e.args[1], scope);
    const bool aggregate = a.aggregate || b.aggregate;
    auto result = [&](std::string sql, JetValueType type, int precedence = kAtom) {
        Written w{std::move(sql), type, precedence};
        w.aggregate = aggregate;
        w.maybeNull = a.maybeNull || b.maybeNull;
        return w;
    };
    switch (e.op) {
    case JetBinaryOp::And:
        return result(operand(a, kAnd) + " AND " + operand(b, kAnd), JetValueType::Boolean, kAnd);
    case JetBinaryOp::Or:
        return result(operand(a, kOr) + " OR " + operand(b, kOr), JetValueType::Boolean, kOr);
    case JetBinaryOp::Equal:
    case JetBinaryOp::NotEqual:
    case JetBinaryOp::Less:
    case JetBinaryOp::LessOrEqual:
    case JetBinaryOp::Greater:
    case JetBinaryOp::GreaterOrEqual: {
        const bool text = allText({&a, &b});
        return result(compared(a, text, true) + " " + op + " " + compared(b, text, false), JetValueType::Boolean, kComparison);
    }
    default:
        break;
    }
    if (a.type == JetValueType::Boolean || b.type == JetValueType::Boolean)
        refuse("arithmetic on a Yes/No value (Jet's True is -1)");
    switch (e.op) {
    case JetBinaryOp::Add:
    case JetBinaryOp::Subtract: {
        const bool add = e.op == JetBinaryOp::Add;
        const JetValueType x = a.type, y = b.type;
        if (add && x == JetValueType::Text && y == JetValueType::Text) {
            if (t_.concat == JetConcatStyle::ConcatWs)
                return result("CONCAT(" + a.sql + ", " + b.sql + ")", JetValueType::Text);
            return result(operand(a, kAtom) + " || " + operand(b, kAtom), JetValueType::Text, kAdditive);
        }
        if (x == JetValueType::Number && y == JetValueType::Number)
            return result(operand(a, kAdditive) + " " + op + " " + operand(b, kAdditive + 1), JetValueType::Number, kAdditive);
        if (x == JetValueType::Date && y == JetValueType::Number) {
            const std::string days = add ? b.sql : "-(" + b.sql + ")";
            return result(fill(t_.intervals->add[kDay], {days, a.sql}), JetValueType::Date);
        }
        if (add && x == JetValueType::Number && y == JetValueType::Date)
            return result(fill(t_.intervals->add[kDay], {a.sql, b.sql}), JetValueType::Date);
        if (!add && x == JetValueType::Date && y == JetValueType::Date) {
            return result(fill(t_.daysBetweenPattern, {a.sql, b.sql}), JetValueType::Number);
        }
        refuse("\"" + op + "\" on values whose types don't tell number, text or date apart");
    }
    case JetBinaryOp::Multiply:
        return result(operand(a, kMultiplicative) + " * " + operand(b, kMultiplicative + 1), JetValueType::Number, kMultiplicative);
    case JetBinaryOp::Divide:
        return result(operand(a, kMultiplicative) + " / CAST(" + b.sql + " AS " + std::string(t_.floatCast) + ")", JetValueType::Number,
                      kMultiplicative);
    case JetBinaryOp::Mod:
        return result(fill(t_.modPattern, {operand(a, kAtom), operand(b, kAtom)}), JetValueType::Number);
    case JetBinaryOp::Power:
        return result(fill(t_.powerPattern, {a.sql, b.sql}), JetValueType::Number);
    default:
        refuse("the operator " + op);
    }
}

Written Writer::like(const JetExpr& e, const Scope* scope)
{
    const Written a = write(*e.args[0], scope);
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
        std::string out = subject + " " + not_ + std::string(t_.likeOperator) + " " + quoteSqlString(p.text, t_.backslashEscapes);
        if (p.escaped)
            out += " ESCAPE " + quoteSqlString("\\", t_.backslashEscapes);
        return condition(out, a.aggregate);
    }
    switch (t_.patternFallback) {
    case JetPatternFallback::PosixRegex:
        return condition(subject + (e.negated ? " !~* " : " ~* ") +
                             quoteSqlString(regexPatternOf(items, "^", "$"), t_.backslashEscapes),
                         a.aggregate);
    case JetPatternFallback::MySqlRegexp:
        return condition(operand(a, kAdditive) + " " + not_ + "REGEXP " +
                             quoteSqlString(regexPatternOf(items, "(?s)^", "\\z"), t_.backslashEscapes),
                         a.aggregate);
    case JetPatternFallback::LowerGlob:
        return condition(not_ + "LOWER(" + a.sql + ") GLOB " + quoteSqlString(globPatternOf(items), t_.backslashEscapes),
                         a.aggregate);
    }
    refuse("a Like pattern");
}

Written Writer::clock(std::string_view jetName, std::string_view inQuery, std::string_view inCheck)
{
    std::string_view sql = inQuery;
    if (context_ == Context::Calculation)
        refuse(std::string(jetName) + "() in a calculated field");
    if (context_ == Context::Check) {
        if (inCheck.empty())
            refuse(std::string(jetName) + "() in a CHECK: " + std::string(t_.name) + " " +
                   std::string(t_.clockInCheckRefusal));
        sql = inCheck;
    }
    // Every clock text is one word, a call or in parentheses.
    Written w{std::string(sql), JetValueType::Date, kAtom};
    w.maybeNull = false;
    return w;
}

Written Writer::call(const JetExpr& e, const Scope* scope)
{
    if (sameJetWord(e.text, "Date") && e.args.empty())
        return clock("Date", t_.today, t_.todayInCheck);
    if (sameJetWord(e.text, "Now") && e.args.empty())
        return clock("Now", t_.now, t_.nowInCheck);
    if (sameJetWord(e.text, "Time") && e.args.empty())
        return clock("Time", t_.timeOfDay, t_.timeOfDayInCheck);
    const JetFunctionWriter* fn = nullptr;
    for (const JetFunctionWriter& f : t_.functions)
        if (sameJetWord(f.jetName, e.text))
            fn = &f;
    if (!fn) {
        for (std::string_view known : kKnownJetFunctions)
            if (sameJetWord(known, e.text))
                refuse(std::string(known) + "() has no translation for " + std::string(t_.name));
        refuse("the function " + e.text.substr(0, 60) + "() (not one of Jet's own)");
    }
    if (context_ == Context::Calculation && !computesAsJet(fn->jetName))
        refuse(std::string(fn->jetName) + "() in a calculated field: its result is not known to be Jet's in every row");
    const int n = static_cast<int>(e.args.size());
    if (n < fn->minArgs || n > fn->maxArgs)
        refuse(std::string(fn->jetName) + "() with " + std::to_string(n) + " arguments");
    if (fn->aggregate && context_ != Context::Query)
        refuse(std::string(fn->jetName) + "() outside a query");
    std::vector<const JetExpr*> args;
    std::vector<std::string> sql;
    std::vector<JetValueType> types;
    bool aggregate = fn->aggregate;
    bool maybeNull = false;
    for (const auto& arg : e.args) {
        args.push_back(arg.get());
        if (arg->kind == JetExprKind::Star) {
            if (!fn->aggregate)
                refuse("* as an argument of " + std::string(fn->jetName) + "()");
            sql.push_back("*");
            types.push_back(JetValueType::Unknown);
            continue;
        }
        const Written w = write(*arg, scope);
        if (fn->aggregate && w.aggregate)
            refuse("an aggregate inside an aggregate");
        aggregate = aggregate || w.aggregate;
        maybeNull = maybeNull || w.maybeNull;
        sql.push_back(w.sql);
        types.push_back(w.type);
    }
    const JetFunctionCall callInfo{t_, e.text, args, sql, types};
    std::string out;
    if (fn->write) {
        std::string why;
        out = fn->write(callInfo, why);
        if (!why.empty())
            refuse(why);
    } else {
        const std::string_view pattern = fn->patterns[n - fn->minArgs];
        if (pattern.empty())
            refuse(std::string(fn->jetName) + "() with " + std::to_string(n) + " arguments");
        out = fill(pattern, sql);
    }
    JetValueType type = fn->result;
    if (type == JetValueType::Unknown && !types.empty())
        type = sameJetWord(fn->jetName, "IIf") ? (types[1] != JetValueType::Unknown ? types[1] : types[2]) : types[0];
    Written w{out, type, kAtom};
    w.aggregate = aggregate;
    w.maybeNull = maybeNull || fn->aggregate || sameJetWord(fn->jetName, "IIf");
    return w;
}

// ---- Queries ---------------------------------------------------------------

std::string Writer::subquery(const JetQuery& q, const Scope* scope, JetValueType* type)
{
    std::vector<JetColumn> columns;
    bool known = false;
    std::string sql = query(q, scope, &columns, &known, false);
    if (type)
        *type = columns.size() == 1 ? columns[0].type : JetValueType::Unknown;
    return sql;
}

std::string Writer::fromItem(const JetSource& source, Scope& scope, const Scope* parent, bool nested)
{
    switch (source.kind) {
    case JetSource::Kind::Table: {
        if (!resolver || !*resolver)
            refuse("no table list to look [" + source.name + "] up in");
        std::optional<JetSourceInfo> info = (*resolver)(source.name);
        if (!info)
            refuse("no table or query named [" + source.name.substr(0, 80) + "]");
        ScopeSource s;
        s.tableName = info->name;
        s.refName = source.alias.empty() ? info->name : source.alias;
        s.columnsKnown = info->columnsKnown;
        s.columns = info->columns;
        for (const ScopeSource& other : scope.sources)
            if (schema::sameObjectName(other.refName, s.refName))
                refuse("two sources named [" + s.refName + "]");
        scope.sources.push_back(std::move(s));
        if (std::none_of(sources.begin(), sources.end(), [&](const std::string& n) { return n == info->name; }))
            sources.push_back(info->name);
        std::string out = quote(info->name);
        if (!source.alias.empty())
            out += " AS " + quote(source.alias);
        return out;
    }
    case JetSource::Kind::Derived: {
        ScopeSource s;
        s.refName = source.alias;
        std::string inner = query(*source.derived, parent, &s.columns, &s.columnsKnown);
        scope.sources.push_back(std::move(s));
        return "(" + inner + ") AS " + quote(source.alias);
    }
    case JetSource::Kind::Join: {
        std::string left = fromItem(*source.left, scope, parent, false);
        std::string right = fromItem(*source.right, scope, parent, true);
        static constexpr std::string_view joins[] = {" INNER JOIN ", " LEFT JOIN ", " RIGHT JOIN "};
        // ON may read every source of the FROM so far.
        Scope onScope = scope;
        onScope.parent = parent;
        onScope.covered = nullptr;
        const Written on = write(*source.on, &onScope);
        std::string out = left + std::string(joins[static_cast<int>(source.join)]) + right + " ON " + on.sql;
        return nested ? "(" + out + ")" : out;
    }
    }
    refuse("a FROM item not understood");
}

std::string Writer::orderItems(const std::vector<JetOrderItem>& items, const Scope* scope, const std::vector<JetColumn>* unionColumns)
{
    std::string out;
    for (const JetOrderItem& item : items) {
        std::string sql;
        if (unionColumns) {
            // A UNION is ordered by its columns' names.
            if (item.expr->kind != JetExprKind::Name || item.expr->names.size() > 2)
                refuse("a UNION ordered by something other than its columns");
            const std::string& n = item.expr->names.back();
            const auto c = std::find_if(unionColumns->begin(), unionColumns->end(),
                                        [&](const JetColumn& col) { return schema::sameObjectName(col.name, n); });
            if (c == unionColumns->end())
                refuse("a UNION ordered by [" + n + "], which is not one of its columns");
            sql = quote(c->name);
        } else {
            if (item.expr->kind == JetExprKind::Number)
                refuse("ORDER BY a constant");
            sql = write(*item.expr, scope).sql;
        }
        out += (out.empty() ? "" : ", ") + sql + (item.descending ? " DESC" : "") +
               std::string(item.descending ? t_.descendingNulls : t_.ascendingNulls);
    }
    return out;
}

bool isAggregateQuery(const JetSelect& s)
{
    return !s.groupBy.empty() || s.having;
}

std::string Writer::select(const JetSelect& s, const Scope* parent, const std::vector<JetOrderItem>* orderBy,
                           std::vector<JetColumn>* columns, bool* columnsKnown, bool named)
{
    Scope scope;
    scope.parent = parent;
    std::string from;
    for (const auto& item : s.from)
        from += (from.empty() ? "" : ", ") + fromItem(*item, scope, parent, false);
    std::vector<bool> covered(scope.sources.size(), false);
    scope.covered = &covered;

    // The select list, with the names Jet gives its columns.
    struct Item {
        std::string sql;
        std::string name;      // Jet's name of the column ("" for an unknown *)
        std::string qualifier; // a column's source, for two columns of one name
        JetValueType type = JetValueType::Unknown;
        bool aliased = false;
        bool columnRef = false;
        int starGroup = -1; // the items a Table.* stands for
    };
    std::vector<Item> items;
    std::vector<std::string> starSql; // per star group: "T".*
    bool known = true;
    int exprCount = 0;
    for (const JetSelectItem& si : s.items) {
        const JetExpr& e = *si.expr;
        if (e.kind == JetExprKind::Star) {
            if (!si.alias.empty())
                refuse("an alias on *");
            const int group = static_cast<int>(starSql.size());
            bool matched = false;
            for (std::size_t i = 0; i < scope.sources.size(); ++i) {
                const ScopeSource& src = scope.sources[i];
                if (!e.names.empty() && !schema::sameObjectName(src.refName, e.names[0]))
                    continue;
                matched = true;
                covered[i] = true;
                if (!src.columnsKnown) {
                    known = false;
                    continue;
                }
                for (const JetColumn& c : src.columns)
                    items.push_back({quote(src.refName) + "." + quote(c.name), c.name, src.refName, c.type, false, true, group});
            }
            if (!matched)
                refuse(e.names.empty() ? "* without a source" : "[" + e.names[0] + "].* of no source of FROM");
            starSql.push_back(e.names.empty() ? "*" : quote(scope.sources[0].refName) + ".*");
            if (!e.names.empty())
                for (const ScopeSource& src : scope.sources)
                    if (schema::sameObjectName(src.refName, e.names[0]))
                        starSql.back() = quote(src.refName) + ".*";
            if (items.empty() || items.back().starGroup != group)
                items.push_back({starSql.back(), "", "", JetValueType::Unknown, false, false, group});
            continue;
        }
        const Written w = write(e, &scope);
        Item item{w.sql, si.alias, "", w.type, !si.alias.empty(), false, -1};
        if (!item.aliased) {
            if (e.kind == JetExprKind::Name) {
                item.columnRef = true;
                item.name = e.names.back();
                // The spelling the source has.
                const std::size_t dot = w.sql.rfind(t_.identifierQuote, w.sql.size() - 2);
                if (dot != std::string::npos) {
                    std::string last = w.sql.substr(dot + 1, w.sql.size() - dot - 2);
                    std::string undoubled;
                    for (std::size_t k = 0; k < last.size(); ++k) {
                        undoubled += last[k];
                        if (last[k] == t_.identifierQuote && k + 1 < last.size() && last[k + 1] == t_.identifierQuote)
                            ++k;
                    }
                    item.name = undoubled;
                }
                item.qualifier = e.names.size() == 2 ? e.names[0] : "";
                if (e.names.size() == 2)
                    for (const ScopeSource& src : scope.sources)
                        if (schema::sameObjectName(src.refName, e.names[0]))
                            item.qualifier = src.refName;
            } else {
                item.name = "Expr" + std::to_string(1000 + exprCount++);
                item.aliased = named;
            }
        }
        items.push_back(std::move(item));
    }
    // Two columns of one name: Jet calls both "Source.Column".
    auto countName = [&](const std::string& n) {
        return std::count_if(items.begin(), items.end(), [&](const Item& it) { return !it.name.empty() && schema::sameObjectName(it.name, n); });
    };
    std::vector<bool> expandStar(starSql.size(), false);
    for (Item& it : items) {
        if (it.name.empty() || !it.columnRef || it.qualifier.empty() || countName(it.name) < 2)
            continue;
        if (it.starGroup >= 0)
            expandStar[static_cast<std::size_t>(it.starGroup)] = true;
    }
    std::vector<Item> finalItems;
    for (std::size_t k = 0; k < items.size(); ++k) {
        Item it = items[k];
        if (it.columnRef && !it.qualifier.empty() && countName(items[k].name) >= 2) {
            it.name = it.qualifier + "." + it.name;
            it.aliased = named;
        }
        finalItems.push_back(std::move(it));
    }
    // Collapse a Table.* nobody needs spelt out.
    std::string list;
    std::vector<JetColumn> out;
    std::vector<std::string> outSql;
    std::string namedList; // every column by its name, for TOP through RANK
    bool everyColumnNamed = true;
    for (std::size_t k = 0; k < finalItems.size(); ++k) {
        const Item& it = finalItems[k];
        if (!it.name.empty()) {
            out.push_back({it.name, it.type});
            outSql.push_back(it.sql);
            namedList += (namedList.empty() ? "" : ", ") + it.sql + " AS " + quote(it.name);
        } else {
            everyColumnNamed = false;
        }
        if (it.starGroup >= 0 && (!named || !expandStar[static_cast<std::size_t>(it.starGroup)])) {
            if (k > 0 && finalItems[k - 1].starGroup == it.starGroup)
                continue;
            list += (list.empty() ? "" : ", ") + starSql[static_cast<std::size_t>(it.starGroup)];
            continue;
        }
        if (it.starGroup >= 0 && it.name.empty())
            refuse("two columns of one name under a * of unknown columns");
        list += (list.empty() ? "" : ", ") + it.sql;
        if (it.aliased)
            list += " AS " + quote(it.name);
    }
    for (std::size_t k = 0; named && k < out.size(); ++k)
        for (std::size_t j = k + 1; j < out.size(); ++j)
            if (schema::sameObjectName(out[k].name, out[j].name))
                refuse("two columns named [" + out[k].name + "]");

    std::string distinct;
    if (s.rows == JetSelect::Rows::Distinct) {
        distinct = "DISTINCT ";
    } else if (s.rows == JetSelect::Rows::DistinctRow) {
        // Jet ignores DISTINCTROW when the columns come from every table.
        if (std::find(covered.begin(), covered.end(), false) != covered.end())
            distinct = "DISTINCT ";
    }
    // Jet's TOP n keeps the rows tied with the n-th; without WITH TIES the
    // rows are ranked: RANK() <= n is exactly those.
    const bool ordered = orderBy && !orderBy->empty();
    if (s.top >= 0 && s.topPercent)
        refuse("TOP n PERCENT, which " + std::string(t_.name) + " has no equivalent of");
    const bool ranked = s.top >= 0 && ordered && t_.limitWithOrderClause.find("WITH TIES") == std::string_view::npos;
    if (ranked && !distinct.empty())
        refuse("TOP with DISTINCT (Jet keeps ties; " + std::string(t_.name) + " has no WITH TIES)");
    if (ranked && !everyColumnNamed)
        refuse("TOP over a * of unknown columns (Jet keeps ties; " + std::string(t_.name) + " has no WITH TIES)");
    if (ranked)
        for (std::size_t k = 0; k < out.size(); ++k)
            for (std::size_t j = k + 1; j < out.size(); ++j)
                if (schema::sameObjectName(out[k].name, out[j].name))
                    refuse("two columns named [" + out[k].name + "]");
    std::string sql = "SELECT " + distinct + (ranked ? namedList : list);
    scope.covered = nullptr;
    const std::string rank = quote("kw_rank");
    if (ranked) {
        scope.outputNames = &out;
        scope.outputSql = &outSql;
        sql += ", RANK() OVER (ORDER BY " + orderItems(*orderBy, &scope, nullptr) + ") AS " + rank;
        scope.outputNames = nullptr;
        scope.outputSql = nullptr;
    }
    if (!from.empty())
        sql += " FROM " + from;
    if (s.where) {
        const Written w = write(*s.where, &scope);
        if (w.aggregate)
            refuse("an aggregate in WHERE");
        sql += " WHERE " + w.sql;
    }
    if (!s.groupBy.empty()) {
        sql += " GROUP BY ";
        for (std::size_t i = 0; i < s.groupBy.size(); ++i)
            sql += (i ? ", " : "") + write(*s.groupBy[i], &scope).sql;
    }
    if (s.having)
        sql += " HAVING " + write(*s.having, &scope).sql;
    if (ranked) {
        std::string names;
        for (const JetColumn& c : out)
            names += (names.empty() ? "" : ", ") + quote(c.name);
        sql = "SELECT " + names + " FROM (" + sql + ") AS " + quote("kw_top") + " WHERE " + rank + " <= " + std::to_string(s.top) +
              " ORDER BY " + rank;
    } else {
        if (ordered) {
            scope.outputNames = &out;
            sql += " ORDER BY " + orderItems(*orderBy, &scope, nullptr);
        }
        if (s.top >= 0)
            sql += " " + fill1(ordered ? t_.limitWithOrderClause : t_.limitClause, std::to_string(s.top));
    }
    (void)isAggregateQuery;
    if (columns)
        *columns = std::move(out);
    if (columnsKnown)
        *columnsKnown = known;
    return sql;
}

std::string Writer::query(const JetQuery& q, const Scope* parent, std::vector<JetColumn>* columns, bool* columnsKnown, bool named)
{
    if (q.selects.size() == 1)
        return select(q.selects[0], parent, &q.orderBy, columns, columnsKnown, named);
    std::string sql;
    std::vector<JetColumn> first;
    bool firstKnown = false;
    for (std::size_t i = 0; i < q.selects.size(); ++i) {
        if (q.selects[i].top >= 0)
            refuse("TOP in one SELECT of a UNION");
        std::vector<JetColumn> cols;
        bool known = false;
        const std::string part = select(q.selects[i], parent, nullptr, &cols, &known, named && i == 0);
        if (i == 0) {
            first = cols;
            firstKnown = known;
        } else {
            sql += q.unionAll[i - 1] ? " UNION ALL " : " UNION ";
            if (known && firstKnown && cols.size() != first.size())
                refuse("a UNION of SELECTs with different numbers of columns");
        }
        sql += part;
    }
    if (!q.orderBy.empty())
        sql += " ORDER BY " + orderItems(q.orderBy, nullptr, &first);
    if (columns)
        *columns = first;
    if (columnsKnown)
        *columnsKnown = firstKnown;
    return sql;
}

std::string internalFailure(const std::exception& e)
{
    return std::string("the translation failed (") + e.what() + ")";
}

// Runs one translation: `body` fills in the result or throws a Refusal. A
// refusal, or a failure nobody expected, leaves nothing but the reason.
template <typename Translation, typename Body>
Translation translated(Body&& body)
{
    Translation out;
    try {
        body(out);
    } catch (const Refusal& r) {
        out = Translation{};
        out.refusal = r.why;
    } catch (const std::exception& e) {
        out = Translation{};
        out.refusal = internalFailure(e);
    }
    return out;
}

// A text the parser could not read is refused with the parser's reason.
void refuseUnparsed(const std::string& parseError)
{
    if (!parseError.empty())
        refuse(parseError);
}

} // namespace

// ---- Entry points ------------------------------------------------------------

JetTranslation translateDefault(std::string_view text, int daoType, const JetSqlTarget& target)
{
    return translated<JetTranslation>([&](JetTranslation& out) {
        const JetExpressionParse parsed = parseJetExpression(text);
        refuseUnparsed(parsed.error);
        if (!parsed.expr)
            return; // blank: no default
        const JetValueType fieldType = jetValueTypeOfDaoType(daoType);
        const JetExpr& e = *parsed.expr;
        // Defaults converted the way Jet converts them into the field's type.
        if (e.kind == JetExprKind::Null)
            return;
        if (fieldType == JetValueType::Binary)
            refuse("a default on a binary field");
        if (daoType == schema::dbGUID) {
            if (e.kind == JetExprKind::Call && sameJetWord(e.text, "GenGUID") && e.args.empty()) {
                for (const JetFunctionWriter& f : target.functions)
                    if (sameJetWord(f.jetName, "GenGUID")) {
                        out.sql = std::string(f.patterns[0]);
                        return;
                    }
                refuse("GenGUID() has no translation for " + std::string(target.name));
            }
            refuse("a default on a GUID field other than GenGUID()");
        }
        Writer writer(target, Context::Default);
        Written w = writer.write(e, nullptr);
        auto isNumberLiteral = [](const JetExpr& x) {
            return x.kind == JetExprKind::Number ||
                   (x.kind == JetExprKind::Unary && (x.text == "-" || x.text == "+") && x.args[0]->kind == JetExprKind::Number);
        };
        switch (fieldType) {
        case JetValueType::Boolean:
            if (w.type == JetValueType::Number && w.literal) {
                const bool zero = w.sql.find_first_not_of("-+0.") == std::string::npos;
                w = {std::string(zero ? target.falseLiteral : target.trueLiteral), JetValueType::Boolean, kAtom, true, false};
            }
            if (w.type != JetValueType::Boolean)
                refuse("a Yes/No field's default that isn't Yes or No");
            break;
        case JetValueType::Number:
            if (w.type == JetValueType::Boolean && w.literal) {
                w.sql = e.boolValue ? "-1" : "0";
                w.type = JetValueType::Number;
            } else if (e.kind == JetExprKind::String) {
                const JetExpressionParse inner = parseJetExpression(e.text);
                if (!inner.expr || !isNumberLiteral(*inner.expr))
                    refuse("a number field's default that isn't a number");
                w = writer.write(*inner.expr, nullptr);
            }
            if (w.type != JetValueType::Number)
                refuse("a number field's default that isn't a number");
            break;
        case JetValueType::Text:
            if (isNumberLiteral(e) && w.literal) {
                // Jet stores the number's text.
                if (w.sql.find_first_not_of("-0123456789") != std::string::npos)
                    refuse("a text field's default that is a fraction");
                std::string digits = w.sql;
                const bool negative = !digits.empty() && digits[0] == '-';
                if (negative)
                    digits.erase(0, 1);
                digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
                w = {quoteSqlString((negative && digits != "0" ? "-" : "") + digits, target.backslashEscapes), JetValueType::Text,
                     kAtom, true, false};
            }
            if (w.type != JetValueType::Text)
                refuse("a text field's default that isn't text");
            break;
        case JetValueType::Date:
            if (w.type != JetValueType::Date)
                refuse("a date field's default that isn't a date");
            break;
        default:
            break;
        }
        const bool parenthesize = w.literal ? (target.parenthesizeLongTextDefaults && daoType == schema::dbMemo && w.type == JetValueType::Text)
                                            : target.parenthesizeExpressionDefaults;
        const bool enclosed = w.sql.front() == '(' && w.sql.back() == ')' && w.precedence == kAtom;
        out.sql = parenthesize && !enclosed ? "(" + w.sql + ")" : w.sql;
    });
}

JetTranslation translateValidationRule(std::string_view rule, std::string_view fieldName, int daoType, const JetSqlTarget& target,
                                       const JetNameSpelling* spelling)
{
    return translated<JetTranslation>([&](JetTranslation& out) {
        const JetExpressionParse parsed = parseJetValidationRule(rule);
        refuseUnparsed(parsed.error);
        if (!parsed.expr)
            refuse("an empty rule");
        Writer writer(target, Context::Check);
        writer.spelling = spelling;
        writer.fieldName = std::string(fieldName);
        writer.fieldType = jetValueTypeOfDaoType(daoType);
        const Written w = writer.write(*parsed.expr, nullptr);
        if (w.type != JetValueType::Boolean)
            refuse("a rule that isn't a condition");
        out.sql = w.sql;
    });
}

JetTranslation translateTableValidationRule(std::string_view rule, const std::vector<JetColumn>& columns,
                                            const JetSqlTarget& target, std::vector<std::string>* read,
                                            const JetNameSpelling* spelling)
{
    JetTranslation translation = translated<JetTranslation>([&](JetTranslation& out) {
        const JetExpressionParse parsed = parseJetValidationRule(rule);
        refuseUnparsed(parsed.error);
        if (!parsed.expr)
            refuse("an empty rule");
        Writer writer(target, Context::Check);
        writer.tableColumns = &columns;
        writer.readColumns = read;
        writer.spelling = spelling;
        const Written w = writer.write(*parsed.expr, nullptr);
        if (w.type != JetValueType::Boolean)
            refuse("a rule that isn't a condition");
        out.sql = w.sql;
    });
    if (!translation.ok() && read)
        read->clear();
    return translation;
}

JetTranslation translateCalculation(std::string_view expression, int resultDaoType, std::span<const JetTableColumn> columns,
                                    const JetSqlTarget& target, const JetNameSpelling* spelling)
{
    return translated<JetTranslation>([&](JetTranslation& out) {
        const JetExpressionParse parsed = parseJetExpression(expression);
        refuseUnparsed(parsed.error);
        if (!parsed.expr)
            refuse("an empty expression");
        Writer writer(target, Context::Calculation);
        writer.calculationColumns = columns;
        writer.spelling = spelling;
        const Written w = writer.write(*parsed.expr, nullptr);
        const JetValueType resultType = jetValueTypeOfDaoType(resultDaoType);
        if (resultType == JetValueType::Text || resultType == JetValueType::Boolean) {
            if (w.type != resultType)
                refuse(std::string(resultType == JetValueType::Text ? "text" : "a Yes/No value") +
                       " made from another type, which Jet converts its own way");
        } else if (isWholeNumberType(resultDaoType)) {
            if (w.type != JetValueType::Number || writer.readsFractions)
                refuse("a whole number computed from fractions or dates, which Jet rounds with halves to even");
        } else {
            // Currency, Single, Double, Decimal, dates: only a copy of a
            // stored field of the same type keeps every digit as Jet does.
            const auto copied = parsed.expr->kind == JetExprKind::Name && parsed.expr->names.size() == 1
                                    ? std::find_if(columns.begin(), columns.end(),
                                                   [&](const JetTableColumn& c) {
                                                       return schema::sameObjectName(c.name, parsed.expr->names[0]);
                                                   })
                                    : columns.end();
            if (copied == columns.end() || copied->daoType != resultDaoType || !copied->expression.empty())
                refuse("a computed " + std::string(resultType == JetValueType::Date ? "date" : "fraction") +
                       ", which Jet rounds into the field's type its own way");
        }
        out.sql = w.sql;
    });
}

JetQueryTranslation translateQuery(std::string_view jetSql, const JetSqlTarget& target, const JetNameResolver& resolver,
                                   const JetNameSpelling* spelling)
{
    return translated<JetQueryTranslation>([&](JetQueryTranslation& out) {
        const JetQueryParse parsed = parseJetQuery(jetSql);
        refuseUnparsed(parsed.error);
        Writer writer(target, Context::Query);
        writer.resolver = &resolver;
        writer.spelling = spelling;
        out.sql = writer.query(*parsed.query, nullptr, &out.columns, &out.columnsKnown);
        out.sources = std::move(writer.sources);
    });
}

} // namespace kelvara::sqlgen
