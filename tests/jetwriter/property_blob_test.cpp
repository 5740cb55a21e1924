// Property blobs: read back by the reader's own parser, and byte for byte
// the blobs Access stored in the shared files where the properties are the
// same (the Jet 4 files that hold any blob).
#include "jetwriter/property_blob.h"

#include "common/testdata.h"
#include "schema/jet/database_file.h"
#include "schema/jet/properties.h"
#include "schema/jet/row_values.h"
#include "schema/schema_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kelvara::jetwriter;
using kelvara::schema::Field;
using kelvara::schema::TableDef;
using kelvara::schema::jet::parseFieldProperties;

// Assembles the number byte by byte, so the result doesn't depend on the host's byte order or on
// alignment. The unsigned char view keeps bytes from 0x80 up from being sign-extended, and the top
// byte is widened before its shift because a plain int would overflow. The caller makes sure that
// four bytes are there from at on. The bytes 20 00 00 00 give 32.
std::uint32_t le32At(const std::string& bytes, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The two-byte counterpart of le32At. The OR yields an int, which always fits after the narrowing
// because only two bytes went into it. The caller makes sure that at + 1 lies inside the string.
std::uint16_t le16At(const std::string& bytes, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The reader's text decoding asks the handle for the file's version only:
// a handle of a Jet 4 file without a file.
struct Jet4Handle {
    MdbFile file{};
    MdbHandle mdb{};
    Jet4Handle()
    {
        file.jet_version = MDB_VER_JET4;
        // The handle points at a member of this same object, so a copied Jet4Handle would still
        // point at the file of the one it was copied from. The tests build it in place and pass
        // only the address of mdb.
        mdb.f = &file;
    }
};

// Pins the layout by hand, without the reader. Every length counts its own bytes: the name chunk
// is 4 + 2 + 2 + 24 = 32 (0x20), the entry 8 + 2 = 10 (0x0a), the block header 4 + 2 + 6 = 12
// (0x0c), and the field's chunk around the last two 6 + 12 + 10 = 28 (0x1c).
TEST(PropertyBlob, IsTheLayoutAccessWrites)
{
    // A field "Qty" with DefaultValue "1", as in the shared edgecases.mdb.
    const PropertyBlob blob = propertyBlob({{"Qty", false, {textProperty("DefaultValue", "1", kPropertyMemo)}}});
    ASSERT_FALSE(blob.failure);
    // The length is given because the text holds zero bytes, and a string built from the bare
    // literal would end at the first one. DefaultValue has 12 characters, so 24 bytes.
    const std::string name = std::string("D\0e\0f\0a\0u\0l\0t\0V\0a\0l\0u\0e\0", 24);
    // In the entry's literal the value "1" stands in a literal of its own: written directly after
    // \0 it would be read as part of an octal escape, \01, and a byte would be lost.
    const std::string want = std::string("MR2\0", 4) +
                             std::string("\x20\0\0\0\x80\0\x18\0", 8) + name +          // the name chunk
                             std::string("\x1c\0\0\0\x01\0", 6) +                        // a field's chunk
                             std::string("\x0c\0\0\0\x06\0Q\0t\0y\0", 12) +              // its block header
                             std::string("\x0a\0\x01\x0c\0\0\x02\0" "1\0", 10);          // the entry
    EXPECT_EQ(blob.bytes, want);
}

TEST(PropertyBlob, NoPropertiesIsNoBlob)
{
    // Without a property even the four signature bytes are left out, so the result is an empty
    // string and not an empty container. Blocks that hold no properties count as none, whether for
    // a field or for the object.
    EXPECT_EQ(propertyBlob({}).bytes, "");
    EXPECT_EQ(propertyBlob({{"A", false, {}}, {"", true, {}}}).bytes, "");
    EXPECT_TRUE(tablePropertyBlocks(TableDef{"T", {Field{"a", 4}}}).empty());
}

TEST(PropertyBlob, TheReaderReadsBackEveryFieldProperty)
{
    Field plain{"Plain", 4};
    Field rules{"Amount", 5};
    rules.defaultValue = "0";
    rules.validationRule = ">=0 And <1000000";
    rules.validationText = "Must be between 0 and \"a million\"";
    rules.required = true;
    // The name and the default value mix characters of one, two, three and four UTF-8 bytes. The
    // emoji needs two 16-bit units when stored, so lengths counted in characters instead of bytes
    // would show up here.
    Field text{"Größe ≥ 1 – 😀", 10, 50};
    text.allowZeroLength = true;
    text.defaultValue = "\"Ünïcödé 😀\"";
    text.validationRule = "Like \"[A-Z]*\"";
    Field required{"Only Required", 10, 10};
    required.required = true;
    TableDef table{"Table", {plain, rules, text, required}};
    table.validationRule = "[Amount]>Len([Größe ≥ 1 – 😀])";
    table.validationText = "Too \"little\"";

    const PropertyBlob blob = propertyBlob(tablePropertyBlocks(table));
    ASSERT_FALSE(blob.failure);
    Jet4Handle handle;
    // Starts as false so that the check below passes only if the parser itself reports that it got
    // through the whole blob.
    bool complete = false;
    const auto read = parseFieldProperties(&handle.mdb, blob.bytes, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(read.count("Plain"), 0u) << "a field without properties has no block";
    // An assertion and not an expectation, because at("") in the next lines would throw if the
    // block were missing. The table's own rule and text are filed under the empty name, which no
    // field of this table has.
    ASSERT_EQ(read.count(""), 1u) << "the table's own block";
    EXPECT_EQ(read.at("").validationRule, table.validationRule);
    EXPECT_EQ(read.at("").validationText, table.validationText);
    // Every property is compared, also those a field doesn't set, so a value that slipped from one
    // field's block into another's is noticed as well.
    for (const Field& field : {rules, text, required}) {
        ASSERT_EQ(read.count(field.name), 1u) << field.name;
        const auto& got = read.at(field.name);
        EXPECT_EQ(got.required, field.required) << field.name;
        EXPECT_EQ(got.allowZeroLength, field.allowZeroLength) << field.name;
        EXPECT_EQ(got.defaultValue, field.defaultValue) << field.name;
        EXPECT_EQ(got.validationRule, field.validationRule) << field.name;
        EXPECT_EQ(got.validationText, field.validationText) << field.name;
    }
}

TEST(PropertyBlob, TheObjectsOwnPropertiesComeUnderChunkTypeZero)
{
    const PropertyBlob blob = propertyBlob({{"a", false, {booleanProperty("Required", true)}},
                                            {"", true, {textProperty("Description", "Orders of 2026"),
                                                        byteProperty("Orientation", 0), longProperty("Width", -1, false),
                                                        integerProperty("Places", 2)}}});
    ASSERT_FALSE(blob.failure);
    // The name chunk, then the field's chunk (type 1), then the object's (type 0).
    std::size_t at = 4;
    std::vector<std::uint16_t> types;
    // Walks from chunk to chunk using nothing but the lengths. A chunk's header takes six bytes,
    // four of length and two of type, and the condition keeps both reads inside the blob.
    while (at + 6 <= blob.bytes.size()) {
        types.push_back(le16At(blob.bytes, at + 4));
        // The length includes the header, so adding it lands on the next chunk's first byte.
        at += le32At(blob.bytes, at);
    }
    // The lengths have to add up to the blob's exact size. A length that is off would leave the
    // walk short of the end or carry it past it.
    EXPECT_EQ(at, blob.bytes.size());
    EXPECT_EQ(types, (std::vector<std::uint16_t>{0x80, 1, 0}));
    Jet4Handle handle;
    EXPECT_TRUE(parseFieldProperties(&handle.mdb, blob.bytes).at("a").required);
}

TEST(PropertyBlob, AValueLongerThanAnEntryHoldsIsRefused)
{
    // An entry's length is a 16-bit number, so 80000 bytes can't be expressed in it. Cutting the
    // length down to 16 bits would store a blob that reads back as something else, hence the
    // refusal.
    const std::string huge(40000, 'x'); // 80000 bytes as UCS-2
    const PropertyBlob blob = propertyBlob({{"Notes", false, {textProperty("ValidationText", huge)}}});
    ASSERT_TRUE(blob.failure);
    EXPECT_NE(blob.failure->message.find("ValidationText"), std::string::npos) << blob.failure->message;
    EXPECT_NE(blob.failure->message.find("field 'Notes'"), std::string::npos) << blob.failure->message;
    // A refusal leaves no partial blob behind that a caller could store by mistake.
    EXPECT_TRUE(blob.bytes.empty());

    Field notes{"Notes", 12};
    notes.validationRule = huge;
    // Unlike propertyBlob, which returns its failure, tablePropertiesBlob throws. The exception is
    // caught here by hand because the message, which has to name the table, is checked too.
    try {
        (void)tablePropertiesBlob(TableDef{"Orders", {notes}});
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("table 'Orders'"), std::string::npos) << error.what();
    }
    // Just short enough: 32763 characters are 65526 bytes, with the entry's
    // 8 the most an entry's length holds (65535) but one byte.
    notes.validationRule = std::string(32763, 'x');
    // One more character would make 32764 * 2 + 8 = 65536, one past the 16-bit limit. As each
    // character here adds two bytes, 65534 is the largest length such a text can reach.
    EXPECT_FALSE(tablePropertiesBlob(TableDef{"Orders", {notes}}).empty());
}

// ---- The blobs of the files Access made ----------------------------------

// A stored blob as blocks, every entry kept, and its name list (a test's
// reading: the layout only, no checks beyond staying inside the blob).
struct StoredBlob {
    std::vector<PropertyBlock> blocks;
    // In the order of the name chunk, since entries refer to names by their position. Names that
    // no entry uses are kept, because leaving them out would shift positions and change the bytes
    // written.
    std::vector<std::string> names;
};

std::optional<StoredBlob> blocksOf(const std::string& blob)
{
    // Comparing four bytes takes in the literal's closing zero, which is the signature's fourth
    // byte. The size is tested first so that the comparison stays inside short blobs.
    if (blob.size() < 4 || std::memcmp(blob.data(), "MR2", 4) != 0)
        return std::nullopt;
    std::vector<std::string> names;
    std::vector<PropertyBlock> blocks;
    auto utf8 = [](const std::string& ucs2) {
        std::string out;
        // Goes by whole 16-bit units, so a single byte left over at the end is ignored.
        for (std::size_t i = 0; i + 1 < ucs2.size(); i += 2) {
            const char32_t c = le16At(ucs2, i);
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                // For example ö, 0xF6: the upper bits 0xF6 >> 6 = 3 give 0xC3, the lower six bits
                // 0x36 give 0xB6.
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    };
    std::size_t at = 4;
    while (at + 6 <= blob.size()) {
        const std::size_t length = le32At(blob, at);
        const std::uint16_t type = le16At(blob, at + 4);
        // A chunk shorter than its own header is rejected because the walk couldn't move past it
        // properly; a length of 0 would repeat the same chunk forever.
        if (length < 6 || at + length > blob.size())
            return std::nullopt;
        const std::size_t end = at + length;
        std::size_t p = at + 6;
        if (type == 0x80) {
            // Each name is a two-byte length in bytes followed by the text, one directly after the
            // other up to the chunk's end.
            while (p + 2 <= end) {
                const std::size_t n = le16At(blob, p);
                names.push_back(utf8(blob.substr(p + 2, n)));
                p += 2 + n;
            }
        } else {
            // The block header opens with a four-byte length, which is skipped here. For "Qty" the
            // name's length 6 is at p + 4, the name at p + 6, and the entries start at p + 12.
            const std::size_t nameLength = le16At(blob, p + 4);
            PropertyBlock block{utf8(blob.substr(p + 6, nameLength)), type == 0, {}};
            p += 6 + nameLength;
            while (p + 8 <= end) {
                const std::size_t entry = le16At(blob, p);
                const std::size_t index = le16At(blob, p + 4);
                // An index is valid only for a name already read, so the name chunk has to come
                // before the blocks that use it. An entry shorter than its eight-byte header would
                // keep the loop from advancing.
                if (index >= names.size() || entry < 8)
                    return std::nullopt;
                // The header holds the entry's length at 0, the ddl flag at 2, the type at 3, the
                // name's index at 4 and the value's length at 6. The value stays as raw bytes, so
                // writing it again can't change it.
                block.properties.push_back({names[index], static_cast<std::uint8_t>(blob[p + 3]),
                                            blob.substr(p + 8, le16At(blob, p + 6)), blob[p + 2] != 0});
                p += entry;
            }
            blocks.push_back(std::move(block));
        }
        at = end;
    }
    return StoredBlob{std::move(blocks), std::move(names)};
}

// The name and LvProp of every row of MSysObjects (tables, queries, the
// database's own MSysDb, Access's objects).
struct ObjectBlob {
    std::string name;
    std::string properties;
};

std::vector<ObjectBlob> objectBlobs(const kelvara::schema::jet::OpenDatabase& database)
{
    constexpr unsigned long kMSysObjectsPage = 2;
    kelvara::schema::jet::TableScan scan(database.mdb, kMSysObjectsPage, "MSysObjects");
    const MdbColumn* name = scan.column("Name");
    const MdbColumn* properties = scan.column("LvProp");
    std::vector<ObjectBlob> blobs;
    while (scan.next()) {
        const auto text = kelvara::schema::jet::textValue(database.mdb, name);
        const auto blob = kelvara::schema::jet::readLongValue(database.mdb, properties, 1 << 20);
        // Rows without a name or without stored property bytes are passed over, so the callers see
        // only rows that have something to compare.
        if (text && blob.bytes)
            blobs.push_back({*text, *blob.bytes});
    }
    return blobs;
}

TEST(DatabaseProperties, AreTheBlobOfANewAccess2000Database)
{
    KW_TESTDATA_GTEST(path, "emptyV2000.mdb");
    const auto database = kelvara::schema::jet::openDatabase(path);
    std::optional<std::string> stored;
    for (const ObjectBlob& row : objectBlobs(*database))
        if (row.name == "MSysDb")
            stored = row.properties;
    // Stops here if there is no MSysDb row with properties, since the comparison below
    // dereferences the optional.
    ASSERT_TRUE(stored);
    EXPECT_EQ(databasePropertiesBlob(), *stored);
}

class SharedBlobs : public ::testing::TestWithParam<const char*> {};

TEST_P(SharedBlobs, AccessBlobsAreWrittenAgainByteForByte)
{
    KW_TESTDATA_GTEST(path, GetParam());
    const auto database = kelvara::schema::jet::openDatabase(path);
    const kelvara::schema::Snapshot snapshot = kelvara::schema::readSnapshot(path);

    // Only sameAgain and sameFromSchema are backed by failures when a blob differs.
    // sameWithoutNames is merely counted and printed.
    std::size_t blobs = 0, sameAgain = 0, sameWithoutNames = 0, fromSchema = 0, sameFromSchema = 0;
    for (const ObjectBlob& row : objectBlobs(*database)) {
        const auto stored = blocksOf(row.properties);
        if (!stored)
            continue;
        ++blobs;
        // Every property the blob holds, written again with the blob's name
        // list (which keeps names no longer used): the same bytes.
        const std::string again = propertyBlob(stored->blocks, stored->names).bytes;
        if (again == row.properties) {
            ++sameAgain;
        } else {
            // Finds the first differing byte for the message. If one blob is just the beginning of
            // the other, this ends at the shorter one's size.
            std::size_t at = 0;
            while (at < again.size() && at < row.properties.size() && again[at] == row.properties[at])
                ++at;
            ADD_FAILURE() << GetParam() << ": the blob of '" << row.name << "' is not written again as stored: "
                          << again.size() << " bytes for " << row.properties.size() << ", the first difference at "
                          << at;
        }
        // A mismatch is no failure here: without the stored list, names that no entry uses can't
        // be written again, and the order of the names may differ.
        if (propertyBlob(stored->blocks).bytes == row.properties)
            ++sameWithoutNames;

        // From the schema: where the blob holds just the properties the
        // schema carries, and only set ones, the same blocks and bytes.
        const TableDef* table = snapshot.findTableDef(row.name);
        // Rows that aren't tables, such as queries or MSysDb, have no table definition in the
        // snapshot and end here, as do tables that couldn't be read.
        if (!table || table->readFailed())
            continue;
        // Falls to false at the first property the schema's blob wouldn't hold: one of the object
        // itself, one without the ddl flag, one whose value is a single zero byte, or one with
        // another name.
        bool onlySchemaProperties = true;
        for (const PropertyBlock& block : stored->blocks)
            for (const Property& property : block.properties)
                onlySchemaProperties = onlySchemaProperties && !block.objectBlock && property.ddl &&
                                       property.value != std::string(1, '\0') &&
                                       (property.name == "DefaultValue" || property.name == "Required" ||
                                        property.name == "ValidationText" || property.name == "ValidationRule" ||
                                        property.name == "AllowZeroLength");
        if (!onlySchemaProperties)
            continue;
        ++fromSchema;
        const std::vector<PropertyBlock> ours = tablePropertyBlocks(*table);
        // The blocks are compared before the bytes, so the properties, their order and their types
        // have to agree too. The stored name list is passed along because ours would lack its
        // unused names.
        if (ours == stored->blocks && propertyBlob(ours, stored->names).bytes == row.properties)
            ++sameFromSchema;
        else
            ADD_FAILURE() << GetParam() << ": the blob of '" << row.name
                          << "' holds only properties the schema carries, and the schema's blob differs";
    }
    std::cout << GetParam() << ": " << sameAgain << " of " << blobs
              << " blobs written again byte for byte with their name lists, " << sameWithoutNames
              << " without them; " << sameFromSchema << " of " << fromSchema
              << " holding only the schema's properties equal to the blob made from the schema\n";
    // Without this, a file in which no blob could be parsed would pass with nothing compared.
    EXPECT_GT(blobs, 0u) << "no blob was read, none compared";
}

// The generator turns each file name into a test name, since GoogleTest allows only letters,
// digits and underscores there and the dot would be refused.
INSTANTIATE_TEST_SUITE_P(SharedDatabases, SharedBlobs,
                         ::testing::Values("emptyV2000.mdb", "emptyV2003.mdb", "edgecases.mdb", "test2V2000.mdb", "compIndexTestV2000.mdb",
                                           "testIndexPropertiesV2000.mdb", "fixedTextTestV2000.mdb",
                                           "queryTestV2000.mdb", "relations.mdb", "linkee.mdb"),
                         [](const auto& info) { return kelvara::testing::testNameOf(info.param); });

} // namespace
