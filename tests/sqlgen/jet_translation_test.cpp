// Jet defaults, rules and queries translated for the three engines: the text
// for each (a table of cases), and what it means, checked in a real SQLite.
#include "common/testdata.h"
#include "schema/schema_reader.h"
#include "sqlgen/jet_translation.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kelvara::sqlgen;

const JetSqlTarget* const PG = &kPostgreSqlTarget;
const JetSqlTarget* const MY = &kMySqlTarget;
const JetSqlTarget* const LITE = &kSqliteTarget;

// DAO type codes.
constexpr int kBoolean = 1, kInteger = 3, kLong = 4, kCurrency = 5, kDouble = 7, kDate = 8, kText = 10, kLongBinary = 11,
              kMemo = 12, kGuid = 15;

std::string describe(const JetTranslation& t)
{
    return t.ok() ? "SQL: " + t.sql : "refused: " + t.refusal;
}

// expected: the SQL, or "!" followed by a part of the refusal.
void expectTranslation(const JetTranslation& t, const std::string& expected, const std::string& what)
{
    if (!expected.empty() && expected[0] == '!') {
        EXPECT_FALSE(t.ok()) << what << " -> " << describe(t);
        EXPECT_NE(t.refusal.find(expected.substr(1)), std::string::npos) << what << " -> " << describe(t);
        EXPECT_TRUE(t.sql.empty()) << what;
    } else {
        EXPECT_TRUE(t.ok()) << what << " -> " << describe(t);
        EXPECT_EQ(t.sql, expected) << what;
    }
}

// ---- SQLite in-process ---------------------------------------------------------

class Sqlite {
public:
    Sqlite() { sqlite3_open(":memory:", &db_); }
    ~Sqlite() { sqlite3_close(db_); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    // "" when the statements ran, else SQLite's message.
    std::string exec(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
            return "";
        std::string out = message ? message : "error";
        sqlite3_free(message);
        return out;
    }

    // The first column of the first row as text ("<null>" for NULL), or "error: ...".
    std::string value(const std::string& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return std::string("error: ") + sqlite3_errmsg(db_);
        std::string out = "<no row>";
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            out = sqlite3_column_type(stmt, 0) == SQLITE_NULL ? "<null>"
                                                              : reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        else if (rc != SQLITE_DONE)
            out = std::string("error: ") + sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        return out;
    }

    // Every row of a query stepped through; "" or the error.
    std::string run(const std::string& sql, int* rows = nullptr)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return sqlite3_errmsg(db_);
        int rc;
        int n = 0;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            ++n;
        std::string out = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        if (rows)
            *rows = n;
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// ---- Defaults ------------------------------------------------------------------

struct DefaultCase {
    const char* jet;
    int daoType;
    const JetSqlTarget* target;
    const char* expected; // "!reason" for a refusal
};

const DefaultCase kDefaultCases[] = {
    {"0", kLong, PG, "0"},
    {"=No", kBoolean, PG, "FALSE"},
    {"=No", kBoolean, LITE, "0"},
    {"Yes", kBoolean, MY, "TRUE"},
    {"On", kBoolean, LITE, "1"},
    {"Off", kBoolean, PG, "FALSE"},
    {"True", kBoolean, PG, "TRUE"},
    {"-1", kBoolean, PG, "TRUE"},
    {"0", kBoolean, LITE, "0"},
    {"Yes", kInteger, PG, "-1"},
    {"\"Unknown\"", kText, PG, "'Unknown'"},
    {"\"It's \"\"so\"\"\"", kText, LITE, "'It''s \"so\"'"},
    {"\"a\\b\"", kText, MY, "'a\\\\b'"},
    {"\"a\\b\"", kText, PG, "'a\\b'"},
    {"'single'", kText, PG, "'single'"},
    {"\"x\"", kMemo, MY, "('x')"},
    {"\"x\"", kMemo, PG, "'x'"},
    {"0", kText, PG, "'0'"},
    {"007", kText, LITE, "'7'"},
    {"1.5", kText, PG, "!fraction"},
    {"\"5\"", kLong, PG, "5"},
    {"\"abc\"", kLong, PG, "!isn't a number"},
    {"-1", kInteger, LITE, "-1"},
    {".5", kDouble, PG, "0.5"},
    {"1E3", kDouble, MY, "1E3"},
    {"1+2", kLong, LITE, "(1 + 2)"},
    {"1+2", kLong, PG, "1 + 2"},
    {"=-(2*3)", kLong, MY, "(-(2 * 3))"},
    {"=Date()", kDate, PG, "CURRENT_DATE"},
    {"=Date()", kDate, MY, "(CURRENT_DATE)"},
    {"=Date()", kDate, LITE, "(datetime('now', 'localtime', 'start of day'))"},
    {"Now()", kDate, PG, "LOCALTIMESTAMP(0)"},
    {"Now()", kDate, MY, "(NOW())"},
    {"Time()", kDate, PG, "(TIMESTAMP '1899-12-30 00:00:00' + LOCALTIME(0))"},
    {"Date()+7", kDate, MY, "(DATE_ADD(CURRENT_DATE, INTERVAL (7) DAY))"},
    {"#1/31/1995#", kDate, PG, "TIMESTAMP '1995-01-31 00:00:00'"},
    {"#1/31/95#", kDate, LITE, "'1995-01-31 00:00:00'"},
    {"#1/1/29#", kDate, LITE, "'2029-01-01 00:00:00'"},
    {"#1995-01-31 10:30 PM#", kDate, MY, "(TIMESTAMP '1995-01-31 22:30:00')"},
    {"#31-Jan-1995#", kDate, PG, "TIMESTAMP '1995-01-31 00:00:00'"},
    {"#13/1/2000#", kDate, PG, "TIMESTAMP '2000-01-13 00:00:00'"},
    {"#10:30:15#", kDate, PG, "TIMESTAMP '1899-12-30 10:30:15'"},
    {"#2/30/2000#", kDate, PG, "!the date #2/30/2000#"},
    {"#2/29/2000#", kDate, PG, "TIMESTAMP '2000-02-29 00:00:00'"},
    {"#1/31#", kDate, PG, "!the date"},
    {"Date()", kText, PG, "!isn't text"},
    {"0", kDate, PG, "!isn't a date"},
    {" ", kText, PG, ""},
    {"", kLong, PG, ""},
    {"Null", kLong, PG, ""},
    {"GenGUID()", kGuid, PG, "gen_random_uuid()"},
    {"GenGUID()", kGuid, LITE, "!GenGUID() has no translation for SQLite"},
    {"0", kLongBinary, PG, "!binary"},
    {"[Other]", kLong, PG, "!a default that reads [Other]"},
    {"MyFunc()", kLong, PG, "!not one of Jet's own"},
    {"DLookup(\"x\",\"y\")", kLong, PG, "!DLookup() has no translation"},
    {"Sum(1)", kLong, PG, "!outside a query"},
    {"\"open", kText, PG, "!closing quote"},
    {"[open", kText, PG, "!closing ]"},
    {"1 +", kLong, PG, "!ends where a value should be"},
    {"1 2", kLong, PG, "!unexpected \"2\" at 3"},
    {"True + 1", kLong, PG, "!Yes/No"},
    {"\"a\" & \"b\"", kText, MY, "(CONCAT_WS('', 'a', 'b'))"},
};

TEST(JetDefault, TranslatesTheCases)
{
    for (const DefaultCase& c : kDefaultCases)
        expectTranslation(translateDefault(c.jet, c.daoType, *c.target), c.expected,
                          std::string(c.jet) + " for " + std::string(c.target->name));
}

TEST(JetDefault, NestingBeyondTheLimitIsRefusedNotACrash)
{
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    expectTranslation(translateDefault(deep, kLong, kPostgreSqlTarget), "!nested more than", "deep parentheses");
    const std::string minus(5000, '-');
    expectTranslation(translateDefault(minus + "1", kLong, kSqliteTarget), "!nested more than", "deep minus");
    expectTranslation(translateDefault(std::string("1") + std::string(3, '\0'), kLong, kPostgreSqlTarget), "1", "trailing NULs");
    expectTranslation(translateDefault(std::string("1\0+1", 4), kLong, kPostgreSqlTarget), "!NUL", "inner NUL");
}

// What each default gives a row in SQLite, against what Jet would store.
TEST(JetDefault, GivesTheValueInSqlite)
{
    struct Case {
        const char* jet;
        int daoType;
        const char* expectedValueSql; // evaluated in SQLite for the expected value
    };
    const Case cases[] = {
        {"=No", kBoolean, "0"},
        {"Yes", kBoolean, "1"},
        {"\"It's \"\"so\"\"\"", kText, "'It''s \"so\"'"},
        {"0", kText, "'0'"},
        {"-12.5", kDouble, "-12.5"},
        {"(1+2)*3", kLong, "9"},
        {"=Date()", kDate, "date('now', 'localtime') || ' 00:00:00'"},
        {"Date()+7", kDate, "date('now', 'localtime', '+7 days') || ' 00:00:00'"},
        {"Now()", kDate, "datetime('now', 'localtime')"},
        {"#1/31/1995 10:30 PM#", kDate, "'1995-01-31 22:30:00'"},
        {"\"a\" & \"b\" & 1", kText, "'ab1'"},
    };
    for (const Case& c : cases) {
        const JetTranslation t = translateDefault(c.jet, c.daoType, kSqliteTarget);
        ASSERT_TRUE(t.ok()) << c.jet << ": " << t.refusal;
        Sqlite db;
        ASSERT_EQ(db.exec("CREATE TABLE t (k INTEGER, v DEFAULT " + t.sql + "); INSERT INTO t (k) VALUES (1);"), "")
            << c.jet << " -> " << t.sql;
        EXPECT_EQ(db.value("SELECT v FROM t"), db.value(std::string("SELECT ") + c.expectedValueSql)) << c.jet << " -> " << t.sql;
    }
}

// ---- Validation rules ------------------------------------------------------------

struct RuleCase {
    const char* rule;
    const char* field;
    int daoType;
    const JetSqlTarget* target;
    const char* expected;
};

const RuleCase kRuleCases[] = {
    {">=0", "Price", kCurrency, PG, "\"Price\" >= 0"},
    {">=0 And <1000000", "Salary", kCurrency, MY, "`Salary` >= 0 AND `Salary` < 1000000"},
    {"Between 0 And 1", "Discount", kDouble, LITE, "\"Discount\" BETWEEN 0 AND 1"},
    {"Not Between 0 And 1", "Discount", kDouble, LITE, "NOT (\"Discount\" BETWEEN 0 AND 1)"},
    {"In (\"A\",\"B\")", "Code", kText, PG, "\"Code\" IN ('A', 'B')"},
    {"\"M\" Or \"F\"", "Sex", kText, PG, "\"Sex\" = 'M' OR \"Sex\" = 'F'"},
    {"Like \"A*\"", "Code", kText, PG, "\"Code\" ILIKE 'A%'"},
    {"Like \"A*\"", "Code", kText, LITE, "\"Code\" LIKE 'A%'"},
    {"Not Like \"A?\"", "Code", kText, MY, "NOT (`Code` LIKE 'A_')"},
    {"Like \"50%*\"", "Code", kText, PG, "\"Code\" ILIKE '50\\%%' ESCAPE '\\'"},
    {"Like \"50%*\"", "Code", kText, MY, "`Code` LIKE '50\\\\%%' ESCAPE '\\\\'"},
    {"Like \"A#\"", "Code", kText, PG, "\"Code\" ~* '^A[0-9]$'"},
    {"Like \"A#\"", "Code", kText, MY, "`Code` REGEXP '(?s)^A[0-9]\\\\z'"},
    {"Like \"A[!x-z]*\"", "Code", kText, LITE, "LOWER(\"Code\") GLOB 'a[^x-z]*'"},
    {"Like \"[*]*\"", "Code", kText, LITE, "\"Code\" LIKE '*%'"},
    {"Like [Other]", "Code", kText, PG, "!pattern that isn't a literal"},
    {"Is Not Null", "Code", kText, PG, "\"Code\" IS NOT NULL"},
    {"Is Null Or >5", "N", kLong, PG, "\"N\" IS NULL OR \"N\" > 5"},
    {"<>\"\"", "Name", kText, PG, "\"Name\" <> ''"},
    {"<Now()", "Born", kDate, PG, "\"Born\" < LOCALTIMESTAMP(0)"},
    {"<Now()", "Born", kDate, MY, "!Now() in a CHECK: MySQL/MariaDB refuses the clock there"},
    {"<Now()", "Born", kDate, LITE, "\"Born\" < CURRENT_TIMESTAMP"},
    {"<Date()", "Born", kDate, LITE, "\"Born\" < (CURRENT_DATE || ' 00:00:00')"},
    {">=#1/1/1900#", "Born", kDate, MY, "`Born` >= TIMESTAMP '1900-01-01 00:00:00'"},
    {"Len([Code])<=3", "Code", kText, LITE, "length(\"Code\") <= 3"},
    {"Len([Code])<=3", "Code", kText, MY, "CHAR_LENGTH(`Code`) <= 3"},
    {"[Start]<=[End]", "", kLong, PG, "\"Start\" <= \"End\""},
    {"Not ([A] Is Null And [B] Is Null)", "", kLong, PG, "NOT (\"A\" IS NULL AND \"B\" IS NULL)"},
    {"5", "N", kLong, PG, "\"N\" = 5"},
    {"[N] Mod 2 = 0", "N", kLong, LITE, "(\"N\" % 2) = 0"},
    {"Sum([x])>0", "x", kLong, PG, "!outside a query"},
    {"[T].[x]>0", "x", kLong, PG, "!a rule that reads [T].[x]"},
    {">=0 And", "x", kLong, PG, "!ends where a value should be"},
    {"[x]+1", "x", kLong, PG, "!isn't a condition"},
    {"", "x", kLong, PG, "!empty rule"},
    {"> (SELECT 1)", "x", kLong, PG, "!subquery"},
    {"=Yes Xor =No", "x", kBoolean, PG, "!the operator Xor"},
};

TEST(JetValidationRule, TranslatesTheCases)
{
    for (const RuleCase& c : kRuleCases)
        expectTranslation(translateValidationRule(c.rule, c.field, c.daoType, *c.target), c.expected,
                          std::string(c.rule) + " for " + std::string(c.target->name));
}

// A CHECK made from each rule accepts and refuses what Jet's rule does; Null passes.
TEST(JetValidationRule, ChecksTheValuesInSqlite)
{
    struct Case {
        const char* rule;
        int daoType;
        std::vector<std::string> accepted; // SQL literals
        std::vector<std::string> refused;
    };
    const Case cases[] = {
        {">=0 And <1000000", kCurrency, {"0", "999999.99", "NULL"}, {"-1", "1000000"}},
        {"Between 0 And 1", kDouble, {"0.5", "1"}, {"1.5"}},
        {"Like \"A*\"", kText, {"'Abc'", "'abc'", "'A'", "NULL"}, {"'bA'", "''"}},
        {"Like \"A#[!x]\"", kText, {"'A1y'", "'a1Y'"}, {"'A1x'", "'Ab1'", "'A12x'"}},
        {"Like \"50%*\"", kText, {"'50%off'"}, {"'500'"}},
        {"Like \"?_\"", kText, {"'a_'"}, {"'ab'"}},
        {"<Date()", kDate, {"'2000-01-01 00:00:00'"}, {"'2999-01-01 00:00:00'", "date('now') || ' 00:00:00'"}},
        {"<=Date()", kDate, {"date('now') || ' 00:00:00'"}, {"'2999-01-01 00:00:00'"}},
        {"In (\"A\",\"B\")", kText, {"'A'"}, {"'C'"}},
        {"Is Not Null", kText, {"'x'"}, {"NULL"}},
        {"<>\"\"", kText, {"'x'", "NULL"}, {"''"}},
        {"Len([v])<=3", kText, {"'abc'"}, {"'abcd'"}},
        {"\"M\" Or \"F\"", kText, {"'M'", "'F'"}, {"'X'"}},
    };
    for (const Case& c : cases) {
        const JetTranslation t = translateValidationRule(c.rule, "v", c.daoType, kSqliteTarget);
        ASSERT_TRUE(t.ok()) << c.rule << ": " << t.refusal;
        Sqlite db;
        ASSERT_EQ(db.exec("CREATE TABLE t (v, CHECK (" + t.sql + "));"), "") << c.rule << " -> " << t.sql;
        for (const std::string& v : c.accepted)
            EXPECT_EQ(db.exec("INSERT INTO t VALUES (" + v + ");"), "") << c.rule << " should accept " << v << " (" << t.sql << ")";
        for (const std::string& v : c.refused)
            EXPECT_NE(db.exec("INSERT INTO t VALUES (" + v + ");"), "") << c.rule << " should refuse " << v << " (" << t.sql << ")";
    }
}

TEST(JetQuoting, DoublesTheDelimiter)
{
    EXPECT_EQ(quoteSqlIdentifier("Say \"hi\"", '"'), "\"Say \"\"hi\"\"\"");
    EXPECT_EQ(quoteSqlIdentifier("a`b", '`'), "`a``b`");
    EXPECT_EQ(quoteSqlString("it's a\\b", false), "'it''s a\\b'");
    EXPECT_EQ(quoteSqlString("it's a\\b", true), "'it''s a\\\\b'");
    EXPECT_EQ(quoteSqlString(std::string("a\0b", 3), false), "'ab'");
}

} // namespace
