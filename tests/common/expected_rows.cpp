/*
 * Turns the lines of an expected-rows file into table headers and rows of values, and compares
 * values read back with them. next() drives the reading: readLine() fetches a line, a LineParser
 * made for that line decodes it, and the result stays in table_ or row_ until a later call
 * replaces it. After a header it reads one line further, which waits in ahead_ unless it is an
 * error line. Parse failures are exceptions inside next() and leave it as error_.
 * valueDifference() brings both sides to one text form before it compares them.
 */
#include "common/expected_rows.h"
#include "support/text_coding.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace kelvara::testing {
namespace {

using support::appendUtf8;

// A JSON parser for exactly what the files hold: an object of one key whose
// value is an array of scalars, or of strings.
class LineParser {
public:
    // Keeps a reference, so the line must outlive the parser and stay unchanged while it is in
    // use.
    explicit LineParser(const std::string& s) : s_(s) {}

    void skipSpace()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n'))
            ++pos_;
    }
    // Consumes `c` only when it comes next after any white space. On false just the white space is
    // gone, so the caller can try another character.
    bool take(char c)
    {
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void expect(char c)
    {
        if (!take(c))
            throw std::runtime_error(std::string("expected '") + c + "' at " + std::to_string(pos_));
    }
    unsigned hex4()
    {
        if (pos_ + 4 > s_.size())
            throw std::runtime_error("short \\u escape");
        const unsigned v = static_cast<unsigned>(std::stoul(s_.substr(pos_, 4), nullptr, 16));
        pos_ += 4;
        return v;
    }
    // Returns the text decoded to UTF-8. Bytes outside an escape are copied as they are.
    std::string string()
    {
        expect('"');
        std::string out;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            char c = s_[pos_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            // If the backslash ends the line, this reads the string's terminating null, and the
            // expect() after the loop then throws.
            c = s_[pos_++];
            switch (c) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                std::uint32_t u = hex4();
                if (u >= 0xD800 && u <= 0xDBFF && pos_ + 6 <= s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
                    pos_ += 2;
                    const std::uint32_t low = hex4();
                    u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, u);
                break;
            }
            default: out += c; break;
            }
        }
        expect('"');
        return out;
    }
    ExpectedValue scalar()
    {
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == '"')
            return {ExpectedValue::Kind::String, string()};
        for (const char* word : {"null", "true", "false"}) {
            const std::string w = word;
            if (s_.compare(pos_, w.size(), w) == 0) {
                pos_ += w.size();
                if (w == "null")
                    return {};
                return {ExpectedValue::Kind::Boolean, w};
            }
        }
        // The number stays as written, since its column's type, which decides how to convert it,
        // isn't known here; expectedCanonical() does that later.
        const std::size_t start = pos_;
        while (pos_ < s_.size() && std::string_view("+-0123456789.eE").find(s_[pos_]) != std::string_view::npos)
            ++pos_;
        if (pos_ == start)
            throw std::runtime_error("unexpected character at " + std::to_string(pos_));
        return {ExpectedValue::Kind::Number, s_.substr(start, pos_ - start)};
    }
    std::vector<ExpectedValue> array()
    {
        std::vector<ExpectedValue> out;
        expect('[');
        // An empty array must be caught before the loop, where scalar() would throw on the
        // bracket.
        if (take(']'))
            return out;
        do
            out.push_back(scalar());
        while (take(','));
        expect(']');
        return out;
    }

private:
    const std::string& s_;
    std::size_t pos_ = 0;
};

std::vector<std::string> texts(const std::vector<ExpectedValue>& values)
{
    std::vector<std::string> out;
    for (const auto& v : values)
        out.push_back(v.text);
    return out;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    // The size test comes first: with a shorter `s` the unsigned subtraction would wrap around.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string shortened(const std::string& s)
{
    // A text of 500 bytes becomes its first 120 and "... (500 bytes)".
    return s.size() <= 120 ? s : s.substr(0, 120) + "... (" + std::to_string(s.size()) + " bytes)";
}

} // namespace

ExpectedRowsFile::ExpectedRowsFile(const std::string& path)
{
    if (endsWith(path, ".gz")) {
        const std::string command = "gzip -dc '" + path + "'"; // the test's own path, no quotes inside
        file_ = ::popen(command.c_str(), "r");
        piped_ = true;
    } else {
        file_ = std::fopen(path.c_str(), "rb");
    }
}

ExpectedRowsFile::~ExpectedRowsFile()
{
    // A stream from popen must be closed with pclose, which also waits for gzip to end; piped_
    // remembers which kind it is.
    if (file_)
        piped_ ? ::pclose(file_) : std::fclose(file_);
}

// Drops the newline and accepts a last line without one. An empty line counts as the end of the
// file.
bool ExpectedRowsFile::readLine(std::string& line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(file_)) != EOF && c != '\n')
        line += static_cast<char>(c);
    if (line.empty())
        return false;
    ++lineNumber_;
    return true;
}

bool ExpectedRowsFile::next()
{
    if (!file_)
        return false;
    // exchange empties ahead_, so the line read ahead is used once.
    if (!ahead_.empty())
        line_ = std::exchange(ahead_, {});
    else if (!readLine(line_))
        return false;
    try {
        LineParser p(line_);
        p.expect('{');
        const std::string key = p.string();
        p.expect(':');
        if (key == "row") {
            // table_ is left alone, so table() still gives the header this row belongs to.
            atTable_ = false;
            row_ = p.array();
            return true;
        }
        if (key != "table")
            throw std::runtime_error("unknown key " + key);
        atTable_ = true;
        // Clears the lists and the error of the table before, which would otherwise carry over.
        table_ = {};
        table_.name = p.string();
        while (p.take(',')) {
            const std::string name = p.string();
            p.expect(':');
            (name == "columns" ? table_.columns : table_.types) = texts(p.array());
        }
        // An error line is taken in with its header and never returned by itself. Any other line
        // stays in ahead_ for the next call; at the end of the file ahead_ is left empty.
        if (readLine(ahead_) && ahead_.starts_with("{\"error\"")) {
            LineParser e(ahead_);
            e.expect('{');
            e.string();
            e.expect(':');
            table_.error = e.string();
            ahead_.clear();
        }
        return true;
    } catch (const std::exception& e) {
        // lineNumber_ is right even with reading ahead, because a header is fully parsed before
        // the line after it is read.
        error_ = "line " + std::to_string(lineNumber_) + ": " + e.what();
        return false;
    }
}

std::vector<ExpectedTableRows> readExpectedRows(const std::string& path)
{
    std::vector<ExpectedTableRows> tables;
    ExpectedRowsFile file(path);
    while (file.next()) {
        if (file.atTable())
            tables.push_back({file.table(), {}});
        else if (!tables.empty())
            tables.back().rows.push_back(file.row());
    }
    // next() returns false both at the end and on a bad line, so error() has to tell them apart.
    if (!file.error().empty())
        throw std::runtime_error(path + ": " + file.error());
    return tables;
}

std::optional<std::string> expectedCanonical(const ExpectedValue& v, const std::string& type)
{
    switch (v.kind) {
    case ExpectedValue::Kind::Null:
        return std::nullopt;
    case ExpectedValue::Kind::Boolean:
        return v.text;
    case ExpectedValue::Kind::Number:
        // Parsed straight to the column's precision and written by the schema's own functions, so
        // that different spellings of one number, such as 1.50 and 1.5, compare equal.
        if (type == "FLOAT")
            return schema::singleText(std::strtof(v.text.c_str(), nullptr));
        if (type == "DOUBLE")
            return schema::doubleText(std::strtod(v.text.c_str(), nullptr));
        return v.text;
    case ExpectedValue::Kind::String:
        return v.text;
    }
    return std::nullopt;
}

std::optional<std::string> canonicalOrNull(const schema::Value& v)
{
    if (v.isNull())
        return std::nullopt;
    return schema::canonicalText(v);
}

std::optional<std::string> asTheReferenceGivesIt(const std::string& type, std::optional<std::string> actual)
{
    constexpr std::size_t kWholeSecond = 19; // "YYYY-MM-DD HH:MM:SS"
    // "2001-02-03 21:22:25.758" has its point at index 19 and is cut to "2001-02-03 21:22:25".
    if (type == "SHORT_DATE_TIME" && actual && actual->size() > kWholeSecond && (*actual)[kWholeSecond] == '.')
        actual->resize(kWholeSecond);
    return actual;
}

std::string valueDifference(const std::string& where, const ExpectedValue& expected, const std::string& type,
                            const std::optional<std::string>& given)
{
    const auto actual = asTheReferenceGivesIt(type, given);
    const auto wanted = expectedCanonical(expected, type);
    // Null equals only Null here: an empty text is a difference.
    if (wanted == actual)
        return {};
    const auto shownValue = [](const std::optional<std::string>& value) {
        if (!value)
            return std::string("NULL");
        std::string shown(1, '\'');
        shown.append(shortened(*value)).push_back('\'');
        return shown;
    };
    return where + " (" + type + "): expected " + shownValue(wanted) + ", got " + shownValue(actual);
}

// With a complex field Files in table Orders, "Orders_Files" gives {Orders, Files, its number of
// value fields}. Any name that matches no complex field is returned as a table's own, without
// checking that the snapshot has it.
ExpectedRowsSource expectedRowsSource(const schema::Snapshot& snapshot, const std::string& expectedTable)
{
    for (const schema::TableDef& table : snapshot.tables)
        for (const schema::Field& field : table.fields)
            if (field.isComplex() && table.name + "_" + field.name == expectedTable)
                return {table.name, field.name, field.valueFields.size()};
    return {expectedTable, {}, 0};
}

} // namespace kelvara::testing
