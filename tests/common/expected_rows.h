// Reading the shared expected/rows/ files (one JSON line per table header
// and per row) and comparing values with them in the canonical text form of
// schema/row_value.h. A .gz file is read through gzip -dc, line by line.
#pragma once

#include "schema/row_value.h"
#include "schema/snapshot.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::testing {

struct ExpectedValue {
    enum class Kind { Null, Boolean, Number, String } kind = Kind::Null;
    std::string text; // "true"/"false", the number as written, the decoded string
};

struct ExpectedTable {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::string> types; // the independent reader's type names: LONG, MONEY, ...
    // Why the independent reader gave no rows (the line after the header,
    // for a table linked through ODBC); "" when it gave them.
    std::string error;
};

class ExpectedRowsFile {
public:
    explicit ExpectedRowsFile(const std::string& path);
    ~ExpectedRowsFile();
    ExpectedRowsFile(const ExpectedRowsFile&) = delete;
    ExpectedRowsFile& operator=(const ExpectedRowsFile&) = delete;

    bool opened() const { return file_ != nullptr; }
    // The next line; false at the end (or when a line can't be parsed: then
    // error() says which).
    bool next();
    bool atTable() const { return atTable_; }
    const ExpectedTable& table() const { return table_; }
    const std::vector<ExpectedValue>& row() const { return row_; }
    const std::string& error() const { return error_; }

private:
    std::FILE* file_ = nullptr;
    bool piped_ = false;
    bool readLine(std::string& line);

    std::string line_;
    std::string ahead_; // the line after a table header, when it is no error line
    bool atTable_ = false;
    ExpectedTable table_;
    std::vector<ExpectedValue> row_;
    std::string error_;
    long lineNumber_ = 0;
};

// Every table of the file with all its rows (for the small files).
struct ExpectedTableRows {
    ExpectedTable table;
    std::vector<std::vector<ExpectedValue>> rows;
};
std::vector<ExpectedTableRows> readExpectedRows(const std::string& path);

// The expected value in canonical text (schema::canonicalText's form) for a
// column of the given type name; nullopt for null.
std::optional<std::string> expectedCanonical(const ExpectedValue& v, const std::string& type);

// A value read back, in the form the expected rows give it: they give a
// Date/Time (SHORT_DATE_TIME) to its whole second, the fraction cut
// (21:22:25.758 is "21:22:25"), where the program keeps the milliseconds.
std::optional<std::string> asTheReferenceGivesIt(const std::string& type, std::optional<std::string> actual);

// "" when the value equals the expected one; else a line describing the
// difference, naming where (e.g. "'Values' row 2 'Notes'").
std::string valueDifference(const std::string& where, const ExpectedValue& expected, const std::string& type,
                            const std::optional<std::string>& actualCanonical);

// Where the rows of an expected table come from: a table of the file, or
// the values of one of its complex fields, which the expected rows give as
// the table TABLE_FIELD (valueFields: how many fields each value has).
struct ExpectedRowsSource {
    std::string table;
    std::string complexField; // empty for a table's own rows
    std::size_t valueFields = 0;
};
ExpectedRowsSource expectedRowsSource(const schema::Snapshot& snapshot, const std::string& expectedTable);

// A value's canonical text, nullopt for Null.
std::optional<std::string> canonicalOrNull(const schema::Value& v);

} // namespace kelvara::testing
