// The Jet database a test needs, described in a few lines and written as a
// Jet 4 file through the program's own writer:
//
//   using namespace kelvara::testing;
//   JetDescription shop;
//   shop.tables = {{table("Customers", {field("ID", dbLong, 0, dbAutoIncrField), field("Name", dbText, 50)},
//                         {index("PrimaryKey", "+ID", kPrimaryKey)}),
//                   {{whole(1), text("Ann")}, {whole(2), text("Bo")}}}};
//   shop.relations = {{"CustomersOrders", "Customers", "Orders", {{"ID", "CustomerID"}}, 0}};
//   writeJetFile(folder.file("shop.mdb"), shop);
//
// Fields (schema_builders.h) may leave out their size and the fixed or
// variable bit: each type's usual ones are filled in (a Long 4 bytes and
// fixed, a Text 255 characters and variable), and jetDatabaseOf gives the
// description as written, to compare a read-back schema with.
#pragma once

#include "common/schema_builders.h"
#include "common/temp_folder.h"
#include "jetwriter/jet4_writer.h"
#include "jetwriter/page_file.h"
#include "schema/row_value.h"
#include "schema/snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvara::testing {

using schema::dbAutoIncrField;
using schema::dbBinary;
using schema::dbBoolean;
using schema::dbByte;
using schema::dbCurrency;
using schema::dbDate;
using schema::dbDecimal;
using schema::dbDouble;
using schema::dbFixedField;
using schema::dbGUID;
using schema::dbInteger;
using schema::dbLong;
using schema::dbLongBinary;
using schema::dbMemo;
using schema::dbSingle;
using schema::dbText;
using schema::dbVariableField;

struct JetTable {
    schema::TableDef definition;
    std::vector<schema::Row> rows = {}; // a value per field, in field order
};

// A table linked from another Jet file (stored as `file`, a name beside the
// new file or a path), the table `foreignName` there: written as a link, its
// fields and rows read through it from that file.
inline JetTable linkedTable(std::string name, std::string file, std::string foreignName)
{
    JetTable table;
    table.definition.name = std::move(name);
    table.definition.link = {.database = std::move(file), .foreignName = std::move(foreignName)};
    return table;
}

struct JetDescription {
    std::vector<JetTable> tables;
    std::vector<schema::QueryDef> queries = {};     // texts in the engine's form ("SELECT ...;\r\n")
    std::vector<schema::Relation> relations = {};
    std::int64_t collatingOrder = 1033;
};

// Row values in a word each.
inline schema::Value null() { return schema::Value::null(); }
inline schema::Value boolean(bool b) { return schema::Value::boolean(b); }
inline schema::Value whole(std::int64_t v) { return schema::Value::whole(v); }
inline schema::Value currency(std::int64_t scaled) { return schema::Value::currency(scaled); }
inline schema::Value single(float v) { return schema::Value::single(v); }
inline schema::Value real(double v) { return schema::Value::real64(v); }
inline schema::Value text(std::string s) { return schema::Value::textual(schema::ValueKind::Text, std::move(s)); }
inline schema::Value date(std::string s) { return schema::Value::textual(schema::ValueKind::DateTime, std::move(s)); }
inline schema::Value binary(std::string s) { return schema::Value::textual(schema::ValueKind::Binary, std::move(s)); }
inline schema::Value guid(std::string s) { return schema::Value::textual(schema::ValueKind::Guid, std::move(s)); }
inline schema::Value decimal(std::string s) { return schema::Value::textual(schema::ValueKind::Decimal, std::move(s)); }

// A field's usual size and storage where the description leaves them out.
inline schema::Field completedField(schema::Field field)
{
    struct TypeDefaults {
        int type;
        std::int64_t size;
        bool fixed;
    };
    static constexpr TypeDefaults kDefaults[] = {
        {dbBoolean, 1, true}, {dbByte, 1, true},   {dbInteger, 2, true}, {dbLong, 4, true},
        {dbCurrency, 8, true}, {dbSingle, 4, true}, {dbDouble, 8, true},  {dbDate, 8, true},
        {dbGUID, 16, true},   {dbDecimal, 17, true}, {dbText, 255, false}, {dbBinary, 255, false},
        {dbMemo, 0, false},   {dbLongBinary, 0, false},
    };
    for (const TypeDefaults& defaults : kDefaults) {
        if (defaults.type != field.type)
            continue;
        if (field.size == 0)
            field.size = defaults.size;
        if ((field.attributes & (dbFixedField | dbVariableField)) == 0)
            field.attributes |= defaults.fixed ? dbFixedField : dbVariableField;
    }
    if (field.type == dbDecimal && field.precision == 0)
        field.precision = 18;
    return field;
}

// The description as the writer takes it (and as a read-back schema gives it).
inline jetwriter::JetDatabase jetDatabaseOf(const JetDescription& description)
{
    jetwriter::JetDatabase database;
    for (const JetTable& table : description.tables) {
        schema::TableDef definition = table.definition;
        for (schema::Field& field : definition.fields)
            field = completedField(std::move(field));
        database.tables.push_back(std::move(definition));
    }
    database.queries = description.queries;
    database.relations = description.relations;
    database.collatingOrder = description.collatingOrder;
    return database;
}

// Writes the database to path (replacing a file there) and returns the
// writer's notes: what it left out or changed. Throws JetWriteError when
// the file can't be made or written; no file is left behind then.
inline std::vector<std::string> writeJetFile(const std::string& path, const JetDescription& description)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw jetwriter::JetWriteError("Could not create '" + path + "': " + std::strerror(errno));
    try {
        jetwriter::Jet4Writer writer(fd, path, jetDatabaseOf(description));
        for (std::size_t t = 0; t < description.tables.size(); ++t) {
            if (!writer.writes(t))
                continue;
            writer.putRows(t, description.tables[t].rows);
            writer.endTable(t);
        }
        writer.finish();
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0)
            throw jetwriter::JetWriteError("Could not write '" + path + "': " + std::strerror(errno));
        return writer.notes();
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        std::remove(path.c_str());
        throw;
    }
}

// A small database for a test that needs one, whatever it holds: the table
// Parts (PartID, an auto-increment primary key; Name, Text(40), required and
// indexed; Price, Currency, default 0), without rows.
inline JetDescription partsDatabase()
{
    JetDescription d;
    d.tables = {{table("Parts",
                       {field("PartID", dbLong, 0, dbAutoIncrField), field("Name", dbText, 40, 0, {.required = true}),
                        field("Price", dbCurrency, 0, 0, {.defaultValue = "0"})},
                       {index("PrimaryKey", "+PartID", kPrimaryKey), index("Name", "+Name")})}};
    return d;
}

// partsDatabase() written in folder as `name`; its path.
inline std::string writePartsDatabase(const TempFolder& folder, const std::string& name = "parts.mdb")
{
    const std::string path = folder.file(name);
    writeJetFile(path, partsDatabase());
    return path;
}

// A described database written in a temporary folder of its own (removed
// with it); it converts to its path. A description the writer can't write
// as it stands (any note) throws, naming the notes.
class BuiltDatabase {
public:
    explicit BuiltDatabase(const JetDescription& description, const std::string& name = "built.mdb")
        : path(folder_.file(name))
    {
        std::string notes;
        for (const std::string& note : writeJetFile(path, description))
            notes += "\n  " + note;
        if (!notes.empty())
            throw std::runtime_error("the database " + name + " was not written as described:" + notes);
    }
    operator const std::string&() const { return path; }

private:
    TempFolder folder_;

public:
    const std::string path;
};

// `count` tables T00000, T00001, ... of an auto-increment primary key ID, a
// Long "Field 001" with an index Idx01 and a Double "Field 002", without rows.
inline JetDescription manyTablesDatabase(int count = 150)
{
    JetDescription d;
    for (int t = 0; t < count; ++t) {
        char name[16];
        std::snprintf(name, sizeof name, "T%05d", t);
        d.tables.push_back({table(name, {field("ID", dbLong, 0, dbAutoIncrField), field("Field 001", dbLong), field("Field 002", dbDouble)},
                                  {index("PrimaryKey", "+ID", kPrimaryKey), index("Idx01", "+Field 001")})});
    }
    return d;
}

// The table Readings (an auto-increment key ID, Sensor, Taken, Value, Cost,
// Label, Ok and a Comment memo) with `rows` rows over many data pages (as
// many as bigdata.mdb holds unless told).
inline JetDescription readingsDatabase(int rows = 200000)
{
    JetDescription d;
    JetTable readings{table("Readings",
                            {field("ID", dbLong, 0, dbAutoIncrField), field("Sensor", dbLong), field("Taken", dbDate),
                             field("Value", dbDouble), field("Cost", dbCurrency), field("Label", dbText, 40),
                             field("Ok", dbBoolean), field("Comment", dbMemo)},
                            {index("PrimaryKey", "+ID", kPrimaryKey)})};
    readings.rows.reserve(static_cast<std::size_t>(rows));
    for (int r = 1; r <= rows; ++r) {
        char taken[32];
        std::snprintf(taken, sizeof taken, "2020-%02d-%02d %02d:%02d:00", r % 12 + 1, r % 28 + 1, r % 24, r % 60);
        readings.rows.push_back({whole(r), whole(r % 97), date(taken), real(r * 0.25), currency(r * 1250LL),
                                 text("sensor reading " + std::to_string(r)), boolean(r % 3 == 0),
                                 r % 10 == 0 ? text("checked by hand") : null()});
    }
    d.tables.push_back(std::move(readings));
    return d;
}

// The table Values whose rows break a rule and outgrow a double: a Name that
// allows no empty string is empty in one row, and three Currency and Decimal
// values (the two Currency extremes, an 18-digit Decimal) have more digits
// than a double keeps.
inline JetDescription valuesDatabase()
{
    JetDescription d;
    d.tables = {{table("Values",
                       {field("ID", dbLong, 0, dbAutoIncrField), field("Name", dbText), field("Price", dbCurrency),
                        field("Amount", dbDecimal, 0, 0, {.precision = 18, .scale = 4})},
                       {index("PrimaryKey", "+ID", kPrimaryKey)}),
                 {{whole(1), text("plain"), currency(std::numeric_limits<std::int64_t>::max()), decimal("-12345678901234.5678")},
                  {whole(2), text(""), currency(std::numeric_limits<std::int64_t>::min()), decimal("1.5")}}}};
    return d;
}

// A database of eight tables joined by relations of every kind Jet 4 keeps
// (cascading updates, cascading deletes, both, one-to-one, not enforced, a
// left join, two columns, names with quotes and parentheses), with defaults,
// a validation rule, unique and two-column indexes and a few rows each.
inline JetDescription staffDatabase()
{
    using namespace schema;
    JetDescription d;
    d.tables = {
        {table("Departments", {field("DeptID", dbLong, 0, dbAutoIncrField), field("Name", dbText, 50, 0, {.required = true})},
               {index("PrimaryKey", "+DeptID", kPrimaryKey), index("Name", "+Name", {.unique = true})}),
         {{whole(1), text("Research")}, {whole(2), text("Sales")}}},
        {table("Employees",
               {field("EmpID", dbLong, 0, dbAutoIncrField), field("DeptID", dbLong), field("ManagerID", dbLong),
                field("Email", dbText, 100), field("Active", dbBoolean, 0, 0, {.defaultValue = "Yes"}),
                field("Hired", dbDate, 0, 0, {.defaultValue = "=Date()"}),
                field("Salary", dbCurrency, 0, 0, {.validationRule = ">=0 And <1000000"})},
               {index("PrimaryKey", "+EmpID", kPrimaryKey), index("Email", "+Email", {.unique = true})}),
         {{whole(1), whole(1), null(), text("ann@example.org"), boolean(true), date("2000-01-03 00:00:00"), currency(52005000)},
          {whole(2), whole(1), whole(1), text("bo@example.org"), boolean(true), date("2010-06-01 00:00:00"), currency(41000000)},
          {whole(3), whole(2), whole(1), null(), boolean(false), date("2020-12-31 00:00:00"), currency(0)}}},
        {table("Projects", {field("Code", dbText, 10), field("Year", dbInteger), field("Title", dbText, 80)},
               {index("PrimaryKey", "+Code;+Year", kPrimaryKey)}),
         {{text("APOLLO"), whole(2024), text("Moon")}, {text("APOLLO"), whole(2025), text("Mars")}}},
        {table("Assignments",
               {field("AsgID", dbLong, 0, dbAutoIncrField), field("EmpID", dbLong, 0, 0, {.required = true}),
                field("Code", dbText, 10), field("Year", dbInteger), field("Hours", dbDouble, 0, 0, {.defaultValue = "0"})},
               {index("PrimaryKey", "+AsgID", kPrimaryKey)}),
         {{whole(1), whole(1), text("APOLLO"), whole(2024), real(12.5)},
          {whole(2), whole(2), text("APOLLO"), whole(2025), real(0)}}},
        {table("Badges", {field("EmpID", dbLong), field("Badge No", dbText, 20)}, {index("PrimaryKey", "+EmpID", kPrimaryKey)}),
         {{whole(1), text("B-001")}}},
        {table("Notes", {field("NoteID", dbLong, 0, dbAutoIncrField), field("EmpID", dbLong), field("Body", dbMemo)},
               {index("PrimaryKey", "+NoteID", kPrimaryKey)}),
         {{whole(1), whole(2), text("line one\r\nline two")}, {whole(2), null(), text("orphan note")}}},
        {table("Odd \"Parent\" (1)", {field("Key's", dbText, 10)}, {index("PrimaryKey", "+Key's", kPrimaryKey)}),
         {{text("k'1")}}},
        {table("Odd Child", {field("ID", dbLong, 0, dbAutoIncrField), field("Parent Key", dbText, 10)},
               {index("PrimaryKey", "+ID", kPrimaryKey)}),
         {{whole(1), text("k'1")}}},
    };
    d.relations = {
        {"DepartmentsEmployees", "Departments", "Employees", {{"DeptID", "DeptID"}}, dbRelationUpdateCascade},
        {"Manages", "Employees", "Employees", {{"EmpID", "ManagerID"}}, dbRelationDontEnforce},
        {"EmployeesAssignments", "Employees", "Assignments", {{"EmpID", "EmpID"}}, dbRelationDeleteCascade},
        {"ProjectsAssignments", "Projects", "Assignments", {{"Code", "Code"}, {"Year", "Year"}},
         dbRelationUpdateCascade | dbRelationDeleteCascade},
        {"EmployeesBadges", "Employees", "Badges", {{"EmpID", "EmpID"}}, dbRelationUnique | dbRelationDeleteCascade},
        {"EmployeesNotes", "Employees", "Notes", {{"EmpID", "EmpID"}}, dbRelationLeft | dbRelationDontEnforce},
        {"Odd \"Rel\" (x)", "Odd \"Parent\" (1)", "Odd Child", {{"Key's", "Parent Key"}}, 0},
    };
    return d;
}

// Three saved queries over staffDatabase: a select, a crosstab and one that
// takes a parameter.
inline std::vector<schema::QueryDef> staffQueries()
{
    return {
        {"Active Staff", "SELECT Employees.EmpID, Employees.Email\r\nFROM Employees\r\nWHERE Employees.Active=True;\r\n"},
        {"Hours by Year", "TRANSFORM Sum(Assignments.Hours) AS SumOfHours\r\nSELECT Assignments.EmpID\r\n"
                          "FROM Assignments\r\nGROUP BY Assignments.EmpID\r\nPIVOT Assignments.Year;\r\n"},
        {"Staff of", "PARAMETERS [Which Department] Long;\r\nSELECT Employees.EmpID\r\nFROM Employees\r\n"
                     "WHERE Employees.DeptID=[Which Department];\r\n"},
    };
}

// A database that links to another file: Customers, Order Details and
// Émployés of its own, and "Linked Parts", a link to the table Parts of
// linkee.mdb beside it (writeLinkedPair writes partsDatabase there).
inline JetDescription linkerDatabase()
{
    JetDescription d;
    d.tables = {
        {table("Customers", {field("CustomerID", dbLong, 0, dbAutoIncrField), field("Company", dbText, 40)},
               {index("PrimaryKey", "+CustomerID", kPrimaryKey)}),
         {{whole(1), text("Kelvara Lab")}}},
        linkedTable("Linked Parts", "linkee.mdb", "Parts"),
        {table("Order Details", {field("OrderID", dbLong), field("Quantity", dbInteger)},
               {index("PrimaryKey", "+OrderID", kPrimaryKey)}),
         {{whole(1), whole(3)}}},
        {table("\xC3\x89mploy\xC3\xA9s", {field("Pr\xC3\xA9nom", dbText, 30)}), {{text("Ann")}}},
    };
    return d;
}

// linkerDatabase written in folder as `name`, and partsDatabase beside it as
// linkee.mdb, the file it links to; the linker's path.
inline std::string writeLinkedPair(const TempFolder& folder, const std::string& name = "linker.mdb")
{
    writeJetFile(folder.file("linkee.mdb"), partsDatabase());
    const std::string path = folder.file(name);
    writeJetFile(path, linkerDatabase());
    return path;
}

} // namespace kelvara::testing
