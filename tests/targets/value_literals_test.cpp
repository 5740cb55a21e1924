// A Single or Double in a SQLite script reads back as the same double: SQLite
// misreads the shortest text of some small doubles, which are then written
// with 17 digits or, where SQLite misreads those too, as an exact product.
#include "targets/value_literals.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>

using namespace kelvara;

namespace {

// What SQLite reads the literal as, the way sqlite3 reads a script.
double readBySqlite(const std::string& literal)
{
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT " + literal;
    EXPECT_EQ(sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW) << sql;
    EXPECT_EQ(sqlite3_column_type(statement, 0), SQLITE_FLOAT) << sql;
    const double value = sqlite3_column_double(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

struct RealCase {
    double value;
    const char* literal; // as the script writes it
};

// One of each form: the shortest text, 17 digits, the exact product.
const RealCase kCases[] = {
    {1.5, "1.5"},
    {-1.576209342660012e-294, "-1.5762093426600121e-294"},
    {-2.2606631148481385e-299, nullptr}, // the exact product, checked by its reading alone
    {0.1, "0.1"},
    {1.7976931348623157e308, "1.7976931348623157e+308"},
};

TEST(SqliteRealLiteral, EveryDoubleReadsBackAsItself)
{
    const targets::SqlLiterals literals(sqlgen::SqlDialect::SQLite);
    for (const RealCase& c : kCases) {
        std::string literal;
        literals.append(literal, schema::Value::real64(c.value));
        if (c.literal)
            EXPECT_EQ(literal, c.literal);
        else
            EXPECT_EQ(literal.rfind("(CAST(", 0), 0u) << literal;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(readBySqlite(literal)), std::bit_cast<std::uint64_t>(c.value))
            << literal;
    }
}

} // namespace
