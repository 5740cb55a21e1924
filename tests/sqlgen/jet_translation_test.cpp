// Jet defaults, rules and queries translated for the three engines: the text
// for each (a table of cases). What the text means on the real engines is
// checked in jet_translation_engines_test.cpp.
#include "sqlgen/engines/engines.h"
#include "sqlgen/jet_translation.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kelvara::sqlgen;

// Pointers instead of references, so that a row of the case tables can hold its target in a plain
// struct; the tests read it as *c.target. Rows that differ only in this column show how one Jet
// text is spelled for each engine.
const JetSqlTarget* const PG = &kPostgreSqlTarget;
const JetSqlTarget* const MY = &kMySqlTarget;
const JetSqlTarget* const LITE = &kSqliteTarget;

// DAO type codes.
constexpr int kBoolean = 1, kInteger = 3, kLong = 4, kCurrency = 5, kDouble = 7, kDate = 8, kText = 10, kLongBinary = 11,
              kMemo = 12, kGuid = 15;

// Only for failure messages: it shows the half of the result that ok() says counts, so a case that
// was expected to translate but didn't prints its reason. translateQuery's result goes through
// here too, as a JetTranslation.
std::string describe(const JetTranslation& t)
{
    return t.ok() ? "SQL: " + t.sql : "refused: " + t.refusal;
}

// expected: the SQL, or "!" followed by a part of the refusal.
void expectTranslation(const JetTranslation& t, const std::string& expected, const std::string& what)
{
    // An empty expectation isn't a refusal: it takes the other branch and asks for a translation
    // that succeeds with empty SQL, as the default Null does. Since "!" is the mark, expected SQL
    // can't begin with one.
    if (!expected.empty() && expected[0] == '!') {
        EXPECT_FALSE(t.ok()) << what << " -> " << describe(t);
        // substr(1) drops the mark and find() accepts the rest anywhere in the refusal, so a case
        // pins the reason without pinning the whole wording. A bare "!" would match every refusal,
        // because an empty string is found in any text.
        EXPECT_NE(t.refusal.find(expected.substr(1)), std::string::npos) << what << " -> " << describe(t);
        // A refusal must leave no half-written SQL behind, or a caller that looks only at the text
        // could run it.
        EXPECT_TRUE(t.sql.empty()) << what;
    } else {
        // EXPECT and not ASSERT throughout: a failing row is reported and the loop in the test
        // goes on to the next one.
        EXPECT_TRUE(t.ok()) << what << " -> " << describe(t);
        EXPECT_EQ(t.sql, expected) << what;
    }
}

// ---- Defaults ------------------------------------------------------------------

struct DefaultCase {
    // Written as Jet keeps it, with or without the leading "=". Being a C string it ends at its
    // first NUL, so defaults with NULs in them are tested apart from the table.
    const char* jet;
    // The type of the field that gets the default, which steers the result as much as the text
    // does: for PostgreSQL "Yes" is TRUE in a kBoolean field and -1 in a kInteger one, and "0" is
    // 0, '0' or a refusal.
    int daoType;
    const JetSqlTarget* target;
    const char* expected; // "!reason" for a refusal
};

// MySQL and SQLite take a computed default only in parentheses, so 1+2 becomes (1 + 2) there and
// stays bare in PostgreSQL; MySQL also wraps a memo's literal. A number meant for text is read as
// a number first, so 007 gives '7'. Dates are month first unless that can't be: #13/1/2000# is 13
// January. Of two-digit years, 29 is 2029 and 95 is 1995. A time alone falls on 1899-12-30, Jet's
// day zero. Blank, empty and Null succeed with empty SQL.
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
    // The label holds the text and the target but not the type, so the rows with "0" for
    // PostgreSQL share one label; the expected and actual texts in the message tell them apart.
    for (const DefaultCase& c : kDefaultCases)
        expectTranslation(translateDefault(c.jet, c.daoType, *c.target), c.expected,
                          std::string(c.jet) + " for " + std::string(c.target->name()));
}

TEST(JetDefault, NestingBeyondTheLimitIsRefusedNotACrash)
{
    // The parentheses balance and hold a valid 1, so depth is the only ground for refusing. A
    // parser that calls itself for each "(" would otherwise use up the stack, and a crash here
    // ends the whole test program.
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    expectTranslation(translateDefault(deep, kLong, kPostgreSqlTarget), "!nested more than", "deep parentheses");
    // A sign before a value nests just as a parenthesis does, with no closing character to count,
    // so the depth limit has to cover prefix operators as well.
    const std::string minus(5000, '-');
    expectTranslation(translateDefault(minus + "1", kLong, kSqliteTarget), "!nested more than", "deep minus");
    // NULs at the end are padding and are ignored: "1" followed by three of them still gives 1.
    // The text is put together from std::string parts because a C string would lose them before
    // the call.
    expectTranslation(translateDefault(std::string("1") + std::string(3, '\0'), kLong, kPostgreSqlTarget), "1", "trailing NULs");
    // The explicit length 4 keeps all of 1, NUL, + and 1. Without it the string would end after
    // the first 1 and translate without complaint. A NUL with text behind it is refused, not cut
    // off, since cutting would silently change the default's value.
    expectTranslation(translateDefault(std::string("1\0+1", 4), kLong, kPostgreSqlTarget), "!NUL", "inner NUL");
}

// ---- Validation rules ------------------------------------------------------------

struct RuleCase {
    // May begin with an operator or be a bare value. The missing left side is then the field:
    // ">=0" on Price becomes "Price" >= 0, and "5" on N becomes "N" = 5. In ">=0 And <1000000" the
    // field is put in on both sides of And.
    const char* rule;
    // Empty in the rows whose rule names all its operands in brackets, such as [Start]<=[End],
    // where nothing has to be filled in.
    const char* field;
    // Decides how the field is compared: kText brings in the comparison without regard to case,
    // while kLong and kCurrency leave the operands bare.
    int daoType;
    const JetSqlTarget* target;
    const char* expected;
};

// Jet compares text without case: PostgreSQL gets LOWER() with the literal lowered too, SQLite
// COLLATE NOCASE, and MySQL nothing extra. Constant bounds of Between are sorted while translating
// (1 And -1 becomes -1 AND 1); bounds read from columns are ordered by the engine, with SYMMETRIC,
// LEAST/GREATEST or min/max. In Like, * turns into % and a literal % is escaped, so "50%*" becomes
// 50\%%. A digit mark # needs a regular expression in PostgreSQL and MySQL, and the set [!x-z]
// becomes GLOB's [^x-z] over lowered text in SQLite.
const RuleCase kRuleCases[] = {
    {">=0", "Price", kCurrency, PG, "\"Price\" >= 0"},
    {">=0 And <1000000", "Salary", kCurrency, MY, "`Salary` >= 0 AND `Salary` < 1000000"},
    {"Between 0 And 1", "Discount", kDouble, LITE, "\"Discount\" BETWEEN 0 AND 1"},
    {"Not Between 0 And 1", "Discount", kDouble, LITE, "NOT (\"Discount\" BETWEEN 0 AND 1)"},
    // Jet's Between takes its bounds in either order.
    {"Between 1 And -1", "N", kLong, PG, "\"N\" BETWEEN -1 AND 1"},
    {"Between #1/1/2001# And #1/1/2000#", "D", kDate, LITE, "\"D\" BETWEEN '2000-01-01 00:00:00' AND '2001-01-01 00:00:00'"},
    {"Between [A] And [B]", "N", kLong, PG, "\"N\" BETWEEN SYMMETRIC \"A\" AND \"B\""},
    {"Between [A] And 5", "N", kLong, MY, "`N` BETWEEN LEAST(`A`, 5) AND GREATEST(`A`, 5)"},
    {"Between [A] And 5", "N", kLong, LITE, "\"N\" BETWEEN min(\"A\", 5) AND max(\"A\", 5)"},
    {"In (\"A\",\"B\")", "Code", kText, PG, "LOWER(\"Code\") IN ('a', 'b')"},
    {"In (\"A\",\"B\")", "Code", kText, LITE, "\"Code\" COLLATE NOCASE IN ('A', 'B')"},
    {"In (\"A\",\"B\")", "Code", kText, MY, "`Code` IN ('A', 'B')"},
    {"In (1, 2)", "N", kLong, PG, "\"N\" IN (1, 2)"},
    {"\"M\" Or \"F\"", "Sex", kText, PG, "LOWER(\"Sex\") = 'm' OR LOWER(\"Sex\") = 'f'"},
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
    {"<>\"\"", "Name", kText, PG, "LOWER(\"Name\") <> ''"},
    {"<>\"\"", "Name", kText, MY, "`Name` <> ''"},
    {"<Now()", "Born", kDate, PG, "\"Born\" < LOCALTIMESTAMP(0)"},
    {"<Now()", "Born", kDate, MY, "!Now() in a CHECK: MySQL/MariaDB refuses the clock there"},
    {"<Now()", "Born", kDate, LITE, "!Now() in a CHECK: SQLite has only the UTC clock there, and Jet compares with local time"},
    {"<Date()", "Born", kDate, LITE, "!Date() in a CHECK: SQLite has only the UTC clock there, and Jet compares with local time"},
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
    // The field's name stays out of the label; a failure shows it anyway, in the SQL that was
    // expected.
    for (const RuleCase& c : kRuleCases)
        expectTranslation(translateValidationRule(c.rule, c.field, c.daoType, *c.target), c.expected,
                          std::string(c.rule) + " for " + std::string(c.target->name()));
}

// ---- Calculated fields -------------------------------------------------------

// A table of stored fields and calculated ones that read them.
const std::vector<JetTableColumn> kCalculatedTable = {
    {"ID", kLong, "", "an AUTO_INCREMENT column"},
    {"First", kText, "", ""},
    {"Last", kText, "", ""},
    {"Salary", kCurrency, "", ""},
    {"Count", kLong, "", ""},
    {"Born", kDate, "", ""},
    {"Full", kText, "[Last] & \", \" & [First]", ""},
};

// The fields such an expression may read aren't part of a row: all rows are translated against the
// one table above, so a change to that table can change the result of many of them.
struct CalculationCase {
    const char* expression;
    // The declared type of the calculated field. It can refuse an expression that is sound in
    // itself: [Salary] * 2 fails as kCurrency because it is a computed fraction, and as kLong
    // because a whole number would come from fractions.
    int resultType;
    const JetSqlTarget* target;
    const char* expected; // "!reason" for a refusal
};

// Many rows are refusals because the engine must compute the very value that Jet stored: rounding,
// fractions and numbers turned into text are refused where they could differ, and Date() because
// it changes from day to day. The words "an AUTO_INCREMENT column" in the refusal of [ID] + 1 come
// from the last member of that column's entry in the table.
const CalculationCase kCalculationCases[] = {
    // PostgreSQL's concat() is no immutable function: || with COALESCE, which is Jet's & on Null.
    {"[Last] & \", \" & [First]", kText, PG, "COALESCE(\"Last\", '') || ', ' || COALESCE(\"First\", '')"},
    {"[Last] & \", \" & [First]", kText, MY, "CONCAT_WS('', `Last`, ', ', `First`)"},
    // A calculated field read is computed from its own expression.
    {"Len([Full])", kLong, LITE, "length((COALESCE(\"Last\", '') || ', ' || COALESCE(\"First\", '')))"},
    {"[Count] * 2 + 1", kLong, PG, "\"Count\" * 2 + 1"},
    {"[Salary] > 100000", kBoolean, PG, "\"Salary\" > 100000"},
    {"[Salary]", kCurrency, MY, "`Salary`"},
    {"True", kBoolean, LITE, "1"},
    {"[Salary] / 12", kCurrency, PG, "!halves to even"},
    {"[Salary] * 2", kCurrency, PG, "!computed fraction"},
    {"[Salary] * 2", kLong, PG, "!whole number computed from fractions"},
    {"[Count] & \"x\"", kText, PG, "!isn't text"},
    {"Year([Born])", kLong, PG, "!Year() in a calculated field"},
    {"Date()", kDate, PG, "!Date() in a calculated field"},
    {"[ID] + 1", kLong, MY, "!it reads [ID], an AUTO_INCREMENT column"},
    {"[Missing]", kText, PG, "!no field of the table"},
};

TEST(JetCalculation, TranslatesTheCases)
{
    // Needs the whole table and not just the field's names: types decide the comparisons and
    // conversions, and the expression of [Full] is put in, in parentheses, wherever [Full] is
    // read.
    for (const CalculationCase& c : kCalculationCases)
        expectTranslation(translateCalculation(c.expression, c.resultType, kCalculatedTable, *c.target), c.expected,
                          std::string(c.expression) + " for " + std::string(c.target->name()));
}

TEST(JetCalculation, FieldsThatReadEachOtherAreRefusedNotACrash)
{
    // A calculated field is replaced by its expression, so [A] + 1 would grow to ([B] + 1) + 1,
    // then (([A] + 1) + 1) + 1, and so on without end. The translator has to notice that it is
    // back at a field it is still expanding.
    const std::vector<JetTableColumn> circle = {{"A", kLong, "[B] + 1", ""}, {"B", kLong, "[A] + 1", ""}};
    expectTranslation(translateCalculation("[A] + 1", kLong, circle, *PG), "!in a circle", "[A] + 1");
}

// A table's own rule names its columns: as the spelling gives them, with
// their types (a text compares without case in PostgreSQL), and nothing else.
TEST(JetTableValidationRule, NamesTheTablesColumnsOnly)
{
    // Names as Jet has them, before any respelling. A rule finds them without regard to case:
    // [shipped] in the second case below is the column Shipped.
    const std::vector<JetColumn> columns = {
        {"Ordered", JetValueType::Date}, {"Shipped", JetValueType::Date}, {"Code", JetValueType::Text}};
    // Compares exactly, and the second case still expects Shipped_2 for [shipped]. So the
    // translator must hand over the column's own name, not the rule's spelling of it. Both
    // branches build a std::string, as the conditional operator needs one common type.
    const JetNameSpelling spelling = [](std::string_view name) {
        return name == "Shipped" ? std::string("Shipped_2") : std::string(name);
    };
    const struct {
        const char* rule;
        const JetSqlTarget* target;
        const char* expected;
        // The columns the rule reads, under their Jet names and not the respelled ones, each once
        // and in order of first use: Shipped, shipped and Ordered give Shipped and Ordered. A
        // refused rule must report none, even "[Code]", which names a real column before it fails.
        std::vector<std::string> read;
    } cases[] = {
        {"[Shipped]>=[Ordered]", PG, "\"Shipped_2\" >= \"Ordered\"", {"Shipped", "Ordered"}},
        {"[Shipped] Is Null Or [shipped]>[Ordered]+1", MY,
         "`Shipped_2` IS NULL OR `Shipped_2` > DATE_ADD(`Ordered`, INTERVAL (1) DAY)", {"Shipped", "Ordered"}},
        {"[Code]<>\"\"", PG, "LOWER(\"Code\") <> ''", {"Code"}},
        {"[Gone]>0", PG, "!it reads [Gone], which is no column of the table that is written", {}},
        {">0", LITE, "!a table's rule with an operand left out", {}},
        {"[Code]", PG, "!isn't a condition", {}},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so that names reported for one rule can't pass for those of the
        // next.
        std::vector<std::string> read;
        expectTranslation(translateTableValidationRule(c.rule, columns, *c.target, &read, &spelling), c.expected, c.rule);
        // Compares order as well as content, and runs for refused rules too, where the list has to
        // stay empty.
        EXPECT_EQ(read, c.read) << c.rule;
    }
}

// ---- Queries -------------------------------------------------------------------

// A small database: tables with their columns, and a saved query whose columns
// aren't known.
std::optional<JetSourceInfo> smallDatabase(std::string_view name)
{
    using T = JetValueType;
    // Static, so the list is built on the first call only; the resolver is called again for each
    // source a query names. "Big Orders" has both flags the other way round and no columns: a
    // column asked of it is taken on trust, so SELECT Anything translates, while Orders.Nothing is
    // refused as a parameter.
    static const std::vector<JetSourceInfo> sources = {
        {"Customers", false, true, {{"CustomerID", T::Text}, {"CompanyName", T::Text}, {"City", T::Text}}},
        {"Orders", false, true,
         {{"OrderID", T::Number}, {"CustomerID", T::Text}, {"OrderDate", T::Date}, {"Freight", T::Number}, {"Shipped", T::Boolean}}},
        {"Order Details", false, true, {{"OrderID", T::Number}, {"Qty", T::Number}, {"Price", T::Number}}},
        {"Big Orders", true, false, {}},
        {"Quote\"Table`s", false, true, {{"Say \"hi\"", T::Text}, {"It's", T::Text}}},
    };
    // A plain search that ignores case, since queries may write customers for Customers. The entry
    // that is found carries the stored spelling, which is the one the SQL must use.
    for (const JetSourceInfo& s : sources) {
        // Equal length is what keeps name[i] in range in the loop below, and it stops a name from
        // matching one that merely begins with it.
        if (s.name.size() != name.size())
            continue;
        bool same = true;
        // The casts matter: std::tolower is undefined for a negative value, which a plain char can
        // have for bytes outside ASCII.
        for (std::size_t i = 0; i < name.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(s.name[i])) == std::tolower(static_cast<unsigned char>(name[i]));
        if (same)
            return s;
    }
    // An unknown name is reported by an empty result and not by an exception; the translator turns
    // it into "no table or query named [Nowhere]".
    return std::nullopt;
}

// No type code here, unlike the other case tables: a query gets its types from the columns that
// smallDatabase reports.
struct QueryCase {
    const char* jet;
    const JetSqlTarget* target;
    const char* expected;
};

// Nulls need words only in PostgreSQL, which sorts them last by default. In the ranked TOP the
// alias N isn't visible inside RANK(), so its expression (`OrderID`) stands there. A divisor is
// cast to double precision because PostgreSQL divides whole numbers without a fraction. CLng()
// rounds halves to even through 2 * ROUND(x / 2): 2.5 gives 2 * ROUND(1.25) = 2, and 3.5 gives 2 *
// ROUND(1.75) = 4; other values take the plain ROUND().
const QueryCase kQueryCases[] = {
    // Names in the case they are stored in, quoted the target's way.
    {"select companyname from customers;", PG, "SELECT \"CompanyName\" FROM \"Customers\""},
    {"SELECT [Order Details].Qty FROM [Order Details]", MY, "SELECT `Order Details`.`Qty` FROM `Order Details`"},
    {"SELECT o.OrderID FROM Orders o", PG, "SELECT \"o\".\"OrderID\" FROM \"Orders\" AS \"o\""},
    {"SELECT Orders!OrderID FROM Orders", LITE, "SELECT \"Orders\".\"OrderID\" FROM \"Orders\""},
    // A delimiter inside a name is doubled; quotes in a string literal too.
    {"SELECT [Say \"hi\"] AS [A \"b\" `c`] FROM [Quote\"Table`s] WHERE [It's] = 'it''s'", PG,
     "SELECT \"Say \"\"hi\"\"\" AS \"A \"\"b\"\" `c`\" FROM \"Quote\"\"Table`s\" WHERE LOWER(\"It's\") = 'it''s'"},
    {"SELECT [Say \"hi\"] AS [A \"b\" `c`] FROM [Quote\"Table`s] WHERE [It's] = \"it\\'s\"", MY,
     "SELECT `Say \"hi\"` AS `A \"b\" ``c``` FROM `Quote\"Table``s` WHERE `It's` = 'it\\\\''s'"},
    // & treats Null as "", but Null & Null is Null.
    {"SELECT [CompanyName] & \" (\" & City & \")\" AS Label FROM Customers", PG,
     "SELECT concat(\"CompanyName\", ' (', \"City\", ')') AS \"Label\" FROM \"Customers\""},
    {"SELECT [CompanyName] & \" (\" & City & \")\" AS Label FROM Customers", MY,
     "SELECT CONCAT_WS('', `CompanyName`, ' (', `City`, ')') AS `Label` FROM `Customers`"},
    {"SELECT CompanyName & City AS Label FROM Customers", LITE,
     "SELECT CASE WHEN \"CompanyName\" IS NULL AND \"City\" IS NULL THEN NULL ELSE COALESCE(\"CompanyName\", '') || "
     "COALESCE(\"City\", '') END AS \"Label\" FROM \"Customers\""},
    {"SELECT CompanyName + City FROM Customers", MY, "SELECT CONCAT(`CompanyName`, `City`) AS `Expr1000` FROM `Customers`"},
    // An expression without a name is Jet's ExprNNNN; two columns of one name are Source.Column.
    {"SELECT Freight * 2, Customers.CustomerID, Orders.CustomerID FROM Customers INNER JOIN Orders ON Customers.CustomerID = Orders.CustomerID",
     LITE,
     "SELECT \"Freight\" * 2 AS \"Expr1000\", \"Customers\".\"CustomerID\" AS \"Customers.CustomerID\", \"Orders\".\"CustomerID\" AS "
     "\"Orders.CustomerID\" FROM \"Customers\" INNER JOIN \"Orders\" ON \"Customers\".\"CustomerID\" COLLATE NOCASE = \"Orders\".\"CustomerID\""},
    // DISTINCTROW: DISTINCT when a table of FROM gives no column, else nothing.
    {"SELECT DISTINCTROW Customers.CompanyName FROM Customers INNER JOIN Orders ON Customers.CustomerID = Orders.CustomerID", PG,
     "SELECT DISTINCT \"Customers\".\"CompanyName\" FROM \"Customers\" INNER JOIN \"Orders\" ON LOWER(\"Customers\".\"CustomerID\") = "
     "LOWER(\"Orders\".\"CustomerID\")"},
    {"SELECT DISTINCTROW Customers.*, Orders.OrderID FROM Customers INNER JOIN Orders ON Customers.CustomerID = Orders.CustomerID", PG,
     "SELECT \"Customers\".*, \"Orders\".\"OrderID\" FROM \"Customers\" INNER JOIN \"Orders\" ON LOWER(\"Customers\".\"CustomerID\") = "
     "LOWER(\"Orders\".\"CustomerID\")"},
    // TOP keeps ties in Jet; PostgreSQL can say so.
    {"SELECT TOP 3 OrderID FROM Orders ORDER BY Freight DESC", PG,
     "SELECT \"OrderID\" FROM \"Orders\" ORDER BY \"Freight\" DESC NULLS LAST FETCH FIRST 3 ROWS WITH TIES"},
    // Elsewhere ranked: RANK() <= n keeps the ties.
    {"SELECT TOP 3 OrderID FROM Orders ORDER BY Freight DESC", LITE,
     "SELECT \"OrderID\" FROM (SELECT \"OrderID\" AS \"OrderID\", RANK() OVER (ORDER BY \"Freight\" DESC) AS \"kw_rank\" FROM "
     "\"Orders\") AS \"kw_top\" WHERE \"kw_rank\" <= 3 ORDER BY \"kw_rank\""},
    {"SELECT TOP 2 OrderID AS N, Freight * 2 FROM Orders ORDER BY N, 2 * Freight", MY,
     "SELECT `N`, `Expr1000` FROM (SELECT `OrderID` AS `N`, `Freight` * 2 AS `Expr1000`, RANK() OVER (ORDER BY (`OrderID`), 2 * `Freight`) "
     "AS `kw_rank` FROM `Orders`) AS `kw_top` WHERE `kw_rank` <= 2 ORDER BY `kw_rank`"},
    {"SELECT DISTINCT TOP 2 OrderID FROM Orders ORDER BY OrderID", MY, "!TOP with DISTINCT"},
    {"SELECT * FROM Orders ORDER BY 1", MY, "!ORDER BY a constant"},
    {"SELECT TOP 2 * FROM [Big Orders] ORDER BY X", MY, "!TOP over a * of unknown columns"},
    {"SELECT TOP 3 OrderID FROM Orders", PG, "SELECT \"OrderID\" FROM \"Orders\" LIMIT 3"},
    {"SELECT TOP 10 PERCENT OrderID FROM Orders", MY, "!TOP n PERCENT"},
    // Jet sorts Null first.
    {"SELECT City FROM Customers ORDER BY City", PG, "SELECT \"City\" FROM \"Customers\" ORDER BY \"City\" NULLS FIRST"},
    {"SELECT City AS Town FROM Customers ORDER BY Town DESC", MY, "SELECT `City` AS `Town` FROM `Customers` ORDER BY `Town` DESC"},
    {"SELECT OrderID FROM Orders WHERE OrderDate >= #1/1/1995# AND Shipped = Yes", PG,
     "SELECT \"OrderID\" FROM \"Orders\" WHERE \"OrderDate\" >= TIMESTAMP '1995-01-01 00:00:00' AND \"Shipped\" = TRUE"},
    {"SELECT OrderID FROM Orders WHERE Shipped = True", LITE, "SELECT \"OrderID\" FROM \"Orders\" WHERE \"Shipped\" = 1"},
    {"SELECT IIf(Shipped, \"yes\", \"no\") AS S, Nz(Freight, 0) AS F FROM Orders", PG,
     "SELECT CASE WHEN \"Shipped\" THEN 'yes' ELSE 'no' END AS \"S\", COALESCE(\"Freight\", 0) AS \"F\" FROM \"Orders\""},
    {"SELECT Format(OrderDate, \"yyyy-mm-dd\") AS D FROM Orders", PG,
     "SELECT to_char(\"OrderDate\", 'YYYY\"-\"MM\"-\"DD') AS \"D\" FROM \"Orders\""},
    {"SELECT Format(OrderDate, \"Short Date\") AS D FROM Orders", MY, "SELECT DATE_FORMAT(`OrderDate`, '%c/%e/%Y') AS `D` FROM `Orders`"},
    {"SELECT Format(OrderDate, \"mmm\") AS D FROM Orders", LITE, "!Format() with \"mmm\" in SQLite"},
    {"SELECT Format(Freight, \"0.00\") AS D FROM Orders", LITE, "SELECT printf('%.2f', \"Freight\") AS \"D\" FROM \"Orders\""},
    {"SELECT Format(Freight, \"Currency\") AS D FROM Orders", PG, "!Format() with \"Currency\""},
    {"SELECT Year(OrderDate) AS Y FROM Orders", MY, "SELECT YEAR(`OrderDate`) AS `Y` FROM `Orders`"},
    {"SELECT DateAdd(\"m\", 1, OrderDate) AS Y FROM Orders", LITE, "!DateAdd() by \"m\" in SQLite"},
    {"SELECT DateDiff(\"ww\", OrderDate, Now()) AS Y FROM Orders", PG, "!DateDiff() by \"ww\""},
    {"SELECT CLng(Freight) AS X FROM Orders", LITE,
     "SELECT CAST(CASE WHEN ABS((\"Freight\") - CAST((\"Freight\") AS INTEGER)) = 0.5 THEN 2 * ROUND((\"Freight\") / 2) ELSE "
     "ROUND((\"Freight\")) END AS INTEGER) AS \"X\" FROM \"Orders\""},
    {"SELECT Round(Freight, Qty) FROM Orders, [Order Details]", PG, "!Round() with a number of decimals that isn't a whole literal"},
    {"SELECT Freight / 3 AS X FROM Orders", PG, "SELECT \"Freight\" / CAST(3 AS double precision) AS \"X\" FROM \"Orders\""},
    {"SELECT CompanyName FROM Customers WHERE CompanyName Like \"A*\"", PG,
     "SELECT \"CompanyName\" FROM \"Customers\" WHERE \"CompanyName\" ILIKE 'A%'"},
    // Subqueries, correlated or not, and the older [SELECT ...]. AS form.
    {"SELECT CompanyName FROM Customers WHERE EXISTS (SELECT * FROM Orders WHERE Orders.CustomerID = Customers.CustomerID)", PG,
     "SELECT \"CompanyName\" FROM \"Customers\" WHERE EXISTS (SELECT * FROM \"Orders\" WHERE LOWER(\"Orders\".\"CustomerID\") = "
     "LOWER(\"Customers\".\"CustomerID\"))"},
    {"SELECT x.N FROM [SELECT Count(*) AS N FROM Orders]. AS x", MY, "SELECT `x`.`N` FROM (SELECT COUNT(*) AS `N` FROM `Orders`) AS `x`"},
    {"SELECT * FROM [Big Orders] WITH OWNERACCESS OPTION;", PG, "SELECT * FROM \"Big Orders\""},
    {"SELECT Anything FROM [Big Orders]", PG, "SELECT \"Anything\" FROM \"Big Orders\""},
    {"SELECT City FROM Customers UNION ALL SELECT CustomerID FROM Orders ORDER BY City", LITE,
     "SELECT \"City\" FROM \"Customers\" UNION ALL SELECT \"CustomerID\" FROM \"Orders\" ORDER BY \"City\""},
    {"SELECT City FROM Customers UNION SELECT CustomerID FROM Orders ORDER BY Customers.City", PG,
     "SELECT \"City\" FROM \"Customers\" UNION SELECT \"CustomerID\" FROM \"Orders\" ORDER BY \"City\" NULLS FIRST"},
    {"SELECT A.OrderID FROM (Orders AS A INNER JOIN [Order Details] AS B ON A.OrderID = B.OrderID) LEFT JOIN Customers ON A.CustomerID = Customers.CustomerID",
     MY,
     "SELECT `A`.`OrderID` FROM `Orders` AS `A` INNER JOIN `Order Details` AS `B` ON `A`.`OrderID` = `B`.`OrderID` LEFT JOIN `Customers` ON "
     "`A`.`CustomerID` = `Customers`.`CustomerID`"},
    // Not views, with the reason.
    {"PARAMETERS [Start] DateTime; SELECT * FROM Orders WHERE OrderDate > [Start]", PG, "!it takes parameters (PARAMETERS)"},
    {"SELECT * FROM Orders WHERE OrderID = [Forms]![Orders]![OrderID]", PG, "!it takes the parameter [Forms]![Orders]![OrderID]"},
    {"SELECT * FROM Orders WHERE OrderID = [Which order?]", PG, "!it takes the parameter [Which order?]"},
    {"SELECT Customers.CompanyName FROM Orders", PG, "!it takes the parameter [Customers].[CompanyName]"},
    {"SELECT Orders.Nothing FROM Orders", PG, "!it takes the parameter [Orders].[Nothing]"},
    {"SELECT CustomerID FROM Customers, Orders", PG, "!the column [CustomerID] is in two sources"},
    {"SELECT * FROM Nowhere", PG, "!no table or query named [Nowhere]"},
    {"TRANSFORM Sum(Freight) SELECT CustomerID FROM Orders GROUP BY CustomerID PIVOT Shipped", PG, "!a crosstab query (TRANSFORM)"},
    {"UPDATE Orders SET Freight = 0", PG, "!an action query (UPDATE)"},
    {"SELECT * INTO Archive FROM Orders", PG, "!a make-table query (SELECT ... INTO)"},
    {"CREATE TABLE x (a TEXT)", PG, "!a data-definition query (CREATE)"},
    {"SELECT First(Freight) FROM Orders", PG, "!First() has no sound translation"},
    {"SELECT Shipped & \"\" FROM Orders", PG, "!& on a Yes/No value"},
    {"SELECT OrderID FROM Orders WHERE OrderID Like \"1*\"", PG,
     "SELECT \"OrderID\" FROM \"Orders\" WHERE CAST(\"OrderID\" AS text) ILIKE '1%'"},
    {"SELECT MyRate(Freight) FROM Orders", PG, "!the function MyRate() (not one of Jet's own)"},
    {"SELECT StDev(Freight) FROM Orders", LITE, "!StDev() has no translation for SQLite"},
    {"SELECT StDev(Freight) AS S FROM Orders", PG, "SELECT STDDEV_SAMP(\"Freight\") AS \"S\" FROM \"Orders\""},
    {"SELECT * FROM Orders IN 'C:\\other.mdb'", PG, "!another database"},
    {"SELECT OrderID AS X, Freight AS X FROM Orders", PG, "!two columns named [X]"},
    {"SELECT OrderID FROM Orders WHERE", PG, "!ends where a value should be"},
    {"SELECT OrderID FROM Orders WHERE Sum(Freight) > 1", PG, "!an aggregate in WHERE"},
    {"SELECT OrderID FROM Orders ORDER BY Freight UNION SELECT OrderID FROM Orders", PG, "!ORDER BY before the end of a UNION"},
};

TEST(JetQuery, TranslatesTheCases)
{
    // Converted to the resolver type once for the whole table; the tests below pass the function
    // itself and let each call convert it.
    const JetNameResolver resolver = smallDatabase;
    for (const QueryCase& c : kQueryCases) {
        const JetQueryTranslation t = translateQuery(c.jet, *c.target, resolver);
        // Looks only at the SQL or the refusal. The columns and sources that a query's translation
        // also carries are checked in the next test.
        expectTranslation(t, c.expected, std::string(c.jet) + " for " + std::string(c.target->name()));
    }
}

TEST(JetQuery, GivesItsColumnsAndSources)
{
    // One query for several kinds of output: a star to expand, a column reached through an alias,
    // an expression without a name, and a table that is read only in a subquery.
    const JetQueryTranslation t = translateQuery(
        "SELECT Orders.*, c.CompanyName, Freight * 2 FROM Customers AS c INNER JOIN Orders ON c.CustomerID = Orders.CustomerID "
        "WHERE Orders.OrderID IN (SELECT OrderID FROM [Order Details])",
        kSqliteTarget, smallDatabase);
    // ASSERT, because the checks below index into the columns, and a refused query can't be relied
    // on to have them.
    ASSERT_TRUE(t.ok()) << t.refusal;
    EXPECT_TRUE(t.columnsKnown);
    std::vector<std::string> names;
    for (const JetColumn& c : t.columns)
        names.push_back(c.name);
    // The star stands first in the SELECT list and is replaced by the five columns of Orders in
    // table order, though Customers comes first in FROM. Freight * 2 is the first expression
    // without a name, hence Expr1000.
    EXPECT_EQ(names, (std::vector<std::string>{"OrderID", "CustomerID", "OrderDate", "Freight", "Shipped", "CompanyName", "Expr1000"}));
    // Index 2 is OrderDate, whose type comes through the star; index 6 is the computed Expr1000,
    // whose type has to be worked out from its operands.
    EXPECT_EQ(t.columns[2].type, JetValueType::Date);
    EXPECT_EQ(t.columns[6].type, JetValueType::Number);
    // Real table names, not the alias c, with the outer FROM in its written order and then the
    // table of the subquery. A caller can tell from this list what the query depends on.
    EXPECT_EQ(t.sources, (std::vector<std::string>{"Customers", "Orders", "Order Details"}));

    // Unknown columns are no reason to refuse: SELECT * is still valid SQL. The result only has to
    // say that its column list can't be relied on, and it still names its source.
    const JetQueryTranslation unknown = translateQuery("SELECT * FROM [Big Orders]", kSqliteTarget, smallDatabase);
    ASSERT_TRUE(unknown.ok()) << unknown.refusal;
    EXPECT_FALSE(unknown.columnsKnown);
    EXPECT_EQ(unknown.sources, std::vector<std::string>{"Big Orders"});
}

TEST(JetQuery, DeepOrDamagedTextIsRefusedNotACrash)
{
    std::string nested = "SELECT OrderID FROM Orders WHERE OrderID IN ";
    // Each round opens a subquery inside the WHERE of the one before, 300 in all. Here whole
    // SELECT statements nest, not just parentheses, so the limit has to be counted through the
    // query parser too.
    for (int i = 0; i < 300; ++i)
        nested += "(SELECT OrderID FROM Orders WHERE OrderID IN ";
    nested += "(1)" + std::string(301, ')');
    EXPECT_NE(translateQuery(nested, kPostgreSqlTarget, smallDatabase).refusal.find("nested more than"), std::string::npos);
    // Long chains of operators and joins are read in loops: bounded too.
    std::string sum = "SELECT 1";
    // 200000 additions with no parenthesis at all. Reading them takes only a loop, but the result
    // groups to the left as ((1 + 1) + 1) + 1, one level deeper each time, so the depth of
    // operators needs a limit of its own.
    for (int i = 0; i < 200000; ++i)
        sum += " + 1";
    EXPECT_NE(translateQuery(sum + " FROM Orders", kPostgreSqlTarget, smallDatabase).refusal.find("operators deep"), std::string::npos);
    std::string chain = "SELECT * FROM Orders";
    // Orders is joined to itself over and over without an alias, yet the refusal must be about the
    // number of joins: the count has to stop the reading before the names are looked at.
    for (int i = 0; i < 100000; ++i)
        chain += " INNER JOIN Orders ON 1 = 1";
    EXPECT_NE(translateQuery(chain, kPostgreSqlTarget, smallDatabase).refusal.find("more than 255 joins"), std::string::npos);
    std::string layered = "SELECT OrderID FROM Orders WHERE ";
    // Mixes the two shapes: 150 subqueries, each with a chain of 50 additions, 7500 in all. Both
    // are far smaller than in the cases above, so this checks that the limits also hold when
    // subqueries and operators come together.
    for (int level = 0; level < 150; ++level) {
        layered += "OrderID IN (SELECT OrderID FROM Orders WHERE 1";
        for (int i = 0; i < 50; ++i)
            layered += " + 1";
        // Leaves the WHERE open after AND, so the next level lands inside this one. The innermost
        // is finished with 1 = 1, and 150 closing parentheses match the 150 that were opened.
        layered += " = 1 AND ";
    }
    layered += "1 = 1" + std::string(150, ')');
    // Asks only for the word "deep", which is looser than "operators deep" above, so the test
    // doesn't fix the exact wording for the mixed shape.
    EXPECT_NE(translateQuery(layered, kPostgreSqlTarget, smallDatabase).refusal.find("deep"), std::string::npos);
    // None of the 1000 parentheses is closed. The refusal must still be about nesting, so the
    // limit has to strike on the way in and not after the end of the text is found missing.
    std::string joins = "SELECT * FROM " + std::string(1000, '(') + "Orders";
    EXPECT_NE(translateQuery(joins, kPostgreSqlTarget, smallDatabase).refusal.find("nested more than"), std::string::npos);
    // Every prefix of a real text: refused or translated, never a crash.
    const std::string text =
        "SELECT DISTINCTROW TOP 5 o.OrderID, [c].[CompanyName] & \" \" & Format(o.OrderDate, \"yyyy\") AS L FROM Customers AS c "
        "INNER JOIN (Orders AS o LEFT JOIN [Order Details] ON o.OrderID = [Order Details].OrderID) ON c.CustomerID = o.CustomerID "
        "WHERE o.Freight Between 1 And 2 AND c.City Like \"[a-c]*\" GROUP BY o.OrderID, c.CompanyName, o.OrderDate HAVING Count(*) > 1 "
        "ORDER BY o.OrderID DESC;";
    // Runs from the empty text to the whole one, inclusive, so the cuts fall inside keywords,
    // bracketed names, string literals and a Like pattern. The result is thrown away on purpose:
    // coming back at all is the check, and many of the prefixes are rightly refused.
    for (std::size_t n = 0; n <= text.size(); ++n)
        (void)translateQuery(text.substr(0, n), kMySqlTarget, smallDatabase);
    // Shows that the text itself is valid, so the prefixes above are cuts of a query that reaches
    // deep into the translator. The second call runs only on failure, to print the reason.
    EXPECT_TRUE(translateQuery(text, kPostgreSqlTarget, smallDatabase).ok())
        << translateQuery(text, kPostgreSqlTarget, smallDatabase).refusal;
    // A resolver that holds no function must lead to a refusal; an exception from calling it would
    // fail the test.
    const JetQueryTranslation noResolver = translateQuery("SELECT * FROM Orders", kMySqlTarget, JetNameResolver{});
    EXPECT_FALSE(noResolver.ok());
}

TEST(JetQuoting, DoublesTheDelimiter)
{
    // Only the delimiter in use is doubled. With the backtick as delimiter a double quote would
    // stay as it is, as the MySQL rows of the query table show.
    EXPECT_EQ(quoteSqlIdentifier("Say \"hi\"", '"'), "\"Say \"\"hi\"\"\"");
    EXPECT_EQ(quoteSqlIdentifier("a`b", '`'), "`a``b`");
    // The flag says whether a backslash is doubled as well. MySQL reads it as an escape in its
    // default mode, so it needs true; with false the backslash is an ordinary character, as in
    // PostgreSQL's and SQLite's plain literals. The single quote is doubled either way.
    EXPECT_EQ(quoteSqlString("it's a\\b", false), "'it''s a\\b'");
    EXPECT_EQ(quoteSqlString("it's a\\b", true), "'it''s a\\\\b'");
    // A NUL is dropped here, though translateDefault refuses one in the middle of its text. The
    // length 3 is needed to get it into the string at all; without it the input would be just "a".
    EXPECT_EQ(quoteSqlString(std::string("a\0b", 3), false), "'ab'");
}

} // namespace
