// The expression emitter: a parsed Jet expression as the target's SQL,
// operator by operator and call by call, with parentheses only where
// needed; what has no exact translation is refused.
#include "sqlgen/jet_writer.h"

#include "sqlgen/jet_functions.h"
#include "schema/snapshot.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace kelvara::sqlgen {

// Puts args into {0}, {1}, ... of a pattern.
std::string fill(std::string_view pattern, const std::vector<std::string>& args)
{
    // Arguments are copied out and not scanned again, so a string literal that itself holds {1}
    // stays whole.
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i + 1])) &&
            pattern[i + 2] == '}') {
            // A placeholder has a single digit, so a pattern can reach ten arguments at most. A
            // number beyond the arguments given writes nothing and raises no error.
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
    // Fits only patterns that use {0}; a {1} would vanish from the SQL.
    return fill(pattern, std::vector<std::string>{a});
}

namespace jet {

void refuse(std::string why)
{
    // Leaves all levels of the recursion at once, so no half-written SQL is returned. The switches
    // below rely on this call not coming back.
    throw Refusal{std::move(why)};
}

std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string timestampText(const JetDateTime& d)
{
    // Fields are padded with zeros and run from year to second, so for four-digit years the order
    // of the texts is the order of the dates. literalsInOrder() compares them this way; without
    // padding, month 10 would sort before month 9.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
    return buf;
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

// The functions whose result a computed column gives as Jet computes it:
// text taken apart and changed in case, lengths, choices and Abs.
bool computesAsJet(std::string_view jetName)
{
    // Writer::call() refuses any function not listed here in a calculated field. Add a name only
    // if its result matches Jet's in each row.
    static constexpr std::string_view kExact[] = {"Len", "Left", "Right", "Mid", "UCase", "LCase", "Trim",
                                                  "LTrim", "RTrim", "IIf", "Nz", "Abs"};
    return std::any_of(std::begin(kExact), std::end(kExact), [&](std::string_view f) { return sameJetWord(f, jetName); });
}

// Whether two literal bounds are in order (low first); nullopt when they
// aren't literals of one kind.
std::optional<bool> literalsInOrder(const JetExpr& a, const JetExpr& b)
{
    // A negative number arrives as a sign over a number, so one sign is looked through. That lets
    // Between -5 And 5 count as two literals.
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
    // Only ASCII texts are ordered here, since the order of other letters depends on the
    // database's collation.
    auto ascii = [](const std::string& t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    // Lowered first, because Jet compares text without case: "a" and "B" are in order, though B
    // has the smaller byte.
    if (a.kind == JetExprKind::String && b.kind == JetExprKind::String && ascii(a.text) && ascii(b.text))
        return lowerAscii(a.text) <= lowerAscii(b.text);
    return std::nullopt;
}

// Flattens a chain such as a & b & c into its operands from left to right, so concatenation() can
// apply the Null rule once to the whole chain. The pointers refer into e and are good only while
// it lives.
void collectConcatenation(const JetExpr& e, std::vector<const JetExpr*>& out)
{
    if (e.kind == JetExprKind::Binary && e.op == JetBinaryOp::Concatenate) {
        collectConcatenation(*e.args[0], out);
        collectConcatenation(*e.args[1], out);
    } else {
        out.push_back(&e);
    }
}

} // namespace

// Turns one node into SQL and calls itself for the operands. The Written returned also carries the
// type, how tightly the text binds, and whether it is a literal, may be Null or holds an
// aggregate. The callers choose parentheses, comparison and Null handling from these, so a wrong
// flag here gives wrong SQL further up.
Written Writer::write(const JetExpr& e, const Scope* scope)
{
    switch (e.kind) {
    case JetExprKind::Number:
        // Any character but a digit counts: 1.5 and 1E3 set the flag, 15 doesn't.
        if (e.text.find_first_not_of("0123456789") != std::string::npos)
            readsFractions = true;
        return numberLiteral(e.text);
    case JetExprKind::String:
        return {quoteSqlString(e.text, t_.backslashEscapes()), JetValueType::Text, kAtom, true, false};
    case JetExprKind::Date:
        return dateLiteral(e.date);
    case JetExprKind::Boolean:
        return {std::string(e.boolValue ? t_.trueLiteral() : t_.falseLiteral()), JetValueType::Boolean, kAtom, true, false};
    case JetExprKind::Null:
        return {"NULL", JetValueType::Unknown, kAtom, true, true};
    case JetExprKind::Field:
        // This kind stands for an operand the rule leaves out, as in a field's rule ">0", where
        // the field itself is meant. A table's rule has no such field.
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
        // Decided once for all three operands, so the value and both bounds are compared in the
        // same way.
        const bool text = allText({&a, &b, &c});
        std::string low = compared(b, text, false), high = compared(c, text, false);
        std::string between = e.negated ? " NOT BETWEEN " : " BETWEEN ";
        // Jet's bounds may come in either order.
        if (const std::optional<bool> ordered = literalsInOrder(*e.args[1], *e.args[2])) {
            // Between 10 And 1 is settled here and written as BETWEEN 1 AND 10, with no cost when
            // the query runs.
            if (!*ordered)
                std::swap(low, high);
        } else if (t_.betweenSymmetric) {
            // The server puts the bounds in order for each row, as they aren't known now.
            between += "SYMMETRIC ";
        } else {
            // Copies, because low is overwritten before high is worked out from both bounds.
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
        // The pointers are taken only after values has its full size; taken in the loop above,
        // they would dangle when push_back moves the elements.
        for (const Written& v : values)
            all.push_back(&v);
        const bool text = allText(all);
        std::string out = compared(a, text, true) + (e.negated ? " NOT IN (" : " IN (");
        // Lowers the list only if all its values and the left side are text, to match what
        // compared() does to the left side.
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
        // IS NULL answers true or false even for a Null operand, so & above it needs no COALESCE.
        w.maybeNull = false;
        return w;
    }
    case JetExprKind::Exists:
        if (context_ == Context::Calculation)
            refuse("a subquery");
        // NOT EXISTS binds only as tightly as NOT, so a tighter operator around it adds
        // parentheses; EXISTS (...) stands as it is.
        return condition(std::string(e.negated ? "NOT EXISTS (" : "EXISTS (") + subquery(*e.query, scope, nullptr) + ")", false,
                         e.negated ? kNot : kAtom);
    case JetExprKind::Subquery: {
        if (context_ == Context::Calculation)
            refuse("a subquery");
        // Filled in by subquery(), so the operator around it can tell text, numbers and dates
        // apart. IN and EXISTS pass nullptr because they don't use the type.
        JetValueType type = JetValueType::Unknown;
        std::string sql = "(";
        sql += subquery(*e.query, scope, &type);
        Written w{sql + ")", type};
        return w;
    }
    case JetExprKind::Call:
        return call(e, scope);
    }
    refuse("an expression not understood");
}

Written Writer::unary(const JetExpr& e, const Scope* scope)
{
    const Written a = write(*e.args[0], scope);
    if (e.text == "Not") {
        // Asking for more than a comparison's precedence puts one in parentheses: NOT (a = b).
        Written w = condition("NOT " + operand(a, kComparison + 1), a.aggregate, kNot);
        return w;
    }
    if (a.type == JetValueType::Boolean)
        refuse("arithmetic on a Yes/No value (Jet's True is -1)");
    if (e.text == "+")
        return a;
    std::string negated = "-";
    // Asking for more than negation's own precedence writes a double minus as -(-5). Without the
    // parentheses it would be --5, and -- starts a comment in SQL.
    negated += operand(a, kNegation + 1);
    // A negated value of unknown type counts as a number from here on, which lets + and - accept
    // it.
    Written w{std::move(negated), a.type == JetValueType::Unknown ? JetValueType::Number : a.type, kNegation};
    w.literal = a.literal && a.type == JetValueType::Number;
    w.maybeNull = a.maybeNull;
    w.aggregate = a.aggregate;
    return w;
}

// Writes a whole chain of & at once. In Jet a Null operand counts as empty text unless all are
// Null, so the Null test has to cover the full chain and not each pair.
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
        // One operand that can't be Null is enough to make the result not Null and spare the CASE
        // below.
        allMaybeNull = allMaybeNull && parts.back().maybeNull;
        aggregate = aggregate || parts.back().aggregate;
    }
    JetConcatStyle style = t_.concat;
    if (context_ == Context::Calculation) {
        // A literal Null passes although its type is unknown, since it adds no text.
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
        // CONCAT_WS skips Null arguments, and the empty separator puts nothing between the others.
        // The separator comes first, so each operand needs a comma before it.
        out = style == JetConcatStyle::ConcatWs ? "CONCAT_WS(''" : "concat(";
        for (std::size_t i = 0; i < parts.size(); ++i)
            out += (i || style == JetConcatStyle::ConcatWs ? ", " : "") + parts[i].sql;
        out += ")";
        break;
    case JetConcatStyle::Pipes:
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i)
                out += " || ";
            // || gives Null as soon as one side is Null, so an operand that may be Null is
            // replaced by empty text.
            out += parts[i].maybeNull ? "COALESCE(" + parts[i].sql + ", '')" : operand(parts[i], kAtom);
        }
        break;
    }
    // Jet: Null & Null is Null; Null & "x" is "x".
    if (allMaybeNull) {
        // With two fields a and b that may be Null this gives CASE WHEN a IS NULL AND b IS NULL
        // THEN NULL ELSE ... END.
        std::string test;
        for (std::size_t i = 0; i < parts.size(); ++i)
            test += (i ? " AND " : "") + operand(parts[i], kAdditive) + " IS NULL";
        out = "CASE WHEN " + test + " THEN NULL ELSE " + out + " END";
    }
    // A call or a CASE ... END stands as it is; only a bare chain of || needs parentheses inside a
    // tighter operator.
    Written w{out, JetValueType::Text, allMaybeNull || style != JetConcatStyle::Pipes ? kAtom : kAdditive};
    w.maybeNull = allMaybeNull;
    w.aggregate = aggregate;
    return w;
}

Written Writer::binary(const JetExpr& e, const Scope* scope)
{
    const std::string& op = e.text; // as Jet spells it
    // Runs before the operands are written, so a refusal names the operator and not some trouble
    // inside an operand. Concatenation must leave here too, because it writes its operands itself.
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
    // Carries over what holds for each operator below: an aggregate on either side makes the
    // result one, and a Null on either side may make it Null.
    auto result = [&](std::string sql, JetValueType type, int precedence = kAtom) {
        Written w{std::move(sql), type, precedence};
        w.aggregate = aggregate;
        w.maybeNull = a.maybeNull || b.maybeNull;
        return w;
    };
    switch (e.op) {
    case JetBinaryOp::And:
        // Both sides ask for the same level, as the grouping of a chain of AND doesn't matter. An
        // OR below binds looser and gets parentheses: (a OR b) AND c.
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
    // Comes after the logical operators and comparisons, which do take Yes/No values.
    if (a.type == JetValueType::Boolean || b.type == JetValueType::Boolean)
        refuse("arithmetic on a Yes/No value (Jet's True is -1)");
    switch (e.op) {
    case JetBinaryOp::Add:
    case JetBinaryOp::Subtract: {
        const bool add = e.op == JetBinaryOp::Add;
        const JetValueType x = a.type, y = b.type;
        // Unlike &, Jet's + gives Null when either text is Null, so no COALESCE is added here.
        if (add && x == JetValueType::Text && y == JetValueType::Text) {
            if (t_.concat == JetConcatStyle::ConcatWs)
                return result("CONCAT(" + a.sql + ", " + b.sql + ")", JetValueType::Text);
            return result(operand(a, kAtom) + " || " + operand(b, kAtom), JetValueType::Text, kAdditive);
        }
        // The right side asks for one level more, because subtraction groups from the left: 10 -
        // (4 - 3) is 9, but 10 - 4 - 3 is 3.
        if (x == JetValueType::Number && y == JetValueType::Number)
            return result(operand(a, kAdditive) + " " + op + " " + operand(b, kAdditive + 1), JetValueType::Number, kAdditive);
        if (x == JetValueType::Date && y == JetValueType::Number) {
            // Subtracting days is adding a negative count. The parentheses keep a count that is
            // already negative from forming --. On PostgreSQL d - 7 becomes (d + (-(7)) * INTERVAL
            // '1 day').
            const std::string days = add ? b.sql : "-(" + b.sql + ")";
            return result(fill(t_.intervals->add[kDay], {days, a.sql}), JetValueType::Date);
        }
        // The pattern wants the count first and the date second, so here the operands go in as
        // they stand, while date + number swaps them.
        if (add && x == JetValueType::Number && y == JetValueType::Date)
            return result(fill(t_.intervals->add[kDay], {a.sql, b.sql}), JetValueType::Date);
        if (!add && x == JetValueType::Date && y == JetValueType::Date) {
            // Here {0} is the date subtracted from, the reverse of the DateDiff patterns. The
            // result keeps its fraction: noon on January 2 less midnight on January 1 is 1.5.
            return result(fill(t_.daysBetweenPattern, {a.sql, b.sql}), JetValueType::Number);
        }
        refuse("\"" + op + "\" on values whose types don't tell number, text or date apart");
    }
    case JetBinaryOp::Multiply:
        return result(operand(a, kMultiplicative) + " * " + operand(b, kMultiplicative + 1), JetValueType::Number, kMultiplicative);
    case JetBinaryOp::Divide:
        // The cast prevents integer division: 7 / 2 would give 3 on PostgreSQL and SQLite, where
        // Jet gives 3.5. CAST encloses the right operand, so it needs no parentheses of its own.
        return result(operand(a, kMultiplicative) + " / CAST(" + b.sql + " AS " + std::string(t_.floatCast) + ")", JetValueType::Number,
                      kMultiplicative);
    case JetBinaryOp::Mod:
        // A pattern such as ({0} % {1}) has no parentheses around its operands, so a sum must
        // bring its own.
        return result(fill(t_.modPattern, {operand(a, kAtom), operand(b, kAtom)}), JetValueType::Number);
    case JetBinaryOp::Power:
        return result(fill(t_.powerPattern, {a.sql, b.sql}), JetValueType::Number);
    default:
        refuse("the operator " + op);
    }
}

// Picks the clock's text for the place it is written in. A calculated field takes none, since its
// value would change with time.
Written Writer::clock(std::string_view jetName, std::string_view inQuery, std::string_view inCheck)
{
    std::string_view sql = inQuery;
    if (context_ == Context::Calculation)
        refuse(std::string(jetName) + "() in a calculated field");
    if (context_ == Context::Check) {
        // An empty text means the target has no usable clock in a CHECK, as with SQLite, and its
        // clockInCheckRefusal completes the reason.
        if (inCheck.empty())
            refuse(std::string(jetName) + "() in a CHECK: " + std::string(t_.name()) + " " +
                   std::string(t_.clockInCheckRefusal));
        sql = inCheck;
    }
    // Every clock text is one word, a call or in parentheses.
    Written w{std::string(sql), JetValueType::Date, kAtom};
    w.maybeNull = false;
    return w;
}

// Finds the function's row, checks it against the context and the argument count, writes the
// arguments, then hands them to the row's writer or fills its pattern. The order matters: writers
// and patterns index the arguments without counting them first.
Written Writer::call(const JetExpr& e, const Scope* scope)
{
    // Date, Now and Time are clocks only without arguments; with some they go on to the table
    // below.
    if (sameJetWord(e.text, "Date") && e.args.empty())
        return clock("Date", t_.today, t_.todayInCheck);
    if (sameJetWord(e.text, "Now") && e.args.empty())
        return clock("Now", t_.now, t_.nowInCheck);
    if (sameJetWord(e.text, "Time") && e.args.empty())
        return clock("Time", t_.timeOfDay, t_.timeOfDayInCheck);
    const JetFunctionWriter* fn = nullptr;
    // Has no break, so the last match counts and an engine's own row overrides the common one.
    for (const JetFunctionWriter& f : t_.functions)
        if (sameJetWord(f.jetName, e.text))
            fn = &f;
    if (!fn) {
        // This list changes only the wording of the refusal. A name both here and in the target's
        // table never gets this far.
        for (std::string_view known : kKnownJetFunctions)
            if (sameJetWord(known, e.text))
                refuse(std::string(known) + "() has no translation for " + std::string(t_.name()));
        refuse("the function " + e.text.substr(0, 60) + "() (not one of Jet's own)");
    }
    if (context_ == Context::Calculation && !computesAsJet(fn->jetName))
        refuse(std::string(fn->jetName) + "() in a calculated field: its result is not known to be Jet's in every row");
    const int n = static_cast<int>(e.args.size());
    if (n < fn->minArgs || n > fn->maxArgs)
        refuse(std::string(fn->jetName) + "() with " + std::to_string(n) + " arguments");
    // A CHECK or a calculated field sees one row, so an aggregate has nothing to gather there.
    if (fn->aggregate && context_ != Context::Query)
        refuse(std::string(fn->jetName) + "() outside a query");
    std::vector<const JetExpr*> args;
    std::vector<std::string> sql;
    std::vector<JetValueType> types;
    bool aggregate = fn->aggregate;
    bool maybeNull = false;
    for (const auto& arg : e.args) {
        args.push_back(arg.get());
        // Handled before write(), which refuses a star. Pushing to all three lists keeps an
        // argument at the same index in each.
        if (arg->kind == JetExprKind::Star) {
            if (!fn->aggregate)
                refuse("* as an argument of " + std::string(fn->jetName) + "()");
            sql.push_back("*");
            types.push_back(JetValueType::Unknown);
            continue;
        }
        const Written w = write(*arg, scope);
        // Checks only arguments of an aggregate; an aggregate inside a plain function is fine and
        // makes the whole call one.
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
        // Writers report a refusal as text instead of throwing, and it must start empty because
        // some test it to see whether a helper failed.
        std::string why;
        out = fn->write(callInfo, why);
        if (!why.empty())
            refuse(why);
    } else {
        // Patterns are stored by the number of arguments above the minimum: for a function of 2 to
        // 3 arguments, two use patterns[0] and three patterns[1]. The count check above keeps the
        // index in range.
        const std::string_view pattern = fn->patterns[n - fn->minArgs];
        if (pattern.empty())
            refuse(std::string(fn->jetName) + "() with " + std::to_string(n) + " arguments");
        out = fill(pattern, sql);
    }
    // Unknown means the type follows the arguments. IIf takes it from its second argument, or its
    // third if that is unknown too, because the first is only the condition. Without arguments, as
    // for GenGUID, it stays unknown.
    JetValueType type = fn->result;
    if (type == JetValueType::Unknown && !types.empty())
        type = sameJetWord(fn->jetName, "IIf") ? (types[1] != JetValueType::Unknown ? types[1] : types[2]) : types[0];
    // Marked as an atom, so nothing around it adds parentheses. A pattern or writer must therefore
    // return a call or text with its own parentheses.
    Written w{out, type, kAtom};
    w.aggregate = aggregate;
    // Leans towards true: an aggregate such as a sum is Null over no rows. A needless true costs
    // only an extra COALESCE or CASE, while a wrong false would let a Null wipe out a || chain.
    w.maybeNull = maybeNull || fn->aggregate || sameJetWord(fn->jetName, "IIf");
    return w;
}

} // namespace jet
} // namespace kelvara::sqlgen
