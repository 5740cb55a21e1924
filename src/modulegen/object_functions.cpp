// The creation function of one table or querydef.
#include "modulegen/object_functions.h"

#include "modulegen/vb_text.h"
#include "schema/object_lookup.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace kelvara::modulegen {
namespace {

const char* boolText(bool value)
{
    return value ? "True" : "False";
}

void writeLines(TextSink& sink, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        sink.writeLine(line);
}

// Whether a statement built on one line, its literals quoted whole, is what
// StatementLines makes of its segments: no literal is long enough for
// LiteralSegments to cut, and the line is short enough never to be
// continued. Most are; they are written as built, without the segments.
bool builtLineStands(const std::string& line, std::size_t longestLiteral)
{
    return longestLiteral <= kMaxLiteralBytes && line.size() + 2 <= kMaxSourceLine;
}

// A statement that begins with lead and ends with a literal of value, then
// tail: continued over several source lines when too long for one.
void writeStatementWithLiteral(TextSink& sink, std::string_view lead, std::string_view value,
                               std::string_view tail = {})
{
    std::string line(lead);
    AppendQuoted(line, value);
    const std::size_t literal = line.size() - lead.size();
    line += tail;
    if (builtLineStands(line, literal)) {
        sink.writeLine(line);
        return;
    }
    std::vector<std::string> segments = {std::string(lead)};
    for (auto& segment : LiteralSegments(value))
        segments.push_back(std::move(segment));
    if (!tail.empty())
        segments.emplace_back(tail);
    writeLines(sink, StatementLines(segments));
}

// Writes the AddField statement of field: on one line when it fits, built
// in line (a buffer kept from one field to the next), else continued over
// several.
void writeAddField(TextSink& sink, const schema::Field& field, std::string& line)
{
    line.clear();
    line += "AddField td, ";
    AppendQuoted(line, field.name);
    line += ", ";
    // Type, size, Required and AllowZeroLength: never long.
    const std::size_t fixedStart = line.size();
    line += FieldTypeConstant(field.type, field.attributes);
    line += ", ";
    char digits[24];
    line.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, field.size).ptr - digits));
    line += ", ";
    line += boolText(field.required);
    line += ", ";
    line += boolText(field.allowZeroLength);
    line += ", ";
    const std::size_t fixedEnd = line.size();
    // An empty default value or rule leaves its argument missing.
    if (!field.defaultValue.empty())
        AppendQuoted(line, field.defaultValue);
    line += ", ";
    if (!field.validationRule.empty())
        AppendQuoted(line, field.validationRule);
    line += ", ";
    AppendQuoted(line, field.validationText);
    if (line.size() <= kMaxSourceLine) {
        sink.writeLine(line);
        return;
    }

    std::vector<std::string> segments = {"AddField td, "};
    const auto append = [&segments](std::vector<std::string> parts, const char* after) {
        for (auto& part : parts)
            segments.push_back(std::move(part));
        if (*after)
            segments.emplace_back(after);
    };
    append(LiteralSegments(field.name), ", ");
    append({line.substr(fixedStart, fixedEnd - fixedStart)}, "");
    append(field.defaultValue.empty() ? std::vector<std::string>{} : LiteralSegments(field.defaultValue), ", ");
    append(field.validationRule.empty() ? std::vector<std::string>{} : LiteralSegments(field.validationRule), ", ");
    append(LiteralSegments(field.validationText), "");
    writeLines(sink, StatementLines(segments));
}

// The AddIndex statement of index (built in line, a buffer kept from one
// index to the next), or the comment that stands for it.
void writeIndex(TextSink& sink, const schema::Index& index, std::string& line)
{
    // An index that belongs to a relationship is not re-created.
    if (index.foreign) {
        writeLines(sink, CommentLines("' Foreign key " + CommentText(index.name) + " [" + CommentText(index.fields) +
                                      "] not generated"));
        return;
    }
    const std::string tail = std::string(", ") + (index.primary ? "idxPrimary, " : "idxNonPrimary, ") +
                             (index.unique ? "idxUnique" : "idxNonUnique");
    line.assign("AddIndex td, ");
    std::size_t start = line.size();
    AppendQuoted(line, index.name);
    std::size_t longest = line.size() - start;
    line += ", ";
    start = line.size();
    AppendQuoted(line, index.fields);
    longest = std::max(longest, line.size() - start);
    line += tail;
    if (builtLineStands(line, longest)) {
        sink.writeLine(line);
        return;
    }
    std::vector<std::string> segments = {"AddIndex td, "};
    for (auto& segment : LiteralSegments(index.name))
        segments.push_back(std::move(segment));
    segments.emplace_back(", ");
    for (auto& segment : LiteralSegments(index.fields))
        segments.push_back(std::move(segment));
    segments.push_back(tail);
    writeLines(sink, StatementLines(segments));
}

// name is the list's, which may differ from the table's in case.
void writeTableBody(TextSink& sink, const schema::TableDef& table, const std::string& name,
                    const selection::SelectionState& selection, std::size_t t)
{
    sink.writeLine("Dim td as New TableDef");
    writeStatementWithLiteral(sink, "td.Name = ", name);
    sink.writeLine("");
    std::string line;
    for (std::size_t f = 0; f < table.fields.size(); ++f)
        if (selection.fieldIncluded(t, f))
            writeAddField(sink, table.fields[f], line);
    sink.writeLine("");
    for (std::size_t k = 0; k < table.indexes.size(); ++k)
        if (selection.indexIncluded(t, k))
            writeIndex(sink, table.indexes[k], line);
    sink.writeLine("");
    sink.writeLine("db.TableDefs.Append td");
}

// The stored text without the NUL that pass-through and data-definition
// queries end it with.
std::string withoutTrailingNul(std::string sql)
{
    while (!sql.empty() && sql.back() == '\0')
        sql.pop_back();
    return sql;
}

// Each line of the SQL text becomes one statement (several for a line too
// long for one); the generated code joins them with a space where the line
// breaks were.
void writeQueryDefBody(TextSink& sink, const schema::QueryDef& query, const std::string& name)
{
    std::string rest = withoutTrailingNul(query.sql);
    sink.writeLine("Dim SQL As String");
    sink.writeLine("");
    bool first = true;
    do {
        for (const std::string& piece : LiteralPieces(TakeLine(rest) + " ")) {
            sink.writeLine((first ? "SQL = " : "SQL = SQL & ") + piece);
            first = false;
        }
    } while (!rest.empty());
    sink.writeLine("");
    writeStatementWithLiteral(sink, "AddQueryDef db, ", name, ", SQL");
}

// Why the object can't be created: it is missing from the snapshot or
// could not be read. nullopt when it can.
std::optional<std::string> unavailableReason(const schema::ObjectLookup& objects, const std::string& name, bool table)
{
    if (table) {
        const schema::TableDef* def = objects.findTableDef(name);
        if (!def)
            return schema::itemNotFoundDescription("table", name);
        if (def->readFailed())
            return def->error;
        return std::nullopt;
    }
    if (!objects.findQueryDef(name))
        return schema::itemNotFoundDescription("query", name);
    return std::nullopt;
}

} // namespace

std::string FieldTypeConstant(int type, std::int64_t attributes)
{
    using namespace schema;
    switch (type) {
    case dbBoolean: return "dbBoolean";
    case dbByte: return "dbByte";
    case dbInteger: return "dbInteger";
    case dbLong: return (attributes & dbAutoIncrField) != 0 ? "dbCounter" : "dbLong";
    case dbCurrency: return "dbCurrency";
    case dbSingle: return "dbSingle";
    case dbDouble: return "dbDouble";
    case dbDate: return "dbDate";
    case dbText: return (attributes & dbFixedField) != 0 ? "dbFixedText" : "dbText";
    case dbLongBinary: return "dbLongBinary";
    case dbMemo: return "dbMemo";
    default: return "<Unknown Field Type>";
    }
}

support::Outcome WriteObjectFunction(TextSink& sink, const schema::Snapshot& snapshot,
                                               const selection::SelectionState& selection, const ModuleOptions& options, std::size_t t)
{
    return WriteObjectFunction(sink, schema::ObjectLookup(snapshot), selection, options, t);
}

support::Outcome WriteObjectFunction(TextSink& sink, const schema::ObjectLookup& objects,
                                               const selection::SelectionState& selection, const ModuleOptions& options, std::size_t t)
{
    const auto& entry = selection.entries.at(t);
    const std::string& name = entry.name;
    const bool table = entry.isTable();
    const std::string fn = (table ? "CTable_" : "CQuery_") + MakeIdentifier(name);
    const std::string label = fn + "_Error";
    const std::optional<std::string> unavailable = unavailableReason(objects, name, table);

    writeLines(sink, CommentLines((table ? "' Creates a table called '" : "' Creates a QueryDef called '") +
                                  CommentText(name) + "'"));
    sink.writeLine(std::string(options.procedurePrefix()) + "Function " + fn + " (db as Database) As Integer");
    sink.writeLine("");
    sink.writeLine("On Error Goto " + label);
    if (unavailable)
        // The function stays whole, so that the module compiles; the object
        // is left out of the new database.
        writeLines(sink, CommentLines(std::string(table ? "' Table '" : "' QueryDef '") + CommentText(name) +
                                      "' could not be read: " + CommentText(*unavailable)));
    else if (table)
        writeTableBody(sink, *objects.findTableDef(name), name, selection, t);
    else
        writeQueryDefBody(sink, *objects.findQueryDef(name), name);
    sink.writeLine("");
    sink.writeLine(fn + " = True");
    sink.writeLine("Exit Function");
    sink.writeLine("");
    sink.writeLine(label + ":");
    // The message is the user's own text with the name put in; all of it
    // stays inside the literal.
    const std::string& message = table ? options.tableErrorMessage : options.queryDefErrorMessage;
    writeStatementWithLiteral(sink, "MsgBox Error, 48, ", ReplaceAll(message, "%n", name));
    sink.writeLine("");
    sink.writeLine("End Function");
    sink.writeLine("");
    if (unavailable)
        return support::Failure{support::FailureKind::Unread, *unavailable};
    return std::nullopt;
}

} // namespace kelvara::modulegen
