// The SQL text, byte for byte, on snapshots built here and on real databases.
#include "common/jet_builder.h"
#include "common/schema_builders.h"
#include "common/testdata.h"
#include "schema/schema_reader.h"
#include "sqlgen/sqlgen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kelvara;
using sqlgen::SqlDialect;
using schema::Field;
using schema::Index;
using kelvara::testing::field;
using kelvara::testing::index;

constexpr SqlDialect kAccess = SqlDialect::MsAccess;
constexpr SqlDialect kServer = SqlDialect::SqlServer;

// A database of tables and queries, listed in the order given, with the
// selection right after opening it.
struct Database {
    // The snapshot holds what was read from the database and the selection what the user ticked.
    // The generator matches an entry with its table or query by name, so a name found only in the
    // selection is reported as missing (see the "Vanished" entry further down).
    schema::Snapshot snapshot;
    selection::SelectionState selection;

    // The name is copied into the object list and the selection before def is moved into tables;
    // moving first would leave it unspecified. The entry goes in unselected and selectAllObjects
    // then ticks it. Since this happens on every call, a test has to add its last table or query
    // before it unselects an object.
    Database& table(schema::TableDef def)
    {
        snapshot.objects.push_back({def.name, schema::kTableTypeTable, 0});
        selection.entries.push_back({def.name, selection::kItemTable, false});
        snapshot.tables.push_back(std::move(def));
        selection.selectAllObjects();
        return *this;
    }
    // Works like table(), with name and sql moved only in the last push, after name has been
    // copied twice. Returning the object itself lets a test chain calls and so mix tables and
    // queries in the order it wants listed.
    Database& query(std::string name, std::string sql)
    {
        snapshot.objects.push_back({name, schema::kTableTypeQueryDef, 0});
        selection.entries.push_back({name, selection::kItemQueryDef, false});
        snapshot.queries.push_back({std::move(name), std::move(sql)});
        selection.selectAllObjects();
        return *this;
    }
    std::string sql(SqlDialect dialect) const { return sqlgen::GenerateSqlScript(dialect, snapshot, selection).text; }
    // The text of one table without the blank line that the whole script puts after it. Expected
    // strings for block() therefore end right after the last statement, those for sql() one CR LF
    // later.
    std::string block(SqlDialect dialect, std::size_t t = 0) const
    {
        return sqlgen::CreateTableSql(dialect, snapshot, selection, t);
    }
};

// Covers an AutoNumber key, a required text field, a default, a primary key and a plain index in
// one small table. The text from writePartsDatabase is compared with the same two constants, so a
// change here has to be made in that database as well.
schema::TableDef partsTable()
{
    return {"Parts",
            {field("PartID", schema::dbLong, 4, schema::dbAutoIncrField | schema::dbFixedField),
             field("Name", schema::dbText, 40, schema::dbVariableField, {.required = true}),
             field("Price", schema::dbCurrency, 8, schema::dbFixedField, {.defaultValue = "0"})},
            {index("PrimaryKey", "+PartID", {.primary = true, .unique = true, .required = true}),
             index("Name", "+Name")},
            ""};
}

// Columns are joined by comma, blank, CR LF, with no comma after the last one. Name is required,
// yet Access gets no NOT NULL for it; only the SQL Server text below shows it. Every index, the
// primary key included, is a statement of its own after the table.
const std::string kPartsAccess = "CREATE TABLE [Parts] (\r\n"
                                 "  [PartID] Counter, \r\n"
                                 "  [Name] Text(40), \r\n"
                                 "  [Price] Currency DEFAULT 0\r\n"
                                 ");\r\n"
                                 "CREATE UNIQUE INDEX [PrimaryKey] ON [Parts] ([PartID] Asc) WITH PRIMARY;\r\n"
                                 "CREATE INDEX [Name] ON [Parts] ([Name] Asc) WITH IGNORE NULL;\r\n"
                                 "\r\n";

// Here the primary key sits inside the parentheses. The column list ends with its own CR LF, so
// the comma that leads to the constraints stands alone on the next line. The blanks before "(" and
// after ")" are part of the expected text; an editor that trims or joins them breaks the
// comparison.
const std::string kPartsSqlServer = "CREATE TABLE \"Parts\" (\r\n"
                                    "  \"PartID\" Integer Identity(1,1) NOT NULL, \r\n"
                                    "  \"Name\" Character Varying(40) NOT NULL, \r\n"
                                    "  \"Price\" Money NULL DEFAULT 0\r\n"
                                    ",\r\n"
                                    "  CONSTRAINT \"PrimaryKey\" PRIMARY KEY CLUSTERED  (\"PartID\" Asc) \r\n"
                                    ");\r\n"
                                    "CREATE INDEX \"Name\" ON \"Parts\" (\"Name\" Asc) ;\r\n"
                                    "\r\n";

TEST(SqlScript, PartsExampleInBothDialects)
{
    Database db;
    db.table(partsTable());
    EXPECT_EQ(db.sql(kAccess), kPartsAccess);
    EXPECT_EQ(db.sql(kServer), kPartsSqlServer);
}

TEST(SqlScript, PartsExampleFromAWrittenDatabase)
{
    // Takes the long way round: a database file is written, read back and turned into a selection
    // by selectionFromSnapshot. Getting the same text as the hand-built Database shows that the
    // helper above matches what a freshly opened database gives, with everything selected.
    const kelvara::testing::TempFolder parts;
    const std::string path = kelvara::testing::writePartsDatabase(parts);
    const schema::Snapshot snapshot = schema::readSnapshot(path);
    const selection::SelectionState selection = selection::selectionFromSnapshot(snapshot);
    EXPECT_EQ(sqlgen::GenerateSqlScript(kAccess, snapshot, selection).text, kPartsAccess);
    EXPECT_EQ(sqlgen::GenerateSqlScript(kServer, snapshot, selection).text, kPartsSqlServer);
}

// ---- Names -------------------------------------------------------------------

TEST(QuoteSqlName, DelimitsAndDoublesTheClosingDelimiter)
{
    struct Case {
        std::string name, access, sqlServer;
    };
    // Only the closing delimiter is doubled. In Access "[x]" becomes "[", "[x", "]]" and "]", that
    // is [[x]]], with the inner "[" left single. In SQL Server the opening and closing delimiter
    // are the same character, so each quote inside the name is doubled, and a name such as x";
    // DROP TABLE y; -- stays one name. Blanks at either end are kept.
    const std::vector<Case> cases = {
        {"Parts", "[Parts]", "\"Parts\""},
        {"Order Details", "[Order Details]", "\"Order Details\""},
        {" padded ", "[ padded ]", "\" padded \""},
        {"", "[]", "\"\""},
        {"a]b", "[a]]b]", "\"a]b\""},
        {"[x]", "[[x]]]", "\"[x]\""},
        {"Quote\"Table", "[Quote\"Table]", "\"Quote\"\"Table\""},
        {"x\"; DROP TABLE y; --", "[x\"; DROP TABLE y; --]", "\"x\"\"; DROP TABLE y; --\""},
        {"Émployés", "[Émployés]", "\"Émployés\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sqlgen::QuoteSqlName(kAccess, c.name), c.access) << c.name;
        EXPECT_EQ(sqlgen::QuoteSqlName(kServer, c.name), c.sqlServer) << c.name;
    }
}

// ---- Type clause -------------------------------------------------------------

TEST(ColumnTypeSql, TypeTableSizesNullabilityAndDefaults)
{
    using namespace schema;
    struct Case {
        Field field;
        std::string access, sqlServer;
    };
    // Nullability is written for SQL Server only, and the default comes after it. An AutoNumber
    // Long is NOT NULL there even when the field isn't marked required. A type without an SQL name
    // gets the placeholder but keeps its nullability and default. Text sizes are read as signed
    // 16-bit numbers: 65536 + 30 gives 30, while 40000 gives 40000 - 65536 = -25536, and a size
    // that isn't positive is left out together with its parentheses.
    const std::vector<Case> cases = {
        {field("f", dbBoolean, 1), "Bit", "Bit NULL"},
        {field("f", dbByte, 1), "Byte", "Tinyint NULL"},
        {field("f", dbInteger, 2), "Short", "Smallint NULL"},
        {field("f", dbLong, 4), "Long", "Integer NULL"},
        {field("f", dbLong, 4, dbAutoIncrField | dbFixedField), "Counter", "Integer Identity(1,1) NOT NULL"},
        {field("f", dbLong, 4, dbAutoIncrField, {.required = true}), "Counter", "Integer Identity(1,1) NOT NULL"},
        {field("f", dbCurrency, 8, 0, {.defaultValue = "0"}), "Currency DEFAULT 0", "Money NULL DEFAULT 0"},
        {field("f", dbSingle, 4), "Single", "Float(7) NULL"},
        {field("f", dbDouble, 8), "Double", "Float(15) NULL"},
        {field("f", dbDate, 8, 0, {.defaultValue = "=Date()"}), "Date DEFAULT =Date()", "Datetime NULL DEFAULT =Date()"},
        {field("f", dbText, 50), "Text(50)", "Character Varying(50) NULL"},
        {field("f", dbText, 40, dbVariableField, {.required = true, .defaultValue = "\"Unknown\""}), "Text(40) DEFAULT \"Unknown\"",
         "Character Varying(40) NOT NULL DEFAULT \"Unknown\""},
        {field("f", dbText, 10, dbFixedField), "Text(10)", "Character Varying(10) NULL"},
        {field("f", dbText, 0), "Text", "Character Varying NULL"},
        {field("f", dbText, 65536 + 30), "Text(30)", "Character Varying(30) NULL"}, // 16-bit size
        {field("f", dbText, 40000), "Text", "Character Varying NULL"},              // negative as 16 bits
        {field("f", dbLongBinary), "LongBinary", "Image NULL"},
        {field("f", dbMemo), "Memo", "Text NULL"},
        {field("f", dbBinary, 16, 0, {.defaultValue = "0x00"}), "<Unknown Field Type> DEFAULT 0x00",
         "<Unknown Field Type> NULL DEFAULT 0x00"},
        {field("f", dbGUID, 16, 0, {.required = true}), "<Unknown Field Type>", "<Unknown Field Type> NOT NULL"},
        {field("f", dbDecimal, 17), "<Unknown Field Type>", "<Unknown Field Type> NULL"},
        {field("f", 0), "<Unknown Field Type>", "<Unknown Field Type> NULL"},
        {field("f", -3), "<Unknown Field Type>", "<Unknown Field Type> NULL"},
        // Complex fields: an attachment, multi-valued Long and Text fields.
        {field("f", dbAttachment, 4, dbFixedField), "<Unknown Field Type>", "<Unknown Field Type> NULL"},
        {field("f", dbComplexLong, 4, dbFixedField, {.required = true}), "<Unknown Field Type>",
         "<Unknown Field Type> NOT NULL"},
        {field("f", dbComplexText, 255, dbFixedField, {.defaultValue = "\"a\""}), "<Unknown Field Type> DEFAULT \"a\"",
         "<Unknown Field Type> NULL DEFAULT \"a\""},
        {field("f", dbInteger, 2, dbAutoIncrField), "Short", "Smallint NULL"}, // only Long counts
        {field("f", dbText, 5, 0, {.defaultValue = " "}), "Text(5) DEFAULT  ", "Character Varying(5) NULL DEFAULT  "},
        // Not one expression: left out (the table block says so).
        {field("f", dbText, 5, 0, {.defaultValue = " 'a' \r\n"}), "Text(5)", "Character Varying(5) NULL"},
        {field("f", dbLong, 4, 0, {.defaultValue = "0); DROP TABLE [Victim]; --"}), "Long", "Integer NULL"},
    };
    // ColumnTypeSql sees the field alone, not the table's indexes. The NOT NULL that a primary key
    // puts on its columns is therefore not tested here but in the table blocks below.
    for (const auto& c : cases) {
        EXPECT_EQ(sqlgen::ColumnTypeSql(kAccess, c.field), c.access) << "type " << c.field.type;
        EXPECT_EQ(sqlgen::ColumnTypeSql(kServer, c.field), c.sqlServer) << "type " << c.field.type;
    }
}

// ---- Column lists ------------------------------------------------------------

TEST(IndexColumnList, ElementsOrdersCommasAndQuoting)
{
    struct Case {
        std::string fields, access, sqlServer;
    };
    // The list is split at ";" and blanks around an element are trimmed before its sign is read. A
    // blank after the sign belongs to the name, so "+ A" names the column " A". "-" gives Desc,
    // "+" or no sign gives Asc. An empty element before or between others adds nothing: ";+A" and
    // "+A;;+B" come out as if the extra ";" weren't there.
    const std::vector<Case> cases = {
        {"+Name;-Born", "[Name] Asc,[Born] Desc", "\"Name\" Asc,\"Born\" Desc"},
        {"+PartID", "[PartID] Asc", "\"PartID\" Asc"},
        {"Plain", "[Plain] Asc", "\"Plain\" Asc"},
        {"-A;B;+C", "[A] Desc,[B] Asc,[C] Asc", "\"A\" Desc,\"B\" Asc,\"C\" Asc"},
        {"+A;;", "[A] Asc,", "\"A\" Asc,"},
        {"+A;;+B", "[A] Asc,[B] Asc", "\"A\" Asc,\"B\" Asc"},
        {";+A", "[A] Asc", "\"A\" Asc"},
        {"  +A ; -B  ", "[A] Asc,[B] Desc", "\"A\" Asc,\"B\" Desc"},
        {"+ A", "[ A] Asc", "\" A\" Asc"},
        {"+Order Details", "[Order Details] Asc", "\"Order Details\" Asc"},
        {"+Say \"hi\"", "[Say \"hi\"] Asc", "\"Say \"\"hi\"\"\" Asc"},
        {"-a]b", "[a]]b] Desc", "\"a]b\" Desc"},
        {"", "", ""},
        {" ; ; ", "", ""},
        {"+", "[] Asc", "\"\" Asc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sqlgen::IndexColumnList(kAccess, c.fields), c.access) << c.fields;
        EXPECT_EQ(sqlgen::IndexColumnList(kServer, c.fields), c.sqlServer) << c.fields;
    }
}

// ---- Indexes in a table block -------------------------------------------------

TEST(CreateTableSql, WhichIndexGoesWhichWay)
{
    // The selection acts differently in the two dialects. Access writes an index only when it is
    // selected. SQL Server writes primary and unique indexes as constraints even when unselected,
    // and asks the selection only for plain ones. Foreign indexes appear in neither.
    struct Case {
        const char* what;
        Index index;
        bool selected;
        std::string access;    // what follows ");" CR LF
        std::string sqlServer; // constraint line (or "") and what follows ");" CR LF
    };
    // For Access the WITH clause is picked in order: PRIMARY for a primary key, even if it is also
    // required; otherwise DISALLOW NULL for a required index; otherwise IGNORE NULL, also when
    // ignoreNulls isn't set, as in the last case. SQL Server gets no WITH clause. After its
    // columns comes either a comma line and the constraints or, without any, a bare CR LF, hence
    // the two forms in the last column.
    const std::vector<Case> cases = {
        {"primary", index("PK", "+ID", {.primary = true, .unique = true, .required = true}), true,
         "CREATE UNIQUE INDEX [PK] ON [T] ([ID] Asc) WITH PRIMARY;\r\n",
         ",\r\n  CONSTRAINT \"PK\" PRIMARY KEY CLUSTERED  (\"ID\" Asc) \r\n);\r\n"},
        {"primary, unselected", index("PK", "+ID", {.primary = true, .unique = true}), false, "",
         ",\r\n  CONSTRAINT \"PK\" PRIMARY KEY CLUSTERED  (\"ID\" Asc) \r\n);\r\n"},
        {"unique, required", index("U", "+ID", {.unique = true, .required = true}), true,
         "CREATE UNIQUE INDEX [U] ON [T] ([ID] Asc) WITH DISALLOW NULL;\r\n",
         ",\r\n  CONSTRAINT \"U\" UNIQUE  (\"ID\" Asc) \r\n);\r\n"},
        {"unique, ignore nulls", index("U", "+ID", {.unique = true, .ignoreNulls = true}), true,
         "CREATE UNIQUE INDEX [U] ON [T] ([ID] Asc) WITH IGNORE NULL;\r\n",
         ",\r\n  CONSTRAINT \"U\" UNIQUE  (\"ID\" Asc) \r\n);\r\n"},
        {"unique, unselected", index("U", "+ID", {.unique = true}), false, "",
         ",\r\n  CONSTRAINT \"U\" UNIQUE  (\"ID\" Asc) \r\n);\r\n"},
        {"plain, required", index("I", "-ID", {.required = true}), true,
         "CREATE INDEX [I] ON [T] ([ID] Desc) WITH DISALLOW NULL;\r\n",
         "\r\n);\r\nCREATE INDEX \"I\" ON \"T\" (\"ID\" Desc) ;\r\n"},
        {"plain, ignore nulls set", index("I", "+ID", {.ignoreNulls = true}), true,
         "CREATE INDEX [I] ON [T] ([ID] Asc) WITH IGNORE NULL;\r\n",
         "\r\n);\r\nCREATE INDEX \"I\" ON \"T\" (\"ID\" Asc) ;\r\n"},
        {"plain, unselected", index("I", "+ID"), false, "", "\r\n);\r\n"},
        {"foreign", index("FK", "+ID", {.foreign = true}), true, "", "\r\n);\r\n"},
        {"foreign, unique", index(".rB", "+ID", {.unique = true, .required = true, .foreign = true}), true, "",
         "\r\n);\r\n"},
        {"quoted names", index("Say \"idx\"]", "+Say \"hi\"]"), true,
         "CREATE INDEX [Say \"idx\"]]] ON [T] ([Say \"hi\"]]] Asc) WITH IGNORE NULL;\r\n",
         "\r\n);\r\nCREATE INDEX \"Say \"\"idx\"\"]\" ON \"T\" (\"Say \"\"hi\"\"]\" Asc) ;\r\n"},
    };
    for (const auto& c : cases) {
        Database db;
        // The index under test is put second, behind "Other", so that a click on position 1 has to
        // reach the right one. Its key column ID isn't required, which leaves the nullability to
        // the index alone.
        db.table({"T", {field("ID", schema::dbLong, 4)}, {index("Other", "+ID"), c.index}, ""});
        if (!c.selected)
            db.selection.indexClicked(0, 1, false);
        // "Other" is unselected in all cases; otherwise both dialects would add its CREATE INDEX.
        // This works because it is a plain index: as a unique one it would still show up as a
        // constraint in the SQL Server text.
        db.selection.indexClicked(0, 0, false);
        EXPECT_EQ(db.block(kAccess), "CREATE TABLE [T] (\r\n  [ID] Long\r\n);\r\n" + c.access) << c.what;
        // A primary key's columns are NOT NULL in SQL Server.
        const std::string id = c.index.primary ? "  \"ID\" Integer NOT NULL\r\n" : "  \"ID\" Integer NULL\r\n";
        // A unique or required index leaves ID as NULL here; only the primary key changes the
        // column line. An unselected primary key changes it too, since its constraint is still
        // written.
        EXPECT_EQ(db.block(kServer), "CREATE TABLE \"T\" (\r\n" + id + c.sqlServer) << c.what;
    }
}

// The statements on their own, as the table block and the views pass use them.
TEST(StatementSql, KeyConstraintIndexAndView)
{
    const Index pk = index("PK", "+ID;-Born", {.primary = true, .unique = true});
    const Index plain = index("By Name", "+Name", {.required = true});
    // The constraint comes without the two blanks of indent before it and ends with a blank. The
    // indent, the commas between constraints and the line ends are added by the table block, so
    // changing the blank at the end here shifts the text of each key in a block.
    EXPECT_EQ(sqlgen::KeyConstraintSql(kServer, pk), "CONSTRAINT \"PK\" PRIMARY KEY CLUSTERED  (\"ID\" Asc,\"Born\" Desc) ");
    EXPECT_EQ(sqlgen::KeyConstraintSql(kServer, index("U", "+A", {.unique = true})), "CONSTRAINT \"U\" UNIQUE  (\"A\" Asc) ");
    // The statement ends at its ";" with no CR LF, which the table block adds. The table name is
    // passed in and quoted here, so callers hand over the plain name.
    EXPECT_EQ(sqlgen::CreateIndexSql(kAccess, pk, "T"), "CREATE UNIQUE INDEX [PK] ON [T] ([ID] Asc,[Born] Desc) WITH PRIMARY;");
    EXPECT_EQ(sqlgen::CreateIndexSql(kAccess, plain, "My T"), "CREATE INDEX [By Name] ON [My T] ([Name] Asc) WITH DISALLOW NULL;");
    // The same required index as one line above, where Access got WITH DISALLOW NULL. For SQL
    // Server that option is dropped, leaving only the blank before ";".
    EXPECT_EQ(sqlgen::CreateIndexSql(kServer, plain, "My T"), "CREATE INDEX \"By Name\" ON \"My T\" (\"Name\" Asc) ;");

    schema::Snapshot snapshot;
    snapshot.queries = {{"Sales", "SELECT *\r\nFROM Orders;\r\n"}};
    // The query is found without regard to case, but the view is named as the caller spelled it:
    // "sales" finds "Sales" and stays "sales". The stored text keeps its own CR LF at the end and
    // one more is added; the script then adds another as its blank line.
    EXPECT_EQ(sqlgen::CreateViewSql(kServer, snapshot, "sales"), "CREATE VIEW \"sales\" AS SELECT *\r\nFROM Orders;\r\n\r\n");
    // A query that can't be found gives a comment line and not an exception, which lets the views
    // pass carry on with the next one.
    EXPECT_EQ(sqlgen::CreateViewSql(kServer, snapshot, "Gone"),
              "-- Query \"Gone\" could not be read: Item not found in this collection: query 'Gone'.\r\n");
}

TEST(CreateTableSql, SqlServerKeyConstraintCounts)
{
    const Index pk = index("PK", "+A", {.primary = true, .unique = true});
    // B belongs only to this unique index and A to the primary key as well, so the two columns
    // show which kind of index forces NOT NULL.
    const Index uq = index("UQ", "+B;-A", {.unique = true});
    struct Case {
        std::vector<Index> indexes;
        std::string rest;
    };
    // Constraints are joined by a comma and CR LF. As each one ends with a blank, the comma
    // follows ") " and not ")". With no constraint the leading comma must go too, or the list
    // would end in a comma before ")".
    const std::vector<Case> cases = {
        {{}, "\r\n);\r\n"},
        {{pk}, ",\r\n  CONSTRAINT \"PK\" PRIMARY KEY CLUSTERED  (\"A\" Asc) \r\n);\r\n"},
        {{pk, uq},
         ",\r\n  CONSTRAINT \"PK\" PRIMARY KEY CLUSTERED  (\"A\" Asc) ,\r\n"
         "  CONSTRAINT \"UQ\" UNIQUE  (\"B\" Asc,\"A\" Desc) \r\n);\r\n"},
    };
    for (const auto& c : cases) {
        Database db;
        db.table({"T", {field("A", schema::dbLong), field("B", schema::dbLong)}, c.indexes, ""});
        // Both lists that aren't empty hold pk, so testing for an empty list is enough to know
        // whether A is a key column. B stays NULL even with UQ over it, as a unique constraint
        // doesn't make its columns NOT NULL. A case with UQ alone would need another test here.
        const std::string head = std::string("CREATE TABLE \"T\" (\r\n  \"A\" Integer ") +
                                 (c.indexes.empty() ? "NULL" : "NOT NULL") + ", \r\n  \"B\" Integer NULL\r\n";
        EXPECT_EQ(db.block(kServer), head + c.rest) << c.indexes.size() << " constraints";
    }
}

// ---- Field selection -----------------------------------------------------------

TEST(CreateTableSql, FieldSelection)
{
    const schema::TableDef table{"T",
                                 {field("A", schema::dbLong), field("B", schema::dbByte), field("C", schema::dbMemo)},
                                 {index("PK", "+A", {.primary = true, .unique = true})},
                                 ""};
    struct Case {
        const char* what;
        // Positions in the table's field list, counted from 0. They don't shift when a field is
        // unselected, so {0, 1, 2} leaves out all three.
        std::vector<std::size_t> unselected;
        std::string accessColumns, sqlServerColumns;
    };
    // The separator stands between the columns that are written, not behind each field of the
    // table. With C unselected, B becomes the last column and loses its comma; with A unselected,
    // the list starts at B without one. The nullability of A comes from the key and not from the
    // field itself.
    const std::vector<Case> cases = {
        {"untouched", {}, "  [A] Long, \r\n  [B] Byte, \r\n  [C] Memo\r\n",
         "  \"A\" Integer NOT NULL, \r\n  \"B\" Tinyint NULL, \r\n  \"C\" Text NULL\r\n"},
        {"last unselected", {2}, "  [A] Long, \r\n  [B] Byte\r\n", "  \"A\" Integer NOT NULL, \r\n  \"B\" Tinyint NULL\r\n"},
        {"first unselected", {0}, "  [B] Byte, \r\n  [C] Memo\r\n", "  \"B\" Tinyint NULL, \r\n  \"C\" Text NULL\r\n"},
        {"all unselected", {0, 1, 2}, "", ""},
    };
    for (const auto& c : cases) {
        // A new Database for each case keeps the clicks of one case out of the next. The table is
        // passed by value, so the shared definition stays as it is.
        Database db;
        db.table(table);
        for (auto f : c.unselected)
            db.selection.fieldClicked(0, f, false);
        // What follows the columns is the same in each case: fields and indexes are selected
        // separately, so a click on a field leaves the index and constraint text alone.
        EXPECT_EQ(db.block(kAccess), "CREATE TABLE [T] (\r\n" + c.accessColumns +
                                         ");\r\nCREATE UNIQUE INDEX [PK] ON [T] ([A] Asc) WITH PRIMARY;\r\n")
            << c.what;
        EXPECT_EQ(db.block(kServer), "CREATE TABLE \"T\" (\r\n" + c.sqlServerColumns +
                                         ",\r\n  CONSTRAINT \"PK\" PRIMARY KEY CLUSTERED  (\"A\" Asc) \r\n);\r\n")
            << c.what;
    }
}

TEST(CreateTableSql, FieldsBeyondOneHundredFollowTheSelection)
{
    schema::TableDef wide{"Wide", {}, {}, ""};
    // Names are numbered like their positions, F0 to F129, so the field at position 120 is F120
    // and the expected text can be read straight from the click below.
    for (int f = 0; f < 130; ++f)
        wide.fields.push_back(field(std::string("F").append(std::to_string(f)), schema::dbLong)); // no false -Wrestrict of GCC 12
    Database db;
    db.table(wide);
    db.selection.fieldClicked(0, 120, false);
    const std::string sql = db.block(kAccess);
    // F119 is followed directly by F121, which shows that exactly the clicked field is gone. The
    // next check finds F129 as the last column with no comma, so the list isn't cut short either.
    EXPECT_NE(sql.find("  [F119] Long, \r\n  [F121] Long, \r\n"), std::string::npos);
    EXPECT_NE(sql.find("  [F129] Long\r\n);\r\n"), std::string::npos);
}

// ---- Script --------------------------------------------------------------------

TEST(SqlScript, OrderSelectionAndViews)
{
    Database db;
    db.query("Q1", "SELECT *\r\nFROM [T];\r\n")
        .table({"T", {field("ID", schema::dbLong)}, {}, ""})
        .query("Q\"2", "SELECT 1;")
        .table({"U", {field("ID", schema::dbByte)}, {}, ""})
        .table({"Left Out", {field("ID", schema::dbByte)}, {}, ""});
    // The entries are Q1, T, Q"2, U and Left Out, so 4 is the last table. This has to come after
    // the chain above, because each table() or query() call selects everything again.
    db.selection.entries[4].selected = false;

    // Access gets tables only. The two selected queries leave no trace, not even a comment.
    EXPECT_EQ(db.sql(kAccess), "CREATE TABLE [T] (\r\n  [ID] Long\r\n);\r\n\r\n"
                               "CREATE TABLE [U] (\r\n  [ID] Byte\r\n);\r\n\r\n");
    // All tables come first, then all views, each group in the order listed, although Q1 stands
    // before T in the list. Q1 reads from T, which thus exists by the time its view is created.
    // The three line ends after Q1 are the one stored with the query, the one that ends the view
    // and the blank line; Q"2 has none stored and gets two.
    EXPECT_EQ(db.sql(kServer), "CREATE TABLE \"T\" (\r\n  \"ID\" Integer NULL\r\n\r\n);\r\n\r\n"
                               "CREATE TABLE \"U\" (\r\n  \"ID\" Tinyint NULL\r\n\r\n);\r\n\r\n"
                               "CREATE VIEW \"Q1\" AS SELECT *\r\nFROM [T];\r\n\r\n\r\n"
                               "CREATE VIEW \"Q\"\"2\" AS SELECT 1;\r\n\r\n");

    // Turns the choice round: tables off, queries on. The views must come out the same without the
    // tables, and the Access script must be empty since it has nothing left to write.
    for (auto& entry : db.selection.entries)
        entry.selected = !entry.isTable();
    EXPECT_EQ(db.sql(kAccess), "");
    EXPECT_EQ(db.sql(kServer), "CREATE VIEW \"Q1\" AS SELECT *\r\nFROM [T];\r\n\r\n\r\n"
                               "CREATE VIEW \"Q\"\"2\" AS SELECT 1;\r\n\r\n");
}

TEST(SqlScript, EmptyListOrNothingSelectedGivesEmptyText)
{
    // No objects at all, while the second half has objects but none selected. Both must give an
    // empty text, with no heading or stray line end.
    Database empty;
    EXPECT_EQ(empty.sql(kAccess), "");
    EXPECT_EQ(empty.sql(kServer), "");

    Database db;
    db.table(partsTable()).query("Q", "SELECT 1;");
    for (auto& entry : db.selection.entries)
        entry.selected = false;
    EXPECT_EQ(db.sql(kAccess), "");
    EXPECT_EQ(db.sql(kServer), "");
}

TEST(SqlScript, UnreadableTablesBecomeCommentsAndTheRunGoesOn)
{
    Database db;
    // The fourth member of a TableDef is its read error. Such a table is still listed and
    // selected, so the generator meets it and has to write something in its place.
    db.table({"Gone", {}, {}, "Could not find file 'Z:\\x\\linkee.mdb'.\r\nCheck the path."}).table(partsTable());
    // Put straight into the selection, behind "Gone" and before "Parts", with no table of that
    // name in the snapshot. This makes the lookup by name fail in the middle of a run, and Parts
    // after it must still be written in full.
    db.selection.entries.insert(db.selection.entries.begin() + 1, {"Vanished", selection::kItemTable, true});
    db.selection.entries.push_back({"No Query", selection::kItemQueryDef, true});
    // Needed again because the two entries above went in by hand and not through table() or
    // query().
    db.selection.selectAllObjects();

    const auto access = sqlgen::GenerateSqlScript(kAccess, db.snapshot, db.selection);
    // The CR and the LF in the error each become a blank, hence the two blanks before "Check".
    // Left as they were, they would end the "--" comment and leave "Check the path." to be run as
    // SQL.
    EXPECT_EQ(access.text, "-- Table [Gone] could not be read: Could not find file 'Z:\\x\\linkee.mdb'.  Check the path.\r\n"
                           "\r\n"
                           "-- Table [Vanished] could not be read: Item not found in this collection: table 'Vanished'.\r\n"
                           "\r\n" +
                               kPartsAccess);
    // The list keeps the messages as they were raised, line break included, in the order met. The
    // missing query isn't among them, because the Access run writes no views and so never looks
    // for it.
    EXPECT_EQ(access.unreadObjects,
              (std::vector<std::string>{"Could not find file 'Z:\\x\\linkee.mdb'.\r\nCheck the path.",
                                        "Item not found in this collection: table 'Vanished'."}));

    const auto server = sqlgen::GenerateSqlScript(kServer, db.snapshot, db.selection);
    EXPECT_EQ(server.text,
              "-- Table \"Gone\" could not be read: Could not find file 'Z:\\x\\linkee.mdb'.  Check the path.\r\n"
              "\r\n"
              "-- Table \"Vanished\" could not be read: Item not found in this collection: table 'Vanished'.\r\n"
              "\r\n" +
                  kPartsSqlServer +
                  "-- Query \"No Query\" could not be read: Item not found in this collection: query 'No Query'.\r\n"
                  "\r\n");
    // One more than for Access: the two tables and the missing query.
    EXPECT_EQ(server.unreadObjects.size(), 3u);
}

TEST(SqlScript, TwoRunsAreIndependent)
{
    Database db;
    // The order of the three runs matters. Key names taken for SQL Server must be forgotten when a
    // run ends; if they were kept, the third run would find "PrimaryKey" taken and write
    // "Parts_PrimaryKey". The Access run in between shows that neither dialect leaves anything
    // behind for the other.
    db.table(partsTable());
    EXPECT_EQ(db.sql(kServer), kPartsSqlServer);
    EXPECT_EQ(db.sql(kAccess), kPartsAccess);
    EXPECT_EQ(db.sql(kServer), kPartsSqlServer);
}

// ---- A real database with odd names and every type ---------------------------

TEST(SqlScript, EdgeCasesDatabase)
{
    KW_TESTDATA_GTEST(path, "edgecases.mdb");
    const schema::Snapshot snapshot = schema::readSnapshot(path);
    const selection::SelectionState selection = selection::selectionFromSnapshot(snapshot);
    const auto access = sqlgen::GenerateSqlScript(kAccess, snapshot, selection);
    const auto server = sqlgen::GenerateSqlScript(kServer, snapshot, selection);
    // Checked before the texts, since an unreadable table would only leave a comment in the
    // script, and the missing fragments below wouldn't say why.
    EXPECT_TRUE(access.unreadObjects.empty());
    EXPECT_TRUE(server.unreadObjects.empty());

    // Fragments that must occur somewhere in the script; the order of the tables isn't checked. A
    // fragment that ends with the blank line also shows that no further index follows for that
    // table, as with Customers, where the primary key must be the only one.
    const std::vector<std::string> accessLines = {
        "CREATE TABLE [All Types] (\r\n  [ID] Counter, \r\n  [Flag] Bit, \r\n  [Tiny] Byte, \r\n"
        "  [Small] Short DEFAULT 0, \r\n  [Whole] Long, \r\n  [Price] Currency DEFAULT 0, \r\n"
        "  [Ratio] Single, \r\n  [Measure] Double, \r\n  [Born] Date DEFAULT =Date(), \r\n"
        "  [Name] Text(40) DEFAULT \"Unknown\", \r\n  [Code] Text(10), \r\n  [Blank Default] Text(5) DEFAULT  , \r\n"
        "  [Raw] <Unknown Field Type>, \r\n  [Picture] LongBinary, \r\n  [Notes] Memo, \r\n"
        "  [Guid] <Unknown Field Type>, \r\n  [Amount] <Unknown Field Type>\r\n);\r\n"
        "CREATE UNIQUE INDEX [PrimaryKey] ON [All Types] ([ID] Asc) WITH PRIMARY;\r\n"
        "CREATE INDEX [NameBorn] ON [All Types] ([Name] Asc,[Born] Desc) WITH IGNORE NULL;\r\n"
        "CREATE UNIQUE INDEX [CodeUnique] ON [All Types] ([Code] Asc) WITH IGNORE NULL;\r\n"
        "CREATE INDEX [WholeRequired] ON [All Types] ([Whole] Asc) WITH DISALLOW NULL;\r\n\r\n",
        "CREATE TABLE [Customers] (\r\n  [CustomerID] Counter, \r\n  [Company] Text(40)\r\n);\r\n"
        "CREATE UNIQUE INDEX [PrimaryKey] ON [Customers] ([CustomerID] Asc) WITH PRIMARY;\r\n\r\n",
        "CREATE UNIQUE INDEX [PrimaryKey] ON [Order Details] ([OrderID] Asc,[Employee_ID] Asc) WITH PRIMARY;\r\n",
        "CREATE INDEX [CustomerID] ON [Orders] ([CustomerID] Asc) WITH IGNORE NULL;\r\n\r\n",
        "CREATE TABLE [Quote\"Table] (\r\n  [Say \"hi\"] Text(20), \r\n  [It's] Text(20)\r\n);\r\n"
        "CREATE INDEX [Say \"idx\"] ON [Quote\"Table] ([Say \"hi\"] Asc) WITH IGNORE NULL;\r\n\r\n",
        "CREATE TABLE [Émployés] (\r\n  [Prénom] Text(30), \r\n  [Ωmega] Text(30)\r\n);\r\n\r\n",
        "CREATE TABLE [%&-+] (\r\n",
        "  [F128] Long, \r\n  [F129] Long\r\n);\r\n",
    };
    for (const auto& expected : accessLines)
        EXPECT_NE(access.text.find(expected), std::string::npos) << expected;
    EXPECT_EQ(access.text.find("CustomersOrders"), std::string::npos);
    // Indexes of this name are foreign ones, which neither dialect writes (see
    // WhichIndexGoesWhichWay).
    EXPECT_EQ(access.text.find(".rB"), std::string::npos);

    // "Whole" is NOT NULL because the field itself is required: an index that disallows nulls,
    // such as WholeRequired, doesn't change the column in this dialect. The two indexes that
    // aren't unique, NameBorn and WholeRequired, follow as statements and keep their plain names,
    // as only constraints share one set of names across the database.
    const std::vector<std::string> serverLines = {
        "  \"Whole\" Integer NOT NULL, \r\n",
        "  \"Small\" Smallint NULL DEFAULT 0, \r\n",
        "  \"Ratio\" Float(7) NULL, \r\n  \"Measure\" Float(15) NULL, \r\n  \"Born\" Datetime NULL DEFAULT =Date(), \r\n"
        "  \"Name\" Character Varying(40) NOT NULL DEFAULT \"Unknown\", \r\n",
        "  \"Blank Default\" Character Varying(5) NULL DEFAULT  , \r\n  \"Raw\" <Unknown Field Type> NULL, \r\n"
        "  \"Picture\" Image NULL, \r\n  \"Notes\" Text NULL, \r\n",
        "  \"Amount\" <Unknown Field Type> NULL\r\n,\r\n"
        "  CONSTRAINT \"PrimaryKey\" PRIMARY KEY CLUSTERED  (\"ID\" Asc) ,\r\n"
        "  CONSTRAINT \"CodeUnique\" UNIQUE  (\"Code\" Asc) \r\n);\r\n"
        "CREATE INDEX \"NameBorn\" ON \"All Types\" (\"Name\" Asc,\"Born\" Desc) ;\r\n"
        "CREATE INDEX \"WholeRequired\" ON \"All Types\" (\"Whole\" Asc) ;\r\n\r\n",
        // Constraint names are per database: the first table keeps its
        // index's name, later ones get Table_Index.
        "  \"OrderID\" Integer NOT NULL, \r\n  \"Employee_ID\" Integer NOT NULL",
        "  CONSTRAINT \"Order Details_PrimaryKey\" PRIMARY KEY CLUSTERED  (\"OrderID\" Asc,\"Employee_ID\" Asc) \r\n);\r\n\r\n",
        "CREATE TABLE \"Quote\"\"Table\" (\r\n  \"Say \"\"hi\"\"\" Character Varying(20) NULL, \r\n"
        "  \"It's\" Character Varying(20) NULL\r\n\r\n);\r\n"
        "CREATE INDEX \"Say \"\"idx\"\"\" ON \"Quote\"\"Table\" (\"Say \"\"hi\"\"\" Asc) ;\r\n\r\n",
        "CREATE TABLE \"Customers\" (\r\n  \"CustomerID\" Integer Identity(1,1) NOT NULL, \r\n"
        "  \"Company\" Character Varying(40) NULL\r\n,\r\n"
        "  CONSTRAINT \"Customers_PrimaryKey\" PRIMARY KEY CLUSTERED  (\"CustomerID\" Asc) \r\n);\r\n\r\n",
    };
    for (const auto& expected : serverLines)
        EXPECT_NE(server.text.find(expected), std::string::npos) << expected;
    EXPECT_EQ(server.text.find("CustomersOrders"), std::string::npos);
    EXPECT_EQ(server.text.find(".rB"), std::string::npos);
}

TEST(SqlScript, ViewsKeepTheStoredQueryText)
{
    KW_TESTDATA_GTEST(path, "nwind.mdb");
    const schema::Snapshot snapshot = schema::readSnapshot(path);
    const selection::SelectionState selection = selection::selectionFromSnapshot(snapshot);
    const std::string text = sqlgen::GenerateSqlScript(kServer, snapshot, selection).text;
    // Without this, a snapshot with no queries would let the loop below pass with nothing checked.
    ASSERT_FALSE(snapshot.queries.empty());
    int views = 0;
    // The expected text is built from the stored query itself, so a changed character or line end
    // in any view is noticed. For a query that is left out only the start of its comment is
    // compared, not the flattened SQL behind it.
    for (const auto& query : snapshot.queries) {
        // A PARAMETERS declaration ends in ";": not one statement for SQL Server.
        const std::string statement =
            sqlgen::IsOneStatement(query.sql)
                ? "CREATE VIEW " + sqlgen::QuoteSqlName(kServer, query.name) + " AS " + query.sql + "\r\n\r\n"
                : "-- Query " + sqlgen::QuoteSqlName(kServer, query.name) + " left out, its SQL is not one statement: ";
        // The bool adds 1 for each query written as a view. The count is needed because the loop
        // would also be content if IsOneStatement turned down every query and only comments were
        // written.
        views += sqlgen::IsOneStatement(query.sql);
        EXPECT_NE(text.find(statement), std::string::npos) << query.name;
    }
    EXPECT_GT(views, 15);
    EXPECT_EQ(sqlgen::GenerateSqlScript(kAccess, snapshot, selection).text.find("CREATE VIEW"), std::string::npos);
}

} // namespace

namespace {

// ---- Text that could end its clause or statement early ------------------------

TEST(StoredText, OneExpressionAndOneStatement)
{
    struct Case {
        std::string text;
        bool expression, statement;
    };
    const std::vector<Case> cases = {
        {"0", true, true},
        {"\"Unknown\"", true, true},
        {"=Date()", true, true},
        {" ", true, true},
        {"\"a;b -- c /* d\"", true, true},      // inside a string
        {"[x;y]", true, true},                  // inside a name
        {"'It''s'", true, true},
        {"0); DROP TABLE [Victim]; --", false, false},
        {"0\r\nGO\r\nDROP TABLE x", false, false},
        {"0 -- rest", false, false},
        {"0 /* x */", false, false},
        {"(1", false, false},
        {"1)", false, false},
        {"\"open", false, false},
        {"SELECT *\r\nFROM T;\r\n", false, true}, // a final ";" ends a statement
        {"SELECT 1;\r\nSELECT 2", false, false},
        {"SELECT a\r\nGO\r\nDROP TABLE x", false, false},
        {"SELECT a\r\n  go 5\r\n", false, false},
        {"SELECT Gone FROM T", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sqlgen::IsOneExpression(c.text), c.expression) << c.text;
        EXPECT_EQ(sqlgen::IsOneStatement(c.text), c.statement) << c.text;
    }
}

TEST(StoredText, HostileDefaultAndViewBodyBecomeComments)
{
    Database db;
    // The default would put GO on a line of its own in the middle of CREATE TABLE, and SQL
    // Server's tools would end the batch there and run the DROP TABLE next.
    schema::TableDef t{"T", {field("A", schema::dbLong, 4, 0, {.defaultValue = "0\r\nGO\r\nDROP TABLE x"})}, {}, ""};
    // The length 10 is given on purpose: "SELECT 2;" has 9 characters, and without the count the
    // string would end before the NUL that this case is about.
    db.table(t).query("Q", "SELECT 1;\r\nDROP TABLE [T];\r\n").query("Pass", std::string("SELECT 2;\0", 10));
    const std::string text = db.sql(kServer);
    // Only the default is left out: column A is still created, and the comment stands before the
    // CREATE TABLE so that it doesn't cut into the statement. In the comment for Q each CR and LF
    // becomes a blank, which is why two blanks remain at its end, from the stored final line
    // break.
    EXPECT_EQ(text,
              "-- \"T\".\"A\": default left out, it is not one expression: 0  GO  DROP TABLE x\r\n"
              "CREATE TABLE \"T\" (\r\n  \"A\" Integer NULL\r\n\r\n);\r\n\r\n"
              "-- Query \"Q\" left out, its SQL is not one statement: SELECT 1;  DROP TABLE [T];  \r\n\r\n"
              // The NUL a pass-through query stores at its end is not copied.
              "CREATE VIEW \"Pass\" AS SELECT 2;\r\n\r\n");
    // rfind with position 0 can only match at the start, so this checks that the script begins
    // with the comment. The names inside it are quoted in the dialect of the script, here with
    // brackets.
    EXPECT_EQ(db.sql(kAccess).rfind("-- [T].[A]: default left out, it is not one expression: 0  GO  DROP TABLE x\r\n", 0), 0u);
}

TEST(StoredText, SqlServerKeyNamesAreUniquePerDatabase)
{
    Database db;
    const Index pk = index("PrimaryKey", "+ID", {.primary = true, .unique = true});
    // Names are given out in list order. A comes first and keeps "PrimaryKey"; B's "primarykey"
    // then counts as taken and becomes "B_primarykey", in its own spelling; C's becomes
    // "C_PrimaryKey". C's second index may keep "A_PrimaryKey", because A never needed that longer
    // name. Listing the tables in another order would change the results.
    db.table({"A", {field("ID", schema::dbLong)}, {pk}, ""})
        .table({"B", {field("ID", schema::dbLong)}, {index("primarykey", "+ID", {.primary = true, .unique = true})}, ""})
        .table({"C", {field("ID", schema::dbLong)}, {pk, index("A_PrimaryKey", "+ID", {.unique = true})}, ""});
    const std::string text = db.sql(kServer);
    EXPECT_NE(text.find("CONSTRAINT \"PrimaryKey\" PRIMARY KEY"), std::string::npos);
    EXPECT_NE(text.find("CONSTRAINT \"B_primarykey\" PRIMARY KEY"), std::string::npos); // case does not matter
    EXPECT_NE(text.find("CONSTRAINT \"C_PrimaryKey\" PRIMARY KEY"), std::string::npos);
    EXPECT_NE(text.find("CONSTRAINT \"A_PrimaryKey\" UNIQUE"), std::string::npos);
    // MS Access keeps the names: its indexes are per table.
    EXPECT_NE(db.sql(kAccess).find("CREATE UNIQUE INDEX [PrimaryKey] ON [C]"), std::string::npos);
}

} // namespace
