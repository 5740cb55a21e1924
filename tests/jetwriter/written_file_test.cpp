// Files the Jet 4 writer makes, read back by the program's own reader (its
// schema and every row) and by mdbtools: tables of every field type and
// property, values at their limits, long values inline, on one page and
// across page chains, the limits of the format.
#include "common/temp_folder.h"
#include "jetwriter/jet4_writer.h"
#include "schema/row_stream.h"
#include "schema/schema_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace kelvara::jetwriter {
namespace {

using schema::Field;
using schema::Row;
using schema::TableDef;
using schema::Value;
using schema::ValueKind;

Field field(std::string name, int type, std::int64_t size = 0, std::int64_t attributes = schema::dbVariableField)
{
    Field f;
    f.name = std::move(name);
    f.type = type;
    f.size = size;
    f.attributes = attributes;
    return f;
}

Value text(std::string s) { return Value::textual(ValueKind::Text, std::move(s)); }
Value binary(std::string s) { return Value::textual(ValueKind::Binary, std::move(s)); }
Value date(std::string s) { return Value::textual(ValueKind::DateTime, std::move(s)); }

// Writes the database with the rows of each table; the notes of the write.
std::vector<std::string> writeDatabase(const std::string& path, const JetDatabase& database,
                                       const std::vector<std::vector<Row>>& rows)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    Jet4Writer writer(fd, path, database);
    for (std::size_t t = 0; t < rows.size(); ++t) {
        writer.putRows(t, rows[t]);
        writer.endTable(t);
    }
    writer.finish();
    ::close(fd);
    return writer.notes();
}

class RowsKept : public schema::RowConsumer {
public:
    bool putRows(std::span<const Row> rows) override
    {
        all.insert(all.end(), rows.begin(), rows.end());
        return true;
    }
    std::vector<Row> all;
};

std::vector<Row> rowsOf(const std::string& path, const TableDef& table)
{
    std::vector<std::string> columns;
    for (const Field& f : table.fields)
        columns.push_back(f.name);
    RowsKept kept;
    const schema::TableReadResult result = schema::readTableRows(path, table.name, columns, kept);
    EXPECT_TRUE(result.complete) << result.error;
    return kept.all;
}

struct CommandResult {
    int status = -1;
    std::string output;
};

CommandResult run(const std::string& command)
{
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        result.output.append(buffer.data(), n);
    result.status = ::pclose(pipe);
    return result;
}

// A table of every type Jet 4 holds, with properties the reader carries.
TableDef everyType()
{
    TableDef t;
    t.name = "Every Type";
    t.fields = {field("ID", schema::dbLong, 4, schema::dbFixedField | schema::dbAutoIncrField),
                field("Flag", schema::dbBoolean, 1, schema::dbFixedField),
                field("Tiny", schema::dbByte, 1, schema::dbFixedField),
                field("Small", schema::dbInteger, 2, schema::dbFixedField),
                field("Whole", schema::dbLong, 4, schema::dbFixedField),
                field("Price", schema::dbCurrency, 8, schema::dbFixedField),
                field("Ratio", schema::dbSingle, 4, schema::dbFixedField),
                field("Measure", schema::dbDouble, 8, schema::dbFixedField),
                field("Born", schema::dbDate, 8, schema::dbFixedField),
                field("Name", schema::dbText, 40),
                field("Code", schema::dbText, 10, schema::dbFixedField),
                field("Raw", schema::dbBinary, 16),
                field("Picture", schema::dbLongBinary),
                field("Notes", schema::dbMemo),
                field("Guid", schema::dbGUID, 16, schema::dbFixedField),
                field("Amount", schema::dbDecimal, 17, schema::dbFixedField)};
    t.fields.back().precision = 18;
    t.fields.back().scale = 4;
    schema::Index primary;
    primary.name = "PrimaryKey";
    primary.fields = "+ID";
    primary.primary = primary.unique = primary.required = true;
    schema::Index nameBorn;
    nameBorn.name = "NameBorn";
    nameBorn.fields = "+Name;-Born";
    t.indexes = {primary, nameBorn};
    return t;
}

std::vector<Row> everyTypeRows()
{
    std::string ole(70000, '\0');
    for (std::size_t i = 0; i < ole.size(); ++i)
        ole[i] = static_cast<char>(i * 7);
    std::string memo;
    for (int i = 0; i < 20000; ++i)
        memo += "line " + std::to_string(i) + "\r\n\t";
    return {
        {Value::whole(1), Value::boolean(true), Value::whole(255), Value::whole(-32768), Value::whole(2147483647),
         Value::currency(-9223372036854775807LL), Value::single(3.25f), Value::real64(-1.5e300),
         date("1900-01-01 00:00:00"), text("Zoë \"quoted\" \\ back"), text("A12"), binary(std::string("\x00\x01\xFF", 3)),
         binary(ole), text(memo), Value::textual(ValueKind::Guid, "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"),
         Value::textual(ValueKind::Decimal, "-12345678901234.5678")},
        {Value::whole(2), Value::boolean(false), Value::whole(0), Value::whole(32767), Value::whole(-2147483647 - 1),
         Value::currency(12345), Value::single(-0.0f), Value::real64(0.1), date("1899-12-29 06:00:00"),
         text("Ωmega ✓ 𝄞"), text(""), binary(""), binary("short"), text("tiny memo"),
         Value::textual(ValueKind::Guid, "00000000-0000-0000-0000-000000000001"), Value::textual(ValueKind::Decimal, "0")},
        {Value::whole(7), Value::boolean(false), Value::null(), Value::null(), Value::null(), Value::null(),
         Value::null(), Value::null(), date("2099-12-31 23:59:59"), Value::null(), Value::null(), Value::null(),
         Value::null(), text(std::string(3000, 'x')), Value::null(), Value::null()},
    };
}

TEST(WrittenFile, EveryTypeReadsBackThroughTheReaderAndMdbtools)
{
    testing::TempFolder folder;
    const std::string path = folder.file("every type.mdb");
    JetDatabase database;
    database.tables = {everyType()};
    const std::vector<Row> rows = everyTypeRows();
    EXPECT_TRUE(writeDatabase(path, database, {rows}).empty());

    const schema::Snapshot snapshot = schema::readSnapshot(path);
    EXPECT_TRUE(snapshot.damage.empty()) << snapshot.damage.front();
    ASSERT_EQ(snapshot.tables.size(), 1u);
    const TableDef& read = snapshot.tables[0];
    EXPECT_EQ(read.name, "Every Type");
    ASSERT_EQ(read.fields.size(), database.tables[0].fields.size());
    for (std::size_t f = 0; f < read.fields.size(); ++f)
        EXPECT_EQ(read.fields[f], database.tables[0].fields[f]) << read.fields[f].name;
    EXPECT_EQ(read.indexes, database.tables[0].indexes);

    std::vector<Row> expected = rows;
    expected[0][10] = text("A12       "); // fixed-length text is padded with spaces
    expected[1][10] = text("          ");
    expected[1][6] = Value::single(-0.0f);
    const std::vector<Row> back = rowsOf(path, read);
    ASSERT_EQ(back.size(), expected.size());
    for (std::size_t r = 0; r < back.size(); ++r)
        for (std::size_t c = 0; c < back[r].size(); ++c)
            EXPECT_EQ(schema::canonicalText(back[r][c]), schema::canonicalText(expected[r][c]))
                << "row " << r << " field " << read.fields[c].name;

    const std::string quotedPath = "'" + path + "'";
    const CommandResult tables = run("mdb-tables -1 " + quotedPath);
    EXPECT_EQ(tables.status, 0);
    EXPECT_EQ(tables.output, "Every Type\n");
    const CommandResult schemaText = run("mdb-schema " + quotedPath);
    EXPECT_EQ(schemaText.status, 0);
    EXPECT_EQ(schemaText.output.find("arning"), std::string::npos) << schemaText.output;
    const CommandResult exported = run("mdb-export " + quotedPath + " 'Every Type'");
    EXPECT_EQ(exported.status, 0);
    EXPECT_EQ(exported.output.find("arning"), std::string::npos) << exported.output.substr(0, 2000);
}

} // namespace
} // namespace kelvara::jetwriter
