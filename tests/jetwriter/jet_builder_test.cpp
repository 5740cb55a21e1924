// The tests' database builder (common/jet_builder.h): a database described
// in a few lines is written through the Jet writer and read back by the
// program's reader as described, rows and relations included; a path that
// can't be written gives the writer's message and leaves no file.
#include "common/jet_builder.h"
#include "common/read_rows.h"
#include "common/temp_folder.h"
#include "schema/schema_reader.h"
#include "schema/snapshot_json.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace kelvara::testing;
using kelvara::schema::fieldToJson;
using kelvara::schema::Row;
using kelvara::schema::TableDef;

// Three tests share this description, and the link test takes tables[0] to be Customers, so the
// order of the tables matters. The rows hold the cases a round trip could lose: letters outside
// ASCII, an empty text beside a null, negative numbers, and a 5000-character memo, which can't fit
// in one 4096-byte page.
JetDescription shop()
{
    JetDescription d;
    // Each row gives its values in the order of the table's fields, since the tests compare them
    // by position. Email allows zero length because the second customer's is empty rather than
    // null.
    d.tables = {
        {table("Customers",
               {field("ID", dbLong, 0, dbAutoIncrField), field("Name", dbText, 50, 0, {.required = true}),
                field("Email", dbText, 0, 0, {.allowZeroLength = true}),
                field("Credit", dbCurrency, 0, 0,
                      {.defaultValue = "0", .validationRule = ">=0", .validationText = "No negative credit"}),
                field("Joined", dbDate), field("VIP", dbBoolean)},
               {index("PrimaryKey", "+ID", kPrimaryKey), index("ByName", "+Name;-Joined")}),
         {{whole(1), text("Ann Lee"), text("ann@example.org"), currency(125000), date("2024-02-29 10:30:00"),
           boolean(true)},
          {whole(2), text("Bö Ström"), text(""), currency(0), null(), boolean(false)}}},
        {table("Orders",
               {field("OrderID", dbLong, 0, dbAutoIncrField), field("CustomerID", dbLong), field("Total", dbDouble),
                field("Amount", dbDecimal, 0, 0, {.precision = 12, .scale = 2}), field("Notes", dbMemo),
                field("Ref", dbGUID)},
               {index("PrimaryKey", "+OrderID", kPrimaryKey), index("CustomerID", "+CustomerID")}),
         {{whole(10), whole(1), real(19.5), decimal("19.5"), text(std::string(5000, 'n')),
           guid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0")},
          {whole(11), whole(2), real(-0.25), decimal("-0.25"), null(), null()}}},
    };
    // The relation pairs Customers.ID with Orders.CustomerID; the orders refer to customers 1 and
    // 2, which both exist above.
    d.relations = {{"CustomersOrders", "Customers", "Orders", {{"ID", "CustomerID"}},
                    kelvara::schema::dbRelationUpdateCascade}};
    // One query of each of several kinds: a plain select, a join with a parameter, a crosstab, a
    // union and an update. The SQL is compared as exact text, so the CRLF line ends and the
    // closing semicolon are part of what must come back.
    d.queries = {
        {"Big Orders", "SELECT Orders.*\r\nFROM Orders\r\nWHERE Orders.Total>10;\r\n"},
        {"Orders of", "PARAMETERS [Customer Name] Text(50);\r\nSELECT DISTINCT Customers.Name, Orders.Total AS [Sum]\r\n"
                      "FROM Customers INNER JOIN Orders ON Customers.ID = Orders.CustomerID\r\n"
                      "WHERE Customers.Name=[Customer Name]\r\nORDER BY Orders.Total DESC;\r\n"},
        {"Totals", "TRANSFORM Sum(Orders.Total) AS SumOfTotal\r\nSELECT Orders.CustomerID\r\nFROM Orders\r\n"
                   "GROUP BY Orders.CustomerID\r\nPIVOT Year([Ref]);\r\n"},
        {"Everyone", "SELECT Name FROM Customers\r\nUNION SELECT Notes FROM Orders;\r\n"},
        {"Raise", "UPDATE Customers\r\nSET Customers.Credit = [Credit]*1.1\r\nWHERE Customers.VIP=True;\r\n"},
    };
    return d;
}


TEST(JetBuilder, WritesTheDescribedDatabase)
{
    TempFolder folder;
    const std::string path = folder.file("shop.mdb");
    const JetDescription description = shop();
    const std::vector<std::string> notes = writeJetFile(path, description);

    const kelvara::schema::Snapshot snapshot = kelvara::schema::readSnapshot(path);
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list. The same holds for the notes below.
    ASSERT_TRUE(snapshot.damage.empty()) << snapshot.damage.front();
    // Fields and indexes are held against what jetDatabaseOf makes of the description; relations,
    // queries and rows against the description itself.
    const kelvara::jetwriter::JetDatabase written = jetDatabaseOf(description);
    for (const TableDef& want : written.tables) {
        const TableDef& got = snapshot.tableDef(want.name);
        // Stops the test on a different count, because the loop below indexes both lists with the
        // same f.
        ASSERT_EQ(got.fields.size(), want.fields.size()) << want.name;
        for (std::size_t f = 0; f < want.fields.size(); ++f)
            EXPECT_EQ(fieldToJson(got.fields[f]), fieldToJson(want.fields[f])) << want.name;
        // Indexes are looked up by equality, not by position: their order in the file is free, and
        // an additional index there would not fail the test.
        for (const auto& index : want.indexes)
            EXPECT_NE(std::find(got.indexes.begin(), got.indexes.end(), index), got.indexes.end())
                << want.name << "." << index.name;
    }
    EXPECT_EQ(snapshot.relations, description.relations);
    EXPECT_TRUE(notes.empty()) << notes.front();
    for (const auto& query : description.queries) {
        const auto* stored = snapshot.findQueryDef(query.name);
        ASSERT_TRUE(stored) << query.name;
        EXPECT_EQ(stored->sql, query.sql);
    }

    for (const JetTable& table : description.tables) {
        // The rows are read by the described definition, not the one read back, and must come in
        // the order they were described.
        const std::vector<Row> back = allRowsOf(path, table.definition);
        ASSERT_EQ(back.size(), table.rows.size()) << table.definition.name;
        for (std::size_t r = 0; r < back.size(); ++r)
            for (std::size_t c = 0; c < table.definition.fields.size(); ++c)
                EXPECT_EQ(canonicalText(back[r][c]), canonicalText(table.rows[r][c]))
                    << table.definition.name << " row " << r << " " << table.definition.fields[c].name;
    }
}

TEST(JetBuilder, TheReadyMadeDatabasesReadBackAsDescribed)
{
    // The braced list keeps its descriptions alive until the loop ends, so the reference stays
    // valid. Rows are written here too, but only the structure and the relations are compared.
    for (const JetDescription& description :
         {partsDatabase(), staffDatabase(), valuesDatabase(), manyTablesDatabase(3), readingsDatabase(100)}) {
        // A folder for each round, so that made.mdb doesn't meet the file of the round before.
        TempFolder folder;
        const std::string path = folder.file("made.mdb");
        EXPECT_TRUE(writeJetFile(path, description).empty());
        const kelvara::schema::Snapshot snapshot = kelvara::schema::readSnapshot(path);
        ASSERT_TRUE(snapshot.damage.empty()) << snapshot.damage.front();
        // The loop below looks only for the wanted tables; this count is what catches a surplus
        // one.
        ASSERT_EQ(snapshot.tables.size(), description.tables.size());
        for (const TableDef& want : jetDatabaseOf(description).tables)
            EXPECT_EQ(snapshot.tableDef(want.name).fields, want.fields) << want.name;
        EXPECT_EQ(snapshot.relations, description.relations);
    }
}

// A linked table described by linkedTable: the link reads as the table of
// the other built file, with its rows.
TEST(JetBuilder, ALinkedTableReadsThroughToTheOtherFile)
{
    TempFolder folder;
    const JetDescription description = shop();
    writeJetFile(folder.file("shop.mdb"), description);
    JetDescription linker;
    // The bare file name is enough because both files lie in the same folder.
    linker.tables = {linkedTable("Shop Customers", "shop.mdb", "Customers")};
    const std::string path = folder.file("linker.mdb");
    EXPECT_TRUE(writeJetFile(path, linker).empty());

    const kelvara::schema::Snapshot snapshot = kelvara::schema::readSnapshot(path);
    ASSERT_TRUE(snapshot.damage.empty()) << snapshot.damage.front();
    const TableDef& linked = snapshot.tableDef("Shop Customers");
    EXPECT_TRUE(linked.isLinked());
    // Both sides are read from files, so a difference here comes from following the link and not
    // from how shop() was written.
    EXPECT_EQ(linked.fields, kelvara::schema::readSnapshot(folder.file("shop.mdb")).tableDef("Customers").fields);
    // The linker file has no rows of its own, so the two counted here are the customers in
    // shop.mdb.
    EXPECT_EQ(allRowsOf(path, linked).size(), description.tables[0].rows.size());
}

TEST(JetBuilder, APathThatCantBeWrittenGivesTheReasonAndNoFile)
{
    TempFolder folder;
    const std::string path = folder.file("missing folder/shop.mdb");
    // Caught by hand rather than with EXPECT_THROW, since the message must name the path.
    // ADD_FAILURE doesn't leave the test, so the check for the file runs either way.
    try {
        writeJetFile(path, shop());
        ADD_FAILURE() << "no error";
    } catch (const kelvara::jetwriter::JetWriteError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(JetBuilder, ARowTheWriterRefusesLeavesNoFile)
{
    TempFolder folder;
    const std::string path = folder.file("bad.mdb");
    JetDescription d;
    // A Byte field holds 0 to 255. The definition is valid, so the refusal can only come from the
    // row's value, 1000.
    d.tables = {{table("T", {field("N", dbByte)}), {{whole(1000)}}}};
    EXPECT_THROW(writeJetFile(path, d), kelvara::jetwriter::JetWriteError);
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
