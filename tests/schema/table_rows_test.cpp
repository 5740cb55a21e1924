// Every row of every shared database read through the reader process and
// compared, value by value, with expected/rows/.
#include "common/expected_rows.h"
#include "common/jet_builder.h"
#include "common/jet_edit.h"
#include "common/temp_folder.h"
#include "common/given_password.h"
#include "common/testdata.h"
#include "schema/row_stream.h"
#include "schema/schema_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

namespace {

using namespace kelvara::schema;
using kelvara::testing::ExpectedRowsFile;


// Compares each row as it comes with the next row of the expected file.
class Comparer final : public RowConsumer {
public:
    // Keeps references to both arguments, so they must outlive it. The file has to stand at the
    // table's heading, as each comparison begins by moving on to the next entry.
    Comparer(ExpectedRowsFile& expected, const kelvara::testing::ExpectedTable& table)
        : expected_(expected), table_(table) {}

    bool putRows(std::span<const Row> rows) override
    {
        // Moves the expected file one row on for each row delivered, so the two stay in step
        // across batches. A table heading or the end of the file means that the table has no
        // expected row left; the surplus row is still counted and noted, and the false result ends
        // the comparison.
        for (const Row& row : rows) {
            ++rowNumber_;
            if (!expected_.next() || expected_.atTable()) {
                differences_.push_back("'" + table_.name + "': more rows than expected, from row " +
                                       std::to_string(rowNumber_));
                exhausted_ = true;
                return false;
            }
            const auto& want = expected_.row();
            for (std::size_t c = 0; c < want.size() && c < row.size(); ++c) {
                const std::string where =
                    "'" + table_.name + "' row " + std::to_string(rowNumber_) + " '" + table_.columns[c] + "'";
                const std::string d = kelvara::testing::valueDifference(where, want[c], table_.types[c],
                                                                        kelvara::testing::canonicalOrNull(row[c]));
                // At most 20 value differences are kept, so a column read wrongly in a big table
                // doesn't flood the log. The rows after them are still counted, which the check of
                // rowsRead needs.
                if (!d.empty() && differences_.size() < 20)
                    differences_.push_back(d);
            }
        }
        return true;
    }
    long rows() const { return rowNumber_; }
    bool exhausted() const { return exhausted_; }
    const std::vector<std::string>& differences() const { return differences_; }

private:
    ExpectedRowsFile& expected_;
    const kelvara::testing::ExpectedTable& table_;
    long rowNumber_ = 0;
    bool exhausted_ = false;
    std::vector<std::string> differences_;
};

class EveryRow : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryRow, EqualsTheReference)
{
    const std::string fileName = GetParam();
    KW_TESTDATA_GTEST(database, fileName);
    const kelvara::testing::GivenPassword password(kelvara::testing::sharedPassword(fileName));
    const std::string base = "expected/rows/" + fileName + ".rows.jsonl";
    const bool compressed = fileName == "bigdata.mdb";
    KW_TESTDATA_GTEST(reference, compressed ? base + ".gz" : base);

    const Snapshot snapshot = readSnapshot(database);
    ExpectedRowsFile expected(reference);
    ASSERT_TRUE(expected.opened()) << reference;
    bool haveTable = expected.next();
    int tables = 0;
    while (haveTable) {
        ASSERT_TRUE(expected.atTable()) << "a row before any table in " << reference;
        const auto table = expected.table();
        ++tables;
        Comparer comparer(expected, table);
        const auto source = kelvara::testing::expectedRowsSource(snapshot, table.name);
        if (!source.complexField.empty()) {
            // The values' fields as the file names them, after the id.
            std::vector<std::string> names{source.complexField};
            for (const auto& field : snapshot.tableDef(source.table).fields)
                if (field.name == source.complexField)
                    for (const auto& value : field.valueFields)
                        names.push_back(value.name);
            EXPECT_EQ(names, table.columns);
        }
        const TableReadResult result =
            source.complexField.empty()
                ? readTableRows(database, table.name, table.columns, comparer)
                : readComplexValues(database, source.table, source.complexField, source.valueFields, comparer);
        if (!table.error.empty()) { // linked through ODBC: its rows are on a server
            EXPECT_EQ(result.error, "Table '" + table.name +
                                        "' could not be read: it is linked through ODBC; its rows are not in a Jet file.");
            haveTable = expected.next();
            continue;
        }
        EXPECT_TRUE(result.complete) << result.error;
        EXPECT_EQ(result.rowsRead, comparer.rows());
        for (const auto& d : comparer.differences())
            ADD_FAILURE() << d;
        // The expected rows the reader did not give.
        long missing = 0;
        while ((haveTable = expected.next()) && !expected.atTable())
            ++missing;
        EXPECT_EQ(missing, 0) << "'" << table.name << "': " << missing << " rows missing after row " << comparer.rows();
        if (comparer.exhausted())
            haveTable = expected.atTable();
    }
    EXPECT_TRUE(expected.error().empty()) << expected.error();
    EXPECT_GT(tables, 0);
}

// Counts the rows it is given.
class Counter final : public RowConsumer {
public:
    bool putRows(std::span<const Row> rows) override
    {
        count += static_cast<std::int64_t>(rows.size());
        return true;
    }
    std::int64_t count = 0;
};

// A crash or a hang of the reader in the middle of a table (the reader's
// test hook stands for libmdb failing on a damaged data page): the rows
// before are delivered, and the message names the table and the row where
// the read stopped.
TEST(TableRows, ACrashOrHangEndsTheTableWithTheRowWhereItStopped)
{
    const kelvara::testing::BuiltDatabase database(kelvara::testing::readingsDatabase());
    struct Case {
        const char* fault;
        const char* why;
    };
    const Case cases[] = {
        {"crash:150000", "(reading it made the schema reader crash)."},
        {"hang:150000", "(the schema reader sent nothing for 300 milliseconds)."},
    };
    for (const auto& c : cases) {
        ::setenv("KELVARA_READER_TEST_ROW_FAULT", c.fault, 1);
        Counter counter;
        RowReadOptions options;
        options.stallLimit = std::chrono::milliseconds(300);
        const TableReadResult result = readTableRows(database, "Readings", {"ID", "Label"}, counter, options);
        ::unsetenv("KELVARA_READER_TEST_ROW_FAULT");
        EXPECT_FALSE(result.complete) << c.fault;
        EXPECT_EQ(result.rowsRead, counter.count);
        EXPECT_GT(result.rowsRead, 100000) << c.fault; // the rows before came through
        EXPECT_LT(result.rowsRead, 150000) << c.fault;
        EXPECT_EQ(result.error, "Table 'Readings' could not be read completely: it stopped at row " +
                                    std::to_string(result.rowsRead + 1) + " " + c.why);
    }
}

// Rows not of the shape asked for (as from data the reader misreads) are
// told as a damaged file, in words the user can act on.
TEST(TableRows, RowsOfAnotherShapeAreToldAsADamagedFile)
{
    const kelvara::testing::BuiltDatabase database(kelvara::testing::readingsDatabase());
    const kelvara::testing::TempFolder temp;
    const std::string reader = temp.write("one-column-reader.sh", "#!/bin/sh\nexec '" + schemaReaderExecutable() +
                                                                      "' \"$1\" \"$2\" \"$3\" \"$4\"\n");
    ::chmod(reader.c_str(), 0755);
    Counter counter;
    RowReadOptions options;
    options.readerExecutable = reader;
    const TableReadResult result = readTableRows(database, "Readings", {"ID", "Label"}, counter, options);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.error, "Table 'Readings' could not be read: the file is damaged or cut short.");
}


class Collector final : public RowConsumer {
public:
    bool putRows(std::span<const Row> rows) override
    {
        for (const Row& row : rows) {
            std::vector<std::optional<std::string>> values;
            for (const Value& v : row)
                values.push_back(kelvara::testing::canonicalOrNull(v));
            this->rows.push_back(std::move(values));
        }
        return true;
    }
    std::vector<std::vector<std::optional<std::string>>> rows;
};

// A row that grew after it was written lives on another page, its old
// place pointing there: it is read where it lives, in its place in the
// table's order, in both formats.
TEST(TableRows, ARowMovedToAnotherPageIsReadWhereItLives)
{
    struct Case {
        const char* file;
        const char* table;
        std::vector<std::string> columns;
        std::string storedValue; // a value of the row that is moved, as the file stores it
    };
    const Case cases[] = {
        {"testV1997.mdb", "Table1", {"A", "B", "C", "D", "E", "F", "G", "H", "I"}, "hijklmnop"},
        {"relations.mdb", "Employees", {"EmpID", "DeptID", "ManagerID", "Email", "Active", "Hired", "Salary"},
         kelvara::testing::jet::utf16("ann@example.org")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        KW_TESTDATA_GTEST(database, c.file);
        std::string bytes = kelvara::testing::readFileBytes(database);
        const auto [page, row] = kelvara::testing::jet::rowHolding(bytes, c.storedValue);
        kelvara::testing::jet::moveRowToNewPage(bytes, page, row);
        kelvara::testing::TempFolder folder;
        const std::string edited = folder.write("edited.mdb", bytes);

        Collector original;
        Collector moved;
        ASSERT_TRUE(readTableRows(database, c.table, c.columns, original).complete);
        const TableReadResult result = readTableRows(edited, c.table, c.columns, moved);
        EXPECT_TRUE(result.complete) << result.error;
        EXPECT_EQ(moved.rows, original.rows);
    }
}

// A field deleted in Access leaves a gap in the column numbers, and the rows
// written before keep its value: the other fields still read right, and the
// deleted one is no field of the table.
TEST(TableRows, FieldsAroundADeletedOneReadRight)
{
    KW_TESTDATA_GTEST(database, "datatypes.mdb");
    std::string bytes = kelvara::testing::readFileBytes(database);
    kelvara::testing::jet::JetFile file(bytes);
    const std::size_t tdef = file.definitionPage("Values");
    file.removeColumn(tdef, "Small"); // fixed
    file.removeColumn(tdef, "Name");  // variable
    kelvara::testing::TempFolder folder;
    const std::string edited = folder.write("edited.mdb", file.bytes());

    const std::vector<std::string> kept = {"ID",      "Flag",  "Tiny",    "Whole", "Price", "Ratio", "Measure",
                                           "Stamp",   "Raw",   "Picture", "Notes", "Guid",  "Amount"};
    const Snapshot snapshot = readSnapshot(edited);
    std::vector<std::string> fields;
    for (const auto& field : snapshot.tables.at(1).fields)
        fields.push_back(field.name);
    EXPECT_EQ(fields, kept);
    Collector original;
    Collector afterDeletion;
    ASSERT_TRUE(readTableRows(database, "Values", kept, original).complete);
    const TableReadResult result = readTableRows(edited, "Values", kept, afterDeletion);
    EXPECT_TRUE(result.complete) << result.error;
    ASSERT_EQ(afterDeletion.rows.size(), 4u);
    EXPECT_EQ(afterDeletion.rows, original.rows);
    EXPECT_FALSE(readTableRows(edited, "Values", {"ID", "Name"}, afterDeletion).complete);
}

// Jet 3 text is Windows-1252: the bytes it leaves undefined are read as
// Windows reads them, as the C1 controls, and no byte becomes "?".
TEST(TableRows, Jet3TextKeepsTheBytesWindows1252LeavesUndefined)
{
    KW_TESTDATA_GTEST(database, "testV1997.mdb");
    std::string bytes = kelvara::testing::readFileBytes(database);
    const std::size_t at = bytes.find("hijklmnop");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 7, "\x81\x8D\x8F\x90\x9D\xE9\x80");
    kelvara::testing::TempFolder folder;
    Collector rows;
    const TableReadResult result = readTableRows(folder.write("edited.mdb", bytes), "Table1", {"B"}, rows);
    ASSERT_TRUE(result.complete) << result.error;
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[1][0], "\u0081\u008D\u008F\u0090\u009D\u00E9\u20ACop");
}

TEST(TableRows, ATableOrFieldThatIsNotThereIsTold)
{
    const kelvara::testing::BuiltDatabase database(kelvara::testing::staffDatabase());
    Counter counter;
    EXPECT_EQ(readTableRows(database, "Nowhere", {"x"}, counter).error,
              "Table 'Nowhere' could not be read: there is no such table in the file.");
    EXPECT_EQ(readTableRows(database, "Departments", {"DeptID", "Budget"}, counter).error,
              "Table 'Departments' could not be read: it has no field 'Budget'.");
    EXPECT_EQ(counter.count, 0);
}

INSTANTIATE_TEST_SUITE_P(SharedDatabases, EveryRow, ::testing::ValuesIn(kelvara::testing::kSharedDatabases),
                         [](const auto& info) { return kelvara::testing::testNameOf(info.param); });
INSTANTIATE_TEST_SUITE_P(RowsOnlyDatabases, EveryRow, ::testing::ValuesIn(kelvara::testing::kRowsOnlyDatabases),
                         [](const auto& info) { return kelvara::testing::testNameOf(info.param); });
// The encrypted ones, read with their passwords.
INSTANTIATE_TEST_SUITE_P(EncryptedDatabases, EveryRow,
                         ::testing::Values(kelvara::testing::kEncryptedDatabases[0].file,
                                           kelvara::testing::kEncryptedDatabases[1].file),
                         [](const auto& info) { return kelvara::testing::testNameOf(info.param); });

} // namespace
