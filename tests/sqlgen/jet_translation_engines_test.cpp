// What the translated defaults, rules and queries mean on the real engines:
// a default gives a new row the value Jet would, a CHECK accepts and refuses
// what the rule does, a query's condition picks the rows Jet's picks, and
// every select query of Northwind that has a translation is a view that runs.
#include "common/engine_servers.h"
#include "common/jet_builder.h"
#include "common/testdata.h"
#include "schema/schema_reader.h"
#include "sqlgen/engines/engines.h"
#include "sqlgen/jet_translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kelvara::sqlgen;
using kelvara::testing::Engine;
using kelvara::testing::EngineDatabase;

// DAO field type codes. They are the keys of the table in columnType, and the translator receives
// the same numbers, so a constant that matches no row there would silently get the text fallback.
constexpr int kBoolean = 1, kLong = 4, kCurrency = 5, kDouble = 7, kDate = 8, kText = 10, kMemo = 12;

// Picks the translator's dialect for an engine under test. MariaDB is served by the MySQL target,
// so both names turn up in its refusal texts.
const JetSqlTarget& targetOf(Engine engine)
{
    switch (engine) {
    case Engine::PostgreSQL:
        return kPostgreSqlTarget;
    case Engine::MariaDB:
        return kMySqlTarget;
    // SQLite leaves the switch instead of returning inside it, so the function still ends in a
    // return whatever value comes in.
    case Engine::SQLite:
        break;
    }
    return kSqliteTarget;
}

// A column type for a DAO type, as a loader would choose it (enough for the tests).
std::string columnType(Engine engine, int daoType)
{
    struct Row {
        int dao;
        const char* sqlite;
        const char* postgres;
        const char* mariadb;
    };
    // Keyed by the DAO number, with gaps where a code has no row. SQLite gets TEXT for dates,
    // which is why the tests below compare dates there as strings of the form yyyy-mm-dd hh:mm:ss.
    static const Row rows[] = {
        {1, "INTEGER", "boolean", "BOOLEAN"},          {2, "INTEGER", "smallint", "TINYINT UNSIGNED"},
        {3, "INTEGER", "smallint", "SMALLINT"},        {4, "INTEGER", "integer", "INT"},
        {5, "NUMERIC", "numeric(19,4)", "DECIMAL(19,4)"}, {6, "REAL", "real", "FLOAT"},
        {7, "REAL", "double precision", "DOUBLE"},     {8, "TEXT", "timestamp(0)", "DATETIME"},
        {9, "BLOB", "bytea", "VARBINARY(255)"},        {10, "TEXT", "varchar(255)", "VARCHAR(255)"},
        {11, "BLOB", "bytea", "LONGBLOB"},             {12, "TEXT", "text", "LONGTEXT"},
        {15, "TEXT", "uuid", "CHAR(38)"},              {16, "INTEGER", "bigint", "BIGINT"},
        {20, "NUMERIC", "numeric(28,6)", "DECIMAL(28,6)"},
    };
    for (const Row& r : rows)
        if (r.dao == daoType)
            return engine == Engine::SQLite ? r.sqlite : engine == Engine::PostgreSQL ? r.postgres : r.mariadb;
    // A code with no row falls back to the engine's unbounded text type, so a table with an
    // unusual column can still be created.
    return engine == Engine::PostgreSQL ? "text" : engine == Engine::SQLite ? "TEXT" : "LONGTEXT";
}

// Uses the quote character of the target, since it differs between the dialects. Quoting also
// keeps the case of names such as ID on PostgreSQL, which folds unquoted names to lower case.
std::string quote(Engine engine, const std::string& name)
{
    return quoteSqlIdentifier(name, targetOf(engine).identifierQuote());
}

// A value written in Jet's syntax (#1/31/2000#, "x", Yes) as the engine's literal.
std::string literal(Engine engine, const std::string& jet, int daoType)
{
    // NULL is the cases' own marker and is passed on as SQL's NULL without going through the
    // translator.
    if (jet == "NULL")
        return "NULL";
    // Values go through translateDefault, so the DAO type shapes the literal. EXPECT is used
    // because a gtest ASSERT cannot return from a function that yields a value; after a refusal
    // the SQL is still returned and the caller's statement shows what became of it.
    const JetTranslation t = translateDefault(jet, daoType, targetOf(engine));
    EXPECT_TRUE(t.ok()) << jet << ": " << t.refusal;
    return t.sql;
}

// Reads one value as text. Errors, an empty result and Null come back as marker strings, so a
// caller can compare the result directly and a mismatch prints what went wrong.
std::string firstValue(EngineDatabase& db, const std::string& sql)
{
    const kelvara::testing::QueryResult r = db.query(sql);
    if (!r.ok())
        return "error: " + r.error;
    if (r.rows.empty() || r.rows[0].empty())
        return "<no row>";
    // Null is an empty optional and must be tested before it is dereferenced.
    return r.rows[0][0] ? *r.rows[0][0] : "<null>";
}

// The parameter is the engine, so each TEST_P below runs once for every engine listed in the
// instantiation at the end.
class JetOnEngine : public ::testing::TestWithParam<Engine> {};

// Gives the test instances readable suffixes in place of gtest's index numbers. gtest requires
// these names to be unique and made of letters, digits and underscores.
std::string printEngine(const ::testing::TestParamInfo<Engine>& info)
{
    return kelvara::testing::engineName(info.param);
}

// ---- Defaults --------------------------------------------------------------------

TEST_P(JetOnEngine, DefaultGivesJetsValue)
{
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const Engine engine = GetParam();
    struct Case {
        const char* jet;
        int daoType;
        const char* expectedJet; // the value, in Jet's syntax; "today" for Date()
    };
    // The same default can mean different values by column type: 0 is the text "0" in a text
    // column and a number in a currency column. Doubled quotes inside a Jet string stand for one
    // quote, and the backslash in that case must arrive as a plain character although MySQL reads
    // it as an escape by default.
    const Case cases[] = {
        {"=No", kBoolean, "No"},
        {"Yes", kBoolean, "Yes"},
        {"\"It's \"\"so\"\" \\ here\"", kText, "\"It's \"\"so\"\" \\ here\""},
        {"\"Unknown\"", kMemo, "\"Unknown\""},
        {"0", kText, "\"0\""},
        {"-12.5", kDouble, "-12.5"},
        {"(1+2)*3", kLong, "9"},
        {"0", kCurrency, "0"},
        {"=Date()", kDate, "today"},
        {"Date()+7", kDate, "today+7"},
        {"#1/31/1995 10:30 PM#", kDate, "#1995-01-31 22:30:00#"},
        {"\"a\" & \"b\" & 1", kText, "\"ab1\""},
    };
    // Numbers the tables d0, d1 and so on, so the cases share one database without clashing names.
    int n = 0;
    for (const Case& c : cases) {
        const JetTranslation t = translateDefault(c.jet, c.daoType, targetOf(engine));
        ASSERT_TRUE(t.ok()) << c.jet << ": " << t.refusal;
        const std::string table = "d" + std::to_string(n++);
        // exec returns the error text, so the empty string means success. The translated default
        // sits bare after DEFAULT, which also proves that the engine takes its syntax in that
        // place.
        ASSERT_EQ(db.exec("CREATE TABLE " + table + " (k INTEGER, v " + columnType(engine, c.daoType) + " DEFAULT " + t.sql + ")"), "")
            << c.jet << " -> " << t.sql;
        // Only k is named, so v has to be filled from its DEFAULT.
        ASSERT_EQ(db.exec("INSERT INTO " + table + " (k) VALUES (1)"), "") << c.jet;
        std::string expected;
        const std::string e = c.expectedJet;
        // Today cannot be a fixed literal, and passing Date() through literal() would test the
        // translation against itself.
        if (e == "today" || e == "today+7") {
            // Today at midnight, worked out by the engine without the translation.
            const bool week = e == "today+7";
            // SQLite's 'now' is UTC, hence 'localtime'. The time part is appended as text because
            // the column holds text, and a bare date would not equal a string ending in 00:00:00.
            if (engine == Engine::SQLite)
                expected = std::string("date('now', 'localtime'") + (week ? ", '+7 days'" : "") + ") || ' 00:00:00'";
            else if (engine == Engine::PostgreSQL)
                expected = std::string("CAST(CURRENT_DATE") + (week ? " + 7" : "") + " AS timestamp(0))";
            else
                expected = std::string("CAST(CURRENT_DATE") + (week ? " + INTERVAL 7 DAY" : "") + " AS DATETIME)";
        } else {
            expected = literal(engine, e, c.daoType);
        }
        // The engine does the comparison, so the way it prints booleans, decimals or dates has no
        // influence. The table holds one row, therefore a count of 1 means that v equals the
        // expected value and 0 that it differs or is Null.
        EXPECT_EQ(firstValue(db, "SELECT COUNT(*) FROM " + table + " WHERE v = " + expected), "1")
            << c.jet << " -> DEFAULT " << t.sql << ": the row has " << firstValue(db, "SELECT v FROM " + table)
            << ", expected " << firstValue(db, "SELECT " + expected);
    }
}

// ---- Validation rules --------------------------------------------------------------

TEST_P(JetOnEngine, CheckAcceptsAndRefusesWhatTheRuleDoes)
{
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const Engine engine = GetParam();
    struct Case {
        const char* rule;
        int daoType;
        std::vector<std::string> accepted; // values in Jet's syntax
        std::vector<std::string> refused;
    };
    const Case cases[] = {
        {">=0 And <1000000", kCurrency, {"0", "999999.99", "NULL"}, {"-1", "1000000"}},
        {"Between 0 And 1", kDouble, {"0.5", "1", "NULL"}, {"1.5", "-0.1"}},
        {"Like \"A*\"", kText, {"\"Abc\"", "\"abc\"", "\"A\"", "NULL"}, {"\"bA\"", "\"\""}},
        {"Like \"A#[!x]\"", kText, {"\"A1y\"", "\"a1Y\""}, {"\"A1x\"", "\"Ab1\"", "\"A12x\""}},
        {"Like \"50%*\"", kText, {"\"50%off\""}, {"\"500\""}},
        {"Like \"?_\"", kText, {"\"a_\""}, {"\"ab\""}},
        {"Like \"a\\b*\"", kText, {"\"a\\bc\""}, {"\"abc\""}},
        {"Not Like \"*x\"", kText, {"\"xa\"", "NULL"}, {"\"ax\""}},
        {"<Date()", kDate, {"#1/1/2000#"}, {"#1/1/2999#", "Date()"}},
        {"<=Date()", kDate, {"Date()"}, {"#1/1/2999#"}},
        {">=#1/1/1900# And <#1/1/2100#", kDate, {"#12/31/2099 23:59:59#"}, {"#1/1/2100#"}},
        {"In (\"A\",\"B\")", kText, {"\"A\"", "\"b\""}, {"\"C\""}},
        {"<=\"M\"", kText, {"\"a\"", "\"m\""}, {"\"n\"", "\"Z\""}},
        {"Is Not Null", kText, {"\"x\""}, {"NULL"}},
        {"<>\"\"", kText, {"\"x\"", "NULL"}, {"\"\""}},
        {"Len([v])<=3", kText, {"\"abc\"", "\"äöü\""}, {"\"abcd\""}},
        {"\"M\" Or \"F\"", kText, {"\"M\"", "\"F\""}, {"\"X\""}},
        {"=Yes Or Is Null", kBoolean, {"Yes", "NULL"}, {"No"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const JetTranslation t = translateValidationRule(c.rule, "v", c.daoType, targetOf(engine));
        // Rules that read the clock are translated for PostgreSQL only. On the other two engines
        // the case checks that the refusal gives the engine's own reason, then moves on, because
        // there is no CHECK to load.
        if (engine != Engine::PostgreSQL && std::string(c.rule).find("Date()") != std::string::npos) {
            EXPECT_NE(t.refusal.find(engine == Engine::MariaDB ? "refuses the clock" : "has only the UTC clock"),
                      std::string::npos)
                << c.rule << ": " << t.sql;
            continue;
        }
        ASSERT_TRUE(t.ok()) << c.rule << ": " << t.refusal;
        const std::string table = "r" + std::to_string(n++);
        // The column is called v, the name given to translateValidationRule above; Len([v]) refers
        // to it explicitly, while rules such as >=0 have it implied.
        ASSERT_EQ(db.exec("CREATE TABLE " + table + " (v " + columnType(engine, c.daoType) + ", CHECK (" + t.sql + "))"), "")
            << c.rule << " -> " << t.sql;
        // Rows from accepted values stay in the table. That does no harm, as the table has no key
        // and a CHECK looks at one row at a time.
        for (const std::string& v : c.accepted)
            EXPECT_EQ(db.exec("INSERT INTO " + table + " VALUES (" + literal(engine, v, c.daoType) + ")"), "")
                << c.rule << " should accept " << v << " (CHECK " << t.sql << ")";
        // Here a non-empty error text is the wanted result: the insert must fail.
        for (const std::string& v : c.refused)
            EXPECT_NE(db.exec("INSERT INTO " + table + " VALUES (" + literal(engine, v, c.daoType) + ")"), "")
                << c.rule << " should refuse " << v << " (CHECK " << t.sql << ")";
    }
}

// ---- Query expressions --------------------------------------------------------------

std::optional<JetSourceInfo> sampleTable(std::string_view name)
{
    using T = JetValueType;
    // Stands in for a catalogue with the single table T. A name it does not know yields nullopt,
    // which tells the translator that there is no such source.
    if (name != "T" && name != "t")
        return std::nullopt;
    // The two flags say that this is a table rather than a query and that its columns are known.
    // The value types must agree with the columns made in createSampleTable, since both describe
    // the same table.
    return JetSourceInfo{"T", false, true,
                         {{"ID", T::Number}, {"Name", T::Text}, {"Code", T::Text}, {"D", T::Date}, {"Flag", T::Boolean}, {"Amount", T::Number}}};
}

// The ASSERTs here return from this helper only, not from the test that called it; the failure is
// recorded and the caller carries on.
void createSampleTable(EngineDatabase& db, Engine engine)
{
    auto col = [&](const char* name, int dao) { return quote(engine, name) + " " + columnType(engine, dao); };
    ASSERT_EQ(db.exec("CREATE TABLE " + quote(engine, "T") + " (" + col("ID", kLong) + ", " + col("Name", kText) + ", " +
                      col("Code", kText) + ", " + col("D", kDate) + ", " + col("Flag", kBoolean) + ", " + col("Amount", kDouble) + ")"),
              "");
    // The rows are chosen for their edges: a month's last day with a time, a leap day at midnight,
    // a pair of amounts that are halves of opposite sign, and a row that is Null except for its ID
    // and Flag.
    const char* rows[][6] = {
        {"1", "\"Anna\"", "\"A1\"", "#1/31/2000 10:30:15#", "Yes", "2.5"},
        {"2", "\"bob\"", "NULL", "#2/29/2000#", "No", "-2.5"},
        {"3", "NULL", "NULL", "NULL", "No", "NULL"},
    };
    // Runs parallel to the columns of the CREATE TABLE. The INSERT names no columns, so this
    // order, the rows and the table definition have to change together.
    const int types[] = {kLong, kText, kText, kDate, kBoolean, kDouble};
    for (const auto& row : rows) {
        std::string values;
        for (int i = 0; i < 6; ++i)
            values += (i ? ", " : "") + literal(engine, row[i], types[i]);
        ASSERT_EQ(db.exec("INSERT INTO " + quote(engine, "T") + " VALUES (" + values + ")"), "");
    }
}

TEST_P(JetOnEngine, ConditionPicksTheRowsJetPicks)
{
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const Engine engine = GetParam();
    createSampleTable(db, engine);
    struct Case {
        const char* condition;
        const char* ids; // the IDs Jet gives
        // Set for DateAdd by month and by year. Jet stops at the end of a shorter month, so
        // 1/31/2000 plus a month is 2/29 and 2/29/2000 plus a year is 2/28/2001, whereas SQLite's
        // plain month and year modifiers carry the surplus days into the next month.
        bool sqliteRefuses = false;
    };
    // The & operator takes Null as empty text unless both sides are Null, while + gives Null as
    // soon as one side is: bob has no Code, so [Name] + [Code] Is Null picks 2 and 3 but the &
    // form only 3. DateDiff counts boundaries crossed, not elapsed time: 10:30:15 to 11:00 is one
    // hour. Between accepts its bounds in either order, so 2.5 lies between 3 and 0. Int goes down
    // and Fix towards zero: -2.5 gives -3 and -2.
    const Case cases[] = {
        // Text compares without regard to case.
        {"[Name] = \"ANNA\"", "1"},
        {"[Name] In (\"BOB\", \"x\")", "2"},
        {"[Name] Between \"a\" And \"B\"", "1"},
        {"[Name] <> \"Bob\"", "1"},
        {"[Name] & \"-\" & [Code] = \"Anna-A1\"", "1"},
        {"[Name] & \"-\" & [Code] = \"bob-\"", "2"},
        {"([Name] & [Code]) Is Null", "3"},
        {"[Name] + [Code] Is Null", "2,3"},
        {"[Name] + \"x\" = \"bobx\"", "2"},
        {"[Name] Like \"a*\"", "1"},
        {"[Name] Like \"[ab]*\"", "1,2"},
        {"[Code] Like \"?#\"", "1"},
        {"[Name] Not Like \"*o*\"", "1"},
        {"Format([D], \"yyyy-mm-dd hh:nn:ss\") = \"2000-01-31 10:30:15\"", "1"},
        {"Format([D], \"m/d/yyyy\") = \"2/29/2000\"", "2"},
        {"Format([D], \"Short Date\") = \"1/31/2000\"", "1"},
        {"Format([D], \"yy\") = \"00\"", "1,2"},
        {"Format([D], \"h:nn\") = \"10:30\"", "1"},
        {"Format([Amount], \"0.00\") = \"-2.50\"", "2"},
        {"Year([D]) = 2000 And Month([D]) = 1 And Day([D]) = 31", "1"},
        {"Hour([D]) = 10 And Minute([D]) = 30 And Second([D]) = 15", "1"},
        {"DatePart(\"q\", [D]) = 1", "1,2"},
        {"DatePart(\"w\", [D]) = 3", "2"},
        {"DatePart(\"y\", [D]) = 60", "2"},
        {"Weekday([D]) = 2", "1"},
        {"DateDiff(\"d\", [D], #3/1/2000#) = 1", "2"},
        {"DateDiff(\"d\", [D], #3/1/2000#) = 30", "1"},
        {"DateDiff(\"m\", [D], #3/1/2000#) = 2", "1"},
        {"DateDiff(\"q\", [D], #4/1/2000#) = 1", "1,2"},
        {"DateDiff(\"yyyy\", [D], #1/1/2001#) = 1", "1,2"},
        {"DateDiff(\"h\", [D], #1/31/2000 11:00#) = 1", "1"},
        {"DateDiff(\"n\", [D], #1/31/2000 10:31#) = 1", "1"},
        {"DateDiff(\"s\", [D], #1/31/2000 10:31#) = 45", "1"},
        {"DateAdd(\"d\", 1, [D]) = #3/1/2000#", "2"},
        {"DateAdd(\"h\", -1, [D]) = #2/28/2000 23:00#", "2"},
        {"DateAdd(\"m\", 1, [D]) = #2/29/2000 10:30:15#", "1", true},
        {"DateAdd(\"yyyy\", 1, [D]) = #2/28/2001#", "2", true},
        {"[D] + 1 = #3/1/2000#", "2"},
        {"[D] - 1 = #2/28/2000#", "2"},
        {"#3/1/2000# - [D] = 1", "2"},
        {"[D] < #2/1/2000#", "1"},
        {"IIf([Flag], \"y\", \"n\") = \"y\"", "1"},
        {"IIf([Amount] > 0, 1, 0) = 0", "2,3"},
        {"Nz([Code], \"none\") = \"none\"", "2,3"},
        {"Nz([Code]) = \"\"", "2,3"},
        {"Left([Name], 2) = \"An\"", "1"},
        {"Right([Name], 2) = \"ob\"", "2"},
        {"Right([Name], 0) = \"\"", "1,2"},
        {"Mid([Name], 2, 2) = \"nn\"", "1"},
        {"Mid([Name], 2) = \"ob\"", "2"},
        {"Len([Name]) = 3", "2"},
        {"Len([ID]) = 1", "1,2,3"},
        {"[ID] Like \"[23]\"", "2,3"},
        {"[Amount] Like \"-*\"", "2"},
        {"InStr([Name], \"N\") = 2", "1"},
        {"InStr([Name], \"z\") = 0", "1,2"},
        {"UCase([Name]) = \"BOB\" Or LCase([Name]) = \"anna\"", "1,2"},
        {"Trim(\"  x \") = \"x\"", "1,2,3"},
        {"Int([Amount]) = -3", "2"},
        {"Fix([Amount]) = -2", "2"},
        {"Abs([Amount]) = 2.5", "1,2"},
        {"CCur([Amount] / 3) = 0.8333", "1"},
        {"CDbl([ID]) / 2 = 0.5", "1"},
        {"CStr([ID]) = \"1\"", "1"},
        {"CLng([Amount] * 2) = 5", "1"},
        // Jet rounds a half to the even neighbour.
        {"Round([Amount]) = 2", "1"},
        {"Round([Amount]) = -2", "2"},
        {"Round([Amount] + 1) = 4", "1"},
        {"Round([Amount] / 2, 1) = 1.2", "1"},
        {"Round([Amount] * 1.1, 2) = 2.75", "1"},
        {"CInt([Amount]) = 2", "1"},
        {"CLng([Amount] - 1) = -4", "2"},
        {"CLng([Amount] + 0.1) = 3", "1"},
        {"[Amount] / 2 = 1.25", "1"},
        {"[ID] / 2 = 1.5", "3"},
        {"[ID] Mod 2 = 1", "1,3"},
        {"2 ^ [ID] = 4", "2"},
        {"-[Amount] = 2.5", "2"},
        {"[Amount] Between 0 And 3", "1"},
        {"[Amount] Between 3 And 0", "1"},
        {"[Amount] Between [ID] - 5 And -[ID]", "2"},
        {"[D] Between #2/1/2000# And #1/1/2000#", "1"},
        {"[Code] In (\"A1\", \"B2\")", "1"},
        {"[Name] Is Not Null And Not [Flag]", "2"},
        {"[Flag] = Yes", "1"},
        {"[Flag] <> True", "2,3"},
        {"Exists (SELECT * FROM T AS U WHERE U.ID = T.ID + 1)", "1,2"},
        {"[ID] In (SELECT ID FROM T WHERE Flag = No)", "2,3"},
        {"[Amount] > (SELECT Avg(Amount) FROM T)", "1"},
    };
    for (const Case& c : cases) {
        // The ORDER BY makes the joined list of IDs comparable with the expected string.
        const std::string jet = std::string("SELECT ID FROM T WHERE ") + c.condition + " ORDER BY ID";
        const JetQueryTranslation t = translateQuery(jet, targetOf(engine), sampleTable);
        // On SQLite the flagged cases must be refused rather than answered with a different date.
        // The other engines go on and run them.
        if (c.sqliteRefuses && engine == Engine::SQLite) {
            EXPECT_FALSE(t.ok()) << c.condition << ": " << t.sql;
            continue;
        }
        ASSERT_TRUE(t.ok()) << c.condition << ": " << t.refusal;
        const kelvara::testing::QueryResult r = db.query(t.sql);
        ASSERT_TRUE(r.ok()) << c.condition << " -> " << t.sql << ": " << r.error;
        // Joins the IDs as "1,2". No rows give an empty string, which differs from every expected
        // list, as each case picks at least one row.
        std::string ids;
        for (const auto& row : r.rows) {
            if (!ids.empty())
                ids += ',';
            ids += row[0].value_or("<null>");
        }
        EXPECT_EQ(ids, c.ids) << c.condition << " -> " << t.sql;
    }
}

TEST_P(JetOnEngine, QueryClausesBehaveAsInJet)
{
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const Engine engine = GetParam();
    createSampleTable(db, engine);
    struct Case {
        const char* jet;
        const char* rows; // first column of each row, joined with ","
    };
    // TOP with ties: sorted descending the flags are 1, 0, 0; the second row is 0 and the third
    // equals it, so TOP 2 returns three rows. With ID added to the sort there is no tie and two
    // rows remain. The form [SELECT ...]. AS x is Jet's older way of writing a subquery in FROM.
    // In the UNION the Nulls of both halves collapse into one, while UNION ALL keeps them.
    const Case cases[] = {
        // Jet sorts Null first ascending, last descending.
        {"SELECT Name FROM T ORDER BY Name", "<null>,Anna,bob"},
        {"SELECT Name FROM T ORDER BY Name DESC", "bob,Anna,<null>"},
        {"SELECT Code FROM T UNION SELECT Name FROM T ORDER BY Code", "<null>,A1,Anna,bob"},
        {"SELECT Code FROM T UNION ALL SELECT Code FROM T WHERE ID = 1 ORDER BY Code DESC", "A1,A1,<null>,<null>"},
        // DISTINCTROW over one table is no DISTINCT: both rows stay.
        {"SELECT DISTINCTROW Flag FROM T WHERE ID > 1", "0,0"},
        {"SELECT TOP 2 ID FROM T ORDER BY ID DESC", "3,2"},
        // TOP keeps the rows tied with the last one.
        {"SELECT TOP 2 Flag FROM T ORDER BY Flag DESC", "1,0,0"},
        {"SELECT TOP 1 Flag FROM T WHERE ID > 1 ORDER BY Flag", "0,0"},
        {"SELECT TOP 2 ID FROM T ORDER BY Flag DESC, ID", "1,2"},
        {"SELECT Count(*) AS N FROM T", "3"},
        {"SELECT Count(Code) AS N FROM T", "1"},
        {"SELECT Flag, Count(*) AS N FROM T GROUP BY Flag HAVING Count(*) > 1", "0"},
        {"SELECT x.N FROM [SELECT Max(ID) AS N FROM T]. AS x", "3"},
        {"SELECT T.* FROM T WHERE ID = 3", "3"},
    };
    for (const Case& c : cases) {
        const JetQueryTranslation t = translateQuery(c.jet, targetOf(engine), sampleTable);
        ASSERT_TRUE(t.ok()) << c.jet << ": " << t.refusal;
        const kelvara::testing::QueryResult r = db.query(t.sql);
        ASSERT_TRUE(r.ok()) << c.jet << " -> " << t.sql << ": " << r.error;
        std::string rows;
        for (const auto& row : r.rows) {
            std::string v = row[0].value_or("<null>");
            // The expected strings use 1 and 0 for booleans. The mapping works on the text alone,
            // so a sample row whose first column is a lone "t" or "f" would be changed too.
            if (v == "f" || v == "t")
                v = v == "t" ? "1" : "0"; // PostgreSQL's text for a boolean
            if (!rows.empty())
                rows += ',';
            rows += v;
        }
        EXPECT_EQ(rows, c.rows) << c.jet << " -> " << t.sql;
    }
}

// CCur of a double as Jet computes it: the double's exact binary value
// rounded to four places, a half to the even neighbour ("%.60f" gives the
// exact digits of these values).
std::string jetCurrency(double v)
{
    char exact[128];
    // Works on the absolute value, so that negative numbers round as mirror images of positive
    // ones; the sign is put back at the end.
    std::snprintf(exact, sizeof exact, "%.60f", std::fabs(v));
    std::string digits(exact);
    const std::size_t point = digits.find('.');
    // Drops the point and keeps four decimals, giving the amount as a whole number of
    // ten-thousandths. 7.76475 becomes "77647", and the digits from the fifth decimal on go into
    // rest.
    std::string kept = digits.substr(0, point) + digits.substr(point + 1, 4); // ten-thousandths
    const std::string rest = digits.substr(point + 5);
    // Above half means a first digit over 5, or a 5 followed by some digit that is not zero. The
    // double nearest 7.76475 is slightly larger than that number, so its rest is a 5, zeros and
    // then more digits: it counts as above half and gives 7.7648.
    const bool aboveHalf = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    const bool half = rest[0] == '5' && !aboveHalf;
    long long n = std::stoll(kept);
    // An exact half moves only an odd number up. 0.03125 keeps 312 with a rest of exactly half and
    // stays 0.0312; 0.09375 keeps 937 and becomes 0.0938.
    if (aboveHalf || (half && n % 2 == 1))
        ++n;
    char text[64];
    // The sign is left out when the result is zero, so -0.00004 reads 0.0000 and not -0.0000.
    // %04lld restores leading zeros in the decimals: 312 prints as 0.0312.
    std::snprintf(text, sizeof text, "%s%lld.%04lld", v < 0 && n != 0 ? "-" : "", n / 10000, n % 10000);
    return text;
}

TEST_P(JetOnEngine, CCurRoundsTheDoubleItselfHalfToEven)
{
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const Engine engine = GetParam();
    const double values[] = {
        0.03125, -0.03125, 0.09375, 0.00005 * 3, // halves that are exact doubles, and one that is not
        7.76475, 776.475, -7.76475,               // the double is a little above the half
        7.76474999999999966, 123456789.00005,     // a little below it
        2.675, 1.0 / 3, -0.00004, 0.0, 1e-300,
        // Northwind's Order Details Extended, order 11027, product 62: 49.3 (a Single) * 21 * (1 - 0.25) / 100
        double(49.3f) * 21 * (1 - double(0.25f)) / 100,
    };
    ASSERT_EQ(db.exec("CREATE TABLE " + quote(engine, "N") + " (" + quote(engine, "I") + " " + columnType(engine, kLong) +
                      ", " + quote(engine, "V") + " " + columnType(engine, kDouble) + ")"),
              "");
    for (std::size_t i = 0; i < std::size(values); ++i) {
        char literal[64];
        // Seventeen significant digits are enough to bring a double back unchanged, so the engine
        // stores the very value that jetCurrency is given. Fewer digits could move a number across
        // the half. The buffer hides the literal() function, which this loop does not need.
        std::snprintf(literal, sizeof literal, "%.17g", values[i]);
        ASSERT_EQ(db.exec("INSERT INTO " + quote(engine, "N") + " VALUES (" + std::to_string(i) + ", " + literal + ")"),
                  "");
    }
    // A resolver for the table N alone. It declares V as a number without saying that it is a
    // double, so the translated CCur has to cope with both V and the integer column I.
    const JetNameResolver numbers = [](std::string_view name) -> std::optional<JetSourceInfo> {
        if (name != "N")
            return std::nullopt;
        return JetSourceInfo{"N", false, true, {{"I", JetValueType::Number}, {"V", JetValueType::Number}}};
    };
    const JetQueryTranslation t = translateQuery("SELECT I, CCur(V) AS C, CCur(I) AS W FROM N ORDER BY I",
                                                 targetOf(engine), numbers);
    ASSERT_TRUE(t.ok()) << t.refusal;
    const kelvara::testing::QueryResult r = db.query(t.sql);
    ASSERT_TRUE(r.ok()) << r.error << "\n" << t.sql;
    // Must stop the test on a mismatch, because the loop below indexes the rows by the position of
    // the value.
    ASSERT_EQ(r.rows.size(), std::size(values));
    for (std::size_t i = 0; i < std::size(values); ++i) {
        char shown[64];
        // Engines print different numbers of decimals, so the result is parsed and printed again
        // with four. A Null turns into "nan", which matches no text from jetCurrency.
        std::snprintf(shown, sizeof shown, "%.4f", std::strtod(r.rows[i][1].value_or("nan").c_str(), nullptr));
        EXPECT_EQ(shown, jetCurrency(values[i])) << "CCur(" << values[i] << ")";
        // A Null fails here as well, since NaN compares unequal to any number.
        EXPECT_EQ(std::strtod(r.rows[i][2].value_or("nan").c_str(), nullptr), double(i));
    }
}

// ---- Saved queries of real databases as views ------------------------------------------

// The database's tables (columns only) on the engine, then each query that
// translates as a view, the views a query reads first; returns the refused
// queries with their reasons.
std::map<std::string, std::string> loadAsViews(EngineDatabase& db, Engine engine, const kelvara::schema::Snapshot& snapshot)
{
    for (const auto& table : snapshot.tables) {
        // A table whose definition could not be read is not created, and the resolver below passes
        // over it too, so the translator is not told of a table that the engine lacks.
        if (table.readFailed())
            continue;
        std::string columns;
        // Names and types only: without keys, rules or defaults the empty tables are enough to
        // create views and run them.
        for (const auto& f : table.fields)
            columns += (columns.empty() ? "" : ", ") + quote(engine, f.name) + " " + columnType(engine, f.type);
        EXPECT_EQ(db.exec("CREATE TABLE " + quote(engine, table.name) + " (" + columns + ")"), "") << table.name;
    }
    // Memo of finished queries, refused ones included, keyed by the name stored in the snapshot.
    // It makes sure that a query read by several others is translated and created once.
    std::map<std::string, JetQueryTranslation> done;
    // Names whose translation has started but not finished; meeting one again means that the
    // queries read each other in a circle.
    std::set<std::string> inProgress;
    std::map<std::string, std::string> refused;
    // Declared before the resolver and assigned after it because the two call each other: the
    // resolver needs a query's columns from translate, and translate hands the resolver to
    // translateQuery. Both capture by reference, so they are valid only within this call.
    std::function<const JetQueryTranslation*(const std::string&)> translate;
    const JetNameResolver resolver = [&](std::string_view name) -> std::optional<JetSourceInfo> {
        // Tables are searched before queries, so a table wins if both should match the name.
        for (const auto& table : snapshot.tables)
            if (kelvara::schema::sameObjectName(table.name, name) && !table.readFailed()) {
                JetSourceInfo info{table.name, false, true, {}};
                for (const auto& f : table.fields)
                    info.columns.push_back({f.name, jetValueTypeOfDaoType(f.type)});
                return info;
            }
        for (const auto& q : snapshot.queries)
            if (kelvara::schema::sameObjectName(q.name, name)) {
                // Starts out as a query with unknown columns, and stays so if the query is refused
                // or is already being translated further up the call chain.
                JetSourceInfo info{q.name, true, false, {}};
                // Translating the inner query here also creates its view, in the middle of the
                // outer translation. The outer query then gets the exact column names and types
                // that the inner one produces.
                if (const JetQueryTranslation* t = translate(q.name); t && t->ok()) {
                    info.columnsKnown = t->columnsKnown;
                    info.columns = t->columns;
                }
                return info;
            }
        return std::nullopt;
    };
    translate = [&](const std::string& name) -> const JetQueryTranslation* {
        // The pointer stays valid while further queries are added, since inserting into a std::map
        // does not move its elements.
        if (auto it = done.find(name); it != done.end())
            return &it->second;
        // Breaks the circle: a null pointer tells the caller that this query cannot be relied on,
        // and the recursion ends.
        if (!inProgress.insert(name).second)
            return nullptr;
        JetQueryTranslation t = translateQuery(snapshot.queryDef(name).sql, targetOf(engine), resolver);
        if (t.ok()) {
            // A view reads the views it depends on: made after them.
            for (const std::string& source : t.sources)
                if (snapshot.findQueryDef(source)) {
                    // Goes through the name from the snapshot, because source may be spelled
                    // differently from the key used in done. If the resolver has translated the
                    // query already, this is a mere lookup; otherwise it creates the view now,
                    // ahead of the one that reads it.
                    const JetQueryTranslation* dependency = translate(snapshot.findQueryDef(source)->name);
                    if (!dependency || !dependency->ok()) {
                        // A refusal spreads upwards: a query over a refused one would name a view
                        // that does not exist. It is therefore listed with this reason and no
                        // CREATE VIEW is tried.
                        t.refusal = "it reads the query [" + source + "], which is not a view";
                        t.sql.clear();
                    }
                }
        }
        if (t.ok()) {
            const std::string error = db.exec("CREATE VIEW " + quote(engine, name) + " AS " + t.sql);
            EXPECT_EQ(error, "") << name << ": " << t.sql;
            // Creating a view does not prove that it works: SQLite, for one, checks the names
            // inside it only when the view is used. Reading it forces the engine to resolve the
            // whole query, even over empty tables.
            const kelvara::testing::QueryResult rows = db.query("SELECT * FROM " + quote(engine, name));
            EXPECT_TRUE(rows.ok()) << name << ": " << rows.error << "\n" << t.sql;
        } else {
            refused[name] = t.refusal;
        }
        // The name leaves inProgress just as the result enters done, so a later request finds the
        // finished entry and is not taken for a circle.
        inProgress.erase(name);
        return &done.emplace(name, std::move(t)).first->second;
    };
    // The order of the saved queries does not matter, since translate first makes what each one
    // reads and answers repeats from done.
    for (const auto& q : snapshot.queries)
        translate(q.name);
    return refused;
}

TEST_P(JetOnEngine, NorthwindQueriesAreViewsThatRun)
{
    KW_TESTDATA_GTEST(path, "nwind.mdb");
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const kelvara::schema::Snapshot snapshot = kelvara::schema::readSnapshot(path);
    const std::map<std::string, std::string> refused = loadAsViews(db, GetParam(), snapshot);
    // Compared as a whole map, so the test fails if another query is refused, if one of these
    // starts to translate, or if a reason changes its wording.
    const std::map<std::string, std::string> expected = {
        {"Employee Sales by Country", "it takes parameters (PARAMETERS)"},
        {"Invoices Filter", "it takes the parameter [Forms]![Orders]![OrderID]"},
        {"Quarterly Orders by Product", "a crosstab query (TRANSFORM)"},
        {"Sales by Year", "it takes parameters (PARAMETERS)"},
    };
    EXPECT_EQ(refused, expected);
    // Invoices has two CompanyName columns: Jet names them by their tables.
    const kelvara::testing::QueryResult invoices = db.query("SELECT * FROM " + quote(GetParam(), "Invoices"));
    ASSERT_TRUE(invoices.ok()) << invoices.error;
    // Two columns of one view may not share a name, so the table name becomes part of this one. It
    // is looked up as a single column name that contains a dot.
    EXPECT_NE(std::find(invoices.columns.begin(), invoices.columns.end(), "Shippers.CompanyName"), invoices.columns.end());
}

TEST_P(JetOnEngine, QueryTestDatabaseKeepsOnlyItsSelectQuery)
{
    KW_TESTDATA_GTEST(path, "queryTestV2007.accdb");
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const kelvara::schema::Snapshot snapshot = kelvara::schema::readSnapshot(path);
    const std::map<std::string, std::string> refused = loadAsViews(db, GetParam(), snapshot);
    // The select query is missing from this list on purpose: loadAsViews returns refused queries
    // only, so its absence here means that it was translated and its view created.
    const std::map<std::string, std::string> expected = {
        {"AppendQuery", "an action query (INSERT)"},
        {"CrosstabQuery", "a crosstab query (TRANSFORM)"},
        {"DataDefinitionQuery", "a data-definition query (CREATE)"},
        {"DeleteQuery", "an action query (DELETE)"},
        {"MakeTableQuery", "a make-table query (SELECT ... INTO)"},
        {"PassthroughQuery", "a data-definition query (ALTER)"},
        {"UnionQuery", "it takes the parameter [Table1].[col1]"},
        {"UpdateQuery", "it takes parameters (PARAMETERS)"},
    };
    EXPECT_EQ(refused, expected);
}

// The staff database's rule and defaults on its Employees table (as in
// relations.mdb).
TEST_P(JetOnEngine, RelationsEmployeesRuleAndDefaults)
{
    const kelvara::testing::BuiltDatabase path(kelvara::testing::staffDatabase());
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const Engine engine = GetParam();
    const kelvara::schema::Snapshot snapshot = kelvara::schema::readSnapshot(path);
    const kelvara::schema::TableDef& employees = snapshot.tableDef("Employees");
    // Builds the column list from the definition read from the file, so each field carries its own
    // translated DEFAULT and CHECK in one CREATE TABLE.
    std::string columns;
    for (const auto& f : employees.fields) {
        columns += (columns.empty() ? "" : ", ") + quote(engine, f.name) + " " + columnType(engine, f.type);
        if (!f.defaultValue.empty()) {
            const JetTranslation d = translateDefault(f.defaultValue, f.type, targetOf(engine));
            ASSERT_TRUE(d.ok()) << f.name << ": " << d.refusal;
            columns += " DEFAULT " + d.sql;
        }
        if (!f.validationRule.empty()) {
            // The rule is translated with the field's real name, unlike the tests that use a
            // column v, so the name also has to be quoted as in the CREATE TABLE.
            const JetTranslation r = translateValidationRule(f.validationRule, f.name, f.type, targetOf(engine));
            ASSERT_TRUE(r.ok()) << f.name << ": " << r.refusal;
            columns += " CHECK (" + r.sql + ")";
        }
    }
    const std::string table = quote(engine, "Employees");
    ASSERT_EQ(db.exec("CREATE TABLE " + table + " (" + columns + ")"), "");
    const std::string id = quote(engine, "EmpID"), salary = quote(engine, "Salary");
    // Tries both sides of the salary rule: one million and -1 are refused, 999999 is let in. The
    // failed inserts leave nothing behind, so the table holds a single row for the checks that
    // follow.
    EXPECT_NE(db.exec("INSERT INTO " + table + " (" + id + ", " + salary + ") VALUES (1, 1000000)"), "");
    EXPECT_NE(db.exec("INSERT INTO " + table + " (" + id + ", " + salary + ") VALUES (1, -1)"), "");
    ASSERT_EQ(db.exec("INSERT INTO " + table + " (" + id + ", " + salary + ") VALUES (1, 999999)"), "");
    // Active was not named in the INSERT, so this is its default. PostgreSQL prints a true boolean
    // as t, the others as 1.
    const std::string active = firstValue(db, "SELECT " + quote(engine, "Active") + " FROM " + table);
    EXPECT_TRUE(active == "1" || active == "t") << active;
    // PostgreSQL and MariaDB compare a date with a timestamp as midnight of that day. SQLite
    // compares text, so the time has to be written out.
    const std::string today = engine == Engine::SQLite ? "date('now', 'localtime') || ' 00:00:00'" : "CURRENT_DATE";
    EXPECT_EQ(firstValue(db, "SELECT COUNT(*) FROM " + table + " WHERE " + quote(engine, "Hired") + " = " + today), "1");
}

// Every default and rule of the shared databases: translated and loaded, or
// refused for a reason the engine gives.
TEST_P(JetOnEngine, EveryDefaultAndRuleOfTheSharedDatabasesLoads)
{
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const Engine engine = GetParam();
    const char* files[] = {"nwind.mdb", "edgecases.mdb", "relations.mdb", "relations.accdb", "datatypes.mdb", "testV1997.mdb",
                           "test2V2000.mdb", "compIndexTestV2000.mdb", "linkee.mdb"};
    // A set, because the same default or rule occurs in several tables and files and each reason
    // should count once.
    std::set<std::string> refused;
    int n = 0;
    for (const char* file : files) {
        KW_TESTDATA_GTEST(path, file);
        const kelvara::schema::Snapshot snapshot = kelvara::schema::readSnapshot(path);
        for (const auto& table : snapshot.tables)
            for (const auto& f : table.fields) {
                // Fields with neither a default nor a rule have nothing to load and get no table.
                if (f.defaultValue.empty() && f.validationRule.empty())
                    continue;
                std::string column = "v " + columnType(engine, f.type);
                const JetTranslation d = translateDefault(f.defaultValue, f.type, targetOf(engine));
                const JetTranslation r = translateValidationRule(f.validationRule, "v", f.type, targetOf(engine));
                // A refused default is recorded and left out, so the rest of the column is still
                // tried on the engine. An empty translation adds no DEFAULT clause.
                if (!d.ok())
                    refused.insert(f.defaultValue + ": " + d.refusal);
                else if (!d.sql.empty())
                    column += " DEFAULT " + d.sql;
                // The result for an empty rule is ignored: without this test a field that has only
                // a default could be listed as refused or get an empty CHECK.
                if (!f.validationRule.empty() && !r.ok())
                    refused.insert(f.validationRule + ": " + r.refusal);
                else if (!f.validationRule.empty())
                    column += " CHECK (" + r.sql + ")";
                // One table per field keeps a failure tied to a single default or rule. The
                // counter runs on across the files, as they all share one database.
                EXPECT_EQ(db.exec("CREATE TABLE f" + std::to_string(n++) + " (" + column + ")"), "")
                    << file << " " << table.name << "." << f.name << ": " << column;
            }
    }
    std::set<std::string> expected;
    // GenGUID() loads on PostgreSQL alone, so the other two engines must report it under the name
    // of their target.
    if (engine != Engine::PostgreSQL)
        expected.insert("GenGUID(): GenGUID() has no translation for " + std::string(targetOf(engine).name()));
    if (engine == Engine::MariaDB) {
        expected.insert("<Now(): Now() in a CHECK: MySQL/MariaDB refuses the clock there");
        expected.insert("<Date(): Date() in a CHECK: MySQL/MariaDB refuses the clock there");
    }
    if (engine == Engine::SQLite) {
        expected.insert("<Now(): Now() in a CHECK: SQLite has only the UTC clock there, and Jet compares with local time");
        expected.insert("<Date(): Date() in a CHECK: SQLite has only the UTC clock there, and Jet compares with local time");
    }
    // Equality works in both directions: an unlisted refusal fails the test, and so does a listed
    // one that no longer occurs. The expected texts therefore have to follow any change in the
    // translator's wording.
    EXPECT_EQ(refused, expected);
}

// Registers the suite for the three engines; without it gtest would have no instances of the
// TEST_P cases to run. A further engine also needs a case in targetOf and a column in columnType.
INSTANTIATE_TEST_SUITE_P(Engines, JetOnEngine, ::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB), printEngine);

} // namespace
