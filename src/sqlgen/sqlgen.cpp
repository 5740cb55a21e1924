// The SQL generator.
#include "sqlgen/sqlgen.h"

#include <array>
#include <cstdint>

namespace kelvara::sqlgen {
namespace {

using schema::Field;
using schema::Index;

bool isSqlServer(SqlDialect dialect) { return dialect == SqlDialect::SqlServer; }

// ---- Type table ------------------------------------------------------------

// Where the number in parentheses after a type name comes from.
enum class SizeFrom { None, Field, Seven, Fifteen };

struct SqlType {
    std::string_view name;
    SizeFrom size = SizeFrom::None;
};

struct TypeRow {
    SqlType access;
    SqlType sqlServer;
};

constexpr TypeRow kUnknownType{{"<Unknown Field Type>"}, {"<Unknown Field Type>"}};

// Indexed by DAO type code; codes without a row of their own are unknown.
constexpr std::array<TypeRow, 13> kTypeTable{{
    kUnknownType,                                                        // 0
    {{"Bit"}, {"Bit"}},                                                  // dbBoolean
    {{"Byte"}, {"Tinyint"}},                                             // dbByte
    {{"Short"}, {"Smallint"}},                                           // dbInteger
    {{"Long"}, {"Integer"}},                                             // dbLong
    {{"Currency"}, {"Money"}},                                           // dbCurrency
    {{"Single"}, {"Float", SizeFrom::Seven}},                            // dbSingle
    {{"Double"}, {"Float", SizeFrom::Fifteen}},                          // dbDouble
    {{"Date"}, {"Datetime"}},                                            // dbDate
    kUnknownType,                                                        // dbBinary
    {{"Text", SizeFrom::Field}, {"Character Varying", SizeFrom::Field}}, // dbText
    {{"LongBinary"}, {"Image"}},                                         // dbLongBinary
    {{"Memo"}, {"Text"}},                                                // dbMemo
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

// The size written in parentheses, 0 for none. A field's Size is taken as a
// 16-bit integer.
int typeSize(SizeFrom from, const Field& field)
{
    switch (from) {
    case SizeFrom::Field: return static_cast<std::int16_t>(field.size);
    case SizeFrom::Seven: return 7;
    case SizeFrom::Fifteen: return 15;
    case SizeFrom::None: break;
    }
    return 0;
}

// ---- Small text helpers ----------------------------------------------------

std::string_view trimSpaces(std::string_view s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A comment line for an object that could not be read. Control characters
// (a description may hold line breaks) become spaces so the comment stays
// one line.
std::string unreadObjectComment(SqlDialect dialect, std::string_view kind, std::string_view name,
                                std::string_view error)
{
    std::string line = "-- ";
    line += kind;
    line += ' ';
    line += QuoteSqlName(dialect, name);
    line += " could not be read: ";
    line += error;
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    line += kCrLf;
    return line;
}

// Finds the tables of the object list in the snapshot. The list and the
// table collection normally share their order, so the table after the last
// one found is tried before a search by name.
class TableLookup {
public:
    explicit TableLookup(const schema::Snapshot& snapshot) : snapshot_(snapshot) {}

    const schema::TableDef* find(std::string_view name)
    {
        const auto& tables = snapshot_.tables;
        if (next_ < tables.size() && schema::sameObjectName(tables[next_].name, name))
            return &tables[next_++];
        const auto* table = snapshot_.findTableDef(name);
        if (table)
            next_ = static_cast<std::size_t>(table - tables.data()) + 1;
        return table;
    }

private:
    const schema::Snapshot& snapshot_;
    std::size_t next_ = 0;
};

// The block of one table, with the description of a failed read in
// readError (left alone when the table was read).
std::string tableBlock(SqlDialect dialect, TableLookup& lookup, const mainwindow::SelectionState& selection,
                       std::size_t t, std::string& readError)
{
    const std::string& name = selection.entries[t].name;
    const schema::TableDef* table = lookup.find(name);
    if (!table || table->readFailed()) {
        readError = table ? table->error : "Item not found in this collection: table '" + name + "'.";
        return unreadObjectComment(dialect, "Table", name, readError);
    }

    std::string sql = "CREATE TABLE " + QuoteSqlName(dialect, name) + " (";
    sql += kCrLf;

    // Column lines: the terminator depends on whether another included
    // field follows, so each line is finished when the next one starts.
    bool columnOpen = false;
    for (std::size_t f = 0; f < table->fields.size(); ++f) {
        if (!selection.fieldIncluded(t, f))
            continue;
        if (columnOpen) {
            sql += ", ";
            sql += kCrLf;
        }
        const Field& field = table->fields[f];
        sql += "  ";
        sql += QuoteSqlName(dialect, field.name);
        sql += ' ';
        sql += ColumnTypeSql(dialect, field);
        columnOpen = true;
    }
    if (columnOpen)
        sql += kCrLf;

    if (isSqlServer(dialect)) {
        for (const Index& index : table->indexes) {
            if (!IsKeyConstraint(index))
                continue;
            sql += ',';
            sql += kCrLf;
            sql += "  ";
            sql += KeyConstraintSql(dialect, index);
        }
        sql += kCrLf;
    }

    sql += ");";
    sql += kCrLf;

    for (std::size_t k = 0; k < table->indexes.size(); ++k) {
        const Index& index = table->indexes[k];
        if (!GetsCreateIndexStatement(dialect, index, selection.indexIncluded(t, k)))
            continue;
        sql += CreateIndexSql(dialect, index, name);
        sql += kCrLf;
    }
    return sql;
}

// The view statement of one query, with the description of a failed read in
// readError.
std::string viewStatement(SqlDialect dialect, const schema::Snapshot& snapshot, std::string_view queryName,
                          std::string& readError)
{
    const schema::QueryDef* query = snapshot.findQueryDef(queryName);
    if (!query) {
        readError = "Item not found in this collection: query '" + std::string(queryName) + "'.";
        return unreadObjectComment(dialect, "Query", queryName, readError);
    }
    std::string sql = "CREATE VIEW " + QuoteSqlName(dialect, queryName) + " AS ";
    sql += query->sql;
    sql += kCrLf;
    return sql;
}

} // namespace

std::string QuoteSqlName(SqlDialect dialect, std::string_view name)
{
    const char open = isSqlServer(dialect) ? '"' : '[';
    const char close = isSqlServer(dialect) ? '"' : ']';
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += open;
    for (char c : name) {
        quoted += c;
        if (c == close)
            quoted += close;
    }
    quoted += close;
    return quoted;
}

std::string ColumnTypeSql(SqlDialect dialect, const Field& field)
{
    const TypeRow& row = typeRowOf(field);
    const SqlType& type = isSqlServer(dialect) ? row.sqlServer : row.access;

    std::string clause(type.name);
    if (const int size = typeSize(type.size, field); size > 0) {
        clause += '(';
        clause += std::to_string(size);
        clause += ')';
    }
    if (isSqlServer(dialect))
        clause += field.required ? " NOT NULL" : " NULL";
    if (!field.defaultValue.empty())
        clause += " DEFAULT " + field.defaultValue;
    return clause;
}

std::string IndexColumnList(SqlDialect dialect, std::string_view s)
{
    std::string list;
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

        std::string_view order = "Asc";
        if (element.front() == '+') {
            element.remove_prefix(1);
        } else if (element.front() == '-') {
            order = "Desc";
            element.remove_prefix(1);
        }
        list += QuoteSqlName(dialect, element);
        list += ' ';
        list += order;
        if (!trimSpaces(s).empty())
            list += ',';
    }
    return list;
}

bool IsKeyConstraint(const Index& index) { return index.unique && !index.foreign; }

bool GetsCreateIndexStatement(SqlDialect dialect, const Index& index, bool selected)
{
    return selected && !index.foreign && (!isSqlServer(dialect) || !index.unique);
}

std::string KeyConstraintSql(SqlDialect dialect, const Index& index)
{
    const std::string_view kind = index.primary ? "PRIMARY KEY CLUSTERED " : "UNIQUE ";
    std::string sql = "CONSTRAINT " + QuoteSqlName(dialect, index.name) + " ";
    sql += kind;
    sql += " (" + IndexColumnList(dialect, index.fields) + ") ";
    return sql;
}

std::string CreateIndexSql(SqlDialect dialect, const Index& index, std::string_view tableName)
{
    std::string sql = "CREATE ";
    if (index.unique)
        sql += "UNIQUE ";
    sql += "INDEX " + QuoteSqlName(dialect, index.name) + " ON " + QuoteSqlName(dialect, tableName);
    sql += " (" + IndexColumnList(dialect, index.fields) + ") ";
    if (!isSqlServer(dialect)) {
        if (index.primary)
            sql += "WITH PRIMARY";
        else if (index.required)
            sql += "WITH DISALLOW NULL";
        else
            sql += "WITH IGNORE NULL";
    }
    sql += ';';
    return sql;
}

std::string CreateViewSql(SqlDialect dialect, const schema::Snapshot& snapshot, std::string_view queryName)
{
    std::string readError;
    return viewStatement(dialect, snapshot, queryName, readError);
}

std::string CreateTableSql(SqlDialect dialect, const schema::Snapshot& snapshot,
                           const mainwindow::SelectionState& selection, std::size_t t)
{
    TableLookup lookup(snapshot);
    std::string readError;
    return tableBlock(dialect, lookup, selection, t, readError);
}

SqlScript GenerateSqlScript(SqlDialect dialect, const schema::Snapshot& snapshot,
                            const mainwindow::SelectionState& selection)
{
    SqlScript script;
    const std::size_t count = selection.count();
    auto noteError = [&script](std::string& readError) {
        if (!readError.empty())
            script.readErrors.push_back(std::move(readError));
        readError.clear();
    };

    TableLookup lookup(snapshot);
    std::string readError;
    for (std::size_t t = 0; t < count; ++t) {
        if (!selection.objectIncluded(t) || !selection.entries[t].isTable())
            continue;
        script.text += tableBlock(dialect, lookup, selection, t, readError);
        script.text += kCrLf;
        noteError(readError);
    }

    if (isSqlServer(dialect)) {
        for (std::size_t t = 0; t < count; ++t) {
            if (!selection.objectIncluded(t) || selection.entries[t].isTable())
                continue;
            script.text += viewStatement(dialect, snapshot, selection.entries[t].name, readError);
            script.text += kCrLf;
            noteError(readError);
        }
    }
    return script;
}

} // namespace kelvara::sqlgen
