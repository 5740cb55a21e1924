// The SQL generator: the document dialects (MS Access, SQL Server).
#include "sqlgen/sqlgen.h"

#include "schema/object_lookup.h"
#include "sqlgen/complex_tables.h"
#include "sqlgen/engine_script.h"
#include "sqlgen/jet_expression.h"
#include "sqlgen/sql_names.h"

#include <cstdint>

namespace kelvara::sqlgen {
namespace {

using schema::Field;
using schema::Index;

// ---- One expression, one statement ---------------------------------------------
//
// Stored text goes into the document dialects as it is, so it must not be
// able to end its clause or statement early: outside its string ('...'),
// quoted-name ("...") and bracketed-name ([...]) literals it may hold no
// ";", no comment marker and no unbalanced parenthesis.

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// allowLines: CR, LF and tab may stand anywhere and one ";" may end the text.
bool scanOneUnit(std::string_view text, bool allowLines)
{
    int depth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (isControl(c) && !(allowLines && (c == '\r' || c == '\n' || c == '\t')))
            return false;
        if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            std::size_t j = i + 1;
            for (;; ++j) {
                if (j >= text.size())
                    return false; // not closed
                if (isControl(text[j]) && !(allowLines && (text[j] == '\r' || text[j] == '\n' || text[j] == '\t')))
                    return false;
                if (text[j] == close) {
                    if (j + 1 < text.size() && text[j + 1] == close) {
                        ++j; // doubled: part of the literal
                        continue;
                    }
                    break;
                }
            }
            i = j + 1;
            continue;
        }
        if (c == ']')
            return false;
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth < 0)
            return false;
        else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-')
            return false;
        else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*')
            return false;
        else if (c == ';') {
            if (!allowLines)
                return false;
            const std::size_t rest = text.find_first_not_of(" \t\r\n", i + 1);
            if (rest != std::string_view::npos)
                return false;
        }
        ++i;
    }
    return depth == 0;
}

// Whether any line's first word is GO (a batch separator of SQL Server's
// command-line tools), wherever the line stands.
bool hasBatchSeparatorLine(std::string_view text)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        const auto first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            line.remove_prefix(first);
            if (line.size() >= 2 && (line[0] == 'G' || line[0] == 'g') && (line[1] == 'O' || line[1] == 'o') &&
                (line.size() == 2 || line[2] == ' ' || line[2] == '\t'))
                return true;
        }
        start = end + 1;
    }
    return false;
}

// The SQL of a query without the NUL that pass-through and data-definition
// queries store at its end.
std::string_view withoutTrailingNul(std::string_view sql)
{
    while (!sql.empty() && sql.back() == '\0')
        sql.remove_suffix(1);
    return sql;
}

// ---- Appending the pieces ----------------------------------------------------
//
// The rules below append to the text under construction; the functions of
// the same names at the end of this file return the same text as a string.

void appendQuoted(std::string& out, const DialectDescription& dialect, std::string_view name)
{
    appendSqlIdentifier(out, name, dialect.openQuote, dialect.closeQuote);
}

// The size written in parentheses (none when not above 0). A field's Size
// is taken as a 16-bit integer.
int typeSize(const SqlTypeRow& type, const Field& field)
{
    switch (type.sizeKind) {
    case TypeSize::Fixed: return type.size;
    case TypeSize::FieldSize: return static_cast<std::int16_t>(field.size);
    default: return 0;
    }
}

bool isIdentity(const Field& field)
{
    return field.type == schema::dbLong && (field.attributes & schema::dbAutoIncrField) != 0;
}

void appendColumnType(std::string& out, const DialectDescription& dialect, const Field& field, bool keyColumn)
{
    const SqlTypeRow& type = typeRowFor(dialect, field.type, isIdentity(field));
    out.append(type.name);
    if (const int size = typeSize(type, field); size > 0) {
        out += '(';
        out += std::to_string(size);
        out += ')';
    }
    // An identity or key column can't hold nulls.
    const bool notNull = field.required || keyColumn || isIdentity(field);
    if (dialect.nullability == Nullability::NullOrNotNull)
        out.append(notNull ? " NOT NULL" : " NULL");
    if (!field.defaultValue.empty() && IsOneExpression(field.defaultValue)) {
        out.append(" DEFAULT ");
        out.append(field.defaultValue);
    }
}

std::string_view trimSpaces(std::string_view s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

void appendIndexColumnList(std::string& out, const DialectDescription& dialect, std::string_view s)
{
    while (!trimSpaces(s).empty()) {
        std::string_view element;
        if (const auto semicolon = s.find(';'); semicolon != std::string_view::npos) {
            element = s.substr(0, semicolon);
            s.remove_prefix(semicolon + 1);
        } else {
            element = s;
            s = {};
        }
        element = trimSpaces(element);
        if (element.empty())
            continue;

        std::string_view order = " Asc";
        if (element.front() == '+') {
            element.remove_prefix(1);
        } else if (element.front() == '-') {
            order = " Desc";
            element.remove_prefix(1);
        }
        appendQuoted(out, dialect, element);
        out.append(order);
        if (!trimSpaces(s).empty())
            out += ',';
    }
}

bool isKeyConstraint(const DialectDescription& dialect, const Index& index)
{
    return dialect.keysAsConstraints && IsKeyConstraint(index);
}

void appendKeyConstraint(std::string& out, const DialectDescription& dialect, const Index& index,
                         std::string_view name)
{
    out.append("CONSTRAINT ");
    appendQuoted(out, dialect, name);
    out += ' ';
    out.append(index.primary ? "PRIMARY KEY CLUSTERED " : "UNIQUE ");
    out.append(" (");
    appendIndexColumnList(out, dialect, index.fields);
    out.append(") ");
}

void appendCreateIndex(std::string& out, const DialectDescription& dialect, const Index& index,
                       std::string_view tableName)
{
    out.append(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ");
    appendQuoted(out, dialect, index.name);
    out.append(" ON ");
    appendQuoted(out, dialect, tableName);
    out.append(" (");
    appendIndexColumnList(out, dialect, index.fields);
    out.append(") ");
    if (dialect.indexWithClause) {
        if (index.primary)
            out.append("WITH PRIMARY");
        else if (index.required)
            out.append("WITH DISALLOW NULL");
        else
            out.append("WITH IGNORE NULL");
    }
    out += ';';
}

// A comment line; control characters (a description or a stored text may
// hold line breaks) become spaces so the comment stays one line.
void appendCommentLine(std::string& out, const DialectDescription& dialect, std::string_view text)
{
    const std::size_t start = out.size();
    out.append("-- ");
    out.append(text);
    for (std::size_t i = start; i < out.size(); ++i)
        if (isControl(out[i]))
            out[i] = ' ';
    out.append(dialect.lineEnd);
}

// A comment line for an object that could not be read.
void appendUnreadObjectComment(std::string& out, const DialectDescription& dialect, std::string_view kind,
                               std::string_view name, std::string_view error)
{
    std::string text(kind);
    text += ' ';
    appendQuoted(text, dialect, name);
    text.append(" could not be read: ");
    text.append(error);
    appendCommentLine(out, dialect, text);
}

// Whether field position f is a column of the table's primary key.
bool isPrimaryKeyColumn(const schema::TableDef& table, const Field& field)
{
    for (const Index& index : table.indexes) {
        if (!index.primary || index.foreign)
            continue;
        std::string_view s = index.fields;
        while (!s.empty()) {
            const auto semicolon = s.find(';');
            std::string_view element = trimSpaces(s.substr(0, semicolon));
            s = semicolon == std::string_view::npos ? std::string_view() : s.substr(semicolon + 1);
            if (!element.empty() && (element.front() == '+' || element.front() == '-'))
                element.remove_prefix(1);
            if (schema::sameObjectName(element, field.name))
                return true;
        }
    }
    return false;
}

// The block of one table; the description of a failed read goes to
// readError (left alone when the table was read). constraintNames holds the
// key constraint names earlier tables of the run have used.
void appendTableBlock(std::string& out, const DialectDescription& dialect, const schema::ObjectLookup& objects,
                      const selection::SelectionState& selection, std::size_t t, std::string& readError,
                      NameRegistry& constraintNames)
{
    const std::string_view lineEnd = dialect.lineEnd;
    const std::string& name = selection.entries[t].name;
    const schema::TableDef* table = objects.findTableDef(name);
    if (!table || table->readFailed()) {
        readError = table ? table->error : schema::itemNotFoundDescription("table", name);
        appendUnreadObjectComment(out, dialect, "Table", name, readError);
        return;
    }

    // Defaults that can't go in as they are, said before the statement.
    for (std::size_t f = 0; f < table->fields.size(); ++f) {
        const Field& field = table->fields[f];
        if (!selection.fieldIncluded(t, f) || field.defaultValue.empty() || IsOneExpression(field.defaultValue))
            continue;
        std::string text;
        appendQuoted(text, dialect, name);
        text += '.';
        appendQuoted(text, dialect, field.name);
        text.append(": default left out, it is not one expression: ");
        text.append(field.defaultValue);
        appendCommentLine(out, dialect, text);
    }

    out.append("CREATE TABLE ");
    appendQuoted(out, dialect, name);
    out.append(" (");
    out.append(lineEnd);

    // Column lines: the terminator depends on whether another included
    // field follows, so each line is finished when the next one starts.
    bool columnOpen = false;
    for (std::size_t f = 0; f < table->fields.size(); ++f) {
        if (!selection.fieldIncluded(t, f))
            continue;
        if (columnOpen) {
            out.append(", ");
            out.append(lineEnd);
        }
        const Field& field = table->fields[f];
        out.append("  ");
        appendQuoted(out, dialect, field.name);
        out += ' ';
        appendColumnType(out, dialect, field,
                         dialect.nullability != Nullability::NotWritten && isPrimaryKeyColumn(*table, field));
        columnOpen = true;
    }
    if (columnOpen)
        out.append(lineEnd);

    if (dialect.keysAsConstraints) {
        for (const Index& index : table->indexes) {
            if (!isKeyConstraint(dialect, index))
                continue;
            out += ',';
            out.append(lineEnd);
            out.append("  ");
            const std::string constraintName =
                constraintNames.taken(index.name) ? constraintNames.claim(name + "_" + index.name)
                                                  : constraintNames.claim(index.name);
            appendKeyConstraint(out, dialect, index, constraintName);
        }
        out.append(lineEnd);
    }

    out.append(");");
    out.append(lineEnd);

    for (std::size_t k = 0; k < table->indexes.size(); ++k) {
        const Index& index = table->indexes[k];
        if (!GetsCreateIndexStatement(dialect.dialect, index, selection.indexIncluded(t, k)))
            continue;
        appendCreateIndex(out, dialect, index, name);
        out.append(lineEnd);
    }
}

// The view statement of one query; the description of a failed read goes
// to readError.
void appendViewStatement(std::string& out, const DialectDescription& dialect, const schema::ObjectLookup& objects,
                         std::string_view queryName, std::string& readError)
{
    const schema::QueryDef* query = objects.findQueryDef(queryName);
    if (!query) {
        readError = schema::itemNotFoundDescription("query", queryName);
        appendUnreadObjectComment(out, dialect, "Query", queryName, readError);
        return;
    }
    const std::string_view sql = withoutTrailingNul(query->sql);
    if (!IsOneStatement(sql)) {
        std::string text = "Query ";
        appendQuoted(text, dialect, queryName);
        text.append(" left out, its SQL is not one statement: ");
        text.append(sql);
        appendCommentLine(out, dialect, text);
        return;
    }
    out.append("CREATE VIEW ");
    appendQuoted(out, dialect, queryName);
    out.append(" AS ");
    out.append(sql);
    out.append(dialect.lineEnd);
}

// Room for the whole text, so that it is built without moving it around.
std::size_t estimatedScriptSize(const schema::Snapshot& snapshot)
{
    std::size_t size = 0;
    for (const auto& table : snapshot.tables)
        size += 64 + 48 * table.fields.size() + 128 * table.indexes.size();
    for (const auto& query : snapshot.queries)
        size += 32 + query.sql.size();
    return size;
}

NameRegistry runConstraintNames(const DialectDescription& dialect)
{
    // Per table, each table block starts afresh: only database-wide names
    // are remembered across the run.
    return NameRegistry(dialect.identifierLimit, dialect.limitInBytes, dialect.namesIgnoreCase);
}

} // namespace

bool IsOneExpression(std::string_view text) { return scanOneUnit(text, false); }

bool IsOneStatement(std::string_view text) { return scanOneUnit(text, true) && !hasBatchSeparatorLine(text); }

std::string QuoteSqlName(SqlDialect dialect, std::string_view name)
{
    std::string quoted;
    quoted.reserve(name.size() + 2);
    appendQuoted(quoted, describe(dialect), name);
    return quoted;
}

std::string ColumnTypeSql(SqlDialect dialect, const Field& field, bool keyColumn)
{
    std::string clause;
    appendColumnType(clause, describe(dialect), field, keyColumn);
    return clause;
}

std::string IndexColumnList(SqlDialect dialect, std::string_view s)
{
    std::string list;
    appendIndexColumnList(list, describe(dialect), s);
    return list;
}

bool IsKeyConstraint(const Index& index) { return index.unique && !index.foreign; }

bool GetsCreateIndexStatement(SqlDialect dialect, const Index& index, bool selected)
{
    const DialectDescription& d = describe(dialect);
    return selected && !index.foreign && !(d.keysAsConstraints && d.uniqueAsConstraint && index.unique);
}

std::string KeyConstraintSql(SqlDialect dialect, const Index& index, std::string_view name)
{
    std::string sql;
    appendKeyConstraint(sql, describe(dialect), index, name.empty() ? std::string_view(index.name) : name);
    return sql;
}

std::string CreateIndexSql(SqlDialect dialect, const Index& index, std::string_view tableName)
{
    std::string sql;
    appendCreateIndex(sql, describe(dialect), index, tableName);
    return sql;
}

std::string CreateViewSql(SqlDialect dialect, const schema::Snapshot& snapshot, std::string_view queryName)
{
    std::string sql;
    std::string readError;
    appendViewStatement(sql, describe(dialect), schema::ObjectLookup(snapshot), queryName, readError);
    return sql;
}

std::string CreateTableSql(SqlDialect dialect, const schema::Snapshot& snapshot,
                           const selection::SelectionState& selection, std::size_t t)
{
    std::string sql;
    std::string readError;
    const DialectDescription& d = describe(dialect);
    NameRegistry constraintNames = runConstraintNames(d);
    appendTableBlock(sql, d, schema::ObjectLookup(snapshot), selection, t, readError, constraintNames);
    return sql;
}

SqlScript GenerateSqlScript(SqlDialect dialect, const schema::Snapshot& snapshot,
                            const selection::SelectionState& selection)
{
    const DialectDescription& d = describe(dialect);
    if (d.layout == TableLayout::EngineSections) {
        const auto split = withComplexTables(snapshot, selection);
        const EngineScriptPlan plan(dialect, split ? split->snapshot : snapshot, split ? split->selection : selection,
                                    PlanDetail::TextOnly);
        const EngineScript engineScript(plan);
        return {engineScript.wholeScript(), engineScript.unreadObjects()};
    }

    SqlScript script;
    std::string& text = script.text;
    text.reserve(estimatedScriptSize(snapshot));
    const std::size_t count = selection.count();
    std::string readError;
    auto noteError = [&] {
        if (!readError.empty())
            script.unreadObjects.push_back(std::move(readError));
        readError.clear();
    };

    const schema::ObjectLookup objects(snapshot);
    NameRegistry constraintNames = runConstraintNames(d);
    for (std::size_t t = 0; t < count; ++t) {
        if (!selection.objectIncluded(t) || !selection.entries[t].isTable())
            continue;
        // Names are unique per database only where the dialect says so.
        NameRegistry tableOnly = runConstraintNames(d);
        appendTableBlock(text, d, objects, selection, t, readError,
                         d.constraintNames == NameScope::Database ? constraintNames : tableOnly);
        text.append(d.lineEnd);
        noteError();
    }

    if (d.views == ViewForm::StoredText) {
        for (std::size_t t = 0; t < count; ++t) {
            if (!selection.objectIncluded(t) || selection.entries[t].isTable())
                continue;
            appendViewStatement(text, d, objects, selection.entries[t].name, readError);
            text.append(d.lineEnd);
            noteError();
        }
    }
    return script;
}

} // namespace kelvara::sqlgen
