/*
 * Checks a SQLite file against an expected-rows file by turning both sides into text and comparing
 * them as sorted lists. The expected file drives the work: its tables are read one after another,
 * each row becomes a single key string, and the table is then queried for the same columns in the
 * same order. Both sides build keys with the same helper and format decimals through the same
 * double conversion, so equal values give equal strings. Mismatches and failures are gathered as
 * text in the returned result.
 */
#include "targets/sqlite_compare.h"

#include "common/expected_rows.h"
#include "schema/row_value.h"
#include "targets/sqlite_target.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace kelvara::testing {
namespace {

// Quotes an identifier for SQL, doubling embedded quotes: a"b becomes "a""b".
std::string sqlName(const std::string& name)
{
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Currency and Decimal go into DECIMAL columns, whose numeric affinity
// keeps them as INTEGER or REAL: compared as the double they become.
bool isExactDecimalType(const std::string& type)
{
    return type == "MONEY" || type == "NUMERIC";
}

// Gives expected decimals the formatting used for stored ones, so 1.50 and 1.5 end up as the same
// text.
std::string asDouble(const std::string& text)
{
    return schema::doubleText(std::strtod(text.c_str(), nullptr));
}

// The canonical text of a stored value, read as the column's type wants it.
std::optional<std::string> storedCanonical(sqlite3_stmt* s, int c, const std::string& type)
{
    // Comes before the switch because such a column may hold 12 as INTEGER or REAL, and both must
    // give one text. NULL is excluded since sqlite3_column_double would turn it into 0.
    if (isExactDecimalType(type) && sqlite3_column_type(s, c) != SQLITE_NULL)
        return schema::doubleText(sqlite3_column_double(s, c));
    switch (sqlite3_column_type(s, c)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER: {
        const auto v = sqlite3_column_int64(s, c);
        if (type == "BOOLEAN")
            return v ? "true" : "false";
        return std::to_string(v);
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(s, c);
        // Narrowing comes first so the text is that of the single: a stored 0.10000000149011612 is
        // again the float nearest 0.1.
        if (type == "FLOAT")
            return schema::singleText(static_cast<float>(v));
        return schema::doubleText(v);
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, c));
        // SQLite returns a null pointer for a zero-length blob, hence the fallback. The explicit
        // length keeps zero bytes inside the data.
        const std::string raw(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
        return schema::hexText(raw);
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
    }
    }
}

// Values are quoted and NULL is not, so the text NULL and a missing value differ: "a" and null
// give 'a' | NULL | with a trailing separator.
std::string rowKey(const std::vector<std::optional<std::string>>& values)
{
    std::string key;
    for (const auto& v : values) {
        key += v ? "'" + *v + "'" : std::string("NULL");
        key += " | ";
    }
    return key;
}

std::string shortened(const std::string& s)
{
    return s.size() <= 300 ? s : s.substr(0, 300) + "... (" + std::to_string(s.size()) + " bytes)";
}

// Sorts the caller's expected list in place and adds its findings to out.
void compareTable(sqlite3* db, const ExpectedTable& table, std::vector<std::string>& expected,
                  SqliteComparison& out)
{
    std::string sql = "SELECT ";
    for (std::size_t c = 0; c < table.columns.size(); ++c)
        sql += (c ? ", " : "") + sqlName(table.columns[c]);
    sql += " FROM " + sqlName(table.name);
    sqlite3_stmt* s = nullptr;
    // A table that can't be queried is reported but not counted in out.tables. There is no
    // statement to finalize, as SQLite leaves s null on failure.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        out.differences.push_back("'" + table.name + "': " + sqlite3_errmsg(db));
        return;
    }
    std::vector<std::string> actual;
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::vector<std::optional<std::string>> values;
        for (int c = 0; c < static_cast<int>(table.columns.size()); ++c)
            values.push_back(asTheReferenceGivesIt(table.types[static_cast<std::size_t>(c)],
                                                   storedCanonical(s, c, table.types[static_cast<std::size_t>(c)])));
        actual.push_back(rowKey(values));
    }
    sqlite3_finalize(s);
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    ++out.tables;
    out.rows += static_cast<long>(actual.size());
    if (expected == actual)
        return;
    std::vector<std::string> missing, extra;
    // Needs both lists sorted, and respects duplicates: a row expected three times but stored once
    // is missing twice.
    std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing));
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    out.differences.push_back("'" + table.name + "': " + std::to_string(expected.size()) + " rows expected, " +
                              std::to_string(actual.size()) + " there; " + std::to_string(missing.size()) +
                              " expected rows not found, " + std::to_string(extra.size()) + " rows not expected");
    // At most three rows from each side are listed; the summary line above carries the full
    // counts.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, missing.size()); ++i)
        out.differences.push_back("  expected: " + shortened(missing[i]));
    for (std::size_t i = 0; i < std::min<std::size_t>(3, extra.size()); ++i)
        out.differences.push_back("  found:    " + shortened(extra[i]));
}

} // namespace

SqliteComparison compareSqliteWithExpected(const std::string& sqlitePath, const std::string& expectedPath,
                                           const std::vector<std::string>& skip)
{
    SqliteComparison out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(sqlitePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        out.differences.push_back("can't open " + sqlitePath + ": " + (db ? sqlite3_errmsg(db) : "?"));
        // A failed open can still leave a handle that has to be closed; closing null does nothing.
        sqlite3_close(db);
        return out;
    }
    ExpectedRowsFile file(expectedPath);
    bool have = file.next();
    while (have) {
        const ExpectedTable table = file.table();
        std::vector<std::string> expected;
        // Stops at the next table's header with have true, or at the end with have false, which
        // also ends the outer loop.
        while ((have = file.next()) && !file.atTable()) {
            std::vector<std::optional<std::string>> values;
            for (std::size_t c = 0; c < file.row().size(); ++c) {
                auto value = expectedCanonical(file.row()[c], table.types[c]);
                if (value && isExactDecimalType(table.types[c])) {
                    // Tested on the original digits, before the value is replaced by its double
                    // text.
                    if (!targets::decimalSurvivesDouble(*value))
                        ++out.decimalsBeyondDouble;
                    value = asDouble(*value);
                }
                values.push_back(std::move(value));
            }
            expected.push_back(rowKey(values));
        }
        // Skipped tables are still read above, which moves the reader to the next table, so their
        // decimals count too.
        if (std::find(skip.begin(), skip.end(), table.name) == skip.end())
            compareTable(db, table, expected, out);
    }
    if (!file.error().empty())
        out.differences.push_back(expectedPath + ": " + file.error());
    sqlite3_close(db);
    return out;
}

} // namespace kelvara::testing
