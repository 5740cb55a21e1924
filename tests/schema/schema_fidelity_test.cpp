// Every shared database read through the reader process, compared with the
// reference schema in expected/*.json: tables in order, every field and index
// property, errors of linked tables, querydef names in order, relations, and
// the precision and scale of Decimal fields.
#include "common/testdata.h"
#include "schema/schema_reader.h"
#include "schema/snapshot_json.h"
#include "common/temp_folder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

using namespace kelvara::schema;


// The reference files leave out the precision and scale of Decimal fields;
// these are the ones the shared databases hold (README).
struct DecimalField {
    const char* database;
    const char* table;
    const char* field;
    int precision;
    int scale;
};
const DecimalField kDecimalFields[] = {
    {"edgecases.mdb", "All Types", "Amount", 18, 4},
    {"datatypes.mdb", "Values", "Amount", 18, 4},
};

// The field without the keys the reference doesn't have; checks that only
// Decimal fields carry them, and carry both.
QJsonObject withoutPrecisionAndScale(QJsonObject field)
{
    const bool isDecimal = field["type"].toInt() == dbDecimal;
    EXPECT_EQ(field.contains("precision"), isDecimal) << field["name"].toString().toStdString();
    EXPECT_EQ(field.contains("scale"), isDecimal) << field["name"].toString().toStdString();
    field.remove("precision");
    field.remove("scale");
    return field;
}

QJsonObject parseJson(const QByteArray& bytes, const std::string& what)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << what << ": " << error.errorString().toStdString();
    return doc.object();
}

std::string text(const QJsonValue& v)
{
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)).toStdString();
}

class Fidelity : public ::testing::TestWithParam<const char*> {};

TEST_P(Fidelity, TablesFieldsIndexesAndQueryNamesEqualTheReference)
{
    const std::string fileName = GetParam();
    KW_TESTDATA_GTEST(database, fileName);
    KW_TESTDATA_GTEST(reference, "expected/" + fileName + ".json");

    QFile file(QString::fromStdString(reference));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject expected = parseJson(file.readAll(), reference);

    const Snapshot snapshot = readSnapshot(database);
    // A healthy file: nothing found damaged.
    for (const auto& note : snapshot.damage)
        ADD_FAILURE() << "damage: " << note;
    const std::string json = snapshotToJson(snapshot);
    const QJsonObject actual = parseJson(QByteArray::fromStdString(json), "our JSON");

    EXPECT_EQ(actual["name"].toString().toStdString(), database);
    const QJsonArray expectedTables = expected["tables"].toArray();
    const QJsonArray actualTables = actual["tables"].toArray();
    ASSERT_EQ(actualTables.size(), expectedTables.size());
    for (qsizetype i = 0; i < expectedTables.size(); ++i) {
        const QJsonObject e = expectedTables[i].toObject();
        const QJsonObject a = actualTables[i].toObject();
        if (e.contains("error")) {
            // The wording is ours; that the read failed is what counts.
            EXPECT_TRUE(a.contains("error")) << text(a);
            EXPECT_EQ(a["name"], e["name"]);
            continue;
        }
        QJsonObject compared = a;
        compared.remove("link"); // where a linked table's rows are: not part of the expected view
        QJsonArray fields;
        for (const auto& field : a["fields"].toArray())
            fields.append(withoutPrecisionAndScale(field.toObject()));
        compared["fields"] = fields;
        EXPECT_EQ(compared, e) << "expected " << text(e) << "\n     got " << text(a);
    }

    const QJsonArray expectedQueries = expected["queries"].toArray();
    const QJsonArray actualQueries = actual["queries"].toArray();
    ASSERT_EQ(actualQueries.size(), expectedQueries.size());
    for (qsizetype i = 0; i < expectedQueries.size(); ++i)
        EXPECT_EQ(actualQueries[i].toObject()["name"], expectedQueries[i].toObject()["name"]);

    // Relations: every one, in stored order, with its pairs in order.
    ASSERT_TRUE(expected.contains("relations")) << reference;
    const QJsonArray expectedRelations = expected["relations"].toArray();
    const QJsonArray actualRelations = actual["relations"].toArray();
    ASSERT_EQ(actualRelations.size(), expectedRelations.size());
    for (qsizetype i = 0; i < expectedRelations.size(); ++i)
        EXPECT_EQ(actualRelations[i], expectedRelations[i])
            << "expected " << text(expectedRelations[i]) << "\n     got " << text(actualRelations[i]);

    for (const auto& decimal : kDecimalFields) {
        if (fileName != decimal.database)
            continue;
        const Field* found = nullptr;
        for (const auto& f : snapshot.tableDef(decimal.table).fields)
            if (f.name == decimal.field)
                found = &f;
        ASSERT_NE(found, nullptr) << decimal.field;
        EXPECT_EQ(found->precision, decimal.precision) << decimal.field;
        EXPECT_EQ(found->scale, decimal.scale) << decimal.field;
    }
}

INSTANTIATE_TEST_SUITE_P(SharedDatabases, Fidelity, ::testing::ValuesIn(kelvara::testing::kSharedDatabases),
                         [](const auto& info) { return kelvara::testing::testNameOf(info.param); });

// The object listing: every table and querydef once, system objects marked,
// sorted by name without regard to case; querydefs with TableType 5.
TEST(ObjectListing, ListsTablesAndQueryDefsSortedWithSystemObjectsMarked)
{
    KW_TESTDATA_GTEST(database, "nwind.mdb");
    const Snapshot s = readSnapshot(database);
    ASSERT_FALSE(s.objects.empty());
    for (std::size_t i = 1; i < s.objects.size(); ++i)
        EXPECT_TRUE(objectNameLess(s.objects[i - 1].name, s.objects[i].name))
            << s.objects[i - 1].name << " before " << s.objects[i].name;
    std::size_t tables = 0, queries = 0, system = 0;
    for (const auto& o : s.objects) {
        if (o.isSystemObject()) {
            ++system;
            EXPECT_TRUE(o.name.starts_with("MSys")) << o.name;
            EXPECT_EQ(o.attributes & dbSystemObject, dbSystemObject);
        } else if (o.tableType == kTableTypeQueryDef) {
            ++queries;
            EXPECT_NE(s.findQueryDef(o.name), nullptr) << o.name;
        } else {
            ++tables;
            EXPECT_EQ(o.tableType, kTableTypeTable);
            EXPECT_NE(s.findTableDef(o.name), nullptr) << o.name;
        }
    }
    EXPECT_EQ(tables, s.tables.size());
    EXPECT_EQ(queries, s.queries.size());
    EXPECT_GT(system, 0u);
    EXPECT_EQ(s.collatingOrder, 1033);
}

// Links: a relative stored name is found beside the database; an absolute
// Windows path that doesn't exist falls back to the file of that name beside
// it. Without the linked file, only that table fails, with DAO's wording.
TEST(LinkedTables, AreReadFromTheLinkedFileAndMarkedAsAttached)
{
    KW_TESTDATA_GTEST(database, "edgecases.mdb");
    const Snapshot s = readSnapshot(database);
    const TableDef& linked = s.tableDef("Linked Parts");
    EXPECT_FALSE(linked.readFailed()) << linked.error;
    EXPECT_EQ(linked.fields.size(), 3u);
    // Both files are known as read, so that nothing written replaces them.
    const std::string folder = std::filesystem::canonical(database).parent_path().string();
    EXPECT_EQ(s.filesRead, (std::vector<std::string>{folder + "/edgecases.mdb", folder + "/linkee.mdb"}));
    for (const auto& o : s.objects)
        if (o.name == "Linked Parts") {
            EXPECT_EQ(o.tableType, kTableTypeTable);
            EXPECT_EQ(o.attributes, 0x40000000); // dbAttachedTable
        }
}

// Reading leaves the files alone: a writable copy of a database and of the
// file it links to keep every byte and their modification times, and no lock
// file appears beside them.
TEST(Reading, NeverChangesTheDatabaseOrItsLinkedFile)
{
    namespace fs = std::filesystem;
    const kelvara::testing::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::file_time_type past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    auto contents = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::vector<std::string> copies;
    for (const char* name : {"edgecases.mdb", "linkee.mdb", "queryTestV2007.accdb"}) {
        KW_TESTDATA_GTEST(source, name);
        const std::string copy = folder.file(name);
        fs::copy_file(source, copy);
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
        fs::last_write_time(copy, past);
        copies.push_back(copy);
    }
    std::vector<std::string> before;
    for (const auto& copy : copies)
        before.push_back(contents(copy));

    for (const auto& database : {copies[0], copies[2]}) {
        const Snapshot s = readSnapshot(database);
        EXPECT_FALSE(s.tables.empty());
    }
    EXPECT_FALSE(readSnapshot(copies[0]).tableDef("Linked Parts").readFailed());

    for (std::size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(contents(copies[i]), before[i]) << copies[i];
        EXPECT_EQ(fs::last_write_time(copies[i]), past) << copies[i];
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"edgecases.mdb", "linkee.mdb", "queryTestV2007.accdb"}));
}

} // namespace

namespace {

// The field kinds that came after DAO's first types, as the schema shows
// them: a calculated field with the type of its values and its expression,
// Date/Time Extended with DAO's own code for it (dbDateTimeExtended, 26).
TEST(NewerFieldKinds, TypesAndExpressionsAsTheSchemaShowsThem)
{
    struct Case {
        const char* database;
        const char* field;
        int type;
        const char* expression;
    };
    const Case cases[] = {
        {"calcFieldTestV2010.accdb", "LastFirst", dbText, "[LastName] & \", \" & [FirstName]"},
        {"calcFieldTestV2010.accdb", "MonthlySalary", dbCurrency, "[Salary]/12"},
        {"calcFieldTestV2010.accdb", "IsRich", dbBoolean, "[Salary]>100000"},
        {"calcFieldTestV2010.accdb", "AllNames", dbMemo, "[LastName] & \", \" & [FirstName] & \"=\" & [LastFirst]"},
        {"calcFieldTestV2010.accdb", "Salary", dbCurrency, ""},
        {"extDateTestV2019.accdb", "DateExt", dbDateTimeExtended, ""},
        {"extDateTestV2019.accdb", "DateNormal", dbDate, ""},
        {"extDateTestV2019.accdb", "DateNormalCalc", dbDate, "[DateNormal]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        KW_TESTDATA_GTEST(path, c.database);
        const Snapshot snapshot = readSnapshot(path);
        const TableDef* table = snapshot.findTableDef("Table1");
        ASSERT_NE(table, nullptr);
        const auto field = std::find_if(table->fields.begin(), table->fields.end(),
                                        [&](const Field& f) { return f.name == c.field; });
        ASSERT_NE(field, table->fields.end());
        EXPECT_EQ(field->type, c.type);
        EXPECT_EQ(field->expression, c.expression);
    }
}

} // namespace
