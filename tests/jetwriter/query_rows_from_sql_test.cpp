// Saved queries' texts split into MSysQueries rows: the reader's rebuild of
// the rows gives the text back for every kind of query, the rows are the
// ones Access stores where it can be told, and a text that can't be split is
// refused with a sentence instead of stored as other rows.
#include "common/line_ends.h"
#include "jetwriter/query_rows_from_sql.h"

#include "common/testdata.h"
#include "schema/jet/database_file.h"
#include "schema/jet/query_rows.h"
#include "schema/query_sql.h"
#include "schema/schema_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kelvara::testing::withCrLf;

using kelvara::jetwriter::QueryRowsFromSql;
using kelvara::jetwriter::queryRowsFromSql;
using kelvara::schema::QueryRow;
using kelvara::schema::rebuildQuerySql;

// Finds the nth row with the attribute, counted from 0, or gives null if there are fewer. The
// pointer leads into the caller's vector, so that vector has to outlive it and stay unchanged.
const QueryRow* findRow(const std::vector<QueryRow>& rows, int attribute, int nth = 0)
{
    // The counter goes down only for rows whose attribute matches, because && skips its right side
    // otherwise. With nth = 1 the first match lowers it to 0 and the second is returned.
    for (const QueryRow& row : rows)
        if (row.attribute == attribute && nth-- == 0)
            return &row;
    return nullptr;
}

struct TextCase {
    const char* what;
    std::string sql; // with LF; CR LF in the query
    // The value expected in the result's objectFlags, which depends on the kind of query: in the
    // cases below 0 for a select, 16 for a crosstab, 32 for a delete, 48 for an update, 64 for an
    // append, 80 for a make-table and 128 for a union.
    std::int32_t objectFlags;
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter, so a
// failing case shows its description instead of the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.what;
}

// Every kind of query the rebuild writes (the texts of the rebuild's own
// cases among them).
const TextCase kTexts[] = {
    {"DISTINCTROW, Table.*, an inner join, WHERE",
     "SELECT DISTINCTROW Products.*, Categories.CategoryName\n"
     "FROM Categories INNER JOIN Products ON Categories.CategoryID = Products.CategoryID\n"
     "WHERE (((Products.Discontinued)=No));\n", 0},
    {"select *", "SELECT *\nFROM Orders;\n", 0},
    {"columns and * after them", "SELECT T.a, *\nFROM T;\n", 0},
    {"no FROM at all", "SELECT 1+1 AS Two;\n", 0},
    {"DISTINCT TOP n PERCENT", "SELECT DISTINCT TOP 25 PERCENT T.a\nFROM T;\n", 0},
    {"DISTINCTROW TOP n, an alias, ORDER BY DESC",
     "SELECT DISTINCTROW TOP 10 Products.ProductName AS TenMostExpensiveProducts, Products.UnitPrice\n"
     "FROM Products\nORDER BY Products.UnitPrice DESC;\n", 0},
    {"aliases in brackets, ORDER BY both ways",
     "SELECT [Product List].ProductID AS Id, [Product List].UnitPrice*2 AS [Double Price]\n"
     "FROM Products AS [Product List]\n"
     "ORDER BY [Product List].ProductName DESC, [Product List].ProductID;\n", 0},
    {"GROUP BY and HAVING",
     "SELECT [Order Details].OrderID, Sum([Quantity]) AS Total\nFROM [Order Details]\n"
     "GROUP BY [Order Details].OrderID\nHAVING ((Sum([Quantity]))>10);\n", 0},
    {"commas and keywords inside literals, brackets and calls",
     "SELECT IIf([a]=\"x, y\",\"FROM \"\"q\"\"\",'z, w') AS [b, c], Format([d],\"0, 0\")\nFROM T\n"
     "WHERE T.a In (\"1, 2\",\"AS \") And T.[e, f]=\"INNER JOIN \";\n", 0},
    {"WITH OWNERACCESS OPTION", "SELECT T.a\nFROM T\nWITH OWNERACCESS OPTION;\n", 0},
    {"PARAMETERS of several types, bracketed names, a sized text",
     "PARAMETERS [Beginning Date] DateTime, Code Text(5), Any_1 Text, "
     "[Forms]![Sales by Year Dialog]![BeginningDate] DateTime, [2nd] Long, [Already]![x] Long, "
     "P0 Value, P1 Bit, P2 Byte, P3 Short, P5 Currency, P6 IEEESingle, P7 IEEEDouble, P9 Binary, "
     "P11 LongBinary, P12 LongText, P15 Guid, P16 Decimal;\n"
     "SELECT T.a\nFROM T\nWHERE T.d>[Beginning Date];\n", 0},
    {"a table in another database", "SELECT Sales.*\nFROM Sales IN 'C:\\data' [dBASE IV;];\n", 0},
    {"another database given by its type alone", "SELECT Sales.*\nFROM Sales IN '' [ODBC;DSN=x;];\n", 0},
    {"a derived table and a table of a named database",
     "SELECT Q.a\nFROM [SELECT * FROM T]. AS Q, [C:\\x.mdb].Parts;\n", 0},
    {"nested joins",
     "SELECT Orders.OrderID\n"
     "FROM Employees INNER JOIN (Orders INNER JOIN [Order Subtotals] ON Orders.OrderID = [Order Subtotals].OrderID)"
     " ON Employees.EmployeeID = Orders.EmployeeID;\n", 0},
    {"two joins joined, LEFT and RIGHT, a table outside the joins",
     "SELECT A.x\nFROM Z, (A LEFT JOIN B ON A.x = B.x) INNER JOIN (C RIGHT JOIN D ON C.x = D.x) ON B.y = D.y;\n", 0},
    {"joins nested on both sides, each a level deeper",
     "SELECT Orders.Freight\n"
     "FROM Shippers INNER JOIN (Products INNER JOIN ((Employees INNER JOIN (Customers INNER JOIN Orders ON "
     "Customers.CustomerID = Orders.CustomerID) ON Employees.EmployeeID = Orders.EmployeeID) INNER JOIN "
     "[Order Details] ON Orders.OrderID = [Order Details].OrderID) ON Products.ProductID = [Order Details].ProductID)"
     " ON Shippers.ShipperID = Orders.ShipVia;\n", 0},
    {"more conditions on one join",
     "SELECT DISTINCT Table1.*\n"
     "FROM (Table1 LEFT JOIN Table3 ON Table1.col1 = Table3.col1) INNER JOIN Table2 ON "
     "(Table3.col1 = Table2.col2) AND (Table3.col1 = Table2.col1);\n", 0},
    {"a join on an aliased table",
     "SELECT Table2_1.col1\nFROM Table2 INNER JOIN Table2 AS Table2_1 ON [Table2].[col1]=Table2_1.col3;\n", 0},
    {"a join of bracketed names needing none",
     "SELECT [Orders].x\nFROM [Orders] INNER JOIN [Order Details] ON [Orders].x = [Order Details].x;\n", 0},
    {"crosstab",
     "TRANSFORM Count(Orders.OrderID) AS Number\nSELECT Orders.CustomerID\nFROM Orders\n"
     "GROUP BY Orders.CustomerID\nORDER BY Orders.CustomerID\nPIVOT Year([OrderDate]);\n", 16},
    {"crosstab with fixed column headings",
     "PARAMETERS Y Short;\nTRANSFORM Sum(T.v) AS s\nSELECT T.k, Avg(T.w) AS AvgOfw\nFROM T\nWHERE T.y=[Y]\n"
     "GROUP BY T.k\nPIVOT T.q In (\"a\",\"b\");\n", 16},
    {"make-table into another database",
     "SELECT Orders.* INTO [Old Orders] IN 'C:\\archive' [Paradox 4.x;]\nFROM Orders\nWHERE Orders.Year<1995;\n", 80},
    {"make-table with GROUP BY", "SELECT Max(T.a) AS MaxOfa, T.b INTO T4\nFROM T\nGROUP BY T.b;\n", 80},
    {"append from a select",
     "INSERT INTO Table3 (col2, Table3.col3)\nSELECT [Table1].[col2], [Table2].[col3]\n"
     "FROM Table3, Table1 INNER JOIN Table2 ON [Table1].[col1]=[Table2].[col1];\n", 64},
    {"append of a select of * without target columns", "INSERT INTO [New T]\nSELECT DISTINCT *\nFROM T;\n", 64},
    {"append of VALUES into another database",
     "INSERT INTO [Order Log] (Status, [Logged At]) IN 'D:\\log.mdb'\nVALUES (\"new\", Now());\n", 64},
    {"update with a join",
     "UPDATE Suppliers INNER JOIN Products ON Suppliers.SupplierID = Products.SupplierID\n"
     "SET Products.UnitPrice = [UnitPrice]*1.1, [Products].[Note] = \"x = y\"\nWHERE ((Suppliers.Country)=\"UK\");\n",
     48},
    {"update with a parameter", "PARAMETERS [User Name] Text;\nUPDATE Table1\nSET Table1.col1 = [User Name];\n", 48},
    {"delete", "DELETE Table1.*\nFROM Table1\nWHERE (((Table1.col1)>\"blah\"));\n", 32},
    {"delete without columns", "DELETE \nFROM Table1;\n", 32},
    {"union with ORDER BY",
     "SELECT City FROM Customers\nUNION SELECT City FROM Suppliers\nORDER BY City DESC, Zip;\n", 128},
    {"union all of halves over several lines, one holding a UNION itself",
     "Select a\nfrom T\nUNION\nSelect b\nfrom U\nUNION ALL Select c\nfrom V;\n", 128},
    {"a derived table whose text has brackets of its own",
     "SELECT Q.a\nFROM [SELECT * FROM [Order Details]]. AS Q;\n", 0},
    {"a parameter name with ! inside its brackets", "PARAMETERS [A!B] Long, [x y]![z] Text(10);\nSELECT 1\nFROM T;\n", 0},
    {"a line break inside a literal", "SELECT T.a\nFROM T\nWHERE T.a=\"x\ny\";\n", 0},
    {"a subquery in WHERE", "SELECT T.a\nFROM T\nWHERE T.a In (SELECT b FROM U WHERE c = \"d, e\");\n", 0},
    {"aliases on both sides of nested joins",
     "SELECT Q.a\nFROM (Q AS [Q 1] INNER JOIN [R R] ON [Q 1].a = [R R].a) LEFT JOIN S ON [R R].b = S.b;\n", 0},
    {"an update of an aliased table", "UPDATE [Order Details] AS OD\nSET OD.Qty = OD.Qty+1;\n", 48},
    {"delete *", "DELETE *\nFROM T;\n", 32},
    {"a union of three selects",
     "SELECT T.a\nFROM T\nUNION SELECT U.a\nFROM U\nUNION ALL SELECT V.a\nFROM V\nORDER BY a;\n", 128},
    {"union with PARAMETERS", "PARAMETERS X Long;\nSELECT a FROM T WHERE a>[X]\nUNION SELECT b FROM U;\n", 128},
};

class QueryTexts : public ::testing::TestWithParam<TextCase> {};

// Goes from text to rows with queryRowsFromSql and back with rebuildQuerySql. This alone can't
// show a piece filed in the wrong place if the rebuild reads it from there too, which is why the
// QueryRows tests look at single rows.
TEST_P(QueryTexts, RowsGiveTheTextBack)
{
    const std::string sql = withCrLf(GetParam().sql);
    const QueryRowsFromSql result = queryRowsFromSql(sql);
    // Stops before the comparison, as a refused text has no rows and the message says more than
    // the difference would.
    ASSERT_FALSE(result.failure) << result.failure->message;
    // Compared character for character, so spacing, brackets, line breaks and the closing
    // semicolon all have to survive the split.
    EXPECT_EQ(rebuildQuerySql(result.rows), sql);
    EXPECT_EQ(result.objectFlags, GetParam().objectFlags);
    for (const QueryRow& row : result.rows)
        EXPECT_FALSE(row.objectId) << "the caller gives the rows their ObjectId";
}

INSTANTIATE_TEST_SUITE_P(Kinds, QueryTexts, ::testing::ValuesIn(kTexts));

// The rows themselves where the rebuild alone wouldn't show a fault.
TEST(QueryRows, PiecesGoWhereAccessPutsThem)
{
    // The rows are moved out of the temporary result into a vector of their own, so the pointers
    // findRow returns below stay valid until the test ends.
    const auto rows = queryRowsFromSql(withCrLf("PARAMETERS [Order Date] Text(12);\n"
                                            "SELECT DISTINCT TOP 5 [Order Details].Qty AS [Per Order]\n"
                                            "FROM Orders INNER JOIN [Order Details] ON Orders.ID = [Order Details].OID\n"
                                            "ORDER BY [Order Details].Qty DESC;\n"))
                          .rows;
    const QueryRow* parameter = findRow(rows, 2);
    ASSERT_TRUE(parameter);
    // The parameter's name loses its brackets. Its type becomes the number in flag, 10 for Text,
    // and the size in parentheses goes to extra.
    EXPECT_EQ(parameter->name1, "Order Date");
    EXPECT_EQ(parameter->flag, 10);
    EXPECT_EQ(parameter->extra, 12);
    const QueryRow* flags = findRow(rows, 3);
    ASSERT_TRUE(flags);
    // DISTINCT and TOP share one row, each with its own bit in flag, while the count after TOP is
    // kept as text in name1.
    EXPECT_EQ(flags->flag, 0x02 | 0x10);
    EXPECT_EQ(flags->name1, "5");
    // The second table row: a join's tables get a row each, in the order of the text, and the join
    // itself is a separate row.
    const QueryRow* second = findRow(rows, 5, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name1, "Order Details") << "table names are stored without brackets";
    const QueryRow* column = findRow(rows, 6);
    ASSERT_TRUE(column);
    // A column's expression keeps its brackets because it is stored as written, whereas the alias
    // after AS is stored as a bare name, like the table names.
    EXPECT_EQ(column->expression, "[Order Details].Qty");
    EXPECT_EQ(column->name1, "Per Order");
    const QueryRow* join = findRow(rows, 7);
    ASSERT_TRUE(join);
    // The join row names its left and right table, again without brackets, and the flag 1 says
    // that it is an INNER JOIN.
    EXPECT_EQ(std::tie(*join->name1, *join->name2, *join->flag),
              std::make_tuple(std::string("Orders"), std::string("Order Details"), 1));
    const QueryRow* order = findRow(rows, 11);
    ASSERT_TRUE(order);
    // DESC isn't left in the ORDER BY expression but marked by a "D" in name1.
    EXPECT_EQ(order->name1, "D");
    // Order: each attribute's rows counted from 1, four bytes big-endian.
    EXPECT_EQ(second->order, std::string("\0\0\0\2", 4));
    // Two rows come before those of any clause: one with attribute 0 first, one with attribute 255
    // second.
    EXPECT_EQ(rows.front().attribute, 0);
    EXPECT_EQ(rows[1].attribute, 255);
}

TEST(QueryRows, JoinRowsNameTheTablesTheirConditionJoins)
{
    const auto rows = queryRowsFromSql(withCrLf("SELECT A.x\nFROM (A INNER JOIN B ON A.x = B.x) INNER JOIN "
                                            "(C INNER JOIN D ON C.x = D.x) ON B.y = [D].y;\n"))
                          .rows;
    // The third join row: both joins in parentheses get their rows first, and the one that
    // connects them comes last.
    const QueryRow* outer = findRow(rows, 7, 2);
    ASSERT_TRUE(outer);
    // Each side of the outer join holds two tables, so the names can't come from the FROM clause
    // alone. They are taken from the condition B.y = [D].y, which gives B and D, the latter
    // without its brackets.
    EXPECT_EQ(outer->name1, "B");
    EXPECT_EQ(outer->name2, "D");
}

TEST(QueryRows, CrosstabAndAppendColumnsCarryTheirFlags)
{
    const auto crosstab = queryRowsFromSql(withCrLf("TRANSFORM Sum(T.v) AS s\nSELECT T.k\nFROM T\nGROUP BY T.k\n"
                                                "PIVOT T.q In (1,2);\n"))
                              .rows;
    // Gathers the rows of both attributes in the order they are stored, so that the comparison
    // checks expressions, flags and order in one go.
    std::vector<std::pair<std::string, int>> columns;
    for (const QueryRow& row : crosstab)
        if (row.attribute == 6 || row.attribute == 9)
            columns.emplace_back(*row.expression, *row.flag);
    // Flag 0 marks the summed value, 2 the row heading and 1 the column heading. T.k and T.q come
    // twice, as columns and again for the grouping, and the second T.q has lost its In list
    // because the fixed headings belong to the column only.
    EXPECT_EQ(columns, (std::vector<std::pair<std::string, int>>{
                           {"Sum(T.v)", 0}, {"T.k", 2}, {"T.q In (1,2)", 1}, {"T.k", 2}, {"T.q", 1}}));

    const auto append = queryRowsFromSql(withCrLf("INSERT INTO T (a)\nVALUES (1);\n")).rows;
    const QueryRow* value = findRow(append, 6);
    ASSERT_TRUE(value);
    // A value from VALUES is told from a selected column by this flag, which is 0x8000 read as a
    // signed 16-bit number. The target column it goes to is in name2, and the target table is in
    // the row of attribute 1.
    EXPECT_EQ(value->flag, -32768);
    EXPECT_EQ(value->name2, "a");
    EXPECT_EQ(findRow(append, 1)->name1, "T");
}

// The halves of a union aren't split into clauses. Each one is stored as a table row with its
// whole text as the expression and a fixed label ending in 1 or 2 in name2.
TEST(QueryRows, UnionHalvesAreTwoTableRows)
{
    const auto rows = queryRowsFromSql(withCrLf("SELECT a FROM T\nUNION ALL SELECT b FROM U\nORDER BY a;\n")).rows;
    const QueryRow* first = findRow(rows, 5);
    const QueryRow* second = findRow(rows, 5, 1);
    ASSERT_TRUE(first && second);
    // The first half keeps the line break before UNION, while the second ends right before the
    // break that leads to ORDER BY. The rebuild needs exactly this to put the same breaks back.
    EXPECT_EQ(std::tie(*first->expression, *first->name2),
              std::make_tuple(std::string("SELECT a FROM T\r\n"), std::string("X7YZ_____1")));
    EXPECT_EQ(std::tie(*second->expression, *second->name2),
              std::make_tuple(std::string("SELECT b FROM U"), std::string("X7YZ_____2")));
    // ALL is recorded once for the query in the flags row, and the ORDER BY gets a row of its own,
    // so neither is part of a half's text.
    EXPECT_EQ(findRow(rows, 3)->flag, 1) << "UNION ALL";
    EXPECT_EQ(findRow(rows, 11)->expression, "a");
}

// These texts are stored whole instead of being split. With a connect string any text is a
// pass-through query, even an ALTER TABLE; without one the text decides, so DROP TABLE is data
// definition and EXEC a pass-through.
TEST(StoredText, DataDefinitionAndPassThroughKeepTheirText)
{
    const struct {
        std::string sql;
        std::string connect;
        // Expected as the flag of the row with attribute 1: 7 for data definition, 8 for
        // pass-through.
        int kind;
        std::int32_t objectFlags;
        // Unset where no connect string may be stored. A pass-through query given none gets a bare
        // "ODBC;", as the EXEC case shows.
        std::optional<std::string> storedConnect;
    } cases[] = {
        {std::string("CREATE TABLE T5 (c CHAR);\r\n") + '\0', "", 7, 96, std::nullopt},
        {"  drop table T;", "", 7, 96, std::nullopt},
        {std::string("ALTER TABLE T4\nDROP COLUMN c5;") + '\0', "ODBC;DSN=x;", 8, 112, "ODBC;DSN=x;"},
        {"EXEC sp_who", "", 8, 112, "ODBC;"},
        {"SELECT * FROM dbo.T;\r\n", "ODBC;DSN=y;", 8, 112, "ODBC;DSN=y;"},
    };
    for (const auto& c : cases) {
        const QueryRowsFromSql result = queryRowsFromSql(c.sql, c.connect);
        ASSERT_FALSE(result.failure) << c.sql << ": " << result.failure->message;
        // The texts aren't run through withCrLf here: lone LFs, leading spaces, a missing
        // semicolon and even a zero byte at the end have to come back untouched.
        EXPECT_EQ(rebuildQuerySql(result.rows), c.sql);
        const QueryRow* type = findRow(result.rows, 1);
        ASSERT_TRUE(type);
        EXPECT_EQ(type->flag, c.kind) << c.sql;
        EXPECT_EQ(type->name1, c.storedConnect) << c.sql;
        EXPECT_EQ(result.objectFlags, c.objectFlags) << c.sql;
    }
}

TEST(BadText, IsRefusedWithASentenceAndNoRows)
{
    // Each text is paired with a part of the message expected for it, so that a refusal for the
    // wrong reason fails too. Keywords of a select have to be in capitals: the last case is a
    // plain select in lower case and is refused as no kind of query.
    const std::pair<std::string, std::string> cases[] = {
        {"", "has no text"},
        {"FETCH T;\n", "no kind of saved query"},
        {"SELECT a\nFROM T\nFOO bar;\n", "FOO bar"},
        {"SELECT a\nWHERE a>1\nFROM T;\n", "\"FROM T\""},
        {"SELECT a\nFROM A INNER JOIN B;\n", "no ON condition"},
        {"SELECT a\nFROM T AS a b;\n", "not one name"},
        {"PARAMETERS x Foo;\nSELECT a\nFROM T;\n", "a type the engine doesn't know"},
        {"PARAMETERS x Text(big);\nSELECT a\nFROM T;\n", "odd Text size"},
        {"PARAMETERS x Long\nSELECT a\nFROM T;\n", "PARAMETERS"},
        {"INSERT INTO T (a, b)\nSELECT x\nFROM S;\n", "2 target columns for 1 columns"},
        {"INSERT INTO T (a)\nSELECT *\nFROM S;\n", "select of *"},
        {"INSERT INTO T (a)\nVALUES (1, 2);\n", "1 target columns for 2 values"},
        {"UPDATE T\nSET a := 1;\n", "no \" = \""},
        {"SELECT a\nFROM T\nORDER BY a\nWHERE a>1;\n", "\"WHERE a>1\""},
        {"SELECT a, , b\nFROM T;\n", "empty column"},
        {"SELECT a\nFROM T, A INNER JOIN B ON A.x = B.x, C;\n", "would give back"},
        {"TRANSFORM Sum(v)\nSELECT k\nFROM T\nGROUP BY k;\n", "\"PIVOT \" is missing"},
        {"select a from T;\n", "no kind of saved query"},
    };
    for (const auto& [text, why] : cases) {
        const QueryRowsFromSql result = queryRowsFromSql(withCrLf(text));
        // Stops before the message is read, because an accepted text has no failure to take it
        // from.
        ASSERT_TRUE(result.failure) << text;
        EXPECT_NE(result.failure->message.find(why), std::string::npos) << text << ": " << result.failure->message;
        // Rows left over from a split that broke off halfway could be stored as a different query.
        EXPECT_TRUE(result.rows.empty()) << text;
    }
}

// Texts cut, doubled and mixed up at random: the split never throws or
// hangs, and what it doesn't refuse gives its text back.
TEST(BadText, RandomChangesAreRefusedOrGiveTheTextBack)
{
    // The fixed seed gives the same 3000 texts on every run, so a failure can be repeated. The
    // results are reduced with % because the standard library's distributions may differ between
    // implementations.
    std::mt19937 random(20261231);
    // The separators, brackets, quotes and keywords that the splitting turns on. Put in at random
    // places, they leave literals open, parentheses unbalanced and clauses doubled.
    const std::string pieces[] = {"\r\n", ", ", " AS ", "[", "]", "(", ")", "\"", "'", " ON ", " INNER JOIN ",
                                  "UNION ", "SELECT ", ";\r\n", " IN '", "TOP ", "*", " DESC", " = ", "!"};
    for (int round = 0; round < 3000; ++round) {
        // Starts from a text known to be accepted, so that one to three small changes often leave
        // something close to a valid query instead of plain noise.
        std::string sql = withCrLf(kTexts[random() % std::size(kTexts)].sql);
        for (int change = 1 + static_cast<int>(random() % 3); change > 0; --change) {
            // Ranges from 0 to the size itself, so the end is a possible place too. Both erase and
            // insert accept that position.
            const std::size_t at = random() % (sql.size() + 1);
            switch (random() % 3) {
            // Removes up to seven characters. A count reaching past the end is cut off there, and
            // a count of 0 leaves the text as it is.
            case 0: sql.erase(at, random() % 8); break;
            case 1: sql.insert(at, pieces[random() % std::size(pieces)]); break;
            // Joins the beginning up to one place with the rest from another. With "abcdef", a cut
            // at 4 and a rest from 2 the result is "abcdcdef", a part doubled; a rest from 5 gives
            // "abcdf", a part dropped.
            default: sql = sql.substr(0, at) + sql.substr(random() % (sql.size() + 1)); break;
            }
        }
        const QueryRowsFromSql result = queryRowsFromSql(sql);
        // Either outcome is fine, as a changed text may still be a valid query. What may not
        // happen is a text accepted as rows that stand for another text, or a refusal that still
        // hands out rows.
        if (!result.failure)
            EXPECT_EQ(rebuildQuerySql(result.rows), sql);
        else
            EXPECT_TRUE(result.rows.empty());
    }
}

// ---- The queries of the files Access made ---------------------------------

using RowKey = std::tuple<int, std::optional<std::int32_t>, std::optional<std::string>, std::optional<std::string>,
                          std::optional<std::string>, std::optional<std::string>>;

// The values by which two rows count as equal. The objectId is left out because the split never
// sets it while stored rows belong to a query, and extra isn't compared either.
RowKey keyOf(const QueryRow& row)
{
    std::optional<std::string> expression = row.expression;
    // An empty expression and a missing one are treated as the same, so that this difference alone
    // doesn't make two rows unequal.
    if (expression && expression->empty())
        expression.reset();
    return {row.attribute, row.flag, row.name1, row.name2, expression, row.order};
}

// How many of Access's rows ours have too, value for value.
std::size_t sharedRows(std::vector<QueryRow> ours, const std::vector<QueryRow>& theirs)
{
    // A multiset, since a query may hold several equal rows, and each of them has to find a
    // partner of its own.
    std::multiset<RowKey> left;
    for (const QueryRow& row : ours)
        left.insert(keyOf(row));
    std::size_t equal = 0;
    for (const QueryRow& row : theirs)
        if (auto found = left.find(keyOf(row)); found != left.end()) {
            // Erasing through the iterator removes a single row, whereas erasing by key would
            // remove all equal ones. With two equal rows in ours and three in theirs the count is
            // therefore 2.
            left.erase(found);
            ++equal;
        }
    return equal;
}

class SharedQueries : public ::testing::TestWithParam<const char*> {};

// Two checks of different strictness: every query's text has to survive the split and the rebuild,
// while the agreement with Access's own rows is only counted and printed.
TEST_P(SharedQueries, EveryQueryGivesItsTextBackAndAccessRowsAreMatched)
{
    KW_TESTDATA_GTEST(path, GetParam());
    const kelvara::schema::Snapshot snapshot = kelvara::schema::readSnapshot(path);
    // Without queries the loop below would do nothing and the test would pass without having
    // checked one.
    ASSERT_FALSE(snapshot.queries.empty());

    const auto database = kelvara::schema::jet::openDatabase(path);
    std::vector<std::string> damage;
    auto stored = kelvara::schema::jet::readQueryRows(database->mdb, database->catalog, damage);
    // Stored rows are looked up by object id, but the snapshot's queries are known by name, so the
    // catalog supplies the link between them.
    std::map<std::string, std::int64_t> idOf;
    for (const auto& row : database->catalog)
        idOf[row.name] = row.id;

    std::size_t sameQueries = 0, sameRows = 0, accessRows = 0;
    for (const auto& query : snapshot.queries) {
        const QueryRowsFromSql result = queryRowsFromSql(query.sql);
        // The first refused query ends the test for this file, so the queries after it aren't
        // looked at.
        ASSERT_FALSE(result.failure) << query.name << ": " << result.failure->message;
        EXPECT_EQ(rebuildQuerySql(result.rows), query.sql) << query.name;
        // A query whose name isn't in the catalog makes at() throw, which fails the test instead
        // of comparing with some other object's rows.
        const std::vector<QueryRow>& theirs = stored[idOf.at(query.name)];
        const std::size_t equal = sharedRows(result.rows, theirs);
        sameRows += equal;
        accessRows += theirs.size();
        // Both sizes have to match. If only Access's rows were counted, a query for which the
        // split makes additional rows would pass as the same.
        if (equal == theirs.size() && equal == result.rows.size())
            ++sameQueries;
        else
            std::cout << "  " << query.name << ": " << equal << " of Access's " << theirs.size()
                      << " rows equal, ours " << result.rows.size() << "\n";
    }
    // Rows that differ are no failure as long as the text comes back. The totals make it visible
    // when a change to the split moves its rows closer to Access's or further away.
    std::cout << GetParam() << ": " << sameQueries << " of " << snapshot.queries.size()
              << " queries have exactly Access's rows; " << sameRows << " of " << accessRows << " rows equal\n";
}

INSTANTIATE_TEST_SUITE_P(SharedDatabases, SharedQueries,
                         ::testing::Values("nwind.mdb", "queryTestV1997.mdb", "queryTestV2000.mdb",
                                           "queryTestV2007.accdb"),
                         [](const auto& info) { return kelvara::testing::testNameOf(info.param); });

} // namespace
