// The binary form the reader sends and the JSON form --schema prints.
#include "schema/snapshot_codec.h"
#include "schema/snapshot_json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace kelvara::schema;

// Most tests in this file share this snapshot. The JSON test finds entries by position (objects 1
// and 2, fields 0 to 4, index 1, relation 1, damage note 1) and asserts the sizes of the objects,
// tables, queries, damage, relations and value field lists. Inserting or reordering entries
// therefore breaks it, while a new field or index of Customers can go at the end.
Snapshot sample()
{
    Snapshot s;
    // The accented letters take two bytes each in UTF-8, so this name has 18 characters but 20
    // bytes. A length counted in characters would cut it short.
    s.name = "/data/Émployés.mdb";
    s.collatingOrder = 1053;
    s.objects = {{.name = "Customers", .tableType = kTableTypeTable},
                 {.name = "MSysObjects", .tableType = kTableTypeTable, .attributes = dbSystemObject},
                 {.name = "Pass", .tableType = kTableTypeQueryDef},
                 {.name = "Linked", .tableType = kTableTypeTable, .attributes = 0x40000000}};
    TableDef customers;
    customers.name = "Customers";
    // Every property set somewhere, none at its default in every field.
    customers.fields = {
        {.name = "ID", .type = dbLong, .size = 4, .attributes = dbFixedField | dbAutoIncrField},
        {.name = "Say \"hi\"",
         .type = dbText,
         .size = 255,
         .attributes = dbVariableField,
         .required = true,
         .allowZeroLength = true,
         .defaultValue = "\"Unknown\"",
         .validationRule = "Like \"A*\"",
         .validationText = "Ωmega\ttab"},
        {.name = "Amount", .type = dbDecimal, .size = 17, .attributes = dbVariableField, .precision = 28, .scale = 6},
        {.name = "Label", .type = dbText, .size = 243, .attributes = dbVariableField, .expression = "[Say \"hi\"] & \"!\""},
        {.name = "Photos",
         .type = dbAttachment,
         .size = 4,
         .attributes = dbFixedField,
         .valueFields = {{.name = "FileData", .type = dbLongBinary, .attributes = dbVariableField},
                         {.name = "FileName", .type = dbText, .size = 255, .validationRule = "<>\"x\""}}},
    };
    // Between them the two indexes set every flag used here, and each flag except unique is set in
    // only one of them, so two flags swapped in coding would show.
    customers.indexes = {
        {.name = "PrimaryKey", .fields = "+ID", .primary = true, .unique = true, .required = true},
        {.name = ".rB", .fields = "+ID;-Say \"hi\"", .unique = true, .ignoreNulls = true, .foreign = true}};
    customers.validationRule = "[Say \"hi\"] <> \"\" Or [ID] > 0";
    customers.validationText = "Say \"something\"";
    // A table that could not be read has a name and an error but no fields or indexes. The JSON
    // test relies on that when it expects exactly two keys.
    TableDef linked;
    linked.name = "Linked";
    linked.error = "Could not find file 'Z:\\x\\y.mdb'.";
    s.tables = {customers, linked};
    // The explicit length 11 counts eight characters of text, CR, LF and the final NUL. Without it
    // the string would end before the NUL, and nothing would test that embedded zeros survive.
    s.queries = {{.name = "Pass", .sql = std::string("SELECT 1\r\n\0", 11)}, {.name = "Empty", .sql = ""}};
    s.filesRead = {"/data/Émployés.mdb", "/data/linked/parts.mdb"};
    // The second relation joins a table to itself over two field pairs, so mixing up the two sides
    // or the order of the pairs changes the result.
    s.relations = {{.name = "CustomersOrders",
                    .table = "Customers",
                    .foreignTable = "Orders",
                    .fields = {{.name = "ID", .foreignName = "CustomerID"}},
                    .attributes = dbRelationDeleteCascade},
                   {.name = "Odd \"Rel\"",
                    .table = "Customers",
                    .foreignTable = "Customers",
                    .fields = {{.name = "ID", .foreignName = "Parent"}, {.name = "Say \"hi\"", .foreignName = "Say"}},
                    .attributes = dbRelationDontEnforce | dbRelationLeft}};
    s.damage = {"catalog page 14 is missing", "table 'Orders': \"odd\" name"};
    // The entries differ in passwordWrong, which shows that the flag is kept for each file and not
    // once for the list.
    s.lockedLinkedFiles = {{.path = "/data/linked/locked.accdb"}, {.path = "/data/Prüfung.mdb", .passwordWrong = true}};
    return s;
}

// A field with an empty name and no properties takes the fewest bytes a
// field can; a table of many such fields is still a valid answer.
TEST(SnapshotCodec, FieldsOfNothingButDefaultsDecode)
{
    Snapshot s;
    TableDef t;
    // 300 empty fields put a high count in front of very few bytes. A decoder that checks counts
    // against the bytes left, but assumes too large a minimum per field, fails here.
    t.fields.resize(300);
    t.indexes.resize(3);
    s.tables = {t, TableDef{}};
    s.objects.resize(2);
    s.queries.resize(2);
    s.relations = {Relation{}, {.fields = {RelationField{}, RelationField{}}}};
    EXPECT_EQ(decodeReply(encodeSnapshotReply(s)).snapshot, s);
}

// The comparison is Snapshot's own ==, so a new member is guarded only if it takes part in == and
// sample() gives it a value other than its default.
TEST(SnapshotCodec, RoundTripKeepsEveryValue)
{
    const Snapshot s = sample();
    const ReaderReply reply = decodeReply(encodeSnapshotReply(s));
    EXPECT_EQ(reply.failure, ReaderFailure::None);
    EXPECT_EQ(reply.snapshot, s);
    // An empty snapshot has no entry in any list, so this covers the zero counts.
    EXPECT_EQ(decodeReply(encodeSnapshotReply(Snapshot{})).snapshot, Snapshot{});
}

// A complex field's value fields are plain fields: an answer giving one of
// them value fields of its own is garbled.
TEST(SnapshotCodec, ValueFieldsOfAValueFieldAreRejected)
{
    // Tags holds Value, which is allowed just as Photos holds FileData in sample(). Value holding
    // Deeper is the one level too many.
    Snapshot s;
    Field inner{.name = "Value", .type = dbLong};
    inner.valueFields = {Field{.name = "Deeper", .type = dbLong}};
    s.tables = {{.name = "T", .fields = {{.name = "Tags", .type = dbComplexLong, .valueFields = {inner}}}}};
    EXPECT_THROW(decodeReply(encodeSnapshotReply(s)), CodecError);
}

// Both kinds of reply go through decodeReply: failure is None for a snapshot, and otherwise names
// the reason, with detail beside it.
TEST(SnapshotCodec, FailureRoundTrip)
{
    const ReaderReply reply = decodeReply(encodeFailureReply(ReaderFailure::NotJetDatabase, "catalog"));
    EXPECT_EQ(reply.failure, ReaderFailure::NotJetDatabase);
    EXPECT_EQ(reply.detail, "catalog");
}

TEST(SnapshotCodec, EveryTruncationIsRejected)
{
    const std::string bytes = encodeSnapshotReply(sample());
    // Starts with no bytes at all and stops one byte short of the whole reply, which is valid. The
    // view avoids copying each prefix.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(decodeReply(std::string_view(bytes).substr(0, n)), CodecError) << n;
    // Bytes left over after a complete reply are an error too, so the decoder has to check that it
    // used up its input.
    EXPECT_THROW(decodeReply(bytes + "x"), CodecError);
}

TEST(SnapshotCodec, FlippedBytesGiveAnErrorOrASnapshotNeverACrash)
{
    const std::string bytes = encodeSnapshotReply(sample());
    // Each byte is damaged in three ways: lowest bit, highest bit and all bits. A byte 0x05, for
    // example, becomes 0x04, 0x85 and 0xFA, so a count or length is once slightly wrong and once
    // far off.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        for (unsigned char mask : {0x01, 0x80, 0xFF}) {
            std::string damaged = bytes;
            damaged[i] = static_cast<char>(damaged[i] ^ mask);
            try {
                // The result is ignored because a flip inside a text can still decode, only to
                // another value. An exception other than CodecError, such as a failed allocation
                // for a huge count, is not caught and fails the test.
                decodeReply(damaged);
            } catch (const CodecError&) {
            }
        }
}

TEST(SnapshotJson, EscapesQuotesBackslashesAndEveryControlCharacter)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // The expected texts include the surrounding quotes. A slash stays as it is, while 0x7F is
    // escaped although JSON does not demand it.
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        {"\r\n\t\b\f", "\"\\r\\n\\t\\b\\f\""},
        {std::string("x\0y", 3), "\"x\\u0000y\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        {"Ωmega Prénom", "\"Ωmega Prénom\""},
        {"caf\xE9", "\"caf\xC3\xA9\""}, // a stray Latin-1 byte becomes its character
    };
    for (const auto& c : cases) {
        // A fresh string for each case, since appendJsonString adds to what is already there.
        std::string out;
        appendJsonString(out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

TEST(SnapshotJson, ParsesBackToTheSameValues)
{
    const Snapshot s = sample();
    QJsonParseError error;
    const QJsonObject doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(snapshotToJson(s)), &error).object();
    // Must come before the lookups: after a parse error the object is empty, and each lookup would
    // only report a default value.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(doc["name"].toString().toStdString(), s.name);
    EXPECT_EQ(doc["collatingOrder"].toInt(), 1053);
    const QJsonArray objects = doc["objects"].toArray();
    ASSERT_EQ(objects.size(), 4);
    // Compared as doubles because toInt() gives 0 for a number outside the range of int, which
    // would hide the real value of a high flag bit.
    EXPECT_EQ(objects[1].toObject()["attributes"].toDouble(), double(dbSystemObject));
    EXPECT_EQ(objects[2].toObject()["tableType"].toInt(), 5);

    const QJsonArray tables = doc["tables"].toArray();
    ASSERT_EQ(tables.size(), 2);
    const QJsonObject field = tables[0].toObject()["fields"].toArray()[1].toObject();
    EXPECT_EQ(field["name"].toString(), QString::fromUtf8("Say \"hi\""));
    // Plain numbers here pin what the JSON prints. Compared with the constant itself, the test
    // would still pass if the constant's value changed.
    EXPECT_EQ(field["type"].toInt(), 10);
    EXPECT_EQ(field["size"].toInt(), 255);
    EXPECT_EQ(field["attributes"].toInt(), 2);
    EXPECT_TRUE(field["required"].toBool());
    EXPECT_TRUE(field["allowZeroLength"].toBool());
    EXPECT_EQ(field["defaultValue"].toString(), QString::fromUtf8("\"Unknown\""));
    EXPECT_EQ(field["validationText"].toString(), QString::fromUtf8("Ωmega\ttab"));
    EXPECT_FALSE(field.contains("expression")); // only a calculated field has one
    const QJsonObject calculated = tables[0].toObject()["fields"].toArray()[3].toObject();
    EXPECT_EQ(calculated["expression"].toString(), QString::fromUtf8("[Say \"hi\"] & \"!\""));
    const QJsonObject index = tables[0].toObject()["indexes"].toArray()[1].toObject();
    EXPECT_EQ(index["fields"].toString(), QString::fromUtf8("+ID;-Say \"hi\""));
    EXPECT_TRUE(index["foreign"].toBool());
    EXPECT_TRUE(index["ignoreNulls"].toBool());
    // A key that is absent also reads as false, so this holds whether the flag is printed as false
    // or left out. Where absence matters, the test asks contains() instead.
    EXPECT_FALSE(index["primary"].toBool());

    // The table's own rule; a table without one has no such keys.
    EXPECT_EQ(tables[0].toObject()["validationRule"].toString(), QString::fromUtf8("[Say \"hi\"] <> \"\" Or [ID] > 0"));
    EXPECT_EQ(tables[0].toObject()["validationText"].toString(), QString::fromUtf8("Say \"something\""));
    const QJsonObject failed = tables[1].toObject();
    // QJsonObject gives its keys sorted, hence error before name whatever order they were written
    // in. Comparing the whole list also proves that no empty fields or indexes are printed.
    EXPECT_EQ(failed.keys(), (QStringList{"error", "name"}));
    EXPECT_EQ(failed["error"].toString(), QString::fromUtf8("Could not find file 'Z:\\x\\y.mdb'."));

    const QJsonArray queries = doc["queries"].toArray();
    ASSERT_EQ(queries.size(), 2);
    // The length is needed here as well, so that the expected text keeps its final NUL.
    EXPECT_EQ(queries[0].toObject()["sql"].toString(), QString::fromUtf8("SELECT 1\r\n\0", 11));

    // Only Decimal fields carry a precision and scale.
    const QJsonArray fields = tables[0].toObject()["fields"].toArray();
    EXPECT_EQ(fields[2].toObject()["precision"].toInt(), 28);
    EXPECT_EQ(fields[2].toObject()["scale"].toInt(), 6);
    EXPECT_FALSE(fields[0].toObject().contains("precision"));

    // A complex field lists what each of its values holds; no other field does.
    const QJsonArray values = fields[4].toObject()["valueFields"].toArray();
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0].toObject()["name"].toString(), "FileData");
    EXPECT_EQ(values[0].toObject()["type"].toInt(), dbLongBinary);
    EXPECT_EQ(values[1].toObject()["validationRule"].toString(), "<>\"x\"");
    EXPECT_FALSE(fields[0].toObject().contains("valueFields"));

    const QJsonArray damage = doc["damage"].toArray();
    ASSERT_EQ(damage.size(), 2);
    EXPECT_EQ(damage[1].toString(), QString::fromUtf8("table 'Orders': \"odd\" name"));

    const QJsonArray relations = doc["relations"].toArray();
    ASSERT_EQ(relations.size(), 2);
    const QJsonObject odd = relations[1].toObject();
    EXPECT_EQ(odd["name"].toString(), QString::fromUtf8("Odd \"Rel\""));
    EXPECT_EQ(odd["table"].toString(), "Customers");
    EXPECT_EQ(odd["foreignTable"].toString(), "Customers");
    EXPECT_EQ(odd["attributes"].toInt(), dbRelationDontEnforce | dbRelationLeft);
    const QJsonArray pairs = odd["fields"].toArray();
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[1].toObject()["name"].toString(), QString::fromUtf8("Say \"hi\""));
    EXPECT_EQ(pairs[1].toObject()["foreignName"].toString(), "Say");
}

} // namespace
