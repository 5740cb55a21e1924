#include "targets/sqlite_target.h"

#include "schema/row_value.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kelvara::targets {
namespace {

// SQLite's own reading of a number's text (sqlite3 reads a script's
// literals the same way), which is not always the nearest double.
class SqliteNumberReader {
public:
    SqliteNumberReader()
    {
        if (sqlite3_open(":memory:", &db_) == SQLITE_OK)
            sqlite3_prepare_v2(db_, "SELECT CAST(?1 AS REAL)", -1, &statement_, nullptr);
    }
    ~SqliteNumberReader()
    {
        sqlite3_finalize(statement_);
        sqlite3_close(db_);
    }
    SqliteNumberReader(const SqliteNumberReader&) = delete;
    SqliteNumberReader& operator=(const SqliteNumberReader&) = delete;

    bool readsAs(const std::string& text, double value)
    {
        if (!statement_)
            return true;
        sqlite3_bind_text(statement_, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        const bool same = sqlite3_step(statement_) == SQLITE_ROW && sqlite3_column_double(statement_, 0) == value;
        sqlite3_reset(statement_);
        return same;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace

// The shortest text where SQLite reads the double, else one with 17 digits,
// else the exact value as a whole number times or divided by powers of two
// (exact in floating point).
std::string sqliteRealText(double v)
{
    thread_local SqliteNumberReader reader;
    std::string text = schema::doubleText(v);
    if (reader.readsAs(text, v))
        return text;
    char digits[40];
    std::snprintf(digits, sizeof digits, "%.17g", v);
    if (reader.readsAs(digits, v))
        return digits;
    int exponent = 0;
    const double fraction = std::frexp(v, &exponent); // v = fraction * 2^exponent, 0.5 <= |fraction| < 1
    const auto whole = static_cast<std::int64_t>(std::ldexp(fraction, 53));
    int shift = exponent - 53; // v = whole * 2^shift
    std::string exact = "(CAST(" + std::to_string(whole) + " AS REAL)";
    while (shift != 0) {
        const int step = std::max(-62, std::min(62, shift));
        exact += (step < 0 ? " / " : " * ") + std::to_string(std::int64_t(1) << std::abs(step));
        shift -= step;
    }
    return exact + ")";
}

} // namespace kelvara::targets
