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

} // namespace kelvara::testing
