// The property blob of a table (LvProp): each field's block by its name, and
// the table's own block, which has none (its validation rule and text).
#include "schema/jet/properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kelvara::schema::jet;

// Low byte first; bits above the sixteenth are dropped, so 0x12345 is written as 45 23.
void put16(std::string& out, std::size_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::size_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Right for ASCII alone: each character gets a zero high byte. Lengths taken from the result count
// bytes, so "ab" has 4.
std::string utf16(const std::string& ascii)
{
    std::string out;
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// A chunk: its length (with the 6-byte header), its type, its bytes.
std::string chunk(int type, const std::string& body)
{
    std::string out;
    put32(out, body.size() + 6);
    put16(out, static_cast<std::size_t>(type));
    return out + body;
}

// nameIndex is the place of the property's name in the names chunk, counted from 0.
struct Entry {
    std::size_t nameIndex;
    std::string text;
};

std::string block(const std::string& name, const std::vector<Entry>& entries)
{
    std::string body;
    std::string entryBytes;
    for (const Entry& e : entries) {
        const std::string value = utf16(e.text);
        // The 8 is the entry's own header: this length (2), a zero byte, the type (1), the name's
        // index (2) and the value's length (2). "=Date()" gives 14 + 8 = 22.
        put16(entryBytes, value.size() + 8);
        entryBytes += '\0';
        entryBytes += static_cast<char>(MDB_MEMO);
        put16(entryBytes, e.nameIndex);
        put16(entryBytes, value.size());
        entryBytes += value;
    }
    const std::string encodedName = utf16(name);
    // Counts itself (4), the name's length (2), the name and the entries; chunk() then adds its
    // own 6-byte header around them.
    put32(body, 6 + encodedName.size() + entryBytes.size());
    put16(body, encodedName.size());
    return chunk(0, body + encodedName + entryBytes);
}

TEST(FieldProperties, TheBlockWithoutANameIsTheTablesOwn)
{
    std::string names;
    for (const char* name : {"ValidationRule", "ValidationText", "DefaultValue"}) {
        put16(names, utf16(name).size());
        names += utf16(name);
    }
    // The explicit length 4 keeps the NUL after "MR2". The entries' indexes follow the order of
    // the names above: 0 is ValidationRule, 2 is DefaultValue.
    const std::string blob = std::string("MR2\0", 4) + chunk(0x80, names) +
                             block("", {{0, "[Shipped]>=[Ordered]"}, {1, "Ships after it is ordered"}}) +
                             block("Shipped", {{2, "=Date()"}, {0, "<#2100-01-01#"}});
    MdbFile file{};
    file.jet_version = MDB_VER_JET4;
    MdbHandle mdb{};
    mdb.f = &file;
    bool complete = false;
    const FieldPropertiesByName properties = parseFieldProperties(&mdb, blob, &complete);
    EXPECT_TRUE(complete);
    ASSERT_TRUE(properties.contains(""));
    EXPECT_EQ(properties.at("").validationRule, "[Shipped]>=[Ordered]");
    EXPECT_EQ(properties.at("").validationText, "Ships after it is ordered");
    ASSERT_TRUE(properties.contains("Shipped"));
    EXPECT_EQ(properties.at("Shipped").defaultValue, "=Date()");
    EXPECT_EQ(properties.at("Shipped").validationRule, "<#2100-01-01#");
    // This block has no entry with index 1, so the table's own text must not show up here.
    EXPECT_EQ(properties.at("Shipped").validationText, "");
}

} // namespace
