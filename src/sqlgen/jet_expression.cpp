/*
 * Quotes SQL identifiers and strings, and parses Jet expressions, validation rules and SELECT
 * queries into trees. The three parse functions tokenize the text, hand the tokens to a Parser in
 * one of three modes, and turn a thrown ParseFailure into an error string in the result. The
 * parser descends by recursion from the loosest operators to single values, sharing one token
 * position among its methods, and goes back into query() for subqueries. Counters for recursion
 * depth, joins and tree height bound what it accepts, so nodes must pass through sized() after
 * their children are attached.
 */
#include "sqlgen/jet_expression.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

namespace kelvara::sqlgen {

// Writes the name between the two delimiters, doubling each closing one inside it and dropping
// NULs. With [ and ], the name a]b comes out as [a]]b], while an opening [ inside a name is copied
// as it is. An empty name gives just the two delimiters.
void appendSqlIdentifier(std::string& out, std::string_view name, char open, char close)
{
    out += open;
    // Whole runs between the quotes and NULs, each found by memchr: names
    // are written by the thousand in a large database's script.
    while (!name.empty()) {
        const std::size_t quote = name.find(close);
        // npos is the largest size_t, so the minimum is whichever character was found first, and
        // npos when neither is left. In that last case substr takes the whole rest and the loop
        // ends.
        const std::size_t at = std::min(quote, name.find('\0'));
        out.append(name.substr(0, at));
        if (at == std::string_view::npos)
            break;
        // The run appended above stops short of the special character. A delimiter is written
        // twice here; a NUL gets nothing, and remove_prefix then skips it.
        if (at == quote)
            out.append(2, close);
        name.remove_prefix(at + 1);
    }
    out += close;
}

void appendSqlIdentifier(std::string& out, std::string_view name, char delimiter)
{
    appendSqlIdentifier(out, name, delimiter, delimiter);
}

std::string quoteSqlIdentifier(std::string_view name, char delimiter)
{
    std::string out;
    // Room for the name and its two delimiters; the string grows further just when the name holds
    // delimiters that must be doubled.
    out.reserve(name.size() + 2);
    appendSqlIdentifier(out, name, delimiter);
    return out;
}

// Builds a single-quoted literal: it's becomes 'it''s'. Set backslashEscapes for a target that
// reads backslash as an escape, so that a backslash is doubled as well; otherwise a\b passes
// through unchanged. NULs are dropped in both cases.
std::string quoteSqlString(std::string_view text, bool backslashEscapes)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        if (c == '\0')
            continue;
        if (c == '\'' || (backslashEscapes && c == '\\'))
            out += c;
        out += c;
    }
    out += '\'';
    return out;
}

namespace {

// ---- Parser --------------------------------------------------------------

// The binary operators by precedence, loosest first. Each level is read by
// the same loop (Parser::operatorLevel); two levels are not plain operator
// chains and stand between them in the order: Not with the comparisons
// (=, Like, Between, In, Is) below And, and the sign with ^ below * and /.
struct BinaryOperator {
    JetBinaryOp op;
    std::string_view spelling;
    bool word; // Mod, And, ...: a word token; else a symbol
    int level;
};

// This equals kComparisonLevel on purpose: operatorLevel(4) hands over to notLevel(), which
// reaches comparison(), and that looks up the level 4 operators itself. The generic loop therefore
// doesn't run for them.
constexpr int kNotLevel = 4;      // Not, then the comparisons
constexpr int kComparisonLevel = 4;
constexpr int kConcatenationLevel = 5;
// operatorLevel(10) goes to negation() and power(), which tests for ^ directly. The Power row in
// the table below still serves binaryOperator(), which needs its spelling.
constexpr int kSignLevel = 10;    // unary - and +, then ^

// Rows with the same level associate left to right with one another: a Imp b Eqv c is read as (a
// Imp b) Eqv c. Changing a level number changes how stored expressions are grouped, and the levels
// must run without gaps up to kSignLevel, since operatorLevel() steps through them one by one.
constexpr BinaryOperator kBinaryOperators[] = {
    {JetBinaryOp::Imp, "Imp", true, 0},
    {JetBinaryOp::Eqv, "Eqv", true, 0},
    {JetBinaryOp::Xor, "Xor", true, 1},
    {JetBinaryOp::Or, "Or", true, 2},
    {JetBinaryOp::And, "And", true, 3},
    {JetBinaryOp::Equal, "=", false, kComparisonLevel},
    {JetBinaryOp::NotEqual, "<>", false, kComparisonLevel},
    {JetBinaryOp::Less, "<", false, kComparisonLevel},
    {JetBinaryOp::LessOrEqual, "<=", false, kComparisonLevel},
    {JetBinaryOp::Greater, ">", false, kComparisonLevel},
    {JetBinaryOp::GreaterOrEqual, ">=", false, kComparisonLevel},
    {JetBinaryOp::Concatenate, "&", false, kConcatenationLevel},
    {JetBinaryOp::Add, "+", false, 6},
    {JetBinaryOp::Subtract, "-", false, 6},
    {JetBinaryOp::Mod, "Mod", true, 7},
    {JetBinaryOp::IntegerDivide, "\\", false, 8},
    {JetBinaryOp::Multiply, "*", false, 9},
    {JetBinaryOp::Divide, "/", false, 9},
    {JetBinaryOp::Power, "^", false, kSignLevel},
};

const BinaryOperator& binaryOperator(JetBinaryOp op)
{
    for (const BinaryOperator& o : kBinaryOperators)
        if (o.op == op)
            return o;
    // An operator without a row would come back as Imp, so a new JetBinaryOp value needs its own
    // row in the table.
    return kBinaryOperators[0];
}

// Thrown by Parser::fail and caught in parseWithMode() and parseJetQuery(), so it doesn't leave
// this file. Nothing inside the parser catches it: the first failure ends the whole parse.
struct ParseFailure {
    std::string why;
};

// Rule lets a comparison leave out its left side, which then stands for the field. Query allows
// subqueries and *, and stops reading On and Off as Boolean values.
enum class Mode { Expression, Rule, Query };

class Parser {
public:
    // The token list must not be empty and must finish with an End token: peek() falls back to the
    // last token, and atEnd() recognises the end by its kind.
    Parser(std::vector<JetToken> tokens, Mode mode) : tokens_(std::move(tokens)), mode_(mode) {}

    JetExprPtr wholeExpression()
    {
        JetExprPtr e = expression();
        if (!atEnd())
            fail("unexpected " + describe(peek()));
        return e;
    }

    std::unique_ptr<JetQuery> wholeQuery()
    {
        // This comes first so that an INSERT or a crosstab gets its own message instead of a
        // general complaint about a missing SELECT.
        refuseOtherStatements();
        auto q = query();
        // The OWNERACCESS clause is accepted but leaves no trace in the query returned.
        if (isWord("WITH")) {
            next();
            expectWord("OWNERACCESS");
            expectWord("OPTION");
        }
        if (isSymbol(";"))
            next();
        if (!atEnd())
            fail("unexpected " + describe(peek()));
        return q;
    }

private:
    std::vector<JetToken> tokens_;
    Mode mode_;
    std::size_t pos_ = 0;
    // The recursion depth at this moment, raised and lowered by DepthGuard. It differs from
    // JetExpr::height, which measures the finished tree.
    int depth_ = 0;
    // Counts up over the whole statement, subqueries included, and is not lowered when a nested
    // query ends.
    int joins_ = 0;
    int queryHeight_ = 0; // the highest expression of the query being read
    int valueDepth_ = 0; // inside parentheses, an argument list or an In list

    struct ValueGuard {
        int& depth;
        explicit ValueGuard(int& d) : depth(d) { ++depth; }
        ~ValueGuard() { --depth; }
        ValueGuard(const ValueGuard&) = delete;
        ValueGuard& operator=(const ValueGuard&) = delete;
    };

    // Placed at the head of the recursive methods, it bounds the call stack on deeply nested
    // input. When the limit is passed the constructor throws, so the destructor doesn't run and
    // depth_ stays raised; that does no harm, because the parse is given up there.
    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser) : p(parser)
        {
            if (++p.depth_ > kMaxJetNesting)
                p.fail("nested more than " + std::to_string(kMaxJetNesting) + " levels deep");
        }
        ~DepthGuard() { --p.depth_; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
    };

    [[noreturn]] void fail(std::string why) const { throw ParseFailure{std::move(why)}; }

    const JetToken& peek(std::size_t ahead = 0) const
    {
        // Looking past the end yields the last token, so callers can test one or two tokens ahead
        // without checking how many are left.
        const std::size_t i = pos_ + ahead;
        return i < tokens_.size() ? tokens_[i] : tokens_.back();
    }
    const JetToken& next()
    {
        const JetToken& t = peek();
        // The position stops at the last token, so repeated calls at the end keep returning it.
        // The reference returned stays valid after later calls, since tokens_ doesn't change
        // during a parse; callers rely on this when they use a token after moving on.
        if (pos_ < tokens_.size() - 1)
            ++pos_;
        return t;
    }
    bool atEnd() const { return peek().kind == JetTokenKind::End; }
    bool isSymbol(std::string_view s, std::size_t ahead = 0) const
    {
        return peek(ahead).kind == JetTokenKind::Symbol && peek(ahead).text == s;
    }
    bool isWord(std::string_view w, std::size_t ahead = 0) const
    {
        return peek(ahead).kind == JetTokenKind::Word && sameJetWord(peek(ahead).text, w);
    }
    static std::string describe(const JetToken& t)
    {
        // Quoted text is cut to 20 or 40 characters, so one long string in the source can't swell
        // the error message.
        switch (t.kind) {
        case JetTokenKind::End:
            return "end of text";
        case JetTokenKind::String:
            return "string \"" + t.text.substr(0, 20) + "\"" + textPosition(t.offset);
        case JetTokenKind::QuotedName:
            return "[" + t.text.substr(0, 40) + "]" + textPosition(t.offset);
        case JetTokenKind::Date:
            return "#" + t.text.substr(0, 20) + "#" + textPosition(t.offset);
        default:
            return "\"" + t.text.substr(0, 40) + "\"" + textPosition(t.offset);
        }
    }
    void expectSymbol(std::string_view s)
    {
        if (!isSymbol(s))
            fail("expected \"" + std::string(s) + "\", found " + describe(peek()));
        next();
    }
    void expectWord(std::string_view w)
    {
        if (!isWord(w))
            fail("expected " + std::string(w) + ", found " + describe(peek()));
        next();
    }

    // Items separated by commas, read by `item` until no comma follows one.
    template <class ReadItem>
    void commaSeparated(ReadItem item)
    {
        // The first item is read without looking for a comma, so at least one is required. After a
        // trailing comma the reader is called again and has to reject what it finds there.
        for (item(); isSymbol(","); item())
            next();
    }

    static JetExprPtr make(JetExprKind kind, std::size_t offset)
    {
        auto e = std::make_unique<JetExpr>();
        e->kind = kind;
        e->offset = offset;
        return e;
    }
    JetExprPtr binary(JetBinaryOp op, JetExprPtr a, JetExprPtr b)
    {
        // The offset is read from the left operand before that operand is moved into args; the
        // order matters, because a is null afterwards.
        auto e = make(JetExprKind::Binary, a->offset);
        e->op = op;
        e->text = jetOperatorSpelling(op);
        e->args.push_back(std::move(a));
        e->args.push_back(std::move(b));
        return sized(std::move(e));
    }

    // Chains of operators are read in loops, not by recursion, so the tree's
    // height is bounded here: everything that walks it recurses.
    JetExprPtr sized(JetExprPtr e)
    {
        // Height is one more than the highest child, with a subquery counting as a child. In a + b
        // + c the names have height 1, a + b has 2 and the whole has 3, so a chain of n names
        // reaches height n though it was read without recursion. Children must be attached before
        // this call, or they are not counted.
        int below = e->query ? e->query->height : 0;
        for (const auto& arg : e->args)
            below = std::max(below, arg->height);
        e->height = below + 1;
        if (e->height > kMaxJetHeight)
            fail("an expression more than " + std::to_string(kMaxJetHeight) + " operators deep");
        queryHeight_ = std::max(queryHeight_, e->height);
        return e;
    }

    // Words that end an expression or a name list in a query.
    static bool isReservedWord(std::string_view w)
    {
        static constexpr std::string_view reserved[] = {
            "SELECT", "FROM", "WHERE",   "GROUP", "HAVING", "ORDER", "UNION",  "INTO",  "AS",    "ON",   "INNER",  "LEFT",
            "RIGHT",  "JOIN", "OUTER",   "BY",    "AND",    "OR",    "NOT",    "XOR",   "EQV",   "IMP",  "MOD",    "LIKE",
            "BETWEEN", "IN",  "IS",      "NULL",  "WITH",   "ASC",   "DESC",   "DISTINCT", "DISTINCTROW", "TOP", "PERCENT",
            "ALL",    "EXISTS", "PIVOT", "TRANSFORM", "PARAMETERS"};
        for (std::string_view r : reserved)
            if (sameJetWord(w, r))
                return true;
        return false;
    }

    // ---- expressions ----

    JetExprPtr expression()
    {
        DepthGuard guard(*this);
        // Starting at the loosest level makes each parenthesis or argument a full expression of
        // its own.
        return operatorLevel(0);
    }

    // The operator of `level` at the current token, if there is one.
    const BinaryOperator* operatorHere(int level) const
    {
        for (const BinaryOperator& o : kBinaryOperators)
            if (o.level == level && (o.word ? isWord(o.spelling) : isSymbol(o.spelling)))
                return &o;
        return nullptr;
    }

    // A chain of the operators of one level, left to right; its operands
    // are the next tighter level.
    JetExprPtr operatorLevel(int level)
    {
        // These two levels have their own readers. Both must be tested before the loop below,
        // which would otherwise miss Not and the unary signs.
        if (level == kNotLevel)
            return notLevel();
        if (level == kSignLevel)
            return negation();
        // For 1 + 2 * 3 the + level reads 1, sees the +, and asks the tighter levels for its right
        // side; these take 2 * 3 as a unit. For a - b - c the loop wraps what it has so far,
        // giving (a - b) - c.
        auto left = operatorLevel(level + 1);
        while (const BinaryOperator* o = operatorHere(level)) {
            next();
            left = binary(o->op, std::move(left), operatorLevel(level + 1));
        }
        return left;
    }

    JetExprPtr notLevel()
    {
        DepthGuard guard(*this);
        // Not binds looser than the comparisons, so Not a = b means Not (a = b). Not Exists is
        // left for primary(), which makes it one negated Exists node.
        if (isWord("Not") && !isWord("Exists", 1)) {
            const std::size_t offset = next().offset;
            auto e = make(JetExprKind::Unary, offset);
            e->text = "Not";
            e->args.push_back(notLevel());
            return sized(std::move(e));
        }
        return comparison();
    }

    bool startsComparison() const
    {
        // Not counts as the start of a comparison just when Like, Between or In follows. This
        // serves x Not In (1, 2), which sets the node's negated flag; a rule that begins with Not
        // In (1, 2) is caught earlier by notLevel() and becomes a Not node around the list.
        if (operatorHere(kComparisonLevel))
            return true;
        return isWord("Like") || isWord("Between") || isWord("In") || isWord("Is") ||
               (isWord("Not") && (isWord("Like", 1) || isWord("Between", 1) || isWord("In", 1)));
    }

    static bool isLiteral(const JetExpr& e)
    {
        switch (e.kind) {
        case JetExprKind::Number:
        case JetExprKind::String:
        case JetExprKind::Date:
        case JetExprKind::Boolean:
            return true;
        case JetExprKind::Unary:
            // A signed number such as -5 counts as a literal, so the rule -5 means the field
            // equals -5. A second sign, as in --5, doesn't qualify, because its operand is another
            // Unary.
            return (e.text == "-" || e.text == "+") && e.args[0]->kind == JetExprKind::Number;
        default:
            return false;
        }
    }

    JetExprPtr comparison()
    {
        JetExprPtr left;
        // A rule may start with the operator: >0 is read as Field > 0. Since And and Or reach this
        // method once per side, >=1 And <=5 gets a Field node on both sides.
        if (mode_ == Mode::Rule && startsComparison()) {
            left = make(JetExprKind::Field, peek().offset);
        } else {
            left = concatenation();
            // A bare literal in a rule means equality, so "A" Or "B" becomes Field = "A" Or Field
            // = "B". valueDepth_ must be 0, or the 1 and 2 in In (1, 2) would turn into
            // comparisons too. A literal followed by a comparison, as in 5 < x, is an ordinary
            // left side.
            if (mode_ == Mode::Rule && valueDepth_ == 0 && isLiteral(*left) && !startsComparison()) {
                auto field = make(JetExprKind::Field, left->offset);
                return binary(JetBinaryOp::Equal, std::move(field), std::move(left));
            }
        }
        // Comparisons chain to the left: a = b = c is (a = b) = c.
        while (startsComparison())
            left = comparisonTail(std::move(left));
        return left;
    }

    // To be called when startsComparison() is true. The last branch relies on that: once the
    // symbols, Like, Between and In are ruled out, what remains is Is.
    JetExprPtr comparisonTail(JetExprPtr left)
    {
        if (const BinaryOperator* o = operatorHere(kComparisonLevel)) {
            next();
            if (isWord("Any") || isWord("All") || isWord("Some"))
                fail("a comparison with " + peek().text + " (subquery)");
            return binary(o->op, std::move(left), concatenation());
        }
        bool negated = false;
        if (isWord("Not")) {
            negated = true;
            next();
        }
        if (isWord("Like")) {
            next();
            auto e = make(JetExprKind::Like, left->offset);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(concatenation());
            return sized(std::move(e));
        }
        if (isWord("Between")) {
            next();
            auto e = make(JetExprKind::Between, left->offset);
            e->negated = negated;
            e->args.push_back(std::move(left));
            // Both bounds are read by concatenation(), which stops before And. So in x Between 1
            // And 5 And y the first And separates the bounds, and the second is left for the And
            // level to join the whole comparison with y.
            e->args.push_back(concatenation());
            expectWord("And");
            e->args.push_back(concatenation());
            return sized(std::move(e));
        }
        if (isWord("In")) {
            next();
            // Kept so that the message about an empty list can point at its opening parenthesis,
            // which is consumed by then.
            const std::size_t open = peek().offset;
            expectSymbol("(");
            if (isWord("SELECT")) {
                auto e = make(JetExprKind::InQuery, left->offset);
                e->negated = negated;
                e->args.push_back(std::move(left));
                e->query = subquery();
                expectSymbol(")");
                return sized(std::move(e));
            }
            auto e = make(JetExprKind::InList, left->offset);
            e->negated = negated;
            e->args.push_back(std::move(left));
            // Must be in force before the items are read, so that in a rule they stay plain
            // values. It is lowered when the method returns.
            ValueGuard inList(valueDepth_);
            if (isSymbol(")"))
                fail("an empty In list" + textPosition(open));
            commaSeparated([&] { e->args.push_back(expression()); });
            expectSymbol(")");
            return sized(std::move(e));
        }
        // Is [Not] Null
        expectWord("Is");
        auto e = make(JetExprKind::IsNull, left->offset);
        // This Not stands after Is, unlike the one taken above, which goes before Like, Between or
        // In.
        if (isWord("Not")) {
            next();
            e->negated = true;
        }
        expectWord("Null");
        e->args.push_back(std::move(left));
        return sized(std::move(e));
    }

    // Reads an operand of a comparison. Starting one level tighter than the comparisons keeps it
    // from taking the next comparison, Not or And.
    JetExprPtr concatenation() { return operatorLevel(kConcatenationLevel); }

    JetExprPtr negation()
    {
        DepthGuard guard(*this);
        // A sign binds looser than ^, so -2 ^ 2 is -(2 ^ 2). The operand is read by negation()
        // again, which allows repeated signs, with the depth guard counting each one.
        if (isSymbol("-") || isSymbol("+")) {
            const JetToken& t = next();
            auto e = make(JetExprKind::Unary, t.offset);
            e->text = t.text;
            e->args.push_back(negation());
            return sized(std::move(e));
        }
        return power();
    }

    JetExprPtr power()
    {
        auto left = primary();
        // Powers group to the left: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2. After a signed exponent the grouping
        // differs, because negation() takes the following powers with it: 2 ^ -3 ^ 2 is 2 ^ (-(3 ^
        // 2)).
        while (isSymbol("^")) {
            next();
            JetExprPtr right;
            if (isSymbol("-") || isSymbol("+"))
                right = negation();
            else
                right = primary();
            left = binary(JetBinaryOp::Power, std::move(left), std::move(right));
        }
        return left;
    }

    std::shared_ptr<const JetQuery> subquery()
    {
        // Expressions and rules stop here with an error when they hold a SELECT. The caller has
        // already consumed the opening parenthesis and must read the closing one.
        if (mode_ != Mode::Query)
            fail("a subquery");
        DepthGuard guard(*this);
        return std::shared_ptr<const JetQuery>(query());
    }

    JetExprPtr primary()
    {
        DepthGuard guard(*this);
        // This reference is still used after next(), for offsets and messages.
        const JetToken& t = peek();
        switch (t.kind) {
        case JetTokenKind::Number: {
            auto e = make(JetExprKind::Number, t.offset);
            e->text = next().text;
            return sized(std::move(e));
        }
        case JetTokenKind::String: {
            auto e = make(JetExprKind::String, t.offset);
            e->text = next().text;
            return sized(std::move(e));
        }
        case JetTokenKind::Date: {
            // The date is checked before its token is consumed. The node keeps both the original
            // text and the parsed value.
            auto parsed = parseJetDate(t.text);
            if (!parsed)
                fail("the date #" + t.text.substr(0, 40) + "# isn't one Jet reads the same everywhere");
            auto e = make(JetExprKind::Date, t.offset);
            e->text = next().text;
            e->date = *parsed;
            return sized(std::move(e));
        }
        // A bracketed name skips the word tests below, so [Null] or [Yes] is a name and not a
        // value.
        case JetTokenKind::QuotedName:
            return name();
        case JetTokenKind::Symbol:
            if (t.text == "(") {
                next();
                if (isWord("SELECT")) {
                    auto e = make(JetExprKind::Subquery, t.offset);
                    e->query = subquery();
                    expectSymbol(")");
                    return sized(std::move(e));
                }
                // Covers just the parenthesised expression: the count is back down when this
                // method returns, so in a rule (5) still ends up as Field = 5 in comparison().
                ValueGuard inParentheses(valueDepth_);
                auto e = expression();
                expectSymbol(")");
                return sized(std::move(e));
            }
            if (t.text == "*" && mode_ == Mode::Query) {
                next();
                return make(JetExprKind::Star, t.offset);
            }
            // fail() doesn't return, so control can't run on into the Word case.
            fail("unexpected " + describe(t));
        case JetTokenKind::Word:
            break;
        case JetTokenKind::End:
            fail("the text ends where a value should be");
        }
        // A word.
        if (isWord("Null")) {
            next();
            return make(JetExprKind::Null, t.offset);
        }
        static constexpr std::pair<std::string_view, bool> booleans[] = {
            {"True", true}, {"False", false}, {"Yes", true}, {"No", false}, {"On", true}, {"Off", false}};
        for (const auto& [word, value] : booleans) {
            // In a query On introduces a join condition, so On and Off are not values there. A
            // following parenthesis, dot or ! makes the word a function or the first part of a
            // name, as in Yes.Total. The test against "On" and "Off" uses the table's spelling,
            // not the token's.
            if (isWord(word) && (mode_ != Mode::Query || (word != "On" && word != "Off")) && !isSymbol("(", 1) &&
                !isSymbol(".", 1) && !isSymbol("!", 1)) {
                next();
                auto e = make(JetExprKind::Boolean, t.offset);
                e->boolValue = value;
                return sized(std::move(e));
            }
        }
        if (isWord("Exists")) {
            next();
            expectSymbol("(");
            auto e = make(JetExprKind::Exists, t.offset);
            e->query = subquery();
            expectSymbol(")");
            return sized(std::move(e));
        }
        // notLevel() leaves both words unread for this branch, hence the two calls to next().
        if (isWord("Not") && isWord("Exists", 1)) {
            next();
            next();
            expectSymbol("(");
            auto e = make(JetExprKind::Exists, t.offset);
            e->negated = true;
            e->query = subquery();
            expectSymbol(")");
            return sized(std::move(e));
        }
        // Left( and Right( are the functions, not joins.
        const bool textFunction = (isWord("Left") || isWord("Right")) && isSymbol("(", 1);
        // Reserved words can't start a value, so a missing operand as in a + FROM t is reported at
        // FROM instead of being taken for a name.
        if (isReservedWord(t.text) && !textFunction)
            fail("unexpected " + describe(t));
        if (isSymbol("(", 1)) {
            auto e = make(JetExprKind::Call, t.offset);
            e->text = next().text;
            next(); // (
            if (isSymbol(")")) {
                next();
                return sized(std::move(e));
            }
            if (isWord("DISTINCT"))
                fail("an aggregate of DISTINCT values");
            // Arguments are plain values: in a rule the 1 in Left(x, 1) must not become Field = 1.
            ValueGuard inArguments(valueDepth_);
            commaSeparated([&] {
                if (isSymbol("*") && mode_ == Mode::Query && e->args.empty() && isSymbol(")", 1)) {
                    e->args.push_back(make(JetExprKind::Star, next().offset));
                } else {
                    e->args.push_back(expression());
                }
            });
            expectSymbol(")");
            return sized(std::move(e));
        }
        return name();
    }

    JetExprPtr name()
    {
        const JetToken& first = next();
        auto e = make(JetExprKind::Name, first.offset);
        e->names.push_back(first.text);
        // Collects the parts of a.b or a!b into names; a single ! anywhere sets bang for the whole
        // name. After the separator a reserved word is accepted as a part, so t.Order works. A
        // separator followed by something else is left unread for the caller.
        while ((isSymbol(".") || isSymbol("!"))) {
            const bool bang = peek().text == "!";
            const JetToken& part = peek(1);
            if (part.kind == JetTokenKind::QuotedName || part.kind == JetTokenKind::Word) {
                next();
                e->names.push_back(next().text);
                e->bang = e->bang || bang;
                if (e->names.size() > 8)
                    fail("a name of more than 8 parts" + textPosition(first.offset));
            } else if (!bang && part.kind == JetTokenKind::Symbol && part.text == "*" && mode_ == Mode::Query) {
                next();
                next();
                // The qualifier stays in names: t.* becomes a Star node with the one name t.
                e->kind = JetExprKind::Star;
                return sized(std::move(e));
            } else {
                break;
            }
        }
        return sized(std::move(e));
    }

    // ---- queries ----

    void refuseOtherStatements()
    {
        static constexpr std::pair<std::string_view, std::string_view> statements[] = {
            {"PARAMETERS", "it takes parameters (PARAMETERS)"},
            {"TRANSFORM", "a crosstab query (TRANSFORM)"},
            {"INSERT", "an action query (INSERT)"},
            {"UPDATE", "an action query (UPDATE)"},
            {"DELETE", "an action query (DELETE)"},
            {"CREATE", "a data-definition query (CREATE)"},
            {"ALTER", "a data-definition query (ALTER)"},
            {"DROP", "a data-definition query (DROP)"},
            {"EXECUTE", "it runs a procedure (EXECUTE)"},
            {"PROCEDURE", "a procedure (PROCEDURE)"},
        };
        // Looks at the first token alone; the words are harmless later in the statement.
        for (const auto& [word, why] : statements)
            if (isWord(word))
                fail(std::string(why));
        if (!isWord("SELECT") && !isSymbol("("))
            fail("not a SELECT statement");
    }

    std::unique_ptr<JetQuery> query()
    {
        DepthGuard guard(*this);
        // The running maximum is set aside so that this query measures its own expressions. If its
        // highest has height 3, the query gets 4, and an In node holding it gets 5 from sized().
        // The larger of the two maxima is then restored, so a nested query counts towards the one
        // around it.
        const int outerHeight = queryHeight_;
        queryHeight_ = 0;
        auto q = queryBody();
        q->height = queryHeight_ + 1;
        if (q->height > kMaxJetHeight)
            fail("a query more than " + std::to_string(kMaxJetHeight) + " levels deep");
        queryHeight_ = std::max(outerHeight, q->height);
        return q;
    }

    // Reads SELECTs joined by UNION. unionAll[i] says how selects[i] and selects[i + 1] are
    // joined, so it has one entry fewer than selects. ORDER BY belongs to the whole union, which
    // is why it is refused when another UNION follows.
    std::unique_ptr<JetQuery> queryBody()
    {
        auto q = std::make_unique<JetQuery>();
        for (;;) {
            q->selects.push_back(select());
            if (isWord("ORDER") && isWord("BY", 1)) {
                next();
                next();
                commaSeparated([&] {
                    JetOrderItem item;
                    item.expr = expression();
                    if (isWord("DESC")) {
                        item.descending = true;
                        next();
                    } else if (isWord("ASC")) {
                        next();
                    }
                    q->orderBy.push_back(std::move(item));
                });
                if (isWord("UNION"))
                    fail("ORDER BY before the end of a UNION");
            }
            if (!isWord("UNION"))
                break;
            next();
            bool all = false;
            if (isWord("ALL")) {
                all = true;
                next();
            }
            q->unionAll.push_back(all);
            if (isWord("TABLE"))
                fail("a UNION with TABLE");
            if (!isWord("SELECT"))
                fail("expected SELECT after UNION, found " + describe(peek()));
        }
        if (isWord("PIVOT"))
            fail("a crosstab query (PIVOT)");
        return q;
    }

    // Clauses are accepted in one fixed order and each at most once. One that is out of place
    // stays unread, and the caller then reports it as unexpected.
    JetSelect select()
    {
        expectWord("SELECT");
        JetSelect s;
        if (isWord("DISTINCTROW")) {
            s.rows = JetSelect::Rows::DistinctRow;
            next();
        } else if (isWord("DISTINCT")) {
            s.rows = JetSelect::Rows::Distinct;
            next();
        } else if (isWord("ALL")) {
            next();
        }
        if (isWord("TOP")) {
            next();
            // The digits are checked first, so a number with a decimal point is refused instead of
            // being read up to the point.
            if (peek().kind != JetTokenKind::Number || peek().text.find_first_not_of("0123456789") != std::string::npos)
                fail("TOP without a whole number" + textPosition(peek().offset));
            const std::string& digits = next().text;
            std::int64_t n = 0;
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            // from_chars reports a number too large for 64 bits through ec, and TOP 0 is refused
            // too.
            if (ec != std::errc() || n <= 0)
                fail("TOP " + digits.substr(0, 20));
            s.top = n;
            if (isWord("PERCENT")) {
                s.topPercent = true;
                next();
            }
        }
        commaSeparated([&] {
            JetSelectItem item;
            item.expr = expression();
            if (isWord("AS")) {
                next();
                if (peek().kind != JetTokenKind::Word && peek().kind != JetTokenKind::QuotedName)
                    fail("expected a name after AS, found " + describe(peek()));
                // After AS even a reserved word is taken as the alias.
                item.alias = next().text;
            }
            s.items.push_back(std::move(item));
        });
        if (isWord("INTO"))
            fail("a make-table query (SELECT ... INTO)");
        if (isWord("FROM")) {
            next();
            commaSeparated([&] { s.from.push_back(source()); });
        }
        if (isWord("WHERE")) {
            next();
            s.where = expression();
        }
        if (isWord("GROUP") && isWord("BY", 1)) {
            next();
            next();
            commaSeparated([&] { s.groupBy.push_back(expression()); });
        }
        if (isWord("HAVING")) {
            next();
            s.having = expression();
        }
        return s;
    }

    // Joins group to the left: a INNER JOIN b ON x LEFT JOIN c ON y puts the join of a and b on
    // the left of the join with c. Any other grouping needs parentheses, which sourcePrimary()
    // reads by calling back here.
    std::unique_ptr<JetSource> source()
    {
        DepthGuard guard(*this);
        auto left = sourcePrimary();
        for (;;) {
            JetJoinKind kind;
            if (isWord("INNER") && isWord("JOIN", 1)) {
                kind = JetJoinKind::Inner;
                next();
            } else if ((isWord("LEFT") || isWord("RIGHT")) && (isWord("JOIN", 1) || (isWord("OUTER", 1) && isWord("JOIN", 2)))) {
                kind = isWord("LEFT") ? JetJoinKind::Left : JetJoinKind::Right;
                next();
                if (isWord("OUTER"))
                    next();
            } else if (isWord("JOIN")) {
                fail("a JOIN without INNER, LEFT or RIGHT" + textPosition(peek().offset));
            } else {
                break;
            }
            expectWord("JOIN");
            // The loop adds a level to the tree per join without recursing, so DepthGuard doesn't
            // see long chains; this count bounds them.
            if (++joins_ > kMaxJetJoins)
                fail("more than " + std::to_string(kMaxJetJoins) + " joins");
            auto join = std::make_unique<JetSource>();
            join->kind = JetSource::Kind::Join;
            join->join = kind;
            join->left = std::move(left);
            // Reading a single source, not source(), leaves the ON that follows to this join and a
            // later JOIN to the loop.
            join->right = sourcePrimary();
            expectWord("ON");
            join->on = expression();
            left = std::move(join);
        }
        return left;
    }

    std::string optionalAlias()
    {
        if (isWord("AS")) {
            next();
            if (peek().kind != JetTokenKind::Word && peek().kind != JetTokenKind::QuotedName)
                fail("expected a name after AS, found " + describe(peek()));
            return next().text;
        }
        // Without AS a reserved word can't be an alias, or FROM t WHERE would name the table
        // WHERE. A bracketed name is always accepted. An empty result means there is no alias.
        if (peek().kind == JetTokenKind::QuotedName || (peek().kind == JetTokenKind::Word && !isReservedWord(peek().text)))
            return next().text;
        return {};
    }

    std::unique_ptr<JetSource> sourcePrimary()
    {
        DepthGuard guard(*this);
        auto s = std::make_unique<JetSource>();
        if (isSymbol("(")) {
            next();
            if (isWord("SELECT")) {
                s->kind = JetSource::Kind::Derived;
                s->derived = subquery();
                expectSymbol(")");
                s->alias = optionalAlias();
                if (s->alias.empty())
                    fail("a subquery in FROM without a name");
                return s;
            }
            auto inner = source();
            expectSymbol(")");
            return inner;
        }
        const JetToken& t = peek();
        if (t.kind == JetTokenKind::QuotedName && isSymbol(".", 1) &&
            (isWord("AS", 2) || peek(2).kind == JetTokenKind::QuotedName || peek(2).kind == JetTokenKind::Word)) {
            // [SELECT ...]. AS name: a derived table in the older stored form.
            const JetTokens inner = tokenizeJet(t.text);
            if (!inner.error.empty())
                fail("a subquery in FROM that can't be read: " + inner.error);
            if (!inner.tokens.empty() && inner.tokens.front().kind == JetTokenKind::Word &&
                sameJetWord(inner.tokens.front().text, "SELECT")) {
                Parser sub(inner.tokens, Mode::Query);
                // The bracketed text has its own tokens and so its own parser. Passing depth and
                // joins in makes the limits hold across both. Joins are copied back as they
                // accumulate; depth isn't, since the guards have lowered it again. The query's
                // height is added by hand, because the inner parser keeps its own maximum.
                sub.depth_ = depth_;
                sub.joins_ = joins_;
                std::unique_ptr<JetQuery> q = sub.query();
                joins_ = sub.joins_;
                queryHeight_ = std::max(queryHeight_, q->height);
                if (sub.isSymbol(";"))
                    sub.next();
                if (!sub.atEnd())
                    fail("a subquery in FROM that can't be read: unexpected " + describe(sub.peek()));
                // Skips the bracketed text and the dot after it, which the outer parser has only
                // looked at so far.
                next();
                next();
                s->kind = JetSource::Kind::Derived;
                s->derived = std::shared_ptr<const JetQuery>(std::move(q));
                s->alias = optionalAlias();
                if (s->alias.empty())
                    fail("a subquery in FROM without a name");
                return s;
            }
        }
        if (t.kind != JetTokenKind::QuotedName && !(t.kind == JetTokenKind::Word && !isReservedWord(t.text)))
            fail("expected a table name, found " + describe(t));
        s->name = next().text;
        if (isSymbol(".") || isSymbol("!"))
            fail("a table of another database or schema (" + s->name.substr(0, 40) + "." + peek(1).text.substr(0, 40) + ")");
        if (isWord("IN") && peek(1).kind == JetTokenKind::String)
            fail("it reads a table of another database (IN '...')");
        s->alias = optionalAlias();
        // Tested again because the IN may stand after the alias. IN is a reserved word, so
        // optionalAlias() doesn't swallow it.
        if (isWord("IN") && peek(1).kind == JetTokenKind::String)
            fail("it reads a table of another database (IN '...')");
        return s;
    }
};

JetExpressionParse parseWithMode(std::string_view text, Mode mode)
{
    JetExpressionParse out;
    JetTokens tokens = tokenizeJet(text);
    if (!tokens.error.empty()) {
        out.error = std::move(tokens.error);
        return out;
    }
    std::size_t start = 0;
    // An expression may be stored with a leading =, as in =Now(), which is dropped. In a rule the
    // = stays, since there it is a comparison: =5 means Field = 5.
    if (mode == Mode::Expression && tokens.tokens[0].kind == JetTokenKind::Symbol && tokens.tokens[0].text == "=")
        start = 1;
    // Empty text, or a lone = in an expression, is not an error: the result has neither an
    // expression nor a message, and callers must allow for that.
    if (tokens.tokens[start].kind == JetTokenKind::End)
        return out;
    tokens.tokens.erase(tokens.tokens.begin(), tokens.tokens.begin() + static_cast<std::ptrdiff_t>(start));
    try {
        Parser parser(std::move(tokens.tokens), mode);
        out.expr = parser.wholeExpression();
    } catch (const ParseFailure& failure) {
        out.expr.reset();
        out.error = failure.why;
    }
    return out;
}

} // namespace

JetExpressionParse parseJetExpression(std::string_view text)
{
    return parseWithMode(text, Mode::Expression);
}

JetExpressionParse parseJetValidationRule(std::string_view text)
{
    return parseWithMode(text, Mode::Rule);
}

// Unlike the two functions above, this one reports empty text as an error, because the first token
// has to begin a SELECT.
JetQueryParse parseJetQuery(std::string_view text)
{
    JetQueryParse out;
    JetTokens tokens = tokenizeJet(text);
    if (!tokens.error.empty()) {
        out.error = std::move(tokens.error);
        return out;
    }
    try {
        Parser parser(std::move(tokens.tokens), Mode::Query);
        out.query = parser.wholeQuery();
    } catch (const ParseFailure& failure) {
        out.query.reset();
        out.error = failure.why;
    }
    return out;
}

// The view points at a string literal in the operator table, so it stays valid for the life of the
// program.
std::string_view jetOperatorSpelling(JetBinaryOp op)
{
    return binaryOperator(op).spelling;
}

} // namespace kelvara::sqlgen
