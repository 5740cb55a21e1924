// Schemas and rows made here, of the kinds a file nobody here has seen may
// hold, handed straight to the three targets (SQLite, PostgreSQL, MariaDB):
// what each engine keeps, and what the summary says of what it can't.
#include "targets/make_target.h"
#include "targets/move.h"
#include "targets/target_address.h"

#include "common/engine_dialect.h"
#include "common/engine_servers.h"
#include "common/handed_rows.h"
#include "schema/row_value.h"
#include "selection/selection.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace kelvara;
using namespace kelvara::testing;
using schema::Value;

namespace {

// The made database of these tables (each with its rows, every field),
// saved queries and relations, selected but for `exclusions`.
void make(MadeDatabase& db, std::vector<schema::TableDef> tables, std::vector<std::vector<schema::Row>> rows,
          std::vector<schema::QueryDef> queries = {}, std::vector<schema::Relation> relations = {},
          const selection::Exclusions& exclusions = {})
{
    // Table t takes row list t, matched by position. With fewer row lists than tables, rows.at(t)
    // throws std::out_of_range instead of making a table without its rows; row lists beyond the
    // last table are never read.
    for (std::size_t t = 0; t < tables.size(); ++t)
        db.add(std::move(tables[t]), std::move(rows.at(t)));
    for (schema::QueryDef& query : queries) {
        // A query is entered twice, as an object and as a definition. The object comes first
        // because it copies the name, and the next line moves the whole query away; in the other
        // order the object could get an empty name.
        db.snapshot.objects.push_back({query.name, schema::kTableTypeQueryDef, 0});
        db.snapshot.queries.push_back(std::move(query));
    }
    db.snapshot.relations = std::move(relations);
    // Selecting comes last, when the tables, queries and relations are in place, so a new kind of
    // input has to be added above this line.
    db.select(exclusions);
}

// Each TEST_P below runs once per engine, with GetParam() giving the engine. Expected values
// differ where the engines do, so a test either branches on the engine or builds its names with
// quoted().
class HandedRowsTest : public ::testing::TestWithParam<Engine> {
protected:
    // The move into a fresh database of the engine; the database stays for
    // the test to read.
    targets::MoveSummary moveInto(EngineDatabase& db, const MadeDatabase& made)
    {
        // The fresh SQLite database is a file already: it is replaced.
        const auto target = targets::makeTarget(targets::parseTargetAddress(db.uri()), {.replace = true});
        // handRows gives its failure as plain text, empty when the rows went through. It is
        // wrapped in a MoveSummary here so that the tests can read it through failureText and
        // summaryLine.
        const HandedRows handed = handRows(*target, made);
        targets::MoveSummary summary;
        // With an empty text the failure stays unset, which is what the tests compare with
        // std::nullopt. The kind is NotWritten whatever went wrong, so a test can tell failures
        // apart only by their text.
        if (!handed.failure.empty())
            summary.failure = support::Failure{support::FailureKind::NotWritten, handed.failure};
        summary.report = handed.report;
        return summary;
    }
    // A query of what the move made (SQLite: the file as it was renamed into place).
    static QueryResult query(EngineDatabase& db, const std::string& sql)
    {
        // The two servers are asked through the connection the database already has. A SQLite file
        // is opened anew for each query, since a handle from before the move could still be
        // reading the file that was replaced.
        if (db.engine() != Engine::SQLite)
            return db.query(sql);
        std::string error;
        const auto file = openSqliteFile(db.name(), &error);
        // A file that can't be opened comes back as a result carrying the error, so the caller's
        // check of ok() stops the test and prints the reason.
        return file ? file->query(sql) : QueryResult{error, {}, {}};
    }
};

TEST_P(HandedRowsTest, AnIndexStepWithEveryIndexLeftOutIsNoFailure)
{
    // The only secondary index is on a field that is not moved: the index
    // step holds nothing but the comment saying so.
    MadeDatabase made;
    // An exclusion names a field as "Table.Field". The rows still hold a value for Code, because a
    // row has one value for each field of its table, moved or not.
    make(made,
         {table("Parts",
                {field("ID", schema::dbLong, 4, schema::dbFixedField), field("Code", schema::dbText, 10, schema::dbVariableField)},
                {index("PrimaryKey", "+ID", kPrimaryKey), index("ByCode", "+Code")})},
         {{{Value::whole(1), text("A")}, {Value::whole(2), text("B")}}}, {}, {}, {.fields = {"Parts.Code"}});
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const targets::MoveSummary summary = moveInto(db, made);
    ASSERT_EQ(summary.failure, std::nullopt) << support::failureText(summary.failure);
    const QueryResult count = query(db, "SELECT COUNT(*) FROM " + quoted(GetParam(), "Parts"));
    ASSERT_TRUE(count.ok()) << count.error;
    // Results are compared as text, so the count is "2" and not a number. It shows that leaving
    // out the field and its index cost no row.
    EXPECT_EQ(count.rows.at(0).at(0), "2");
}

TEST_P(HandedRowsTest, FractionsOfASecondArriveAndStayInTheirSecond)
{
    // The first stamp is one millisecond short of the year 2000: rounded to whole seconds it would
    // land in another second, day and year. The second has a single digit of fraction and the
    // third has none, to show how each engine writes them back.
    const char* const stamps[] = {"1999-12-31 23:59:59.999", "2000-01-01 12:00:00.5", "2000-01-01 12:00:00"};
    std::vector<schema::Row> rows;
    // N holds the position in the list. The query below sorts by it, as rows read without ORDER BY
    // come in no promised order.
    for (std::size_t i = 0; i < std::size(stamps); ++i)
        rows.push_back({Value::whole(static_cast<std::int64_t>(i)), Value::textual(schema::ValueKind::DateTime, stamps[i])});
    MadeDatabase made;
    make(made,
         {table("Log", {field("N", schema::dbLong, 4, schema::dbFixedField), field("At", schema::dbDate, 8, schema::dbFixedField)})},
         {rows});
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const targets::MoveSummary summary = moveInto(db, made);
    ASSERT_EQ(summary.failure, std::nullopt) << support::failureText(summary.failure);
    const QueryResult result = query(db, "SELECT " + quoted(GetParam(), "At") + " FROM " + quoted(GetParam(), "Log") +
                                             " ORDER BY " + quoted(GetParam(), "N"));
    ASSERT_TRUE(result.ok()) << result.error;
    // This has to be an ASSERT: it leaves the test when a row is missing, before rows[0] to
    // rows[2] are read by index without a check.
    ASSERT_EQ(result.rows.size(), std::size(stamps));
    // MariaDB shows every digit of a DATETIME(3).
    const bool allDigits = GetParam() == Engine::MariaDB;
    // The first stamp fills all three digits, so one expected text serves the three engines; only
    // the shorter fractions below differ in their trailing zeros.
    EXPECT_EQ(result.rows[0][0], "1999-12-31 23:59:59.999");
    EXPECT_EQ(result.rows[1][0], allDigits ? "2000-01-01 12:00:00.500" : "2000-01-01 12:00:00.5");
    EXPECT_EQ(result.rows[2][0], allDigits ? "2000-01-01 12:00:00.000" : "2000-01-01 12:00:00");
}

TEST_P(HandedRowsTest, NumbersWithoutAValueAndNegativeZeroAreKeptOrNamed)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The position here is also the N of the row and the index in the expected lists below. The
    // last value, 1.5, is an ordinary number that must arrive unchanged beside the special ones.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), -0.0, inf, -inf, 1.5};
    std::vector<schema::Row> rows;
    for (std::size_t i = 0; i < std::size(values); ++i)
        rows.push_back({Value::whole(static_cast<std::int64_t>(i)), Value::real64(values[i])});
    MadeDatabase made;
    make(made,
         {table("Measures", {field("N", schema::dbLong, 4, schema::dbFixedField), field("R", schema::dbDouble, 8, schema::dbFixedField)})},
         {rows});
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const targets::MoveSummary summary = moveInto(db, made);
    ASSERT_EQ(summary.failure, std::nullopt) << support::failureText(summary.failure);
    const QueryResult result = query(db, "SELECT " + quoted(GetParam(), "R") + " FROM " + quoted(GetParam(), "Measures") +
                                             " ORDER BY " + quoted(GetParam(), "N"));
    ASSERT_TRUE(result.ok()) << result.error;
    // The values are compared as text because numbers would hide the difference: NaN is not equal
    // to itself, and -0.0 is equal to 0.0. A Null is std::nullopt here.
    std::vector<TextValue> got;
    for (const TextRow& row : result.rows)
        got.push_back(row.at(0));
    const std::string line = targets::summaryLine(summary);
    switch (GetParam()) {
    case Engine::PostgreSQL: // holds them all
        EXPECT_EQ(got, (std::vector<TextValue>{"NaN", "-0", "Infinity", "-Infinity", "1.5"}));
        EXPECT_EQ(line.find("can't hold"), std::string::npos) << line;
        break;
    case Engine::SQLite: // no NaN; a REAL column keeps no sign of a zero
        // NaN becomes a Null and -0 a plain zero, while both infinities are kept. The summary
        // therefore has to name the first two, with a count and the column.
        EXPECT_EQ(got, (std::vector<TextValue>{std::nullopt, "0.0", "Inf", "-Inf", "1.5"}));
        EXPECT_NE(line.find("1 NaN in \"Measures\".\"R\""), std::string::npos) << line;
        EXPECT_NE(line.find("1 -0 in \"Measures\".\"R\""), std::string::npos) << line;
        break;
    case Engine::MariaDB: // no NaN, no infinity, no sign of a zero
        EXPECT_EQ(got, (std::vector<TextValue>{std::nullopt, "0", std::nullopt, std::nullopt, "1.5"}));
        EXPECT_NE(line.find("1 -0 in `Measures`.`R`"), std::string::npos) << line;
        EXPECT_NE(line.find("1 NaN in `Measures`.`R`"), std::string::npos) << line;
        // Both signs are counted together: inf and -inf at positions 2 and 3 are two Nulls in the
        // table but one entry of "2 infinities".
        EXPECT_NE(line.find("2 infinities in `Measures`.`R`"), std::string::npos) << line;
        break;
    }
}

TEST_P(HandedRowsTest, TheSummaryNamesWhatTheScriptLeftOut)
{
    // A default no engine can compute, and a column of a kind none has.
    MadeDatabase made;
    // The row has its own Region, so the lost default matters only to later inserts, and Odd is
    // Null, so no data goes with the column. The move must succeed and only report both.
    make(made,
         {table("Orders", {field("ID", schema::dbLong, 4, schema::dbFixedField),
                           field("Region", schema::dbText, 20, schema::dbVariableField,
                                 {.defaultValue = "DLookUp(\"Region\", \"Settings\")"}),
                           field("Odd", 99, 0, schema::dbVariableField)})},
         {{{Value::whole(1), text("North"), Value::null()}}});
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const targets::MoveSummary summary = moveInto(db, made);
    ASSERT_EQ(summary.failure, std::nullopt) << support::failureText(summary.failure);
    const std::string line = targets::summaryLine(summary);
    const std::string region = quoted(GetParam(), "Orders") + "." + quoted(GetParam(), "Region");
    const std::string odd = quoted(GetParam(), "Orders") + "." + quoted(GetParam(), "Odd");
    // The search ends at "DLookUp", so the rest of the expression is not checked here.
    EXPECT_NE(line.find("default of " + region + " left out: DLookUp"), std::string::npos) << line;
    EXPECT_NE(line.find("column " + odd + " left out"), std::string::npos) << line;
}

TEST_P(HandedRowsTest, ATablesOwnRuleIsACheckMadeAfterTheRowsOrNamed)
{
    // Orders' rule compares two fields; one row (written before the rule,
    // as Access keeps it) breaks it. Notes' rule has no translation.
    schema::TableDef orders = table("Orders", {field("ID", schema::dbLong, 4, schema::dbFixedField),
                                               field("Ordered", schema::dbDate, 8, schema::dbFixedField),
                                               field("Shipped", schema::dbDate, 8, schema::dbFixedField)});
    orders.validationRule = "[Shipped]>=[Ordered]";
    orders.validationText = "Ships after it is ordered";
    // The copy is taken after the rule and its text are set, so Kept has the same rule as Orders.
    // Only the rows differ, and they decide whether the CHECK can be made.
    schema::TableDef kept = orders;
    kept.name = "Kept";
    schema::TableDef notes = table("Notes", {field("ID", schema::dbLong, 4, schema::dbFixedField)});
    notes.validationRule = "DCount(\"*\", \"Orders\") > [ID]";
    const auto date = [](const char* text) { return Value::textual(schema::ValueKind::DateTime, text); };
    MadeDatabase made;
    // In Orders, row 1 ships a day after its order and passes, row 2 ships on the 3rd though
    // ordered on the 5th and breaks the rule, and row 3 has a Null, which breaks nothing. That
    // makes one breaking row. The only row of Kept has equal dates, which >= allows.
    make(made, {orders, kept, notes},
         {{{Value::whole(1), date("2024-01-01 00:00:00"), date("2024-01-02 00:00:00")},
           {Value::whole(2), date("2024-01-05 00:00:00"), date("2024-01-03 00:00:00")},
           {Value::whole(3), date("2024-01-05 00:00:00"), Value::null()}},
          {{Value::whole(1), date("2024-01-01 00:00:00"), date("2024-01-01 00:00:00")}},
          {{Value::whole(1)}}});
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const targets::MoveSummary summary = moveInto(db, made);
    ASSERT_EQ(summary.failure, std::nullopt) << support::failureText(summary.failure);
    const std::string line = targets::summaryLine(summary);
    const auto q = [&](const char* name) { return quoted(GetParam(), name); };
    EXPECT_NE(line.find("not made: CHECK " + q("Orders_rule")), std::string::npos) << line;
    EXPECT_NE(line.find("on 'Orders' (1 row breaks it)"), std::string::npos) << line;
    EXPECT_NE(line.find("validation rule of table " + q("Notes") + " left out: DCount(\"*\", \"Orders\") > [ID]"),
              std::string::npos)
        << line;
    const QueryResult count = query(db, "SELECT COUNT(*) FROM " + q("Orders"));
    ASSERT_TRUE(count.ok()) << count.error;
    // The row that breaks the rule is moved too: it is the CHECK that is given up, not the data.
    EXPECT_EQ(count.rows.at(0).at(0), "3");
    // Where no row breaks it, the CHECK is made: a row that breaks it is
    // refused, a Null passes as in Jet.
    const std::string insert = "INSERT INTO " + q("Kept") + " (" + q("ID") + ", " + q("Ordered") + ", " + q("Shipped") + ") VALUES ";
    if (GetParam() != Engine::SQLite) {
        // exec gives the error text, or "" when the statement worked, so "not empty" means the row
        // was refused.
        EXPECT_NE(db.exec(insert + "(2, '2024-01-05', '2024-01-03')"), "");
        EXPECT_EQ(db.exec(insert + "(3, '2024-01-05', NULL)"), "");
        EXPECT_EQ(db.exec(insert + "(4, '2024-01-05', '2024-01-05')"), "");
    } else {
        std::string error;
        const auto file = openSqliteFile(db.name(), &error);
        ASSERT_TRUE(file) << error;
        // The stamps are written with their time here, in the form in which moved dates read back
        // from SQLite, so that new and moved values compare alike.
        EXPECT_NE(file->exec(insert + "(2, '2024-01-05 00:00:00', '2024-01-03 00:00:00')"), "");
        EXPECT_EQ(file->exec(insert + "(3, '2024-01-05 00:00:00', NULL)"), "");
    }
}

// `times` counts pieces, not bytes: 39 times "α" is 78 bytes in UTF-8. Zero or less gives an empty
// string.
std::string repeated(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST_P(HandedRowsTest, NamesEqualInTheBytesTheEngineKeepsStayApart)
{
    // 40 Greek letters are 80 bytes: PostgreSQL keeps the first 31 (62
    // bytes), the same for both tables, for the query, and for both columns.
    const std::string greek = repeated("α", 39);
    const std::string parent = greek + "α";
    const std::string child = greek + "β";
    const std::string queryDef = greek + "γ";
    // 35 letters of two bytes are 70 bytes, so the digit that tells the two columns apart is byte
    // 71, past what PostgreSQL keeps.
    const std::string omega = repeated("Ω", 35);
    MadeDatabase made;
    // The relation ties the first omega column to the parent's ID, so its values must be 1 and 2.
    // The second column holds 100 and 200, so a mix-up of the two shows in the results.
    make(made,
         {table(parent, {field("ID", schema::dbLong, 4, schema::dbFixedField)}, {index("PrimaryKey", "+ID", kPrimaryKey)}),
          table(child,
                {field("ID", schema::dbLong, 4, schema::dbFixedField), field(omega + "1", schema::dbLong, 4, schema::dbFixedField),
                 field(omega + "2", schema::dbLong, 4, schema::dbFixedField)},
                {index("PrimaryKey", "+ID", kPrimaryKey)})},
         {{{Value::whole(1)}, {Value::whole(2)}},
          {{Value::whole(10), Value::whole(1), Value::whole(100)}, {Value::whole(11), Value::whole(2), Value::whole(200)}}},
         {{queryDef, "SELECT [" + omega + "1], [" + omega + "2] FROM [" + child + "];"}},
         {{"Owns", parent, child, {{"ID", omega + "1"}}, 0}});
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const targets::MoveSummary summary = moveInto(db, made);
    ASSERT_EQ(summary.failure, std::nullopt) << support::failureText(summary.failure);
    const std::string line = targets::summaryLine(summary);
    const bool cut = GetParam() == Engine::PostgreSQL;
    // The second of each gets 30 letters and a number.
    const std::string childName = cut ? repeated("α", 30) + "_2" : child;
    // Tables and queries share one set of names: the parent keeps the cut name, the child gets _2
    // and the query _3. Columns are numbered within their table, so the second one starts again at
    // _2. 30 letters and the ending make 62 bytes; 31 would make 64, one too many.
    const std::string queryName = cut ? repeated("α", 30) + "_3" : queryDef;
    const std::string secondColumn = cut ? repeated("Ω", 30) + "_2" : omega + "2";
    if (cut) {
        EXPECT_NE(line.find("table '" + child + "' is " + quoted(GetParam(), childName) +
                            ": PostgreSQL keeps 63 bytes of a name, and those of '" + parent + "' are the same"),
                  std::string::npos) << line;
        EXPECT_NE(line.find("query '" + queryDef + "' is " + quoted(GetParam(), queryName)),
                  std::string::npos) << line;
        EXPECT_NE(line.find("column '" + omega + "2' of table '" + child + "' is " + quoted(GetParam(), secondColumn)),
                  std::string::npos) << line;
    } else {
        // The search is broad on purpose of the check: the words " is " anywhere in the summary
        // fail it, so a new sentence containing them would break this test for SQLite and MariaDB.
        EXPECT_EQ(line.find(" is "), std::string::npos) << line;
    }
    const QueryResult parents = query(db, "SELECT COUNT(*) FROM " + quoted(GetParam(), parent));
    ASSERT_TRUE(parents.ok()) << parents.error;
    EXPECT_EQ(parents.rows.at(0).at(0), "2");
    // The query reads both columns of the second table as their new names.
    const QueryResult viewed = query(db, "SELECT * FROM " + quoted(GetParam(), queryName) + " ORDER BY 1");
    ASSERT_TRUE(viewed.ok()) << viewed.error;
    EXPECT_EQ(viewed.rows, (std::vector<TextRow>{{"1", "100"}, {"2", "200"}}));
    const QueryResult columns = query(db, "SELECT " + quoted(GetParam(), secondColumn) + " FROM " +
                                              quoted(GetParam(), childName) + " ORDER BY 1");
    ASSERT_TRUE(columns.ok()) << columns.error;
    EXPECT_EQ(columns.rows, (std::vector<TextRow>{{"100"}, {"200"}}));
    // The relation holds: a row referring to no parent is refused.
    if (GetParam() != Engine::SQLite) {
        // Without a column list the values follow the table's order: ID, the reference to the
        // parent, the second column. Parent 99 doesn't exist. The next insert differs only in
        // naming parent 2 and must pass, which shows that the key caused the refusal. SQLite is
        // skipped, as it enforces foreign keys only on a connection that has them turned on.
        EXPECT_NE(db.exec("INSERT INTO " + quoted(GetParam(), childName) + " VALUES (12, 99, 0)"), "");
        EXPECT_EQ(db.exec("INSERT INTO " + quoted(GetParam(), childName) + " VALUES (12, 2, 0)"), "");
    }
}

TEST(HandedRowsSchemaTest, ATargetSchemaLongerThanPostgreSqlKeepsIsRefused)
{
    KW_ENGINE_DATABASE_GTEST(db, Engine::PostgreSQL);
    // 32 letters of two bytes are one byte over the limit of 63, the shortest name of such letters
    // that is too long.
    const std::string schemaName = repeated("σ", 32); // 64 bytes
    const auto target = targets::makeTarget(targets::parseTargetAddress(db.uri()), {.targetSchema = schemaName});
    MadeDatabase made;
    make(made, {table("Parts", {field("ID", schema::dbLong, 4, schema::dbFixedField)})}, {{{Value::whole(1)}}});
    // handRows is called directly because moveInto belongs to the fixture and sets no target
    // schema.
    const HandedRows summary = handRows(*target, made);
    EXPECT_NE(summary.failure.find("is 64 bytes long, and PostgreSQL keeps only the first 63"), std::string::npos)
        << summary.failure;
    // The pattern would also find a schema made under a shortened name, so a count of 0 shows that
    // the refusal came before any such schema was left behind.
    const QueryResult schemas = db.query("SELECT COUNT(*) FROM pg_catalog.pg_namespace WHERE nspname LIKE 'σ%'");
    ASSERT_TRUE(schemas.ok()) << schemas.error;
    EXPECT_EQ(schemas.rows.at(0).at(0), "0");
}

// The engine's name becomes part of the test's name, where GoogleTest accepts only letters, digits
// and underscores and wants no two alike.
INSTANTIATE_TEST_SUITE_P(Engines, HandedRowsTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(engineName(info.param)); });

} // namespace
