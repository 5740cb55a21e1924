// The SQL generator.
#include "sqlgen/sqlgen.h"

#include "schema/object_lookup.h"

#include <array>
#include <cstdint>

namespace kelvara::sqlgen {
namespace {

using schema::Field;
using schema::Index;

bool isSqlServer(SqlDialect dialect) { return dialect == SqlDialect::SqlServer; }

// ---- Type table ------------------------------------------------------------

// The size column of the type table: the number written in parentheses after
// the name, 0 for none, or kFieldSize for the field's own Size.
constexpr int kFieldSize = -1;

struct SqlType {
    std::string_view name;
    int size = 0;
};

struct TypeRow {
    SqlType access;
    SqlType sqlServer;
};

constexpr TypeRow kUnknownType{{"<Unknown Field Type>"}, {"<Unknown Field Type>"}};

// Indexed by DAO type code; codes without a row of their own are unknown.
constexpr std::array<TypeRow, 13> kTypeTable{{
    kUnknownType,                                                // 0
    {{"Bit"}, {"Bit"}},                                          // dbBoolean
    {{"Byte"}, {"Tinyint"}},                                     // dbByte
    {{"Short"}, {"Smallint"}},                                   // dbInteger
    {{"Long"}, {"Integer"}},                                     // dbLong
    {{"Currency"}, {"Money"}},                                   // dbCurrency
    {{"Single"}, {"Float", 7}},                                  // dbSingle
    {{"Double"}, {"Float", 15}},                                 // dbDouble
    {{"Date"}, {"Datetime"}},                                    // dbDate
    kUnknownType,                                                // dbBinary
    {{"Text", kFieldSize}, {"Character Varying", kFieldSize}},   // dbText
    {{"LongBinary"}, {"Image"}},                                 // dbLongBinary
    {{"Memo"}, {"Text"}},                                        // dbMemo
}};

// dbLong with the auto-increment bit set.
constexpr TypeRow kAutoIncrementLong{{"Counter"}, {"Integer Identity(1,1)"}};

const TypeRow& typeRowOf(const Field& field)
{
    if (field.type == schema::dbLong && (field.attributes & schema::dbAutoIncrField) != 0)
        return kAutoIncrementLong;
    if (field.type >= 0 && static_cast<std::size_t>(field.type) < kTypeTable.size())
        return kTypeTable[static_cast<std::size_t>(field.type)];
    return kUnknownType;
}

// The size written in parentheses (none when not above 0). A field's Size
// is taken as a 16-bit integer.
int typeSize(const SqlType& type, const Field& field)
{
    return type.size == kFieldSize ? static_cast<std::int16_t>(field.size) : type.size;
}

// ---- Appending the pieces ----------------------------------------------------
//
// The rules below append to the text under construction; the functions of
// the same names at the end of this file return the same text as a string.

void appendQuoted(std::string& out, SqlDialect dialect, std::string_view name)
{
    const char close = isSqlServer(dialect) ? '"' : ']';
    out += isSqlServer(dialect) ? '"' : '[';
    for (auto at = name.find(close); at != std::string_view::npos; at = name.find(close)) {
        out.append(name.substr(0, at + 1));
        out += close;
        name.remove_prefix(at + 1);
    }
    out.append(name);
    out += close;
}

void appendColumnType(std::string& out, SqlDialect dialect, const Field& field)
{
    const TypeRow& row = typeRowOf(field);
    const SqlType& type = isSqlServer(dialect) ? row.sqlServer : row.access;

    out.append(type.name);
    if (const int size = typeSize(type, field); size > 0) {
        out += '(';
        out += std::to_string(size);
        out += ')';
    }
    if (isSqlServer(dialect))
        out.append(field.required ? " NOT NULL" : " NULL");
    if (!field.defaultValue.empty()) {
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

void appendIndexColumnList(std::string& out, SqlDialect dialect, std::string_view s)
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

void appendKeyConstraint(std::string& out, SqlDialect dialect, const Index& index)
{
    out.append("CONSTRAINT ");
    appendQuoted(out, dialect, index.name);
    out += ' ';
    out.append(index.primary ? "PRIMARY KEY CLUSTERED " : "UNIQUE ");
    out.append(" (");
    appendIndexColumnList(out, dialect, index.fields);
    out.append(") ");
}

void appendCreateIndex(std::string& out, SqlDialect dialect, const Index& index, std::string_view tableName)
{
    out.append(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ");
    appendQuoted(out, dialect, index.name);
    out.append(" ON ");
    appendQuoted(out, dialect, tableName);
    out.append(" (");
    appendIndexColumnList(out, dialect, index.fields);
    out.append(") ");
    if (!isSqlServer(dialect)) {
        if (index.primary)
            out.append("WITH PRIMARY");
        else if (index.required)
            out.append("WITH DISALLOW NULL");
        else
            out.append("WITH IGNORE NULL");
    }
    out += ';';
}

// A comment line for an object that could not be read. Control characters
// (a description may hold line breaks) become spaces so the comment stays
// one line.
void appendUnreadObjectComment(std::string& out, SqlDialect dialect, std::string_view kind, std::string_view name,
                               std::string_view error)
{
    const std::size_t start = out.size();
    out.append("-- ");
    out.append(kind);
    out += ' ';
    appendQuoted(out, dialect, name);
    out.append(" could not be read: ");
    out.append(error);
    for (std::size_t i = start; i < out.size(); ++i)
        if (static_cast<unsigned char>(out[i]) < 0x20)
            out[i] = ' ';
    out.append(kCrLf);
}

// The block of one table; the description of a failed read goes to
// readError (left alone when the table was read).
void appendTableBlock(std::string& out, SqlDialect dialect, const schema::ObjectLookup& objects,
                      const mainwindow::SelectionState& selection, std::size_t t, std::string& readError)
{
    const std::string& name = selection.entries[t].name;
    const schema::TableDef* table = objects.findTableDef(name);
    if (!table || table->readFailed()) {
        readError = table ? table->error : schema::itemNotFoundDescription("table", name);
        appendUnreadObjectComment(out, dialect, "Table", name, readError);
        return;
    }

    out.append("CREATE TABLE ");
    appendQuoted(out, dialect, name);
    out.append(" (");
    out.append(kCrLf);

    // Column lines: the terminator depends on whether another included
    // field follows, so each line is finished when the next one starts.
    bool columnOpen = false;
    for (std::size_t f = 0; f < table->fields.size(); ++f) {
        if (!selection.fieldIncluded(t, f))
            continue;
        if (columnOpen) {
            out.append(", ");
            out.append(kCrLf);
        }
        const Field& field = table->fields[f];
        out.append("  ");
        appendQuoted(out, dialect, field.name);
        out += ' ';
        appendColumnType(out, dialect, field);
        columnOpen = true;
    }
    if (columnOpen)
        out.append(kCrLf);

    if (isSqlServer(dialect)) {
        for (const Index& index : table->indexes) {
            if (!IsKeyConstraint(index))
                continue;
            out += ',';
            out.append(kCrLf);
            out.append("  ");
            appendKeyConstraint(out, dialect, index);
        }
        out.append(kCrLf);
    }

    out.append(");");
    out.append(kCrLf);

    for (std::size_t k = 0; k < table->indexes.size(); ++k) {
        const Index& index = table->indexes[k];
        if (!GetsCreateIndexStatement(dialect, index, selection.indexIncluded(t, k)))
            continue;
        appendCreateIndex(out, dialect, index, name);
        out.append(kCrLf);
    }
}

// The view statement of one query; the description of a failed read goes
// to readError.
void appendViewStatement(std::string& out, SqlDialect dialect, const schema::ObjectLookup& objects,
                         std::string_view queryName, std::string& readError)
{
    const schema::QueryDef* query = objects.findQueryDef(queryName);
    if (!query) {
        readError = schema::itemNotFoundDescription("query", queryName);
        appendUnreadObjectComment(out, dialect, "Query", queryName, readError);
        return;
    }
    out.append("CREATE VIEW ");
    appendQuoted(out, dialect, queryName);
    out.append(" AS ");
    out.append(query->sql);
    out.append(kCrLf);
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

} // namespace

std::string QuoteSqlName(SqlDialect dialect, std::string_view name)
{
    std::string quoted;
    quoted.reserve(name.size() + 2);
    appendQuoted(quoted, dialect, name);
    return quoted;
}

std::string ColumnTypeSql(SqlDialect dialect, const Field& field)
{
    std::string clause;
    appendColumnType(clause, dialect, field);
    return clause;
}

std::string IndexColumnList(SqlDialect dialect, std::string_view s)
{
    std::string list;
    appendIndexColumnList(list, dialect, s);
    return list;
}

bool IsKeyConstraint(const Index& index) { return index.unique && !index.foreign; }

bool GetsCreateIndexStatement(SqlDialect dialect, const Index& index, bool selected)
{
    return selected && !index.foreign && (!isSqlServer(dialect) || !index.unique);
}

std::string KeyConstraintSql(SqlDialect dialect, const Index& index)
{
    std::string sql;
    appendKeyConstraint(sql, dialect, index);
    return sql;
}

std::string CreateIndexSql(SqlDialect dialect, const Index& index, std::string_view tableName)
{
    std::string sql;
    appendCreateIndex(sql, dialect, index, tableName);
    return sql;
}

std::string CreateViewSql(SqlDialect dialect, const schema::Snapshot& snapshot, std::string_view queryName)
{
    std::string sql;
    std::string readError;
    appendViewStatement(sql, dialect, schema::ObjectLookup(snapshot), queryName, readError);
    return sql;
}

std::string CreateTableSql(SqlDialect dialect, const schema::Snapshot& snapshot,
                           const mainwindow::SelectionState& selection, std::size_t t)
{
    std::string sql;
    std::string readError;
    appendTableBlock(sql, dialect, schema::ObjectLookup(snapshot), selection, t, readError);
    return sql;
}

SqlScript GenerateSqlScript(SqlDialect dialect, const schema::Snapshot& snapshot,
                            const mainwindow::SelectionState& selection)
{
    SqlScript script;
    std::string& text = script.text;
    text.reserve(estimatedScriptSize(snapshot));
    const std::size_t count = selection.count();
    std::string readError;
    auto noteError = [&] {
        if (!readError.empty())
            script.readErrors.push_back(std::move(readError));
        readError.clear();
    };

    const schema::ObjectLookup objects(snapshot);
    for (std::size_t t = 0; t < count; ++t) {
        if (!selection.objectIncluded(t) || !selection.entries[t].isTable())
            continue;
        appendTableBlock(text, dialect, objects, selection, t, readError);
        text.append(kCrLf);
        noteError();
    }

    if (isSqlServer(dialect)) {
        for (std::size_t t = 0; t < count; ++t) {
            if (!selection.objectIncluded(t) || selection.entries[t].isTable())
                continue;
            appendViewStatement(text, dialect, objects, selection.entries[t].name, readError);
            text.append(kCrLf);
            noteError();
        }
    }
    return script;
}

} // namespace kelvara::sqlgen
