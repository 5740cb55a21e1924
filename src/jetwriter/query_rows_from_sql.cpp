// A saved query's SQL text split into the rows of MSysQueries. The text is
// read in the form the engine gives it (each clause on a line of its own, the
// last followed by ";" CR LF), clause by clause, into the rows the reader's
// rebuild (schema/query_sql.cpp) reads back: one per attribute value (type,
// flags, parameters, tables, columns, joins, WHERE, GROUP BY, HAVING, ORDER
// BY). The attribute codes, flags and the union halves' names follow the
// rows Access writes (checked against the shared files; Jackcess'
// impl/query/QueryFormat.java names the same codes).
#include "jetwriter/query_rows_from_sql.h"

#include "schema/query_row_codes.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

namespace kelvara::jetwriter {

using schema::QueryRow;

namespace {

using namespace schema::query_rows;

constexpr std::string_view kNewLine = "\r\n";
// Ends the whole text and also a PARAMETERS line, which is why the clauses after the parameters
// start on a new line.
constexpr std::string_view kTextEnd = ";\r\n";

// The order in which Access stores the attributes of one query.
constexpr int kStoredOrder[] = {kStartRow, kEndRow,      kTypeRow,    kFlagRow,    kParameterRow,
                                kRemoteDatabaseRow, kTableRow, kColumnRow, kJoinRow, kWhereRow,
                                kGroupByRow, kHavingRow, kOrderByRow};

// MSysObjects.Flags of a query of each kind.
struct KindFlags {
    int kind;
    std::int32_t objectFlags;
};

// Searched by objectFlagsOf, which gives 0, the value of a select query, for a kind that isn't
// listed.
constexpr KindFlags kObjectFlags[] = {
    {kSelectQuery, 0},           {kCrosstabQuery, 16},     {kDeleteQuery, 32},
    {kUpdateQuery, 48},          {kAppendQuery, 64},       {kMakeTableQuery, 80},
    {kDataDefinitionQuery, 96},  {kPassThroughQuery, 112}, {kUnionQuery, 128},
};

// A column row's Flag as the 16-bit column stores it.
constexpr std::int32_t kAppendValueFlag = static_cast<std::int16_t>(kAppendValueBit);
constexpr std::int32_t kPivotFlag = kPivotBit;
constexpr std::int32_t kRowHeadingFlag = kRowHeadingBit;

// Stored as the connect string of a pass-through query that came without one.
constexpr std::string_view kDefaultConnect = "ODBC;";

// A text that can't be split: the sentence says which part.
struct SplitError {
    std::string why;
};

// The way out for text that has no place in the rows. queryRowsFromSql catches the SplitError and
// reports it as NotHeld, so it doesn't reach the caller.
[[noreturn]] void refuse(std::string why)
{
    throw SplitError{std::move(why)};
}

// Quotes a text for a message: its first 60 characters, with CR and LF spelled out so that the
// message stays on one line.
std::string shown(std::string_view text)
{
    constexpr std::size_t kLongest = 60;
    std::string out;
    for (char c : text.substr(0, kLongest)) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    if (text.size() > kLongest)
        out += "...";
    return "\"" + out + "\"";
}

// ---- What lies outside quotes, brackets and parentheses -------------------

// For each character of a text, whether it stands at the top level: outside
// "..." and '...' literals, [...] names (which may nest in a derived table)
// and parentheses. An opening mark stands where it opens.
class TopLevel {
public:
    // One pass from left to right. Inside a quote only the same quote mark counts, and inside
    // brackets only [ and ], so the apostrophe in [Year's Total] opens no literal. A doubled quote
    // mark in a literal closes it and opens it again at once, so the text after it is still
    // inside.
    explicit TopLevel(std::string_view text) : text_(text), top_(text.size(), false)
    {
        char quote = 0;
        int brackets = 0;
        int parentheses = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // Set before c changes the state, so an opening mark is top level and its closing mark
            // is not: in "a(b)" the a and the ( are top level, the b and the ) are not.
            top_[i] = quote == 0 && brackets == 0 && parentheses == 0;
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == '[') {
                ++brackets;
            } else if (brackets > 0) {
                if (c == ']')
                    --brackets;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '(') {
                ++parentheses;
            } else if (c == ')' && parentheses > 0) {
                // Reached only with a group open. A count below zero would keep the rest of the
                // text from being top level.
                --parentheses;
            }
        }
    }

    // Whether the character at `at` stands at the top level.
    bool isTop(std::size_t i) const { return i < top_.size() && top_[i]; }

    // Each character of the needle has to be top level. A needle may therefore end with an opening
    // mark, as " IN '" and " In (" do, but can't reach past it.
    bool matchesAt(std::string_view needle, std::size_t at) const
    {
        if (at + needle.size() > text_.size() || text_.substr(at, needle.size()) != needle)
            return false;
        for (std::size_t i = at; i < at + needle.size(); ++i)
            if (!top_[i])
                return false;
        return true;
    }

    std::size_t find(std::string_view needle, std::size_t from = 0) const
    {
        for (std::size_t at = from; at + needle.size() <= text_.size(); ++at)
            if (matchesAt(needle, at))
                return at;
        return std::string_view::npos;
    }

    // Starts past the end, where matchesAt refuses a needle that doesn't fit, and counts down. The
    // test comes before the decrement, so position 0 is tried too and the unsigned index doesn't
    // wrap inside the loop.
    std::size_t findLast(std::string_view needle) const
    {
        for (std::size_t at = text_.size() + 1; at-- > 0;)
            if (matchesAt(needle, at))
                return at;
        return std::string_view::npos;
    }

    // Gives at least one part: a text without the separator comes back whole, an empty text as one
    // empty part, and "a, b, " as "a", "b" and "". Callers that use back() or begin() + 1 on the
    // result rely on this.
    std::vector<std::string_view> split(std::string_view separator) const
    {
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        for (std::size_t at = find(separator); at != std::string_view::npos; at = find(separator, start)) {
            parts.push_back(text_.substr(start, at - start));
            start = at + separator.size();
        }
        parts.push_back(text_.substr(start));
        return parts;
    }

private:
    // A view, so the characters must outlive this object and the parts that split() gives.
    std::string_view text_;
    std::vector<bool> top_;
};

// The parts view the caller's text and not the temporary TopLevel, so they stay valid after the
// return; the text itself must be kept by the caller.
std::vector<std::string_view> splitTopLevel(std::string_view text, std::string_view separator)
{
    return TopLevel(text).split(separator);
}

// The whole text is one group in parentheses: "(a = b)", not "(a) AND (b)".
bool isOneParenthesizedGroup(std::string_view text)
{
    if (text.size() < 2 || text.front() != '(' || text.back() != ')')
        return false;
    const TopLevel top(text);
    // Starts at 1 because the opening mark is itself top level. In "(a) AND (b)" the blank after
    // the first group is top level, so the text is not one group.
    for (std::size_t i = 1; i < text.size(); ++i)
        if (top.isTop(i))
            return false;
    return true;
}

// ---- Names -----------------------------------------------------------------

bool isPlainNameCharacter(unsigned char c)
{
    // Fixed ASCII ranges instead of isalnum, whose answer depends on the locale. A letter outside
    // ASCII makes a name not plain.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isPlainName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return isPlainNameCharacter(c); });
}

bool isBracketedName(std::string_view name)
{
    // The search for inner brackets is what rules out "[a].[b]", which also starts and ends with
    // brackets but is two names.
    return name.size() >= 2 && name.front() == '[' && name.back() == ']' &&
           name.substr(1, name.size() - 2).find_first_of("[]") == std::string_view::npos;
}

// A name as the rows store it: "[Order Details]" without its brackets, as
// the rebuild puts them back; a name that needs none ("[Orders]") and a
// qualified one ("Table1.col1", "[Table2].[col1]") as written, which the
// rebuild gives back unchanged.
std::string storedName(std::string_view written)
{
    if (isBracketedName(written)) {
        const std::string_view inner = written.substr(1, written.size() - 2);
        // A plain name keeps its brackets because the rebuild would not add them. So does one with
        // a dot: without brackets [a.b] would read as b qualified by a. "[]" gives an empty name,
        // which parseTable refuses unless a bracketed source stands before it.
        if (!isPlainName(inner) && inner.find('.') == std::string_view::npos)
            return std::string(inner);
    }
    return std::string(written);
}

// An alias: one name, plain or bracketed.
std::optional<std::string> aliasName(std::string_view written)
{
    // No value means the text is not one name. parseTable refuses the query then, while
    // parseColumn takes the column as having no alias.
    if (isPlainName(written))
        return std::string(written);
    if (isBracketedName(written))
        return storedName(written);
    return std::nullopt;
}

// A parameter's name as the rows store it: each "!"-separated part without
// the brackets the rebuild puts around it.
std::string storedParameterName(std::string_view written)
{
    std::string name;
    // "[Forms]![Order Entry]![Id]" becomes "Forms!Order Entry!Id".
    const std::vector<std::string_view> parts = splitTopLevel(written, "!");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            name += '!';
        const std::string_view part = parts[i];
        // After the split a "!" can be left only inside brackets or another group. "[a!b]" keeps
        // its brackets, since without them it would read as two parts.
        const bool bare = isBracketedName(part) && part.find('!') == std::string_view::npos;
        name += bare ? part.substr(1, part.size() - 2) : part;
    }
    return name;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // Only A to Z are folded; other bytes, such as those of UTF-8 letters, must be equal.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// ---- The rows, collected by attribute --------------------------------------

QueryRow makeRow(int attribute, std::optional<std::string> expression = std::nullopt,
                 std::optional<std::int32_t> flag = std::nullopt, std::optional<std::string> name1 = std::nullopt,
                 std::optional<std::string> name2 = std::nullopt)
{
    // The order bytes are not set here: a row gets them in RowSet::stored(), once its place among
    // the rows of its attribute is known.
    return {attribute, std::move(expression), flag, std::move(name1), std::move(name2)};
}

std::optional<std::string> nonEmpty(std::string_view text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(std::string(text));
}

// Highest byte first, so comparing the bytes from left to right sorts by position: 1 gives 00 00
// 00 01 and 258 gives 00 00 01 02.
std::string orderBytes(std::uint32_t position)
{
    return {static_cast<char>(position >> 24), static_cast<char>((position >> 16) & 0xFF),
            static_cast<char>((position >> 8) & 0xFF), static_cast<char>(position & 0xFF)};
}

// Rows may be added with their attributes in any order, because stored() puts the attributes in
// the order of kStoredOrder. Within one attribute the order of the add() calls is the order
// stored, so there it matters.
class RowSet {
public:
    void add(QueryRow row) { byAttribute_[slotOf(row.attribute)].push_back(std::move(row)); }

    // Empties the set, hence callable on an rvalue only. Positions start again at 1 for each
    // attribute: two table rows and one join row are numbered 1, 2 and 1.
    std::vector<QueryRow> stored() &&
    {
        std::vector<QueryRow> rows;
        for (auto& group : byAttribute_) {
            std::uint32_t position = 0;
            for (QueryRow& row : group) {
                row.order = orderBytes(++position);
                rows.push_back(std::move(row));
            }
        }
        return rows;
    }

private:
    static std::size_t slotOf(int attribute)
    {
        // An attribute given to add() has to be listed in kStoredOrder; for one that isn't, the
        // index would be one past the last slot.
        const auto* at = std::find(std::begin(kStoredOrder), std::end(kStoredOrder), attribute);
        return static_cast<std::size_t>(at - std::begin(kStoredOrder));
    }
    std::array<std::vector<QueryRow>, std::size(kStoredOrder)> byAttribute_;
};

// ---- The lines of the text -------------------------------------------------

// The clause words a line of the engine's form starts with; a line starting
// otherwise continues the line before it (a line break inside an expression).
constexpr std::string_view kClauseWords[] = {
    "PARAMETERS ", "TRANSFORM ", "SELECT",  "INSERT INTO ", "UPDATE ", "DELETE", "FROM ",
    "WHERE ",      "GROUP BY ",  "HAVING ", "ORDER BY ",    "PIVOT ",  "SET ",   "VALUES (",
};

// The clauses of a text, taken from front to back. take() looks at the next clause alone, so a
// reader must ask for clauses in the order the engine writes them; one out of place stays untaken
// and is refused by a later takeRequired() or by expectEnd().
class Lines {
public:
    explicit Lines(std::string_view text)
    {
        // Line breaks inside literals, brackets and parentheses don't split, so the lines of a
        // subquery stay within the clause that holds it.
        for (std::string_view line : splitTopLevel(text, kNewLine)) {
            const bool startsClause = std::any_of(std::begin(kClauseWords), std::end(kClauseWords),
                                                  [&](std::string_view word) { return line.starts_with(word); });
            // The first line is kept even when it starts no clause, so there is a line to continue
            // below. A continuation gets its line break back: "WHERE a" followed by "AND b" is one
            // clause, and the rebuilt text must match to the byte.
            if (startsClause || lines_.empty())
                lines_.emplace_back(line);
            else
                lines_.back() += std::string(kNewLine) + std::string(line);
        }
    }

    // The rest of the next line when it starts with `word`, which is taken.
    std::optional<std::string> take(std::string_view word)
    {
        if (next_ >= lines_.size() || !std::string_view(lines_[next_]).starts_with(word))
            return std::nullopt;
        // The position moves only on a match, so asking for an optional clause that is absent
        // costs nothing and the next take() sees the same line.
        return lines_[next_++].substr(word.size());
    }

    // For clauses without which the kind of query makes no sense; the message shows the line found
    // in its place.
    std::string takeRequired(std::string_view word)
    {
        if (auto rest = take(word))
            return *rest;
        refuse("a line starting with " + shown(word) + " is missing" + where());
    }

    // Called after the reader of the kind, so that a clause it did not take is refused instead of
    // being lost.
    void expectEnd() const
    {
        if (next_ < lines_.size())
            refuse("the line " + shown(lines_[next_]) + " is no clause the engine's rows hold here");
    }

private:
    std::string where() const
    {
        return next_ < lines_.size() ? " (the text has " + shown(lines_[next_]) + " there)" : " at the end";
    }

    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

// ---- FROM: tables and the joins between them --------------------------------

struct Source {
    // A table, a query, a derived table or a table of another database.
    std::optional<std::string> expression; // the bracketed part before the dot
    // As storedName() gives it; empty is allowed when `expression` is set, as for a derived table
    // known by its alias alone.
    std::string name;
    std::string alias;
    // A join of two sources.
    std::int32_t joinType = 0;
    // Set together with `right` in parseSource, so isJoin() needs to look at one of them only.
    std::unique_ptr<Source> left;
    std::unique_ptr<Source> right;
    std::vector<std::string> conditions; // in the order written

    bool isJoin() const { return left != nullptr; }
    // The name by which join conditions and join rows refer to the table: an alias hides the
    // table's own name.
    std::string key() const { return alias.empty() ? name : alias; }

    // Adds the tables from left to right as written. A source that isn't a join adds itself, so
    // there is at least one, which joinSideKey relies on for its front().
    void leaves(std::vector<const Source*>& out) const
    {
        if (!isJoin()) {
            out.push_back(this);
            return;
        }
        left->leaves(out);
        right->leaves(out);
    }
};

std::unique_ptr<Source> parseSource(std::string_view text);

// The ON part: "(a) AND (b)" is two conditions, anything else one.
std::vector<std::string> joinConditions(std::string_view text)
{
    const std::vector<std::string_view> parts = splitTopLevel(text, " AND ");
    // Each part has to be a group of its own: "(a) AND b" stays one condition, and a single "(a)"
    // keeps its parentheses.
    const bool several = parts.size() > 1 && std::all_of(parts.begin(), parts.end(), isOneParenthesizedGroup);
    if (!several)
        return {std::string(text)};
    std::vector<std::string> conditions;
    for (std::string_view part : parts)
        conditions.emplace_back(part.substr(1, part.size() - 2));
    return conditions;
}

// Works from the outside in: the bracketed source comes off the front, the alias off the end, and
// what is left is the name. "[C:\b.mdb].Orders AS o" gives expression C:\b.mdb, name Orders and
// alias o.
std::unique_ptr<Source> parseTable(std::string_view text)
{
    auto table = std::make_unique<Source>();
    const TopLevel top(text);
    // [source]. before the name: a derived table or another database's path.
    if (text.starts_with("[")) {
        // Nested brackets in a derived table are not top level, so the scan stops after the
        // bracket that closes the first one and not at an inner one.
        std::size_t close = 1; // the first character after the brackets
        while (close < text.size() && !top.isTop(close))
            ++close;
        // The dot is what tells a source from a name: [Order Details] has none after it and goes
        // on to storedName() whole.
        if (close < text.size() && text[close] == '.' && close >= 2 && text[close - 1] == ']') {
            table->expression = std::string(text.substr(1, close - 2));
            text.remove_prefix(close + 1);
        }
    }
    // Worked out again because the text may have lost its front, and the positions in `top` belong
    // to the longer text.
    const TopLevel rest(text);
    if (const std::size_t as = rest.findLast(" AS "); as != std::string_view::npos) {
        const auto alias = aliasName(text.substr(as + 4));
        if (!alias)
            refuse("the table alias in " + shown(text) + " is not one name");
        table->alias = *alias;
        text = text.substr(0, as);
    }
    table->name = storedName(text);
    if (table->name.empty() && !table->expression)
        refuse("a table of the FROM clause has no name");
    return table;
}

// Splits at the first join word at the top level and calls itself for both sides. In "(a INNER
// JOIN b ON x) INNER JOIN c ON y" the inner join is hidden by its parentheses, so the second one
// is split first and the group becomes its left side.
std::unique_ptr<Source> parseSource(std::string_view text)
{
    const TopLevel top(text);
    std::size_t joinAt = std::string_view::npos;
    const CodeName* join = nullptr;
    for (const CodeName& words : kJoinTypes) {
        const std::size_t at = top.find(words.name);
        // npos is the largest value, so a join word that isn't found never wins and the first one
        // found replaces the starting npos.
        if (at < joinAt) {
            joinAt = at;
            join = &words;
        }
    }
    if (!join) {
        // No join at this level: either parentheses around a nested join, of which one pair is
        // taken off per call, or a single table.
        if (isOneParenthesizedGroup(text))
            return parseSource(text.substr(1, text.size() - 2));
        return parseTable(text);
    }
    const std::size_t onAt = top.find(" ON ", joinAt + join->name.size());
    if (onAt == std::string_view::npos)
        refuse("the join " + shown(text) + " has no ON condition");
    auto source = std::make_unique<Source>();
    source->joinType = join->code;
    source->left = parseSource(text.substr(0, joinAt));
    const std::size_t rightStart = joinAt + join->name.size();
    source->right = parseSource(text.substr(rightStart, onAt - rightStart));
    // The condition is all that follows " ON ", so a further join at this level would end up in it
    // rather than in a source.
    source->conditions = joinConditions(text.substr(onAt + 4));
    return source;
}

// Whether the condition names the table by `key` ("key." or "[key].").
bool conditionNames(std::string_view condition, std::string_view key)
{
    std::string dotted(key);
    dotted.push_back('.');
    std::string bracketed(1, '[');
    bracketed.append(key).append("].");
    const std::string forms[] = {dotted, bracketed};
    for (const std::string& form : forms) {
        for (std::size_t at = 0; at + form.size() <= condition.size(); ++at) {
            if (!equalsIgnoringAsciiCase(condition.substr(at, form.size()), form))
                continue;
            // The match has to begin a name. For the key "Orders" neither "OldOrders.Id" nor
            // "x.Orders.Id" counts, while "(Orders.Id" does.
            const bool startsName = at == 0 || !(isPlainNameCharacter(condition[at - 1]) ||
                                                 condition[at - 1] == '.' || condition[at - 1] == ']');
            if (startsName)
                return true;
        }
    }
    return false;
}

// The table of one side a join row names: the first of that side's tables
// its conditions name, else the side's first table.
std::string joinSideKey(const Source& side, const std::vector<std::string>& conditions)
{
    std::vector<const Source*> tables;
    side.leaves(tables);
    // Tables are the outer loop, so their order decides and not that of the conditions: with
    // tables a, b and the conditions "b.x = c.x", "a.y = c.y" the result is a.
    for (const Source* table : tables)
        for (const std::string& condition : conditions)
            if (conditionNames(condition, table->key()))
                return table->key();
    return tables.front()->key();
}

// Lists the tables flat, from left to right; how they are nested is left to the join rows.
void addTableRows(const Source& source, RowSet& rows)
{
    std::vector<const Source*> tables;
    source.leaves(tables);
    for (const Source* table : tables)
        rows.add(makeRow(kTableRow, table->expression, std::nullopt, nonEmpty(table->name), nonEmpty(table->alias)));
}

// Inner joins first: the rebuild nests a join whose rows come before. Of
// several conditions the last written is stored first.
void addJoinRows(const Source& source, RowSet& rows)
{
    if (!source.isJoin())
        return;
    addJoinRows(*source.left, rows);
    addJoinRows(*source.right, rows);
    // Worked out once from all conditions of the join, so the rows of its several conditions name
    // the same two tables.
    const std::string leftKey = joinSideKey(*source.left, source.conditions);
    const std::string rightKey = joinSideKey(*source.right, source.conditions);
    for (auto condition = source.conditions.rbegin(); condition != source.conditions.rend(); ++condition)
        rows.add(makeRow(kJoinRow, *condition, source.joinType, leftKey, rightKey));
}

// " IN 'path' [type]" at the end of a clause: the clause without it, and its
// two parts.
struct ExternalDatabase {
    // Views the text that was split, so that text has to outlive it.
    std::string_view before;
    std::optional<std::string> path;
    std::optional<std::string> type;
};

// "Orders IN 'C:\b.mdb' [Excel 8.0;]" gives before Orders, path C:\b.mdb and type Excel 8.0;. A
// text without such an ending comes back whole, with neither path nor type.
ExternalDatabase splitExternalDatabase(std::string_view text)
{
    ExternalDatabase result{text, std::nullopt, std::nullopt};
    const std::size_t at = TopLevel(text).findLast(" IN '");
    if (at == std::string_view::npos)
        return result;
    const std::size_t pathStart = at + 5;
    const std::size_t pathEnd = text.find('\'', pathStart);
    if (pathEnd == std::string_view::npos)
        return result;
    std::string_view rest = text.substr(pathEnd + 1);
    if (!rest.empty()) {
        // Anything but a bracketed type after the path means that this IN belongs to an
        // expression, so nothing is cut off.
        if (!rest.starts_with(" [") || !rest.ends_with("]"))
            return result;
        result.type = std::string(rest.substr(2, rest.size() - 3));
    }
    // An empty path, as in "IN '' [type]", is stored as none; addFromRows then writes the remote
    // database row for the type alone.
    result.path = nonEmpty(text.substr(pathStart, pathEnd - pathStart));
    result.before = text.substr(0, at);
    return result;
}

// The FROM list (or UPDATE's tables) as table and join rows, and the remote
// database row of " IN '...'".
void addFromRows(std::string_view items, RowSet& rows)
{
    const ExternalDatabase database = splitExternalDatabase(items);
    if (database.path || database.type)
        rows.add(makeRow(kRemoteDatabaseRow, database.type, std::nullopt, database.path));
    std::vector<std::unique_ptr<Source>> sources;
    // Commas inside a bracketed derived table or a parenthesized join are not top level and don't
    // split the list.
    for (std::string_view item : splitTopLevel(database.before, ", "))
        sources.push_back(parseSource(item));
    for (const auto& source : sources)
        addTableRows(*source, rows);
    for (const auto& source : sources)
        addJoinRows(*source, rows);
}

// ---- Columns and clauses -----------------------------------------------------

struct Column {
    std::string expression;
    std::optional<std::string> alias;
};

// "a+b AS Total" gives expression a+b and alias Total. The last AS counts, and one not followed by
// a single name stays in the expression without a refusal; the comparison in queryRowsFromSql then
// decides whether the rows can hold it.
Column parseColumn(std::string_view text)
{
    if (const std::size_t as = TopLevel(text).findLast(" AS "); as != std::string_view::npos)
        if (auto alias = aliasName(text.substr(as + 4)))
            return {std::string(text.substr(0, as)), std::move(alias)};
    return {std::string(text), std::nullopt};
}

struct SelectList {
    std::vector<Column> columns;
    bool star = false;
};

SelectList parseSelectList(std::string_view text)
{
    SelectList list;
    // A DELETE may have no column list. Splitting an empty text would give one empty item, which
    // the loop below refuses.
    if (text.empty())
        return list;
    std::vector<std::string_view> items = splitTopLevel(text, ", ");
    // Only a "*" at the end becomes the flag: "a, *" gives one column and the star, while in "*,
    // a" the "*" stays a column, as does "Orders.*" anywhere.
    if (items.back() == "*") {
        list.star = true;
        items.pop_back();
    }
    for (std::string_view item : items) {
        if (item.empty())
            refuse("the column list " + shown(text) + " has an empty column");
        list.columns.push_back(parseColumn(item));
    }
    return list;
}

// DISTINCT or DISTINCTROW, then TOP n [PERCENT], at the start of a select
// list: the flag bits and the rest of the list.
struct Predicate {
    int bits = 0;
    std::optional<std::string> topCount;
};

// Moves the caller's view past the words it takes. "DISTINCT TOP 5 PERCENT a, b" sets three bits,
// gives the count "5" and leaves "a, b".
Predicate takePredicate(std::string_view& text)
{
    Predicate predicate;
    auto takeWord = [&](std::string_view word) {
        if (!text.starts_with(word))
            return false;
        text.remove_prefix(word.size());
        return true;
    };
    // The blank after DISTINCT keeps this test from taking the start of DISTINCTROW.
    if (takeWord("DISTINCT "))
        predicate.bits |= kDistinctBit;
    else if (takeWord("DISTINCTROW "))
        predicate.bits |= kDistinctRowBit;
    if (takeWord("TOP ")) {
        const std::size_t end = text.find(' ');
        if (end == std::string_view::npos)
            refuse("TOP has no count before the column list");
        predicate.bits |= kTopBit;
        // The count is kept as text, up to the next blank, and isn't checked for being a number.
        predicate.topCount = std::string(text.substr(0, end));
        text.remove_prefix(end + 1);
        if (takeWord("PERCENT "))
            predicate.bits |= kPercentBit;
    }
    return predicate;
}

void addExpressionRows(int attribute, std::string_view list, std::optional<std::int32_t> flag, RowSet& rows)
{
    // Split at top-level commas, so "Left(a, 2), b" makes two rows and not three.
    for (std::string_view item : splitTopLevel(list, ", "))
        rows.add(makeRow(attribute, std::string(item), flag));
}

// FROM, WHERE, GROUP BY, HAVING and ORDER BY after a select list, each
// optional, in this order.
void addSelectClauses(Lines& lines, RowSet& rows, std::optional<std::int32_t> groupFlag = 0)
{
    if (auto from = lines.take("FROM "))
        addFromRows(*from, rows);
    if (auto where = lines.take("WHERE "))
        rows.add(makeRow(kWhereRow, *where));
    if (auto groups = lines.take("GROUP BY "))
        addExpressionRows(kGroupByRow, *groups, groupFlag, rows);
    if (auto having = lines.take("HAVING "))
        rows.add(makeRow(kHavingRow, *having));
    if (auto order = lines.take("ORDER BY ")) {
        for (std::string_view key : splitTopLevel(*order, ", ")) {
            // The direction goes into the first name and not into the expression: "a DESC, b"
            // gives the row a with the mark and the row b without one.
            const bool descending = key.ends_with(" DESC");
            if (descending)
                key.remove_suffix(5);
            rows.add(makeRow(kOrderByRow, std::string(key), std::nullopt,
                             descending ? std::optional<std::string>(kDescendingMark) : std::nullopt));
        }
    }
}

// ---- One function per kind of query ------------------------------------------

struct Query {
    int kind = kSelectQuery;
    int flagBits = 0;
    std::optional<std::string> topCount;
    // false leaves the flag row out only as long as no bit is set: rowsOf() writes it for any bit.
    bool withFlagRow = true;
    // The readers fill in names and expression. Its flag, the kind, is set in rowsOf(), when the
    // kind is final: selectQuery may still turn a select into a make-table query.
    QueryRow type = makeRow(kTypeRow);
    RowSet rows;
};

// A final "*" makes no column row but a bit of the flag row.
void addColumns(const SelectList& list, std::int32_t flag, Query& query)
{
    for (const Column& column : list.columns)
        query.rows.add(makeRow(kColumnRow, column.expression, flag, column.alias));
    if (list.star)
        query.flagBits |= kSelectStarBit;
}

// The select list of a SELECT line: its predicate bits go to the query.
SelectList selectListOf(std::string_view line, Query& query)
{
    // `line` is this function's own view, which takePredicate shortens, so only the columns are
    // left for the list.
    const Predicate predicate = takePredicate(line);
    query.flagBits |= predicate.bits;
    query.topCount = predicate.topCount;
    return parseSelectList(line);
}

void selectQuery(Lines& lines, Query& query)
{
    // Kept in a variable because `line` and the target below view into it.
    const std::string selectLine = lines.takeRequired("SELECT ");
    std::string_view line = selectLine;
    // INTO stands at the end of the select list, so it is cut off before the columns are read;
    // otherwise it would end up in the last one. "a, b INTO New IN 'x.mdb'" puts New and x.mdb in
    // the type row and leaves "a, b".
    const std::size_t into = TopLevel(line).find(" INTO ");
    if (into != std::string_view::npos) {
        query.kind = kMakeTableQuery;
        const ExternalDatabase target = splitExternalDatabase(line.substr(into + 6));
        query.type.name1 = storedName(target.before);
        query.type.name2 = target.path;
        query.type.expression = target.type;
        line = line.substr(0, into);
    }
    addColumns(selectListOf(line, query), 0, query);
    addSelectClauses(lines, query.rows);
}

void deleteQuery(Lines& lines, Query& query)
{
    query.kind = kDeleteQuery;
    // Taken without a blank because DELETE may stand alone on its line. The check below then makes
    // sure that the word ended there.
    std::string head = lines.takeRequired("DELETE");
    if (!head.empty() && head.front() != ' ')
        refuse("the line " + shown("DELETE" + head) + " is no DELETE clause");
    addColumns(parseSelectList(std::string_view(head).substr(head.empty() ? 0 : 1)), 0, query);
    addSelectClauses(lines, query.rows);
}

// A pivot expression without its fixed column headings: "x In (1,2)" -> "x".
std::string_view withoutColumnHeadings(std::string_view pivot)
{
    const TopLevel top(pivot);
    for (std::string_view word : {" In (", " IN ("}) {
        const std::size_t at = top.findLast(word);
        // The start given is the opening parenthesis itself. The group has to run to the end of
        // the text, so in "x In (1) & y" nothing is cut off.
        if (at != std::string_view::npos && isOneParenthesizedGroup(pivot.substr(at + word.size() - 1)))
            return pivot.substr(0, at);
    }
    return pivot;
}

void crosstabQuery(Lines& lines, Query& query)
{
    query.kind = kCrosstabQuery;
    const Column value = parseColumn(lines.takeRequired("TRANSFORM "));
    // The order of these calls is the order of the stored column rows: the value first, then the
    // row headings, the pivot column last.
    query.rows.add(makeRow(kColumnRow, value.expression, 0, value.alias));
    // The line is a temporary that lives to the end of this statement; the list holds its own
    // strings, so nothing views it afterwards.
    addColumns(selectListOf(lines.takeRequired("SELECT "), query), kRowHeadingFlag, query);
    addSelectClauses(lines, query.rows, kRowHeadingFlag);
    const std::string pivot = lines.takeRequired("PIVOT ");
    query.rows.add(makeRow(kColumnRow, pivot, kPivotFlag));
    // Access stores the pivot column as a GROUP BY row too, without its
    // fixed column headings (the rebuild leaves that row out of the text).
    query.rows.add(makeRow(kGroupByRow, std::string(withoutColumnHeadings(pivot)), kPivotFlag));
    query.withFlagRow = false;
}

// INSERT INTO target (columns) IN '...', then VALUES (...) or a select.
void appendQuery(Lines& lines, Query& query)
{
    query.kind = kAppendQuery;
    query.withFlagRow = false;
    const std::string headLine = lines.takeRequired("INSERT INTO ");
    // The database comes off first: it stands after the column list, and the test for a closing
    // parenthesis below needs the list to be at the end.
    const ExternalDatabase target = splitExternalDatabase(headLine);
    std::string_view head = target.before;
    query.type.name2 = target.path;
    query.type.expression = target.type;
    std::vector<std::string> targets;
    if (const std::size_t open = TopLevel(head).find(" ("); open != std::string_view::npos && head.ends_with(")")) {
        // For "Orders (a, b)" open is 6 and the size 13, so 4 characters from position 8 are
        // split: "a, b".
        for (std::string_view column : splitTopLevel(head.substr(open + 2, head.size() - open - 3), ", "))
            targets.emplace_back(column);
        head = head.substr(0, open);
    }
    query.type.name1 = storedName(head);

    auto targetOf = [&](std::size_t i) { return i < targets.size() ? std::optional(targets[i]) : std::nullopt; };
    // Value or column i goes to target i, so the counts must agree. Without a target list the rows
    // carry no target and any count passes.
    auto checkCount = [&](std::size_t count, std::string_view what) {
        if (!targets.empty() && targets.size() != count)
            refuse("the append names " + std::to_string(targets.size()) + " target columns for " +
                   std::to_string(count) + " " + std::string(what));
    };
    // The opening parenthesis is taken with the word, so the closing one is cut off before the
    // split: "1, 'a')" gives the items 1 and 'a'.
    if (auto values = lines.take("VALUES (")) {
        if (!values->ends_with(")"))
            refuse("the VALUES list " + shown(*values) + " is not closed");
        const std::vector<std::string_view> items = splitTopLevel(std::string_view(*values).substr(0, values->size() - 1), ", ");
        checkCount(items.size(), "values");
        for (std::size_t i = 0; i < items.size(); ++i)
            query.rows.add(makeRow(kColumnRow, std::string(items[i]), kAppendValueFlag, std::nullopt, targetOf(i)));
        return;
    }
    const SelectList list = selectListOf(lines.takeRequired("SELECT "), query);
    // How many columns a * stands for isn't known here, so it can't be paired with named targets.
    if (list.star && !targets.empty())
        refuse("the append names target columns for a select of *");
    checkCount(list.columns.size(), "columns");
    // addColumns() isn't used because each row also needs its target; the star bit it would set is
    // therefore set below.
    for (std::size_t i = 0; i < list.columns.size(); ++i)
        query.rows.add(makeRow(kColumnRow, list.columns[i].expression, 0, list.columns[i].alias, targetOf(i)));
    if (list.star)
        query.flagBits |= kSelectStarBit;
    addSelectClauses(lines, query.rows);
    query.withFlagRow = query.flagBits != 0;
}

void updateQuery(Lines& lines, Query& query)
{
    query.kind = kUpdateQuery;
    addFromRows(lines.takeRequired("UPDATE "), query.rows);
    if (auto assignments = lines.take("SET ")) {
        for (std::string_view assignment : splitTopLevel(*assignments, ", ")) {
            // The first " = " separates target and value: "[Flag] = [a] = [b]" stores the
            // expression "[a] = [b]" with the target "[Flag]", brackets kept.
            const std::size_t equals = TopLevel(assignment).find(" = ");
            if (equals == std::string_view::npos)
                refuse("the assignment " + shown(assignment) + " has no \" = \"");
            query.rows.add(makeRow(kColumnRow, std::string(assignment.substr(equals + 3)), 0, std::nullopt,
                                   std::string(assignment.substr(0, equals))));
        }
    }
    if (auto where = lines.take("WHERE "))
        query.rows.add(makeRow(kWhereRow, *where));
}

// The two halves as stored: the text before the last line that starts with
// UNION, and the rest; a trailing ORDER BY line is the union's own.
void unionQuery(std::string_view body, Query& query)
{
    query.kind = kUnionQuery;
    std::vector<std::string_view> lines = splitTopLevel(body, kNewLine);
    // Past the end until a line is found. Since isUnion() has found one in the same lines, the
    // loop replaces it before it is used as an index.
    std::size_t unionLine = lines.size();
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i].starts_with("UNION "))
            unionLine = i;
    std::optional<std::string_view> orderBy;
    if (lines.size() > unionLine + 1 && lines.back().starts_with("ORDER BY ")) {
        orderBy = lines.back().substr(9);
        // Taken out of the lines so that it isn't stored in the second half as well.
        lines.pop_back();
    }
    auto joinedLines = [&](std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t i = from; i < to; ++i)
            text += (i > from ? std::string(kNewLine) : std::string()) + std::string(lines[i]);
        return text;
    };
    std::string_view second = lines[unionLine].substr(6);
    // Without ALL is assumed first and the bit cleared when ALL follows, so the flag row tells the
    // two forms of UNION apart.
    query.flagBits |= kUnionBits | kUnionWithoutAllBit;
    if (second.starts_with("ALL ")) {
        second.remove_prefix(4);
        query.flagBits &= ~kUnionWithoutAllBit;
    }
    // Access ends the first half with the line break before UNION.
    query.rows.add(makeRow(kTableRow, joinedLines(0, unionLine) + std::string(kNewLine), std::nullopt, std::nullopt,
                           std::string(kUnionFirstPart)));
    // What follows UNION on its own line, then the lines after it with their line breaks.
    std::string secondText(second);
    if (unionLine + 1 < lines.size())
        secondText += std::string(kNewLine) + joinedLines(unionLine + 1, lines.size());
    query.rows.add(makeRow(kTableRow, secondText, std::nullopt, std::nullopt, std::string(kUnionSecondPart)));
    if (orderBy)
        for (std::string_view key : splitTopLevel(*orderBy, ", ")) {
            // Stored as in addSelectClauses: the key without DESC, the direction as the mark.
            const bool descending = key.ends_with(" DESC");
            if (descending)
                key.remove_suffix(5);
            query.rows.add(makeRow(kOrderByRow, std::string(key), std::nullopt,
                                   descending ? std::optional<std::string>(kDescendingMark) : std::nullopt));
        }
}

// Looks at the lines as unionQuery splits them, so the two agree. The first line is left out,
// since a first half has to stand before UNION, and a UNION inside parentheses starts no line of
// its own.
bool isUnion(std::string_view body)
{
    const std::vector<std::string_view> lines = splitTopLevel(body, kNewLine);
    return std::any_of(lines.begin() + 1, lines.end(), [](std::string_view line) { return line.starts_with("UNION "); });
}

using KindReader = void (*)(Lines&, Query&);

struct KindWord {
    std::string_view word;
    KindReader read;
};

// The word only picks the reader, which takes it again from its Lines. DELETE is listed without a
// blank because it may stand alone.
constexpr KindWord kKindWords[] = {
    {"SELECT ", selectQuery},      {"TRANSFORM ", crosstabQuery}, {"INSERT INTO ", appendQuery},
    {"UPDATE ", updateQuery},      {"DELETE", deleteQuery},
};

void addParameterRows(std::string_view declarations, RowSet& rows)
{
    for (std::string_view declaration : splitTopLevel(declarations, ", ")) {
        // The last top-level blank separates name and type, so the blank in "[Start Date]
        // DateTime" that lies inside the brackets doesn't count.
        const std::size_t space = TopLevel(declaration).findLast(" ");
        if (space == std::string_view::npos)
            refuse("the parameter " + shown(declaration) + " has no type");
        std::string_view type = declaration.substr(space + 1);
        std::optional<std::int32_t> size;
        if (type.starts_with("Text(") && type.ends_with(")")) {
            const std::string_view digits = type.substr(5, type.size() - 6);
            // Nine digits at most, up to 999999999, fit an int, so std::stoi below can't fail for
            // lack of range.
            if (digits.empty() || digits.size() > 9 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                refuse("the parameter " + shown(declaration) + " has an odd Text size");
            size = std::stoi(std::string(digits));
            type = "Text";
        }
        const auto* code = std::find_if(std::begin(kParameterTypes), std::end(kParameterTypes),
                                        [&](const CodeName& entry) { return entry.name == type; });
        if (code == std::end(kParameterTypes))
            refuse("the parameter " + shown(declaration) + " has a type the engine doesn't know");
        QueryRow row = makeRow(kParameterRow, std::nullopt, code->code,
                               storedParameterName(declaration.substr(0, space)));
        // "Text(50)" puts 50 here; Text without a size leaves it unset.
        if (size && code->code == kTextParameterType)
            row.extra = *size;
        rows.add(std::move(row));
    }
}

// A text in the engine's clause form, split into its rows.
Query splitClauses(std::string_view text)
{
    Query query;
    if (text.starts_with("PARAMETERS ")) {
        // The end of the whole text was cut off before the call, so the first top-level ending
        // found here is that of the PARAMETERS line. A ";" inside a bracketed name doesn't count.
        const std::size_t at = TopLevel(text).find(kTextEnd);
        if (at == std::string_view::npos)
            refuse("the PARAMETERS line has no \";\" at its end");
        addParameterRows(text.substr(11, at - 11), query.rows);
        text.remove_prefix(at + kTextEnd.size());
    }
    constexpr std::string_view kOwnerAccess = "\r\nWITH OWNERACCESS OPTION";
    // Taken off before the text is split: it is no clause word, so Lines would add it to the last
    // clause as a continuation.
    if (text.ends_with(kOwnerAccess)) {
        query.flagBits |= kOwnerAccessBit;
        text.remove_suffix(kOwnerAccess.size());
    }
    // Asked before the kinds are compared, because a union starts with SELECT too and would go to
    // selectQuery.
    if (isUnion(text)) {
        unionQuery(text, query);
        return query;
    }
    Lines lines(text);
    const auto* kind = std::find_if(std::begin(kKindWords), std::end(kKindWords),
                                    [&](const KindWord& entry) { return text.starts_with(entry.word); });
    if (kind == std::end(kKindWords))
        refuse("the text starts with " + shown(text) + ", which is no kind of saved query");
    kind->read(lines, query);
    lines.expectEnd();
    return query;
}

// Compares the first word as a whole and in any case, after leading blanks and control characters:
// " create table" counts, "CREATED" doesn't.
bool isDataDefinition(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    const std::size_t end = std::min(text.find_first_of(" \t\r\n("), text.size());
    const std::string_view word = text.substr(0, end);
    return equalsIgnoringAsciiCase(word, "CREATE") || equalsIgnoringAsciiCase(word, "ALTER") ||
           equalsIgnoringAsciiCase(word, "DROP");
}

// Pass-through and data-definition queries: the text whole in the type row.
Query storedText(std::string_view sql, std::string_view connect)
{
    Query query;
    query.withFlagRow = false;
    query.type.expression = std::string(sql);
    // With a connect string even a CREATE is a pass-through query, since the text is then meant
    // for the other database.
    if (connect.empty() && isDataDefinition(sql)) {
        query.kind = kDataDefinitionQuery;
    } else {
        query.kind = kPassThroughQuery;
        query.type.name1 = std::string(connect.empty() ? kDefaultConnect : connect);
    }
    return query;
}

// The start and end rows are added last and still stored first, as RowSet sorts by attribute. The
// rows are moved out of `query`; its kind stays usable afterwards.
std::vector<QueryRow> rowsOf(Query& query)
{
    query.rows.add(makeRow(kStartRow, std::nullopt, 0));
    query.rows.add(makeRow(kEndRow));
    query.type.flag = query.kind;
    query.rows.add(query.type);
    if (query.withFlagRow || query.flagBits != 0)
        query.rows.add(makeRow(kFlagRow, std::nullopt, query.flagBits, query.topCount));
    return std::move(query.rows).stored();
}

std::int32_t objectFlagsOf(int kind)
{
    for (const KindFlags& entry : kObjectFlags)
        if (entry.kind == kind)
            return entry.objectFlags;
    return 0;
}

// Where the text the rows give back first differs from the text given.
std::string difference(std::string_view given, std::string_view rebuilt)
{
    // Where one text is the start of the other, the shorter one is shown as "".
    std::size_t at = 0;
    while (at < given.size() && at < rebuilt.size() && given[at] == rebuilt[at])
        ++at;
    return "the rows would give back " + shown(rebuilt.substr(at)) + " where the text has " + shown(given.substr(at));
}

} // namespace

// Splits the text, then rebuilds it from the rows and accepts them only when the result equals the
// text to the byte. The readers above may therefore pass on what they don't recognize: whatever
// the rows can't hold shows up in that comparison. On failure no rows are given.
QueryRowsFromSql queryRowsFromSql(std::string_view sql, std::string_view connect)
{
    QueryRowsFromSql result;
    if (sql.empty()) {
        result.failure = {support::FailureKind::NotHeld, "the query has no text"};
        return result;
    }
    Query query;
    try {
        // The other texts are stored whole: one with a connect string, a data definition even if
        // it ends like a clause text, and one without the engine's ending, which becomes a
        // pass-through query.
        const bool clauseForm = connect.empty() && sql.ends_with(kTextEnd) && !isDataDefinition(sql);
        query = clauseForm ? splitClauses(sql.substr(0, sql.size() - kTextEnd.size())) : storedText(sql, connect);
    } catch (const SplitError& error) {
        result.failure = {support::FailureKind::NotHeld,
                          "its text can't be split into the engine's query rows: " + error.why};
        return result;
    } catch (const std::exception& error) { // a part the split did not foresee
        result.failure = {support::FailureKind::NotHeld,
                          std::string("its text can't be split into the engine's query rows: ") + error.what()};
        return result;
    }
    std::vector<QueryRow> rows = rowsOf(query);
    // Made from the very rows that are returned, order bytes included, so the comparison covers
    // their order too.
    const std::string rebuilt = schema::rebuildQuerySql(rows);
    if (rebuilt != sql) {
        result.failure = {support::FailureKind::NotHeld,
                          "its text can't be stored as the engine's query rows: " + difference(sql, rebuilt)};
        return result;
    }
    result.rows = std::move(rows);
    result.objectFlags = objectFlagsOf(query.kind);
    return result;
}

} // namespace kelvara::jetwriter
