// How MSysQueries describes a query: one row per piece, told apart by the
// Attribute column. The type row (1) gives the kind of query in Flag; the
// flag row (3) carries DISTINCT, TOP and the like; tables (5), columns (6),
// joins (7), sort keys (11) and the other clauses follow as rows of their own.
// Nothing here trusts the rows to be complete or consistent: a missing or
// unreadable piece is left out of the text, never made up.
#include "schema/query_sql.h"

#include "schema/query_row_codes.h"

#include "schema/snapshot.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>

namespace kelvara::schema {

namespace {

using namespace query_rows;

constexpr std::string_view kNewLine = "\r\n";

template <std::size_t N>
std::string_view nameOfCode(const CodeName (&table)[N], int code)
{
    for (const CodeName& entry : table)
        if (entry.code == code)
            return entry.name;
    return {};
}

// A text column that holds something; NULL and the empty text both count as
// nothing to write.
const std::string* present(const std::optional<std::string>& value)
{
    return value && !value->empty() ? &*value : nullptr;
}

int flagOf(const QueryRow* row)
{
    return row && row->flag ? *row->flag : 0;
}

bool hasBits(const QueryRow* row, int bits)
{
    return (flagOf(row) & bits) != 0;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += separator;
        text += items[i];
    }
    return text;
}

// ---- Brackets around names ------------------------------------------------

bool isPlainNameCharacter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isBracketed(std::string_view name)
{
    return name.size() >= 2 && name.front() == '[' && name.back() == ']';
}

std::string inBrackets(std::string_view name)
{
    if (isBracketed(name))
        return std::string(name);
    return "[" + std::string(name) + "]";
}

// A name is bracketed when it holds anything but ASCII letters, digits and
// underscores (a space, punctuation, any non-ASCII letter), unless it already is.
std::string quotedName(std::string_view name)
{
    for (unsigned char c : name)
        if (!isPlainNameCharacter(c))
            return inBrackets(name);
    return std::string(name);
}

// A possibly qualified name (Table.Column): each part on its own. Dots inside
// brackets belong to the part; empty parts at the end are dropped.
std::string quotedIdentifier(std::string_view identifier)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    bool inBracket = false;
    for (std::size_t i = 0; i < identifier.size(); ++i) {
        const char c = identifier[i];
        if (c == '[')
            inBracket = true;
        else if (c == ']')
            inBracket = false;
        else if (c == '.' && !inBracket) {
            parts.push_back(identifier.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(identifier.substr(start));
    while (parts.size() > 1 && parts.back().empty())
        parts.pop_back();

    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += '.';
        text += quotedName(parts[i]);
    }
    return text;
}

// A parameter's name as PARAMETERS declares it: a plain identifier (a letter
// or "_" first, then letters, digits and "_") bare, any other name in
// brackets, each "!"-separated part on its own, as in
// [Forms]![Sales by Year Dialog]![BeginningDate].
std::string parameterName(std::string_view name)
{
    const bool plain = !name.empty() && !(name.front() >= '0' && name.front() <= '9') &&
                       std::all_of(name.begin(), name.end(), [](char c) { return isPlainNameCharacter(c); });
    if (plain)
        return std::string(name);
    std::string text;
    std::size_t start = 0;
    bool inBracket = false;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        const char c = i < name.size() ? name[i] : '!';
        if (c == '[')
            inBracket = true;
        else if (c == ']')
            inBracket = false;
        else if (c == '!' && (!inBracket || i == name.size())) {
            if (start > 0)
                text += '!';
            text += inBrackets(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return text;
}

std::string aliasSuffix(const std::optional<std::string>& alias)
{
    if (const std::string* name = present(alias))
        return " AS " + quotedName(*name);
    return {};
}

// ---- The rows of one query, by attribute ---------------------------------

class QueryRows {
public:
    explicit QueryRows(const std::vector<QueryRow>& rows)
    {
        for (const QueryRow& row : rows)
            byAttribute_[row.attribute].push_back(&row);
    }

    const std::vector<const QueryRow*>& all(int attribute) const
    {
        static const std::vector<const QueryRow*> none;
        const auto found = byAttribute_.find(attribute);
        return found == byAttribute_.end() ? none : found->second;
    }

    // The first row of an attribute that occurs once; a second one is
    // inconsistent and ignored.
    const QueryRow* first(int attribute) const
    {
        const auto& rows = all(attribute);
        return rows.empty() ? nullptr : rows.front();
    }

    // Nothing but the start and end rows every query has.
    bool describesNothing() const
    {
        for (const auto& [attribute, rows] : byAttribute_)
            if (attribute != kStartRow && attribute != kEndRow)
                return false;
        return true;
    }

    const QueryRow* flagRow() const { return first(kFlagRow); }
    const QueryRow* typeRow() const { return first(kTypeRow); }

    int kind() const
    {
        const QueryRow* type = typeRow();
        return type && type->flag ? *type->flag : kSelectQuery;
    }

private:
    std::map<int, std::vector<const QueryRow*>> byAttribute_;
};

using RowFilter = bool (*)(const QueryRow&);

bool anyRow(const QueryRow&)
{
    return true;
}

std::vector<const QueryRow*> filtered(const std::vector<const QueryRow*>& rows, RowFilter keep)
{
    std::vector<const QueryRow*> kept;
    for (const QueryRow* row : rows)
        if (keep(*row))
            kept.push_back(row);
    return kept;
}

// ---- FROM: tables and the joins between them -----------------------------

// One item of the FROM list: a table (query, alias, derived table) or a join
// of two items.
struct TableSource {
    std::string text; // a table as written
    std::string key;  // the name joins refer to it by: its alias, else its name
    std::string_view joinWords;
    std::unique_ptr<TableSource> left;
    std::unique_ptr<TableSource> right;
    std::vector<std::string> conditions; // ON conditions, in the order written

    bool isJoin() const { return left != nullptr; }

    bool contains(std::string_view table) const
    {
        if (isJoin())
            return left->contains(table) || right->contains(table);
        return sameObjectName(key, table);
    }

    void write(std::string& out, bool topLevel) const
    {
        if (!isJoin()) {
            out += text;
            return;
        }
        if (!topLevel)
            out += '(';
        left->write(out, false);
        out += joinWords;
        right->write(out, false);
        out += " ON ";
        if (conditions.size() > 1)
            out += '(';
        out += joined(conditions, ") AND (");
        if (conditions.size() > 1)
            out += ')';
        if (!topLevel)
            out += ')';
    }
};

std::unique_ptr<TableSource> simpleTable(std::string text, std::string key)
{
    auto table = std::make_unique<TableSource>();
    table->text = std::move(text);
    table->key = std::move(key);
    return table;
}

// A table row: Expression, when present, is a database path or a derived
// table written in brackets before the dot; Name1 the table; Name2 its alias.
std::unique_ptr<TableSource> tableOfRow(const QueryRow& row)
{
    const std::string* source = present(row.expression);
    const std::string* name = present(row.name1);
    if (!source && !name)
        return nullptr;
    std::string text;
    if (source)
        text = inBrackets(*source) + ".";
    if (name)
        text += quotedIdentifier(*name);
    text += aliasSuffix(row.name2);
    const std::string* alias = present(row.name2);
    return simpleTable(std::move(text), alias ? *alias : name ? *name : std::string());
}

// The position of the first item that holds the named table, or
// sources.size() when none does.
std::size_t sourceHolding(const std::vector<std::unique_ptr<TableSource>>& sources, std::string_view table)
{
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (sources[i]->contains(table))
            return i;
    return sources.size();
}

// Adds one join row to the FROM items. Each side is the item that holds the
// named table (a table the table rows don't list is taken by its name); when
// both sides already sit in one join of the same kind, the condition joins
// that one. An unreadable join (no names, no condition, an unknown kind, or a
// kind at odds with the join already there) is left out.
void addJoin(std::vector<std::unique_ptr<TableSource>>& sources, const QueryRow& row)
{
    const std::string* fromName = present(row.name1);
    const std::string* toName = present(row.name2);
    const std::string* condition = present(row.expression);
    const std::string_view joinWords = nameOfCode(kJoinTypes, flagOf(&row));
    if (!fromName || !toName || !condition || joinWords.empty())
        return;

    const std::size_t fromIndex = sourceHolding(sources, *fromName);
    const std::size_t toIndex = sourceHolding(sources, *toName);
    if (fromIndex != sources.size() && fromIndex == toIndex) {
        TableSource& existing = *sources[fromIndex];
        // Conditions on a pair already joined are written newest first.
        if (existing.isJoin() && existing.joinWords == joinWords)
            existing.conditions.insert(existing.conditions.begin(), *condition);
        return;
    }

    auto takeOrName = [&](std::size_t index, const std::string& name) {
        if (index == sources.size())
            return simpleTable(quotedIdentifier(name), name);
        return std::move(sources[index]);
    };
    auto join = std::make_unique<TableSource>();
    join->left = takeOrName(fromIndex, *fromName);
    join->right = takeOrName(toIndex, *toName);
    join->joinWords = joinWords;
    join->conditions.push_back(*condition);

    std::vector<std::unique_ptr<TableSource>> remaining;
    for (auto& source : sources)
        if (source)
            remaining.push_back(std::move(source));
    remaining.push_back(std::move(join));
    sources = std::move(remaining);
}

std::vector<std::string> fromItems(const QueryRows& rows)
{
    std::vector<std::unique_ptr<TableSource>> sources;
    for (const QueryRow* row : rows.all(kTableRow))
        if (auto table = tableOfRow(*row))
            sources.push_back(std::move(table));
    for (const QueryRow* row : rows.all(kJoinRow))
        addJoin(sources, *row);

    std::vector<std::string> items;
    for (const auto& source : sources) {
        std::string text;
        source->write(text, true);
        items.push_back(std::move(text));
    }
    return items;
}

// " IN 'path' [type]" of a table or query in another database: the path
// always (empty when there is only a type), the type when given.
std::string externalDatabase(const std::optional<std::string>& path, const std::optional<std::string>& type)
{
    const std::string* pathText = present(path);
    const std::string* typeText = present(type);
    if (!pathText && !typeText)
        return {};
    std::string text = " IN '" + (pathText ? *pathText : std::string()) + "'";
    if (typeText)
        text += " [" + *typeText + "]";
    return text;
}

std::string fromDatabase(const QueryRows& rows)
{
    const QueryRow* remote = rows.first(kRemoteDatabaseRow);
    return remote ? externalDatabase(remote->name1, remote->expression) : std::string();
}

// ---- The clauses ----------------------------------------------------------

std::string parametersLine(const QueryRows& rows)
{
    std::vector<std::string> declarations;
    for (const QueryRow* row : rows.all(kParameterRow)) {
        const std::string* name = present(row->name1);
        const std::string_view type = nameOfCode(kParameterTypes, flagOf(row));
        if (!name || type.empty())
            continue;
        std::string declaration = parameterName(*name) + " " + std::string(type);
        if (flagOf(row) == kTextParameterType && row->extra && *row->extra > 0)
            declaration += "(" + std::to_string(*row->extra) + ")";
        declarations.push_back(std::move(declaration));
    }
    if (declarations.empty())
        return {};
    return "PARAMETERS " + joined(declarations, ", ") + ";" + std::string(kNewLine);
}

// DISTINCT or DISTINCTROW, then TOP n [PERCENT].
std::string selectPredicate(const QueryRows& rows)
{
    const QueryRow* flags = rows.flagRow();
    std::vector<std::string> words;
    if (hasBits(flags, kDistinctBit))
        words.emplace_back("DISTINCT");
    else if (hasBits(flags, kDistinctRowBit))
        words.emplace_back("DISTINCTROW");
    if (hasBits(flags, kTopBit)) {
        if (const std::string* count = present(flags->name1)) {
            words.push_back("TOP " + *count);
            if (hasBits(flags, kPercentBit))
                words.emplace_back("PERCENT");
        }
    }
    return joined(words, " ");
}

std::string expressionWithAlias(const QueryRow& row)
{
    return *row.expression + aliasSuffix(row.name1);
}

std::string selectList(const QueryRows& rows, RowFilter keep)
{
    std::vector<std::string> columns;
    for (const QueryRow* row : filtered(rows.all(kColumnRow), keep))
        if (present(row->expression))
            columns.push_back(expressionWithAlias(*row));
    if (hasBits(rows.flagRow(), kSelectStarBit))
        columns.emplace_back("*");
    return joined(columns, ", ");
}

std::vector<std::string> expressionsOf(const std::vector<const QueryRow*>& rows)
{
    std::vector<std::string> expressions;
    for (const QueryRow* row : rows)
        if (const std::string* expression = present(row->expression))
            expressions.push_back(*expression);
    return expressions;
}

std::string listClause(std::string_view keyword, const std::vector<std::string>& items)
{
    if (items.empty())
        return {};
    return std::string(kNewLine) + std::string(keyword) + joined(items, ", ");
}

std::string expressionClause(std::string_view keyword, const QueryRow* row)
{
    if (!row)
        return {};
    if (const std::string* expression = present(row->expression))
        return std::string(kNewLine) + std::string(keyword) + *expression;
    return {};
}

std::string orderByClause(const QueryRows& rows)
{
    std::vector<std::string> keys;
    for (const QueryRow* row : rows.all(kOrderByRow)) {
        const std::string* expression = present(row->expression);
        if (!expression)
            continue;
        std::string key = *expression;
        if (row->name1 && equalsIgnoringAsciiCase(*row->name1, kDescendingMark))
            key += " DESC";
        keys.push_back(std::move(key));
    }
    return listClause("ORDER BY ", keys);
}

std::string fromClause(const QueryRows& rows)
{
    const std::vector<std::string> items = fromItems(rows);
    if (items.empty())
        return {};
    return std::string(kNewLine) + "FROM " + joined(items, ", ") + fromDatabase(rows);
}

// Which column and GROUP BY rows a kind of query writes in its select part.
struct SelectPart {
    bool withSelectWord = true;
    RowFilter columns = anyRow;
    RowFilter groups = anyRow;
    std::string into; // " INTO table" of a make-table query
};

// The select part shared by select, make-table, append, delete and crosstab
// queries: the column list, then FROM, WHERE, GROUP BY, HAVING and ORDER BY.
std::string selectText(const QueryRows& rows, const SelectPart& part)
{
    std::string text;
    if (part.withSelectWord) {
        text = "SELECT ";
        const std::string predicate = selectPredicate(rows);
        if (!predicate.empty())
            text += predicate + " ";
    }
    text += selectList(rows, part.columns);
    text += part.into;
    text += fromClause(rows);
    text += expressionClause("WHERE ", rows.first(kWhereRow));
    text += listClause("GROUP BY ", expressionsOf(filtered(rows.all(kGroupByRow), part.groups)));
    text += expressionClause("HAVING ", rows.first(kHavingRow));
    text += orderByClause(rows);
    return text;
}

// ---- One function per kind of query --------------------------------------

std::string selectQueryText(const QueryRows& rows)
{
    return selectText(rows, {});
}

// The target table and its database come from the type row.
std::string targetTable(const QueryRows& rows)
{
    const QueryRow* type = rows.typeRow();
    std::string text;
    if (const std::string* table = type ? present(type->name1) : nullptr)
        text = quotedIdentifier(*table);
    return text;
}

std::string targetDatabase(const QueryRows& rows)
{
    const QueryRow* type = rows.typeRow();
    return type ? externalDatabase(type->name2, type->expression) : std::string();
}

std::string makeTableQueryText(const QueryRows& rows)
{
    SelectPart part;
    const std::string table = targetTable(rows);
    if (!table.empty())
        part.into = " INTO " + table + targetDatabase(rows);
    return selectText(rows, part);
}

bool isAppendValue(const QueryRow& row)
{
    return (flagOf(&row) & kAppendValueBit) != 0;
}

bool isAppendSelectColumn(const QueryRow& row)
{
    return !isAppendValue(row);
}

// INSERT INTO table (columns), then VALUES (...) or the select part. Every
// column row naming a target column (Name2) gives one of the columns.
std::string appendQueryText(const QueryRows& rows)
{
    std::string text = "INSERT INTO " + targetTable(rows);
    std::vector<std::string> targets;
    for (const QueryRow* row : rows.all(kColumnRow))
        if (const std::string* column = present(row->name2))
            targets.push_back(quotedIdentifier(*column));
    if (!targets.empty())
        text += " (" + joined(targets, ", ") + ")";
    text += targetDatabase(rows);
    text += kNewLine;

    const std::vector<std::string> values = expressionsOf(filtered(rows.all(kColumnRow), isAppendValue));
    if (!values.empty()) {
        text += "VALUES (" + joined(values, ", ") + ")";
        return text;
    }
    SelectPart part;
    part.columns = isAppendSelectColumn;
    return text + selectText(rows, part);
}

// UPDATE tables SET column = value, ... WHERE.
std::string updateQueryText(const QueryRows& rows)
{
    std::string text = "UPDATE " + joined(fromItems(rows), ", ") + fromDatabase(rows);
    std::vector<std::string> assignments;
    for (const QueryRow* row : rows.all(kColumnRow)) {
        const std::string* column = present(row->name2);
        const std::string* value = present(row->expression);
        if (column && value)
            assignments.push_back(quotedIdentifier(*column) + " = " + *value);
    }
    text += listClause("SET ", assignments);
    text += expressionClause("WHERE ", rows.first(kWhereRow));
    return text;
}

std::string deleteQueryText(const QueryRows& rows)
{
    SelectPart part;
    part.withSelectWord = false;
    return "DELETE " + selectText(rows, part);
}

bool isTransformColumn(const QueryRow& row)
{
    return (flagOf(&row) & (kPivotBit | kRowHeadingBit)) == 0;
}

bool isRowHeading(const QueryRow& row)
{
    return (flagOf(&row) & kRowHeadingBit) != 0;
}

bool isPivotColumn(const QueryRow& row)
{
    return (flagOf(&row) & kPivotBit) != 0;
}

const QueryRow* firstWithExpression(const std::vector<const QueryRow*>& rows)
{
    for (const QueryRow* row : rows)
        if (present(row->expression))
            return row;
    return nullptr;
}

// TRANSFORM value, the select part of the row headings, PIVOT column.
std::string crosstabQueryText(const QueryRows& rows)
{
    std::string text;
    if (const QueryRow* transform = firstWithExpression(filtered(rows.all(kColumnRow), isTransformColumn)))
        text = "TRANSFORM " + expressionWithAlias(*transform) + std::string(kNewLine);
    SelectPart part;
    part.columns = isRowHeading;
    part.groups = isRowHeading;
    text += selectText(rows, part);
    if (const QueryRow* pivot = firstWithExpression(filtered(rows.all(kColumnRow), isPivotColumn)))
        text += std::string(kNewLine) + "PIVOT " + *pivot->expression;
    return text;
}

bool isSpaceOrControl(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// A union half as written: without surrounding blanks, each run of line
// breaks one CR LF.
std::string cleanedUnionPart(std::string_view part)
{
    while (!part.empty() && isSpaceOrControl(part.front()))
        part.remove_prefix(1);
    while (!part.empty() && isSpaceOrControl(part.back()))
        part.remove_suffix(1);
    std::string text;
    for (std::size_t i = 0; i < part.size();) {
        if (part[i] == '\r' || part[i] == '\n') {
            while (i < part.size() && (part[i] == '\r' || part[i] == '\n'))
                ++i;
            text += kNewLine;
        } else {
            text += part[i++];
        }
    }
    return text;
}

std::optional<std::string> unionPart(const QueryRows& rows, std::string_view id)
{
    for (const QueryRow* row : rows.all(kTableRow))
        if (row->name2 && *row->name2 == id && present(row->expression))
            return cleanedUnionPart(*row->expression);
    return std::nullopt;
}

// The two stored halves, "UNION" or "UNION ALL" between them, and the
// union's own ORDER BY. A missing half is left out.
std::string unionQueryText(const QueryRows& rows)
{
    const std::optional<std::string> first = unionPart(rows, kUnionFirstPart);
    const std::optional<std::string> second = unionPart(rows, kUnionSecondPart);
    std::string text;
    if (first && second) {
        text = *first + std::string(kNewLine) + "UNION ";
        if (!hasBits(rows.flagRow(), kUnionWithoutAllBit))
            text += "ALL ";
        text += *second;
    } else if (first || second) {
        text = first ? *first : *second;
    } else {
        return {};
    }
    return text + orderByClause(rows);
}

// Pass-through and data-definition queries: the type row's text, unchanged.
std::string storedQueryText(const QueryRows& rows)
{
    const QueryRow* type = rows.typeRow();
    return type && type->expression ? *type->expression : std::string();
}

using BodyWriter = std::string (*)(const QueryRows&);

struct KindRule {
    int kind;
    BodyWriter body;
    bool storedText; // given as stored: no PARAMETERS, no closing ";"
};

constexpr KindRule kKindRules[] = {
    {kSelectQuery, selectQueryText, false},
    {kMakeTableQuery, makeTableQueryText, false},
    {kAppendQuery, appendQueryText, false},
    {kUpdateQuery, updateQueryText, false},
    {kDeleteQuery, deleteQueryText, false},
    {kCrosstabQuery, crosstabQueryText, false},
    {kDataDefinitionQuery, storedQueryText, true},
    {kPassThroughQuery, storedQueryText, true},
    {kUnionQuery, unionQueryText, false},
};

// An unknown kind is written as the select its rows describe.
const KindRule& ruleForKind(int kind)
{
    for (const KindRule& rule : kKindRules)
        if (rule.kind == kind)
            return rule;
    return kKindRules[0];
}

} // namespace

bool isPassThroughQuery(const std::vector<QueryRow>& rows)
{
    return QueryRows(rows).kind() == kPassThroughQuery;
}

std::string rebuildQuerySql(const std::vector<QueryRow>& rows)
{
    const QueryRows queryRows(rows);
    if (queryRows.describesNothing())
        return {};
    const KindRule& rule = ruleForKind(queryRows.kind());
    if (rule.storedText)
        return rule.body(queryRows);

    std::string body = rule.body(queryRows);
    if (body.empty())
        return {};
    std::string text = parametersLine(queryRows) + body;
    if (hasBits(queryRows.flagRow(), kOwnerAccessBit))
        text += std::string(kNewLine) + "WITH OWNERACCESS OPTION";
    text += ";";
    text += kNewLine;
    return text;
}

} // namespace kelvara::schema
