/*
 * Reads Jet SQL text (field defaults, validation rules, queries) into syntax trees, and quotes
 * names and strings for SQL output. tokenizeJet() cuts the text into tokens that end with an End
 * token; a recursive-descent Parser, set to one of three modes, turns them into JetExpr and
 * JetQuery nodes. Anything it can't read throws ParseFailure, which the entry points at the end
 * catch and hand back as an error text. Nesting, tree height and joins are counted along the way,
 * so that code which later recurses over a tree meets a bounded one.
 */
#include "sqlgen/jet_expression.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

namespace kelvara::sqlgen {

// Copies the name in runs up to the next delimiter or NUL instead of byte by byte. A delimiter is
// written twice and a NUL is dropped, so a"b with the delimiter " becomes "a""b". One character
// serves as both opening and closing quote.
void appendSqlIdentifier(std::string& out, std::string_view name, char delimiter)
{
    out += delimiter;
    const char special[] = {delimiter, '\0'};
    for (;;) {
        const auto at = name.find_first_of(std::string_view(special, 2));
        out.append(name.substr(0, at));
        if (at == std::string_view::npos)
            break;
        if (name[at] == delimiter)
            out.append(2, delimiter);
        name.remove_prefix(at + 1);
    }
    out += delimiter;
}

std::string quoteSqlIdentifier(std::string_view name, char delimiter)
{
    std::string out;
    out.reserve(name.size() + 2);
    appendSqlIdentifier(out, name, delimiter);
    return out;
}

// Backslashes are doubled only when the caller says that the target dialect reads them as escapes.
// Doubling them for a dialect that doesn't would change the stored text. NUL bytes are left out.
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

// The cast to unsigned char is needed because std::tolower has undefined behaviour for negative
// values, which bytes of a UTF-8 sequence are where char is signed.
bool sameJetWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

namespace {

// Bytes from 0x80 up count as letters, so a name in UTF-8 with accented or non-Latin characters
// stays one token without being decoded.
bool isNameStart(unsigned char c)
{
    return std::isalpha(c) || c == '_' || c >= 0x80;
}

bool isNameChar(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

// Offsets are kept from 0 and shown from 1: offset 4 reads " at 5". They count bytes, not
// characters, so non-ASCII text before the place makes the number larger than the column seen.
std::string at(std::size_t offset)
{
    return " at " + std::to_string(offset + 1);
}

} // namespace

// On success the list has at least its End token, which the Parser relies on. On failure the list
// is empty and error is set, so a caller must test error before it touches the tokens.
JetTokens tokenizeJet(std::string_view text)
{
    JetTokens out;
    // NULs at the end are taken as padding and cut off. One further inside a string, a bracketed
    // name or between tokens is an error, since what follows it might be cut off by others that
    // read the text.
    while (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto fail = [&](std::string why) {
        out.tokens.clear();
        out.error = std::move(why);
        return out;
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        JetToken token;
        token.offset = i;
        if (c == '\0')
            return fail("a NUL character" + at(i));
        if (c == '"' || c == '\'') {
            token.kind = JetTokenKind::String;
            std::size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                if (text[j] == '\0')
                    return fail("a NUL character" + at(j));
                if (text[j] == static_cast<char>(c)) {
                    // A doubled quote stands for one quote character and the string goes on:
                    // 'it''s' gives it's. The other kind of quote needs no doubling, so "it's"
                    // gives the same text.
                    if (j + 1 < n && text[j + 1] == static_cast<char>(c)) {
                        token.text += static_cast<char>(c);
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                token.text += text[j++];
            }
            if (!closed)
                return fail("a string without its closing quote" + at(i));
            i = j;
        } else if (c == '[' || c == '`') {
            token.kind = JetTokenKind::QuotedName;
            const char close = c == '[' ? ']' : '`';
            // The name ends at the first closing character, with no way to escape it. The token
            // keeps the name without its brackets; its kind, QuotedName, is what later stops it
            // from being taken for a keyword.
            const std::size_t end = text.find(close, i + 1);
            if (end == std::string_view::npos)
                return fail(std::string("a name without its closing ") + close + at(i));
            token.text = std::string(text.substr(i + 1, end - i - 1));
            if (token.text.find('\0') != std::string::npos)
                return fail("a NUL character" + at(i));
            i = end + 1;
        } else if (c == '#') {
            // The text between the # signs is kept as it stands. Whether it is a date is decided
            // by parseDateText() when the parser reaches the token.
            token.kind = JetTokenKind::Date;
            const std::size_t end = text.find('#', i + 1);
            if (end == std::string_view::npos)
                return fail("a date without its closing #" + at(i));
            token.text = std::string(text.substr(i + 1, end - i - 1));
            // A dot with a digit after it starts a number (.5) unless the token before is a name
            // or a closing parenthesis. There the dot is a separator, so Sales.2ndQuarter becomes
            // a name, a dot and a name.
            i = end + 1;
        } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
                                       (out.tokens.empty() || (out.tokens.back().kind != JetTokenKind::Word &&
                                                               out.tokens.back().kind != JetTokenKind::QuotedName &&
                                                               out.tokens.back().text != ")")))) {
            std::size_t j = i;
            while (j < n && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            if (j < n && text[j] == '.') {
                ++j;
                while (j < n && std::isdigit(static_cast<unsigned char>(text[j])))
                    ++j;
            }
            // The exponent is taken only when at least one digit follows the e and its optional
            // sign. In 1.5e the e is left for the next token, while 1.5e3 is one number.
            if (j < n && (text[j] == 'e' || text[j] == 'E')) {
                std::size_t k = j + 1;
                if (k < n && (text[k] == '+' || text[k] == '-'))
                    ++k;
                if (k < n && std::isdigit(static_cast<unsigned char>(text[k]))) {
                    while (k < n && std::isdigit(static_cast<unsigned char>(text[k])))
                        ++k;
                    j = k;
                }
            }
            // Digits that run straight into letters make a name, but not once a decimal point was
            // read: 2ndQuarter is one word, 1.5x is the number 1.5 and the word x.
            if (j < n && isNameChar(static_cast<unsigned char>(text[j])) && text.substr(i, j - i).find('.') == std::string_view::npos) {
                // A name that starts with digits (2ndQuarter).
                while (j < n && isNameChar(static_cast<unsigned char>(text[j])))
                    ++j;
                token.kind = JetTokenKind::Word;
            } else {
                token.kind = JetTokenKind::Number;
            }
            token.text = std::string(text.substr(i, j - i));
            i = j;
        } else if (isNameStart(c)) {
            std::size_t j = i;
            while (j < n && isNameChar(static_cast<unsigned char>(text[j])))
                ++j;
            token.kind = JetTokenKind::Word;
            token.text = std::string(text.substr(i, j - i));
            i = j;
        } else {
            token.kind = JetTokenKind::Symbol;
            // The operators of two characters are tried first, otherwise <= would be split into <
            // and = and the parser would look for a value between them.
            const std::string_view two = text.substr(i, 2);
            if (two == "<>" || two == "<=" || two == ">=") {
                token.text = std::string(two);
                i += 2;
            } else if (std::string_view("=<>+-*/\\^&(),.!;").find(static_cast<char>(c)) != std::string_view::npos) {
                token.text = std::string(1, static_cast<char>(c));
                ++i;
            } else {
                return fail("an unexpected character \"" + std::string(1, static_cast<char>(c)) + "\"" + at(i));
            }
        }
        out.tokens.push_back(std::move(token));
    }
    // The End token lies one past the last character. Lookahead beyond the list falls back to it,
    // so the parser needs no bounds checks of its own.
    JetToken end;
    end.offset = n;
    out.tokens.push_back(std::move(end));
    return out;
}

namespace {

// ---- Date literals -------------------------------------------------------

constexpr std::array<std::string_view, 12> kMonthNames = {"january", "february", "march",     "april",   "may",      "june",
                                                          "july",    "august",   "september", "october", "november", "december"};

// Takes the full English name or exactly its first three letters, in any case: Jan and january
// give 1, Sept gives 0. The 0 for an unknown word is turned down later by the month's range check
// in parseDateText().
int monthOfName(std::string_view word)
{
    if (word.size() < 3)
        return 0;
    for (std::size_t m = 0; m < kMonthNames.size(); ++m) {
        const std::string_view full = kMonthNames[m];
        if (word.size() <= full.size() && sameJetWord(word, full.substr(0, word.size())) && (word.size() == 3 || word.size() == full.size()))
            return static_cast<int>(m) + 1;
    }
    return 0;
}

bool isLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table; parseDateText() tests it before calling.
// February of 2000 gives 29 and of 1900 gives 28.
int daysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// Pieces of a date text: numbers, month names and the separators between.
struct DatePiece {
    bool number = false;
    int value = 0;
    int digits = 0;
    std::string word;
};

// Splits the text into pieces, finds where the time begins, reads the time from there and the date
// from what stands before. An empty result means that the text is no date or one whose meaning
// isn't fixed, and the caller refuses the whole expression for it.
std::optional<JetDateTime> parseDateText(std::string_view text)
{
    // Split into the date part and the time part: the time starts at the
    // first number followed by ':' (or at AM/PM).
    std::vector<DatePiece> pieces;
    // Runs parallel to pieces: separators[k] stands before pieces[k], and the first is 0 when the
    // text starts with a piece.
    std::vector<char> separators; // separator before each piece
    char pendingSeparator = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c)) {
            DatePiece p;
            p.number = true;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
                // A sixth digit ends the parse, which keeps the value far from overflowing an int
                // however long the run of digits is.
                if (p.digits >= 5)
                    return std::nullopt;
                p.value = p.value * 10 + (text[i] - '0');
                ++p.digits;
                ++i;
            }
            separators.push_back(pendingSeparator);
            pendingSeparator = 0;
            pieces.push_back(p);
        } else if (std::isalpha(c)) {
            DatePiece p;
            while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
                p.word += text[i++];
            separators.push_back(pendingSeparator);
            pendingSeparator = 0;
            pieces.push_back(p);
        } else if (c == ' ') {
            // A space is the weakest separator: it is noted only when nothing else is pending, and
            // a later mark replaces it. So "1 / 2" is separated by the slash, while two marks in a
            // row, as in "1//2", are refused below.
            if (!pendingSeparator)
                pendingSeparator = ' ';
            ++i;
        } else if (c == '/' || c == '-' || c == '.' || c == ':' || c == ',') {
            if (pendingSeparator && pendingSeparator != ' ')
                return std::nullopt;
            pendingSeparator = static_cast<char>(c);
            ++i;
        } else {
            return std::nullopt;
        }
    }
    if (pieces.empty())
        return std::nullopt;
    // The time: the first number followed by ':' ... or a number followed by AM/PM.
    std::size_t timeStart = pieces.size();
    // In 1/2/2000 10:30 the pieces are 1, 2, 2000, 10 and 30; the colon stands before the fifth,
    // so the time starts at index 3 and three pieces are left for the date. Without a colon, AM or
    // PM the index stays at the end and there is no time.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (pieces[k].number && k + 1 < pieces.size() && separators[k + 1] == ':') {
            timeStart = k;
            break;
        }
        if (pieces[k].number && k + 1 < pieces.size() && !pieces[k + 1].number &&
            (sameJetWord(pieces[k + 1].word, "am") || sameJetWord(pieces[k + 1].word, "pm"))) {
            timeStart = k;
            break;
        }
    }
    JetDateTime dt;
    // Time part.
    if (timeStart < pieces.size()) {
        dt.hasTime = true;
        int values[3] = {0, 0, 0};
        int count = 0;
        std::size_t k = timeStart;
        // Reads up to hour, minute and second, and parts not given stay 0: 10:30 is 10:30:00. A
        // number without a colon before it ends the run, and the check for left-over pieces then
        // refuses the text.
        for (; k < pieces.size() && pieces[k].number && count < 3; ++k) {
            if (count > 0 && separators[k] != ':')
                break;
            values[count++] = pieces[k].value;
        }
        bool pm = false, am = false;
        if (k < pieces.size() && !pieces[k].number) {
            if (sameJetWord(pieces[k].word, "pm"))
                pm = true;
            else if (sameJetWord(pieces[k].word, "am"))
                am = true;
            else
                return std::nullopt;
            ++k;
        }
        if (k != pieces.size())
            return std::nullopt;
        if (am || pm) {
            if (values[0] < 1 || values[0] > 12)
                return std::nullopt;
            // The remainder turns 12 into 0 before the afternoon is added: 12 AM gives 0, 12 PM
            // gives 12 and 3 PM gives 15. The hour must be 1 to 12 here, so 15:00 PM was already
            // refused.
            values[0] = values[0] % 12 + (pm ? 12 : 0);
        }
        if (values[0] > 23 || values[1] > 59 || values[2] > 59)
            return std::nullopt;
        dt.hour = values[0];
        dt.minute = values[1];
        dt.second = values[2];
    }
    // Date part.
    const std::size_t dateCount = timeStart;
    if (dateCount == 0)
        return dt; // time only: day zero
    if (dateCount != 3 && dateCount != 2)
        return std::nullopt;
    int y = 0, m = 0, d = 0;
    int yearDigits = 0;
    const DatePiece& a = pieces[0];
    const DatePiece& b = pieces[1];
    if (dateCount == 3) {
        const DatePiece& c = pieces[2];
        // The number of digits in the first piece decides the order: four mean that the year comes
        // first, otherwise the month does. 2000-02-01 and 2/1/2000 are both the 1st of February.
        if (a.number && a.digits == 4 && b.number && c.number) {
            y = a.value, m = b.value, d = c.value, yearDigits = 4; // yyyy-mm-dd
        } else if (a.number && b.number && c.number) {
            m = a.value, d = b.value, y = c.value, yearDigits = c.digits; // m/d/y
            if (m > 12 && d <= 12)
                std::swap(m, d); // Jet reads 13/1/2000 as the 13th of January
        } else if (a.number && !b.number && c.number) {
            d = a.value, m = monthOfName(b.word), y = c.value, yearDigits = c.digits; // 1-Jan-95
        } else if (!a.number && b.number && c.number) {
            m = monthOfName(a.word), d = b.value, y = c.value, yearDigits = c.digits; // January 1, 1995
        } else {
            return std::nullopt;
        }
    } else {
        // m/d of the current year can't be fixed at translation time.
        return std::nullopt;
    }
    // Years of three digits or more than four are refused rather than guessed. One or two digits
    // get a century below: 29 becomes 2029 and 30 becomes 1930.
    if (yearDigits == 0 || yearDigits == 3 || yearDigits > 4)
        return std::nullopt;
    if (yearDigits <= 2)
        y += y < 30 ? 2000 : 1900;
    // The order of the tests matters: the month is known to be valid before daysInMonth() uses it
    // as an index. A four-digit year below 100, such as 0029, is refused here too.
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m))
        return std::nullopt;
    dt.year = y;
    dt.month = m;
    dt.day = d;
    return dt;
}

// ---- Parser --------------------------------------------------------------

struct ParseFailure {
    std::string why;
};

// Rule lets the tested field be left out, so "> 0" is complete. Query allows subqueries and the
// star. Expression allows none of these.
enum class Mode { Expression, Rule, Query };

// One method per precedence level, each calling the next tighter one for its operands. From
// loosest to tightest: Imp and Eqv, Xor, Or, And, Not, comparisons, &, + and -, Mod, \, * and /,
// sign, ^. The token list must not be empty and must end with End. An object parses one text and
// is then done with.
class Parser {
public:
    Parser(std::vector<JetToken> tokens, Mode mode) : tokens_(std::move(tokens)), mode_(mode) {}

    JetExprPtr wholeExpression()
    {
        JetExprPtr e = expression();
        if (!atEnd())
            fail("unexpected " + describe(peek()));
        return e;
    }

    // A closing WITH OWNERACCESS OPTION is read and dropped, so it leaves no trace in the tree.
    // One semicolon may follow; whatever comes after that is an error, so a second statement can't
    // pass unnoticed.
    std::unique_ptr<JetQuery> wholeQuery()
    {
        refuseOtherStatements();
        auto q = query();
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
    int depth_ = 0;
    // Counts the joins of the whole text, those in subqueries included. It is not reset for each
    // query.
    int joins_ = 0;
    int queryHeight_ = 0; // the highest expression of the query being read
    int valueDepth_ = 0; // inside parentheses, an argument list or an In list

    // Raises the count for the life of a scope, so it is lowered on every way out, including a
    // return from the middle of a method or a ParseFailure.
    struct ValueGuard {
        int& depth;
        explicit ValueGuard(int& d) : depth(d) { ++depth; }
        ~ValueGuard() { --depth; }
        ValueGuard(const ValueGuard&) = delete;
        ValueGuard& operator=(const ValueGuard&) = delete;
    };

    // Bounds the recursion, so that a long run of opening parentheses ends in an error and not in
    // a stack overflow. The limit counts guarded calls, not parentheses: expression(), notLevel(),
    // negation() and primary() each take one, so a lone value reaches 4 and one pair of
    // parentheses around it makes 8.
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
        const std::size_t i = pos_ + ahead;
        return i < tokens_.size() ? tokens_[i] : tokens_.back();
    }
    // Gives the token just passed and stops at End, which can be read any number of times. The
    // token list isn't changed while parsing, so a reference stays good after the position has
    // moved on; primary() relies on that.
    const JetToken& next()
    {
        const JetToken& t = peek();
        if (pos_ < tokens_.size() - 1)
            ++pos_;
        return t;
    }
    bool atEnd() const { return peek().kind == JetTokenKind::End; }
    bool isSymbol(std::string_view s, std::size_t ahead = 0) const
    {
        return peek(ahead).kind == JetTokenKind::Symbol && peek(ahead).text == s;
    }
    // Matches unquoted words in any case. A bracketed name has another kind, so [Order] is never
    // taken for the keyword ORDER.
    bool isWord(std::string_view w, std::size_t ahead = 0) const
    {
        return peek(ahead).kind == JetTokenKind::Word && sameJetWord(peek(ahead).text, w);
    }
    static std::string describe(const JetToken& t)
    {
        switch (t.kind) {
        case JetTokenKind::End:
            return "end of text";
        case JetTokenKind::String:
            return "string \"" + t.text.substr(0, 20) + "\"" + at(t.offset);
        case JetTokenKind::QuotedName:
            return "[" + t.text.substr(0, 40) + "]" + at(t.offset);
        case JetTokenKind::Date:
            return "#" + t.text.substr(0, 20) + "#" + at(t.offset);
        default:
            return "\"" + t.text.substr(0, 40) + "\"" + at(t.offset);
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

    static JetExprPtr make(JetExprKind kind, std::size_t offset)
    {
        auto e = std::make_unique<JetExpr>();
        e->kind = kind;
        e->offset = offset;
        return e;
    }
    JetExprPtr binary(std::string op, JetExprPtr a, JetExprPtr b)
    {
        // The offset must be read before a is moved into the node. A binary node is thus placed
        // where its left operand starts, not at its operator.
        auto e = make(JetExprKind::Binary, a->offset);
        e->text = std::move(op);
        e->args.push_back(std::move(a));
        e->args.push_back(std::move(b));
        return sized(std::move(e));
    }

    // Chains of operators are read in loops, not by recursion, so the tree's
    // height is bounded here: everything that walks it recurses.
    JetExprPtr sized(JetExprPtr e)
    {
        // A node is one higher than its highest operand, and a query it holds counts like an
        // operand. In a + b + c the names have height 1, a + b has 2 and the whole 3, although the
        // parser's own recursion went no deeper for the second plus.
        int below = e->query ? e->query->height : 0;
        for (const auto& arg : e->args)
            below = std::max(below, arg->height);
        e->height = below + 1;
        if (e->height > kMaxJetHeight)
            fail("an expression more than " + std::to_string(kMaxJetHeight) + " operators deep");
        // Notes the highest node since the current query began; query() takes its own height from
        // it.
        queryHeight_ = std::max(queryHeight_, e->height);
        return e;
    }

    // Words that end an expression or a name list in a query.
    static bool isReservedWord(std::string_view w)
    {
        // These words can't stand unquoted as a name or as an alias without AS. That is what keeps
        // FROM Orders WHERE from reading WHERE as an alias of Orders.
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
        return impLevel();
    }

    JetExprPtr impLevel()
    {
        auto left = xorLevel();
        // Imp and Eqv share one level and group from the left: a Imp b Eqv c is (a Imp b) Eqv c.
        // The operator is stored in one fixed spelling whatever case the text uses, so code that
        // reads the tree can compare it directly.
        while (isWord("Imp") || isWord("Eqv")) {
            std::string op = isWord("Imp") ? "Imp" : "Eqv";
            next();
            auto right = xorLevel();
            left = binary(op, std::move(left), std::move(right));
        }
        return left;
    }

    JetExprPtr xorLevel()
    {
        auto left = orLevel();
        while (isWord("Xor")) {
            next();
            auto right = orLevel();
            left = binary("Xor", std::move(left), std::move(right));
        }
        return left;
    }

    JetExprPtr orLevel()
    {
        auto left = andLevel();
        while (isWord("Or")) {
            next();
            auto right = andLevel();
            left = binary("Or", std::move(left), std::move(right));
        }
        return left;
    }

    JetExprPtr andLevel()
    {
        auto left = notLevel();
        while (isWord("And")) {
            next();
            auto right = notLevel();
            left = binary("And", std::move(left), std::move(right));
        }
        return left;
    }

    JetExprPtr notLevel()
    {
        DepthGuard guard(*this);
        // Not is looser than a comparison, so Not a = b is Not (a = b), and it calls itself so
        // that Not Not a works. Not Exists is passed down to primary(), which makes one negated
        // Exists node of it.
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
        if (peek().kind == JetTokenKind::Symbol) {
            const std::string& s = peek().text;
            return s == "=" || s == "<>" || s == "<" || s == ">" || s == "<=" || s == ">=";
        }
        // A Not counts only with Like, Between or In right after it, as in a Not Like b. Any other
        // Not after a value is left unread, and the caller reports it as unexpected.
        return isWord("Like") || isWord("Between") || isWord("In") || isWord("Is") ||
               (isWord("Not") && (isWord("Like", 1) || isWord("Between", 1) || isWord("In", 1)));
    }

    // Tells the values that a rule may give alone to mean "equals this". A number with one sign
    // counts, so a rule of -5 works; Null does not.
    static bool isLiteral(const JetExpr& e)
    {
        switch (e.kind) {
        case JetExprKind::Number:
        case JetExprKind::String:
        case JetExprKind::Date:
        case JetExprKind::Boolean:
            return true;
        case JetExprKind::Unary:
            return (e.text == "-" || e.text == "+") && e.args[0]->kind == JetExprKind::Number;
        default:
            return false;
        }
    }

    JetExprPtr comparison()
    {
        JetExprPtr left;
        if (mode_ == Mode::Rule && startsComparison()) {
            left = make(JetExprKind::Field, peek().offset);
        } else {
            left = concatenation();
            // A bare literal in a rule is compared with the field: 5 Or 7 becomes field = 5 Or
            // field = 7. Two cases are left alone: a literal inside parentheses, arguments or an
            // In list, where it is just a value, and one that a comparison follows, as in 5 <
            // [Limit].
            if (mode_ == Mode::Rule && valueDepth_ == 0 && isLiteral(*left) && !startsComparison()) {
                auto field = make(JetExprKind::Field, left->offset);
                return binary("=", std::move(field), std::move(left));
            }
        }
        // Comparisons group from the left, so a = b = c compares the result of a = b with c.
        while (startsComparison())
            left = comparisonTail(std::move(left));
        return left;
    }

    JetExprPtr comparisonTail(JetExprPtr left)
    {
        if (peek().kind == JetTokenKind::Symbol) {
            std::string op = next().text;
            // These words would otherwise be read as function names in front of a parenthesis, so
            // they are refused here with a clearer message.
            if (isWord("Any") || isWord("All") || isWord("Some"))
                fail("a comparison with " + peek().text + " (subquery)");
            // The right side is read one level tighter than a comparison, so it takes in & and
            // arithmetic but stops at the next comparison, And or Or.
            return binary(std::move(op), std::move(left), concatenation());
        }
        bool negated = false;
        if (isWord("Not")) {
            negated = true;
            next();
        }
        if (isWord("Like")) {
            next();
            // The tested value is args[0] and the pattern args[1], unchanged from the text. Not
            // Like sets the negated flag instead of adding a Not node; Between, In and Is Null do
            // the same.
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
            // The bounds are read below the level of And, so the And between them can't be
            // swallowed as a logical operator. In x Between 1 And 5 And y = 2 the bounds are 1 and
            // 5, and the second And goes back to andLevel().
            e->args.push_back(concatenation());
            expectWord("And");
            e->args.push_back(concatenation());
            return sized(std::move(e));
        }
        if (isWord("In")) {
            next();
            const std::size_t open = peek().offset;
            expectSymbol("(");
            // With a SELECT the node holds the query and one operand, the tested value. Otherwise
            // args[0] is the tested value and the list follows from args[1] on.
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
            // Within the list a literal is a plain value. Without the guard, In (1, 2) in a rule
            // would turn its members into field = 1 and field = 2.
            ValueGuard inList(valueDepth_);
            if (isSymbol(")"))
                fail("an empty In list" + at(open));
            for (;;) {
                e->args.push_back(expression());
                if (isSymbol(",")) {
                    next();
                    continue;
                }
                break;
            }
            expectSymbol(")");
            return sized(std::move(e));
        }
        // Is [Not] Null
        expectWord("Is");
        // After Is, with or without Not, nothing but Null is accepted. The tested value becomes
        // the node's single operand.
        auto e = make(JetExprKind::IsNull, left->offset);
        if (isWord("Not")) {
            next();
            e->negated = true;
        }
        expectWord("Null");
        e->args.push_back(std::move(left));
        return sized(std::move(e));
    }

    JetExprPtr concatenation()
    {
        // & is looser than + and -, so "a" & 1 + 2 joins "a" with 3.
        auto left = additive();
        while (isSymbol("&")) {
            next();
            left = binary("&", std::move(left), additive());
        }
        return left;
    }

    JetExprPtr additive()
    {
        auto left = modLevel();
        while (isSymbol("+") || isSymbol("-")) {
            std::string op = next().text;
            left = binary(std::move(op), std::move(left), modLevel());
        }
        return left;
    }

    JetExprPtr modLevel()
    {
        // Mod is looser than both kinds of division and than *: 10 Mod 3 * 2 is 10 Mod 6, which is
        // 4.
        auto left = integerDivision();
        while (isWord("Mod")) {
            next();
            left = binary("Mod", std::move(left), integerDivision());
        }
        return left;
    }

    JetExprPtr integerDivision()
    {
        auto left = multiplicative();
        while (isSymbol("\\")) {
            next();
            left = binary("\\", std::move(left), multiplicative());
        }
        return left;
    }

    JetExprPtr multiplicative()
    {
        auto left = negation();
        while (isSymbol("*") || isSymbol("/")) {
            std::string op = next().text;
            left = binary(std::move(op), std::move(left), negation());
        }
        return left;
    }

    // A sign is looser than ^, so -2 ^ 2 is -(2 ^ 2), that is -4. It calls itself for a run of
    // signs, and the guard bounds how long that run may be.
    JetExprPtr negation()
    {
        DepthGuard guard(*this);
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
        // Powers group from the left: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2, that is 64.
        while (isSymbol("^")) {
            next();
            JetExprPtr right;
            // primary() takes no sign, so a signed exponent such as 2 ^ -1 has to go through
            // negation(). That also takes in a power after it: 2 ^ -3 ^ 2 is 2 ^ (-(3 ^ 2)).
            if (isSymbol("-") || isSymbol("+"))
                right = negation();
            else
                right = primary();
            left = binary("^", std::move(left), std::move(right));
        }
        return left;
    }

    // Starts at the SELECT; the caller has read the opening parenthesis and reads the closing one.
    // Defaults and rules may not hold a query, so outside Query mode this refuses.
    std::shared_ptr<const JetQuery> subquery()
    {
        if (mode_ != Mode::Query)
            fail("a subquery");
        DepthGuard guard(*this);
        return std::shared_ptr<const JetQuery>(query());
    }

    JetExprPtr primary()
    {
        DepthGuard guard(*this);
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
            // The date is settled while parsing, so one that depends on the current year, such as
            // #1/2#, fails the whole text instead of ending up in the tree.
            auto parsed = parseDateText(t.text);
            if (!parsed)
                fail("the date #" + t.text.substr(0, 40) + "# isn't one Jet reads the same everywhere");
            auto e = make(JetExprKind::Date, t.offset);
            e->text = next().text;
            e->date = *parsed;
            return sized(std::move(e));
        }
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
                // Holds until the closing parenthesis. In a rule such as (1) + 2 the 1 would
                // otherwise be read as field = 1 before the addition is seen.
                ValueGuard inParentheses(valueDepth_);
                auto e = expression();
                expectSymbol(")");
                // The node was measured when it was made, and measuring it again gives the same
                // height. Parentheses leave no node of their own; the shape of the tree keeps the
                // grouping.
                return sized(std::move(e));
            }
            if (t.text == "*" && mode_ == Mode::Query) {
                next();
                return make(JetExprKind::Star, t.offset);
            }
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
            // On and Off are truth values in defaults and rules only, since ON starts a join's
            // condition in a query. A word with a parenthesis, a dot or an exclamation mark after
            // it is the start of a call or a longer name, so it goes on to the code below.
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
        // An unquoted keyword where a value should be is an error, which catches missing operands
        // such as SELECT FROM. A column of that name must be written in brackets.
        if (isReservedWord(t.text) && !textFunction)
            fail("unexpected " + describe(t));
        if (isSymbol("(", 1)) {
            auto e = make(JetExprKind::Call, t.offset);
            // The function's name is kept as written and not checked here, so an unknown function
            // parses like any other. Code that reads the tree has to decide which it knows.
            e->text = next().text;
            next(); // (
            if (isSymbol(")")) {
                next();
                return sized(std::move(e));
            }
            if (isWord("DISTINCT"))
                fail("an aggregate of DISTINCT values");
            ValueGuard inArguments(valueDepth_);
            for (;;) {
                // A star is an argument only when it stands alone, as in Count(*). In any other
                // place it goes to expression(), and what follows it is then refused.
                if (isSymbol("*") && mode_ == Mode::Query && e->args.empty() && isSymbol(")", 1)) {
                    e->args.push_back(make(JetExprKind::Star, next().offset));
                } else {
                    e->args.push_back(expression());
                }
                if (isSymbol(",")) {
                    next();
                    continue;
                }
                break;
            }
            expectSymbol(")");
            return sized(std::move(e));
        }
        return name();
    }

    // Collects the parts of a name in order: [Forms]![Main]![Id] gives three names and sets bang,
    // which one exclamation mark among the separators is enough for. Parts after the first are not
    // tested against the reserved words, so Orders.Order is a name.
    JetExprPtr name()
    {
        const JetToken& first = next();
        auto e = make(JetExprKind::Name, first.offset);
        e->names.push_back(first.text);
        while ((isSymbol(".") || isSymbol("!"))) {
            const bool bang = peek().text == "!";
            const JetToken& part = peek(1);
            if (part.kind == JetTokenKind::QuotedName || part.kind == JetTokenKind::Word) {
                next();
                e->names.push_back(next().text);
                e->bang = e->bang || bang;
                if (e->names.size() > 8)
                    fail("a name of more than 8 parts" + at(first.offset));
            } else if (!bang && part.kind == JetTokenKind::Symbol && part.text == "*" && mode_ == Mode::Query) {
                // Orders.* becomes a Star whose names hold Orders, while a star alone has no
                // names. An exclamation mark before the star is not accepted.
                next();
                next();
                e->kind = JetExprKind::Star;
                return sized(std::move(e));
            } else {
                // A separator with no name after it stays unread, so the caller reports it at its
                // own place.
                break;
            }
        }
        return sized(std::move(e));
    }

    // ---- queries ----

    void refuseOtherStatements()
    {
        // Runs before anything else is read, so these statements get a message that says what they
        // are and not just that a word was unexpected.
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
        for (const auto& [word, why] : statements)
            if (isWord(word))
                fail(std::string(why));
        if (!isWord("SELECT") && !isSymbol("("))
            fail("not a SELECT statement");
    }

    std::unique_ptr<JetQuery> query()
    {
        DepthGuard guard(*this);
        // The outer query's height is set aside so that the inner one measures only its own
        // expressions. SELECT a + b has an expression of height 2 and so a query height of 3.
        // Afterwards the higher of the two counts for the outer query, which therefore includes
        // its subqueries.
        const int outerHeight = queryHeight_;
        queryHeight_ = 0;
        auto q = queryBody();
        q->height = queryHeight_ + 1;
        if (q->height > kMaxJetHeight)
            fail("a query more than " + std::to_string(kMaxJetHeight) + " levels deep");
        queryHeight_ = std::max(outerHeight, q->height);
        return q;
    }

    // unionAll has one entry fewer than selects: entry i tells how selects[i] and selects[i + 1]
    // are joined. The ORDER BY list belongs to the whole union, so it may stand only after the
    // last SELECT.
    std::unique_ptr<JetQuery> queryBody()
    {
        auto q = std::make_unique<JetQuery>();
        for (;;) {
            q->selects.push_back(select());
            if (isWord("ORDER") && isWord("BY", 1)) {
                next();
                next();
                for (;;) {
                    JetOrderItem item;
                    item.expr = expression();
                    if (isWord("DESC")) {
                        item.descending = true;
                        next();
                    } else if (isWord("ASC")) {
                        next();
                    }
                    q->orderBy.push_back(std::move(item));
                    if (isSymbol(",")) {
                        next();
                        continue;
                    }
                    break;
                }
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

    // Reads the clauses in their one legal order. A clause that is absent leaves its member empty,
    // and one out of place stays unread, so the caller reports it as unexpected.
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
            // The tokenizer's numbers include 1.5 and 1e3, so the digits are tested here before
            // they are converted.
            if (peek().kind != JetTokenKind::Number || peek().text.find_first_not_of("0123456789") != std::string::npos)
                fail("TOP without a whole number" + at(peek().offset));
            const std::string& digits = next().text;
            std::int64_t n = 0;
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            // from_chars() reports a number too large for 64 bits through ec, so it is refused
            // like TOP 0 and not cut short.
            if (ec != std::errc() || n <= 0)
                fail("TOP " + digits.substr(0, 20));
            s.top = n;
            if (isWord("PERCENT")) {
                s.topPercent = true;
                next();
            }
        }
        for (;;) {
            JetSelectItem item;
            item.expr = expression();
            if (isWord("AS")) {
                next();
                // After AS a reserved word is taken as the alias too, since nothing else can stand
                // there.
                if (peek().kind != JetTokenKind::Word && peek().kind != JetTokenKind::QuotedName)
                    fail("expected a name after AS, found " + describe(peek()));
                item.alias = next().text;
            }
            s.items.push_back(std::move(item));
            if (isSymbol(",")) {
                next();
                continue;
            }
            break;
        }
        if (isWord("INTO"))
            fail("a make-table query (SELECT ... INTO)");
        if (isWord("FROM")) {
            next();
            for (;;) {
                // Sources separated by commas stay separate entries in from; joins build a tree
                // inside one entry.
                s.from.push_back(source());
                if (isSymbol(",")) {
                    next();
                    continue;
                }
                break;
            }
        }
        if (isWord("WHERE")) {
            next();
            s.where = expression();
        }
        if (isWord("GROUP") && isWord("BY", 1)) {
            next();
            next();
            for (;;) {
                s.groupBy.push_back(expression());
                if (isSymbol(",")) {
                    next();
                    continue;
                }
                break;
            }
        }
        if (isWord("HAVING")) {
            next();
            s.having = expression();
        }
        return s;
    }

    // Joins group from the left: A INNER JOIN B ON ... LEFT JOIN C ON ... has the join of A and B
    // as the left side of the second. Another grouping needs parentheses, which sourcePrimary()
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
                // LEFT and RIGHT need JOIN, or OUTER JOIN, after them in the lookahead. Otherwise
                // the loop ends without having consumed the word.
                kind = isWord("LEFT") ? JetJoinKind::Left : JetJoinKind::Right;
                next();
                if (isWord("OUTER"))
                    next();
            } else if (isWord("JOIN")) {
                fail("a JOIN without INNER, LEFT or RIGHT" + at(peek().offset));
            } else {
                break;
            }
            expectWord("JOIN");
            // A chain of joins is built in a loop, so the nesting guard doesn't see it, yet the
            // tree gets one level deeper with each join. This count is what bounds it.
            if (++joins_ > kMaxJetJoins)
                fail("more than " + std::to_string(kMaxJetJoins) + " joins");
            auto join = std::make_unique<JetSource>();
            join->kind = JetSource::Kind::Join;
            join->join = kind;
            join->left = std::move(left);
            join->right = sourcePrimary();
            expectWord("ON");
            join->on = expression();
            left = std::move(join);
        }
        return left;
    }

    // Returns an empty text when there is no alias. Without AS a reserved word is not taken,
    // because it starts the next clause or join.
    std::string optionalAlias()
    {
        if (isWord("AS")) {
            next();
            if (peek().kind != JetTokenKind::Word && peek().kind != JetTokenKind::QuotedName)
                fail("expected a name after AS, found " + describe(peek()));
            return next().text;
        }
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
                // The other parts of a query can refer to a derived table only by its alias, so
                // one without it is refused.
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
            // The bracketed text was kept as one name token, so it is cut into tokens again here.
            // Positions in messages about it count from the start of that inner text.
            if (!inner.error.empty())
                fail("a subquery in FROM that can't be read: " + inner.error);
            // A bracketed name that doesn't begin with SELECT is an ordinary name and falls
            // through; the dot after it then makes it a table of another database or schema, which
            // is refused below.
            if (!inner.tokens.empty() && inner.tokens.front().kind == JetTokenKind::Word &&
                sameJetWord(inner.tokens.front().text, "SELECT")) {
                Parser sub(inner.tokens, Mode::Query);
                // The inner parser goes on from the outer one's counts, and its joins are handed
                // back afterwards. Otherwise each bracketed level would start with fresh limits.
                sub.depth_ = depth_;
                sub.joins_ = joins_;
                std::unique_ptr<JetQuery> q = sub.query();
                joins_ = sub.joins_;
                queryHeight_ = std::max(queryHeight_, q->height);
                if (sub.isSymbol(";"))
                    sub.next();
                if (!sub.atEnd())
                    fail("a subquery in FROM that can't be read: unexpected " + describe(sub.peek()));
                // Skips the bracketed text and the dot after it, so that the alias, with or
                // without AS, comes next.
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
        // Tested both before and after the alias, since the IN clause can follow either the
        // table's name or its alias. IN is a reserved word, so optionalAlias() doesn't take it for
        // a name.
        if (isWord("IN") && peek(1).kind == JetTokenKind::String)
            fail("it reads a table of another database (IN '...')");
        s->alias = optionalAlias();
        if (isWord("IN") && peek(1).kind == JetTokenKind::String)
            fail("it reads a table of another database (IN '...')");
        return s;
    }
};

// Three results are possible: a tree, an error, or neither when the text is empty. A caller must
// not take a missing error for a tree that is there.
JetExpressionParse parseWithMode(std::string_view text, Mode mode)
{
    JetExpressionParse out;
    JetTokens tokens = tokenizeJet(text);
    if (!tokens.error.empty()) {
        out.error = std::move(tokens.error);
        return out;
    }
    std::size_t start = 0;
    // A default may be written with an equals sign in front (=Date()), which is skipped. In a rule
    // the sign is a real comparison with the field and has to stay.
    if (mode == Mode::Expression && tokens.tokens[0].kind == JetTokenKind::Symbol && tokens.tokens[0].text == "=")
        start = 1;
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

// Unlike the two functions above, an empty text is an error here: it is not a SELECT statement.
// Exceptions other than ParseFailure, such as running out of memory, pass through to the caller.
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

} // namespace kelvara::sqlgen
