// The querydef text rebuilt from MSysQueries rows handed over directly.
#include "common/line_ends.h"
#include "schema/query_sql.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using kelvara::schema::QueryRow;
using kelvara::schema::rebuildQuerySql;

namespace {

using kelvara::testing::withCrLf;

using Text = std::optional<std::string>;
using Flag = std::optional<std::int32_t>;
// Stands for a missing value in both kinds of column, as it converts to an empty Text and to an
// empty Flag alike. An empty string is a different input, and the cases below use both.
const auto null = std::nullopt;

// Attribute codes of MSysQueries, as the file stores them.
enum : int {
    // Unscoped on purpose of use: the names convert to the int that row() takes, so unlisted codes
    // such as 42 or -3 can be passed the same way. The start row (0) and the end row (255) have no
    // name here and are written as numbers.
    Type = 1, Parameter = 2, Flags = 3, RemoteDb = 4, Table = 5, Column = 6,
    Join = 7, Where = 8, GroupBy = 9, Having = 10, OrderBy = 11,
};

// What an argument means depends on the attribute. For a table, name1 is its name, name2 its alias
// and the expression its database or the SELECT of a derived table. For a column, name1 is the
// alias and name2 the target field of an append or update. For a join, the expression is the
// condition and the names are its two sides. For ORDER BY, name1 "D" or "d" means descending.
QueryRow row(int attribute, Text expression = null, Flag flag = null, Text name1 = null, Text name2 = null)
{
    // The row's extra field isn't set here; a case that needs it sets it on the finished row.
    return {attribute, std::move(expression), flag, std::move(name1), std::move(name2)};
}

// The start and end rows every query has, around the rows of a case.
std::vector<QueryRow> query(std::vector<QueryRow> rows)
{
    // The start row has to go in front of the rows already there, hence the insert. The vector was
    // taken by value, so the case's own rows stay as they are.
    rows.insert(rows.begin(), row(0, null, 0));
    rows.push_back(row(255));
    return rows;
}

struct Case {
    const char* what;
    // In the order they are handed over. Order counts within one attribute (columns, joins, sort
    // keys) but not between attributes: the append case lists its columns and its join ahead of
    // the tables they use, and still gets INSERT, SELECT and FROM in their places.
    std::vector<QueryRow> rows;
    std::string sql; // with LF; compared with CR LF
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be shown as a dump of the struct's bytes instead of its
// description.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

// Holds no state; it only carries one Case into the test body through GetParam().
class QueryKinds : public ::testing::TestWithParam<Case> {};

// Joins are the part to read with care. Each join row combines what its two sides already belong
// to: A-B and C-D first make two separate joins, then B-D puts both in parentheses around a new
// one. A row whose pair is already joined adds a condition to that join instead, and names match
// whatever their case, as "table3" and "TABLE2" do. A table no join names stands alone in the FROM
// list, set off by a comma.
TEST_P(QueryKinds, RebuildsTheTextDaoGives)
{
    // The start and end rows are added here, so the cases leave them out. The expected text is
    // written with LF for reading and turned into the CR LF the rebuild gives; the UNION cases
    // also show that line ends inside stored halves come out as CR LF.
    EXPECT_EQ(rebuildQuerySql(query(GetParam().rows)), withCrLf(GetParam().sql));
}

// The flag of a Type row is the kind of query: 1 select, 2 make-table, 3 append, 4 update, 5
// delete, 6 crosstab, 9 union. The flag of a Flags row is a set of bits: 1 all columns, 2
// DISTINCT, 4 OWNERACCESS, 8 DISTINCTROW, 16 TOP, 32 PERCENT, with the TOP count in name1. So 24
// is 8 + 16, DISTINCTROW with TOP. In a union, flag 3 gives UNION and flag 1 UNION ALL. Join flags
// are 1 inner, 2 left, 3 right.
const Case kQueryKinds[] = {
    {"select with DISTINCTROW, Table.*, an inner join and WHERE",
     {row(Type, null, 1), row(Flags, null, 8), row(Table, null, null, "Categories"), row(Table, null, null, "Products"),
      row(Column, "Products.*", 0), row(Column, "Categories.CategoryName", 0),
      row(Join, "Categories.CategoryID = Products.CategoryID", 1, "Categories", "Products"),
      row(Where, "(((Products.Discontinued)=No))")},
     "SELECT DISTINCTROW Products.*, Categories.CategoryName\n"
     "FROM Categories INNER JOIN Products ON Categories.CategoryID = Products.CategoryID\n"
     "WHERE (((Products.Discontinued)=No));\n"},
    {"select * and a plain select of one table",
     {row(Type, null, 1), row(Flags, null, 1), row(Table, null, null, "Orders")},
     "SELECT *\nFROM Orders;\n"},
    {"DISTINCT with TOP n PERCENT",
     {row(Type, null, 1), row(Flags, null, 0x02 | 0x10 | 0x20, "25"), row(Table, null, null, "T"), row(Column, "T.a", 0)},
     "SELECT DISTINCT TOP 25 PERCENT T.a\nFROM T;\n"},
    {"DISTINCTROW keeps its TOP n",
     {row(Type, null, 1), row(Flags, null, 24, "10"), row(Table, null, null, "Products"),
      row(Column, "Products.ProductName", 0, "TenMostExpensiveProducts"), row(Column, "Products.UnitPrice", 0),
      row(OrderBy, "Products.UnitPrice", null, "D")},
     "SELECT DISTINCTROW TOP 10 Products.ProductName AS TenMostExpensiveProducts, Products.UnitPrice\n"
     "FROM Products\nORDER BY Products.UnitPrice DESC;\n"},
    {"aliases of tables and columns, bracketed where needed; ORDER BY ascending and descending",
     {row(Type, null, 1), row(Flags, null, 0), row(Table, null, null, "Products", "Product List"),
      row(Column, "[Product List].ProductID", 0, "Id"), row(Column, "[Product List].UnitPrice*2", 0, "Double Price"),
      row(OrderBy, "[Product List].ProductName", null, "d"), row(OrderBy, "[Product List].ProductID")},
     "SELECT [Product List].ProductID AS Id, [Product List].UnitPrice*2 AS [Double Price]\n"
     "FROM Products AS [Product List]\n"
     "ORDER BY [Product List].ProductName DESC, [Product List].ProductID;\n"},
    {"GROUP BY and HAVING",
     {row(Type, null, 1), row(Flags, null, 0), row(Table, null, null, "Order Details"),
      row(Column, "[Order Details].OrderID", 0), row(Column, "Sum([Quantity])", 0, "Total"),
      row(GroupBy, "[Order Details].OrderID", 0), row(Having, "((Sum([Quantity]))>10)")},
     "SELECT [Order Details].OrderID, Sum([Quantity]) AS Total\nFROM [Order Details]\n"
     "GROUP BY [Order Details].OrderID\nHAVING ((Sum([Quantity]))>10);\n"},
    {"WITH OWNERACCESS OPTION before the semicolon",
     {row(Type, null, 1), row(Flags, null, 4), row(Table, null, null, "T"), row(Column, "T.a", 0)},
     "SELECT T.a\nFROM T\nWITH OWNERACCESS OPTION;\n"},
    {"PARAMETERS: a name that isn't a plain identifier in brackets, each ! part on its own; a sized text",
     [] {
         // A lambda called on the spot, because row() has no argument for the size and the row
         // must be changed before it goes into the list.
         QueryRow sized = row(Parameter, null, 10, "Code");
         // The length of the text: with it type 10 is written as Text(5), while Any_1 below has
         // the same type and no length and gets plain Text.
         sized.extra = 5;
         // A single plain identifier stays bare, but once a name holds a ! each part is bracketed,
         // even the plain Forms. Parts already in brackets don't get a second pair: "[Already]!x"
         // gives [Already]![x]. A leading digit forces brackets on a parameter (2nd), unlike on a
         // table name (2ndQuarter in the Brackets test).
         return std::vector<QueryRow>{row(Type, null, 1), row(Parameter, null, 8, "Beginning Date"), sized,
                                      row(Parameter, null, 10, "Any_1"),
                                      row(Parameter, null, 8, "Forms!Sales by Year Dialog!BeginningDate"),
                                      row(Parameter, null, 4, "2nd"), row(Parameter, null, 4, "[Already]!x"),
                                      row(Table, null, null, "T"), row(Column, "T.a", 0),
                                      row(Where, "T.d>[Beginning Date]")};
     }(),
     "PARAMETERS [Beginning Date] DateTime, Code Text(5), Any_1 Text, "
     "[Forms]![Sales by Year Dialog]![BeginningDate] DateTime, [2nd] Long, [Already]![x] Long;\n"
     "SELECT T.a\nFROM T\nWHERE T.d>[Beginning Date];\n"},
    {"a table in another database, and a derived table",
     {row(Type, null, 1), row(RemoteDb, "dBASE IV;", null, "C:\\data"), row(Table, null, null, "Sales"),
      row(Column, "Sales.*", 0)},
     "SELECT Sales.*\nFROM Sales IN 'C:\\data' [dBASE IV;];\n"},
    {"a derived table and a table of a named database",
     {row(Type, null, 1), row(Table, "SELECT * FROM T", null, null, "Q"), row(Table, "C:\\x.mdb", null, "Parts"),
      row(Column, "Q.a", 0)},
     "SELECT Q.a\nFROM [SELECT * FROM T]. AS Q, [C:\\x.mdb].Parts;\n"},
    {"nested joins get the engine's parentheses, the outermost none",
     {row(Type, null, 1), row(Table, null, null, "Employees"), row(Table, null, null, "Orders"),
      row(Table, null, null, "Order Subtotals"), row(Column, "Orders.OrderID", 0),
      row(Join, "Orders.OrderID = [Order Subtotals].OrderID", 1, "Orders", "Order Subtotals"),
      row(Join, "Employees.EmployeeID = Orders.EmployeeID", 1, "Employees", "Orders")},
     "SELECT Orders.OrderID\n"
     "FROM Employees INNER JOIN (Orders INNER JOIN [Order Subtotals] ON Orders.OrderID = [Order Subtotals].OrderID)"
     " ON Employees.EmployeeID = Orders.EmployeeID;\n"},
    {"two joins joined, LEFT and RIGHT joins, a table outside the joins",
     {row(Type, null, 1), row(Table, null, null, "Z"), row(Table, null, null, "A"), row(Table, null, null, "B"),
      row(Table, null, null, "C"), row(Table, null, null, "D"), row(Column, "A.x", 0),
      row(Join, "A.x = B.x", 2, "A", "B"), row(Join, "C.x = D.x", 3, "C", "D"), row(Join, "B.y = D.y", 1, "B", "D")},
     "SELECT A.x\nFROM Z, (A LEFT JOIN B ON A.x = B.x) INNER JOIN (C RIGHT JOIN D ON C.x = D.x) ON B.y = D.y;\n"},
    {"a join whose sides sit in two joins already nests both, each a level deeper",
     {row(Type, null, 1), row(Table, null, null, "Orders"), row(Table, null, null, "Order Details"),
      row(Table, null, null, "Customers"), row(Table, null, null, "Employees"), row(Table, null, null, "Products"),
      row(Table, null, null, "Shippers"), row(Column, "Orders.Freight", 0),
      row(Join, "Customers.CustomerID = Orders.CustomerID", 1, "Customers", "Orders"),
      row(Join, "Employees.EmployeeID = Orders.EmployeeID", 1, "Employees", "Orders"),
      row(Join, "Orders.OrderID = [Order Details].OrderID", 1, "Orders", "Order Details"),
      row(Join, "Products.ProductID = [Order Details].ProductID", 1, "Products", "Order Details"),
      row(Join, "Shippers.ShipperID = Orders.ShipVia", 1, "Shippers", "Orders")},
     "SELECT Orders.Freight\n"
     "FROM Shippers INNER JOIN (Products INNER JOIN ((Employees INNER JOIN (Customers INNER JOIN Orders ON "
     "Customers.CustomerID = Orders.CustomerID) ON Employees.EmployeeID = Orders.EmployeeID) INNER JOIN "
     "[Order Details] ON Orders.OrderID = [Order Details].OrderID) ON Products.ProductID = [Order Details].ProductID)"
     " ON Shippers.ShipperID = Orders.ShipVia;\n"},
    {"more conditions on one join: newest first, each in parentheses",
     {row(Type, null, 1), row(Flags, null, 2), row(Table, null, null, "Table1"), row(Table, null, null, "Table3"),
      row(Table, null, null, "Table2"), row(Column, "Table1.*", 0),
      row(Join, "Table1.col1 = Table3.col1", 2, "Table1", "Table3"),
      row(Join, "Table3.col1 = Table2.col1", 1, "Table3", "Table2"),
      row(Join, "Table3.col1 = Table2.col2", 1, "table3", "TABLE2")},
     "SELECT DISTINCT Table1.*\n"
     "FROM (Table1 LEFT JOIN Table3 ON Table1.col1 = Table3.col1) INNER JOIN Table2 ON "
     "(Table3.col1 = Table2.col2) AND (Table3.col1 = Table2.col1);\n"},
    {"joins refer to an aliased table by its alias",
     {row(Type, null, 1), row(Table, null, null, "Table2"), row(Table, null, null, "Table2", "Table2_1"),
      row(Column, "Table2_1.col1", 0), row(Join, "[Table2].[col1]=Table2_1.col3", 1, "Table2", "Table2_1")},
     "SELECT Table2_1.col1\nFROM Table2 INNER JOIN Table2 AS Table2_1 ON [Table2].[col1]=Table2_1.col3;\n"},
    {"crosstab: TRANSFORM, row headings, PIVOT; the pivot's own GROUP BY row stays out",
     {row(Type, null, 6), row(Flags, null, 0), row(Table, null, null, "Orders"), row(Column, "Orders.CustomerID", 2),
      row(Column, "Year([OrderDate])", 1, "Quarters"), row(Column, "Count(Orders.OrderID)", 0, "Number"),
      row(GroupBy, "Orders.CustomerID", 2), row(GroupBy, "Year([OrderDate])", 1), row(OrderBy, "Orders.CustomerID")},
     "TRANSFORM Count(Orders.OrderID) AS Number\nSELECT Orders.CustomerID\nFROM Orders\n"
     "GROUP BY Orders.CustomerID\nORDER BY Orders.CustomerID\nPIVOT Year([OrderDate]);\n"},
    {"make-table into another database",
     {row(Type, "Paradox 4.x;", 2, "Old Orders", "C:\\archive"), row(Flags, null, 0), row(Table, null, null, "Orders"),
      row(Column, "Orders.*", 0), row(Where, "Orders.Year<1995")},
     "SELECT Orders.* INTO [Old Orders] IN 'C:\\archive' [Paradox 4.x;]\nFROM Orders\nWHERE Orders.Year<1995;\n"},
    {"append from a select, target columns from Name2",
     {row(Type, null, 3, "Table3"), row(Flags, null, 0), row(Column, "[Table1].[col2]", 0, null, "col2"),
      row(Column, "[Table2].[col3]", 0, null, "Table3.col3"), row(Table, null, null, "Table3"),
      row(Join, "[Table1].[col1]=[Table2].[col1]", 1, "Table1", "Table2"), row(Table, null, null, "Table1"),
      row(Table, null, null, "Table2")},
     "INSERT INTO Table3 (col2, Table3.col3)\nSELECT [Table1].[col2], [Table2].[col3]\n"
     "FROM Table3, Table1 INNER JOIN Table2 ON [Table1].[col1]=[Table2].[col1];\n"},
    {"append of VALUES into a table of another database",
     {row(Type, null, 3, "Order Log", "D:\\log.mdb"), row(Column, "\"new\"", 0x8000, null, "Status"),
      row(Column, "Now()", -32768, null, "Logged At")},
     "INSERT INTO [Order Log] (Status, [Logged At]) IN 'D:\\log.mdb'\nVALUES (\"new\", Now());\n"},
    {"update with a join, SET and WHERE",
     {row(Type, null, 4), row(Flags, null, 0), row(Table, null, null, "Products"), row(Table, null, null, "Suppliers"),
      row(Join, "Suppliers.SupplierID = Products.SupplierID", 1, "Suppliers", "Products"),
      row(Column, "[UnitPrice]*1.1", 0, null, "Products.UnitPrice"), row(Column, "\"x\"", 0, null, "[Products].[Note]"),
      row(Where, "((Suppliers.Country)=\"UK\")")},
     "UPDATE Suppliers INNER JOIN Products ON Suppliers.SupplierID = Products.SupplierID\n"
     "SET Products.UnitPrice = [UnitPrice]*1.1, [Products].[Note] = \"x\"\nWHERE ((Suppliers.Country)=\"UK\");\n"},
    {"delete",
     {row(Type, null, 5), row(Flags, null, 0), row(Table, null, null, "Table1"), row(Column, "Table1.*", 0),
      row(Where, "(((Table1.col1)>\"blah\"))")},
     "DELETE Table1.*\nFROM Table1\nWHERE (((Table1.col1)>\"blah\"));\n"},
    {"UNION of the two stored halves with the union's ORDER BY",
     {row(Type, null, 9), row(Flags, null, 3),
      row(Table, "SELECT City FROM Customers \r\n\r\n", null, null, "X7YZ_____1"),
      row(Table, "  SELECT City FROM Suppliers", null, null, "X7YZ_____2"), row(OrderBy, "City")},
     "SELECT City FROM Customers\nUNION SELECT City FROM Suppliers\nORDER BY City;\n"},
    {"UNION ALL",
     {row(Type, null, 9), row(Flags, null, 1), row(Table, "Select a\nfrom T\n", null, null, "X7YZ_____1"),
      row(Table, "Select b\r\nfrom U", null, null, "X7YZ_____2")},
     "Select a\nfrom T\nUNION ALL Select b\nfrom U;\n"},
};

// Each case becomes a test of its own, named by its index in the array
// (Kinds/QueryKinds.RebuildsTheTextDaoGives/0 is the first), so a case put in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Kinds, QueryKinds, ::testing::ValuesIn(kQueryKinds));

// Kinds 7 (data definition) and 8 (pass-through) hold their whole text in the Type row's
// expression. Nothing is rebuilt, so the expected strings don't go through withCrLf.
TEST(StoredText, PassThroughAndDataDefinitionGiveTheirTextUnchanged)
{
    // The NUL is appended as a character, since one inside the literal would end the string built
    // from it. It has to come back too: the stored text isn't trimmed.
    const std::string ddl = std::string("CREATE TABLE T5 (c CHAR);\r\n") + '\0';
    EXPECT_EQ(rebuildQuerySql(query({row(Type, ddl, 7)})), ddl);
    // A lone LF this time, which must not become CR LF as it would in rebuilt text.
    const std::string passThrough = std::string("ALTER TABLE T4\nDROP COLUMN c5;") + '\0';
    // The connect string in name1 is no part of the query's text and must not appear in the
    // result.
    EXPECT_EQ(rebuildQuerySql(query({row(Type, passThrough, 8, "ODBC;")})), passThrough);
    // With no stored text the result is empty; no SELECT is made up in its place.
    EXPECT_EQ(rebuildQuerySql(query({row(Type, null, 8, "ODBC;")})), "");
}

TEST(ParameterTypes, EveryTypeHasItsName)
{
    // Codes 13 and 14 aren't covered here. A type the rebuild doesn't know makes it leave the
    // parameter out, as the case with type 99 in kBadRows shows.
    const std::pair<int, const char*> types[] = {
        {0, "Value"}, {1, "Bit"}, {2, "Byte"}, {3, "Short"}, {4, "Long"}, {5, "Currency"},
        {6, "IEEESingle"}, {7, "IEEEDouble"}, {8, "DateTime"}, {9, "Binary"}, {10, "Text"},
        {11, "LongBinary"}, {12, "LongText"}, {15, "Guid"}, {16, "Decimal"},
    };
    for (const auto& [code, name] : types) {
        // There is no Flags row, so this also relies on a select being written without one. The
        // column keeps the brackets of its stored expression, while the parameter P is written
        // bare, as a plain identifier.
        const std::string sql = rebuildQuerySql(query({row(Type, null, 1), row(Parameter, null, code, "P"),
                                                       row(Table, null, null, "T"), row(Column, "[P]", 0)}));
        // The conversion to std::string is needed to join the pieces, as two C strings can't be
        // added. The code is printed on failure because all types share one test, which goes on
        // after a mismatch.
        EXPECT_EQ(sql, withCrLf("PARAMETERS P " + std::string(name) + ";\nSELECT [P]\nFROM T;\n")) << code;
    }
}

// Letters here means ASCII letters: the two UTF-8 bytes of the ä in Umsätze are enough to bring
// brackets. A digit in front isn't, and a name already in brackets is left alone.
TEST(Brackets, NamesWithAnythingButLettersDigitsAndUnderscoreAreBracketed)
{
    // The escape \xa4 ends where it should because t isn't a hex digit. Before a letter from a to
    // f the literal would have to be split, or the escape would swallow that letter.
    const std::pair<const char*, const char*> names[] = {
        {"Plain_Name1", "Plain_Name1"}, {"2ndQuarter", "2ndQuarter"}, {"Order Details", "[Order Details]"},
        {"%&-+", "[%&-+]"}, {"Ums\xc3\xa4tze", "[Ums\xc3\xa4tze]"}, {"[Already]", "[Already]"},
    };
    for (const auto& [name, written] : names) {
        // Flag 1 with no column rows gives SELECT *, so the name under test appears in the FROM
        // clause and nowhere else.
        const std::string sql = rebuildQuerySql(query({row(Type, null, 1), row(Flags, null, 1),
                                                       row(Table, null, null, name)}));
        EXPECT_EQ(sql, withCrLf("SELECT *\nFROM " + std::string(written) + ";\n")) << name;
    }
}

// ---- Rows that don't add up: the best text, nothing made up ---------------

const Case kBadRows[] = {
    {"no rows at all", {}, ""},
    {"only the start and end rows", {row(0, null, 0), row(255)}, ""},
    {"no type row: taken as a select",
     {row(Table, null, null, "T"), row(Column, "T.a", 0)}, "SELECT T.a\nFROM T;\n"},
    {"unknown attribute codes are passed over",
     {row(Type, null, 1), row(42, "junk", 7, "x", "y"), row(Table, null, null, "T"), row(Column, "T.a", 0),
      row(-3, "more junk")},
     "SELECT T.a\nFROM T;\n"},
    {"an unknown kind of query is written as the select its rows describe",
     {row(Type, null, 77), row(Table, null, null, "T"), row(Column, "T.a", 0)}, "SELECT T.a\nFROM T;\n"},
    {"a join naming a table the table rows don't list takes it by its name",
     {row(Type, null, 1), row(Table, null, null, "A"), row(Column, "A.x", 0),
      row(Join, "A.x = [Gone Table].x", 1, "A", "Gone Table")},
     "SELECT A.x\nFROM A INNER JOIN [Gone Table] ON A.x = [Gone Table].x;\n"},
    {"a join of an unknown kind, or without a condition or names, is left out",
     {row(Type, null, 1), row(Table, null, null, "A"), row(Table, null, null, "B"), row(Column, "A.x", 0),
      row(Join, "A.x = B.x", 9, "A", "B"), row(Join, "", 1, "A", "B"), row(Join, "A.x = B.x", 1, null, "B")},
     "SELECT A.x\nFROM A, B;\n"},
    {"a second join of the same pair of another kind is left out",
     {row(Type, null, 1), row(Table, null, null, "A"), row(Table, null, null, "B"), row(Column, "A.x", 0),
      row(Join, "A.x = B.x", 1, "A", "B"), row(Join, "A.y = B.y", 2, "A", "B")},
     "SELECT A.x\nFROM A INNER JOIN B ON A.x = B.x;\n"},
    {"empty expressions leave their column or clause out",
     {row(Type, null, 1), row(Table, null, null, "T"), row(Column, "", 0, "Alias"), row(Column, null, 0),
      row(Column, "T.a", 0), row(Where, ""), row(GroupBy, null), row(Having, ""), row(OrderBy, "")},
     "SELECT T.a\nFROM T;\n"},
    {"a table row without a name is left out; an empty alias is no alias",
     {row(Type, null, 1), row(Table), row(Table, null, null, "T", ""), row(Column, "T.a", 0)},
     "SELECT T.a\nFROM T;\n"},
    {"a second WHERE row is passed over",
     {row(Type, null, 1), row(Table, null, null, "T"), row(Column, "T.a", 0), row(Where, "T.a>1"), row(Where, "T.a<0")},
     "SELECT T.a\nFROM T\nWHERE T.a>1;\n"},
    {"TOP without a count is left out",
     {row(Type, null, 1), row(Flags, null, 0x10 | 0x20), row(Table, null, null, "T"), row(Column, "T.a", 0)},
     "SELECT T.a\nFROM T;\n"},
    {"a parameter of an unknown type or without a name is left out",
     {row(Type, null, 1), row(Parameter, null, 99, "Odd"), row(Parameter, null, 4), row(Parameter, null, 4, "N"),
      row(Table, null, null, "T"), row(Column, "[N]", 0)},
     "PARAMETERS N Long;\nSELECT [N]\nFROM T;\n"},
    {"a crosstab without its pivot row or value row",
     {row(Type, null, 6), row(Table, null, null, "T"), row(Column, "T.a", 2), row(GroupBy, "T.a", 2)},
     "SELECT T.a\nFROM T\nGROUP BY T.a;\n"},
    {"a union with one half missing gives the half there is",
     {row(Type, null, 9), row(Flags, null, 3), row(Table, "SELECT a FROM T", null, null, "X7YZ_____2")},
     "SELECT a FROM T;\n"},
    {"a union with no halves gives no text", {row(Type, null, 9), row(OrderBy, "a")}, ""},
    {"an update without assignments has no SET",
     {row(Type, null, 4), row(Table, null, null, "T"), row(Column, "1", 0)}, "UPDATE T;\n"},
};

// A class apart from QueryKinds although both take a Case: with a shared one, each TEST_P would
// run over both arrays, and these rows would be given start and end rows as well.
class BadRows : public ::testing::TestWithParam<Case> {};

TEST_P(BadRows, GiveTheBestTextWithNothingMadeUp)
{
    // The rows go in without query(), so an entirely empty list reaches the rebuild. Most cases
    // have no start or end row, which shows that the text doesn't depend on them.
    EXPECT_EQ(rebuildQuerySql(GetParam().rows), withCrLf(GetParam().sql));
}

// The prefix makes this suite Inconsistent/BadRows, which keeps it apart from the plain BadRows
// suite of the random test below when tests are filtered by name.
INSTANTIATE_TEST_SUITE_P(Inconsistent, BadRows, ::testing::ValuesIn(kBadRows));

// Random rows of every attribute, flag and name, including joins that refer
// to each other in circles: the rebuild always returns.
TEST(BadRows, RandomRowsNeverCrashOrHang)
{
    // A fixed seed, so that a failing round can be run again. The generator's sequence is the same
    // everywhere, but the order in which the arguments of row() below draw from it is up to the
    // compiler, so another compiler may build other rows.
    std::mt19937 random(20240611);
    // Few names, so that rows often refer to the same tables and joins close circles. Among them
    // are a missing and an empty one, "A" and "a" as one table in two cases, the names of the two
    // union halves, and "10", which can serve as a TOP count.
    const std::vector<Text> names = {null, std::string(), "A", "B", "a", "C D", "[E]", "A.B", "X7YZ_____1",
                                     "X7YZ_____2", "D", "10"};
    // The list must not be empty, as its size is the divisor. The choice is returned as a copy,
    // which row() can then move from.
    auto pick = [&](const std::vector<Text>& from) { return from[random() % from.size()]; };
    // Nothing is compared in these rounds: that the call returns is the whole check, so an endless
    // loop shows as a test that doesn't finish, not as a failed expectation.
    for (int round = 0; round < 3000; ++round) {
        std::vector<QueryRow> rows;
        // From 0 to 23 rows, so the empty list comes up here too.
        const int count = static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i) {
            // Attributes run from 0 to 13: the start row, the eleven named codes and two unknown
            // ones. One flag in four is missing, the others run from -1 to 10, which takes in the
            // query kinds and join kinds used above. The cast comes before the subtraction because
            // the generator's numbers are unsigned, and 0 - 1 would wrap round to a huge value.
            QueryRow r = row(static_cast<int>(random() % 14), pick(names),
                             random() % 4 == 0 ? Flag() : Flag(static_cast<std::int32_t>(random() % 12) - 1),
                             pick(names), pick(names));
            // About one row in eight gets a flag from the whole 32-bit range instead, which brings
            // in large and negative values and high bits such as 0x8000 in mixtures the small
            // flags can't give.
            if (random() % 8 == 0)
                r.flag = static_cast<std::int32_t>(random());
            rows.push_back(std::move(r));
        }
        (void)rebuildQuerySql(rows);
    }
}

} // namespace
