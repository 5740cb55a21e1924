// The creation function of one table or querydef.
#include "modulegen/module_writer.h"

#include "modulegen/vb_text.h"
#include "schema/object_lookup.h"

#include <vector>

namespace kelvara::modulegen {
namespace {

constexpr std::string_view DQ = "\"";

const char* boolText(bool value)
{
    return value ? "True" : "False";
}

// The inside of a string literal (what goes between its quotes).
std::string literalBody(std::string_view value)
{
    const std::string quoted = QuoteString(value);
    return quoted.substr(1, quoted.size() - 2);
}

const schema::TableDef& readTableDef(const schema::ObjectLookup& objects, const std::string& name)
{
    const schema::TableDef& table = objects.tableDef(name);
    if (table.readFailed())
        throw schema::SchemaError(table.error);
    return table;
}

// Visual Basic refuses a source line longer than 1023 characters. A longer
// statement is cut into several, each a literal of at most this many bytes.
constexpr std::size_t kMaxLiteralBytes = 1000;

// Cuts a line of SQL text into literals that each fit on a source line,
// never inside a UTF-8 sequence; the joined pieces give the line back.
std::vector<std::string> literalPieces(std::string_view text)
{
    if (std::string whole = QuoteString(text); whole.size() <= kMaxLiteralBytes)
        return {whole};
    std::vector<std::string> pieces;
    std::size_t start = 0;
    std::size_t literalBytes = 2; // the two quotes
    std::size_t end = 0;
    while (end < text.size()) {
        std::size_t next = end + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        // The literal is a character-by-character mapping between quotes.
        const std::size_t bytes = QuoteString(text.substr(end, next - end)).size() - 2;
        if (literalBytes + bytes > kMaxLiteralBytes && end > start) {
            pieces.push_back(QuoteString(text.substr(start, end - start)));
            start = end;
            literalBytes = 2;
        }
        literalBytes += bytes;
        end = next;
    }
    pieces.push_back(QuoteString(text.substr(start)));
    return pieces;
}

constexpr std::size_t kMaxSourceLine = 1023;

// A literal argument: the value's pieces joined with " & ", so that a
// statement too long for one source line can be continued between them.
std::vector<std::string> literalArgument(std::string_view value)
{
    std::vector<std::string> pieces = literalPieces(value);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
        pieces[i] += " & ";
    return pieces;
}

// The source lines of one statement made of unbreakable segments: one line
// when it fits, otherwise lines continued with " _" between segments.
std::vector<std::string> statementLines(const std::vector<std::string>& segments)
{
    std::vector<std::string> lines(1);
    for (const std::string& segment : segments) {
        if (!lines.back().empty() && lines.back().size() + segment.size() + 2 > kMaxSourceLine) {
            while (!lines.back().empty() && lines.back().back() == ' ')
                lines.back().pop_back();
            lines.back() += " _";
            lines.emplace_back();
        }
        lines.back() += segment;
    }
    std::size_t total = 0;
    for (const auto& line : lines)
        total += line.size();
    if (total <= kMaxSourceLine) { // fits after all: one line
        std::string whole;
        for (const std::string& segment : segments)
            whole += segment;
        return {whole};
    }
    return lines;
}

std::vector<std::string> addFieldLines(const schema::Field& field)
{
    // Type, size, Required and AllowZeroLength: never long.
    const std::string fixedArguments = FieldTypeConstant(field.type, field.attributes) + ", " +
                                       std::to_string(field.size) + ", " + boolText(field.required) + ", " +
                                       boolText(field.allowZeroLength) + ", ";
    std::string line = "AddField td, " + QuoteString(field.name) + ", " + fixedArguments +
                       QuoteIfNotEmpty(field.defaultValue) + ", " + QuoteIfNotEmpty(field.validationRule) + ", " +
                       QuoteString(field.validationText);
    if (line.size() <= kMaxSourceLine)
        return {std::move(line)};

    std::vector<std::string> segments = {"AddField td, "};
    const auto append = [&segments](std::vector<std::string> parts, const char* after) {
        for (auto& part : parts)
            segments.push_back(std::move(part));
        if (*after)
            segments.emplace_back(after);
    };
    append(literalArgument(field.name), ", ");
    append({fixedArguments}, "");
    // An empty default value or rule leaves its argument missing, as QuoteIfNotEmpty does.
    append(field.defaultValue.empty() ? std::vector<std::string>{} : literalArgument(field.defaultValue), ", ");
    append(field.validationRule.empty() ? std::vector<std::string>{} : literalArgument(field.validationRule), ", ");
    append(literalArgument(field.validationText), "");
    return statementLines(segments);
}

std::string indexLine(const schema::Index& index)
{
    // An index that belongs to a relationship is not re-created.
    if (index.foreign)
        return "' Foreign key " + CommentText(index.name) + " [" + CommentText(index.fields) + "] not generated";
    return "AddIndex td, " + QuoteString(index.name) + ", " + QuoteString(index.fields) + ", " +
           (index.primary ? "idxPrimary, " : "idxNonPrimary, ") + (index.unique ? "idxUnique" : "idxNonUnique");
}

void writeTableBody(TextSink& sink, const schema::ObjectLookup& objects, const mainwindow::SelectionState& selection,
                    std::size_t t, const std::string& name)
{
    sink.writeLine("Dim td as New TableDef");
    sink.writeLine("td.Name = " + QuoteString(name));
    sink.writeLine("");
    const schema::TableDef& table = readTableDef(objects, name);
    for (std::size_t f = 0; f < table.fields.size(); ++f)
        if (selection.fieldIncluded(t, f))
            for (const std::string& line : addFieldLines(table.fields[f]))
                sink.writeLine(line);
    sink.writeLine("");
    for (std::size_t k = 0; k < table.indexes.size(); ++k)
        if (selection.indexIncluded(t, k))
            sink.writeLine(indexLine(table.indexes[k]));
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
void writeQueryDefBody(TextSink& sink, const schema::ObjectLookup& objects, const std::string& name)
{
    std::string rest = withoutTrailingNul(objects.queryDef(name).sql);
    sink.writeLine("Dim SQL As String");
    sink.writeLine("");
    bool first = true;
    do {
        for (const std::string& piece : literalPieces(TakeLine(rest) + " ")) {
            sink.writeLine((first ? "SQL = " : "SQL = SQL & ") + piece);
            first = false;
        }
    } while (!rest.empty());
    sink.writeLine("");
    sink.writeLine("AddQueryDef db, " + QuoteString(name) + ", SQL");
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

void WriteObjectFunction(TextSink& sink, const schema::Snapshot& snapshot, const mainwindow::SelectionState& selection,
                         const ModuleOptions& options, std::size_t t)
{
    WriteObjectFunction(sink, schema::ObjectLookup(snapshot), selection, options, t);
}

void WriteObjectFunction(TextSink& sink, const schema::ObjectLookup& objects, const mainwindow::SelectionState& selection,
                         const ModuleOptions& options, std::size_t t)
{
    const auto& entry = selection.entries.at(t);
    const std::string& name = entry.name;
    const bool table = entry.isTable();
    const std::string fn = (table ? "CTable_" : "CQuery_") + MakeIdentifier(name);
    const std::string label = fn + "_Error";

    sink.writeLine((table ? "' Creates a table called '" : "' Creates a QueryDef called '") + CommentText(name) + "'");
    sink.writeLine(std::string(options.procedurePrefix()) + "Function " + fn + " (db as Database) As Integer");
    sink.writeLine("");
    sink.writeLine("On Error Goto " + label);
    if (table)
        writeTableBody(sink, objects, selection, t, name);
    else
        writeQueryDefBody(sink, objects, name);
    sink.writeLine("");
    sink.writeLine(fn + " = True");
    sink.writeLine("Exit Function");
    sink.writeLine("");
    sink.writeLine(label + ":");
    // The message is the user's own text; the name put into it is quoted.
    const std::string& message = table ? options.tableErrorMessage : options.queryDefErrorMessage;
    sink.writeLine("MsgBox Error, 48, " + std::string(DQ) + ReplaceAll(message, "%n", literalBody(name)) +
                   std::string(DQ));
    sink.writeLine("");
    sink.writeLine("End Function");
    sink.writeLine("");
}

} // namespace kelvara::modulegen
