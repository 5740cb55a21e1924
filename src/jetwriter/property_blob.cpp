// The layout of a Jet 4 property blob, as the shared files Access made hold
// it (mdbtools src/libmdb/props.c and Jackcess impl/PropertyMaps.java read
// the same): the tag "MR2\0", then chunks of (length 4, type 2, body), every
// number little-endian. The name chunk (type 0x80) lists names as (length 2,
// UCS-2 bytes). A value chunk starts with its block's own header (length 4
// = 6 + name bytes, name length 2, name) and holds one entry per property:
// length 2 (8 + value bytes), DDL flag 1, value type 1, name index 2, value
// length 2, value.
#include "jetwriter/property_blob.h"

#include "jetwriter/jet4_format.h"
#include "jetwriter/jet4_text.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kelvara::jetwriter {

namespace {

// The explicit length keeps the NUL in the tag; a view made from the literal alone would stop
// before it.
constexpr std::string_view kTag{"MR2\0", 4};
constexpr std::uint16_t kNameChunk = 0x80;
constexpr std::uint16_t kObjectChunk = 0x00;
constexpr std::uint16_t kFieldChunk = 0x01;
constexpr std::size_t kChunkHeader = 6;
constexpr std::size_t kBlockHeader = 6;
constexpr std::size_t kEntryHeader = 8;
// Entry lengths are stored in 16 bits, so an entry with its 8-byte header ends at 65535 bytes and
// its value at 65527.
constexpr std::size_t kLargestEntry = std::numeric_limits<std::uint16_t>::max();

void append16(std::string& out, std::uint16_t v)
{
    unsigned char bytes[2];
    put16(bytes, v);
    out.append(reinterpret_cast<const char*>(bytes), 2);
}

void append32(std::string& out, std::uint32_t v)
{
    unsigned char bytes[4];
    put32(bytes, v);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

std::string nameBytes(std::string_view name)
{
    return ucs2Bytes(utf16FromUtf8(name));
}

// A chunk: its length (header included), its type, its body.
void appendChunk(std::string& out, std::uint16_t type, const std::string& body)
{
    append32(out, static_cast<std::uint32_t>(kChunkHeader + body.size()));
    append16(out, type);
    out += body;
}

// The name list that all blocks of one blob share. Entries store a name's position here, so names
// are added at the end and never moved or removed.
struct PropertyNames {
    std::vector<std::string> names;

    // Gives the position of the name, adding it when it is new. The position is cut to 16 bits
    // without a check here; propertyBlob counts the names afterwards and drops the blob when there
    // are too many.
    std::uint16_t indexOf(const std::string& name)
    {
        const auto found = std::find(names.begin(), names.end(), name);
        if (found != names.end())
            return static_cast<std::uint16_t>(found - names.begin());
        names.push_back(name);
        return static_cast<std::uint16_t>(names.size() - 1);
    }
};

// Thrown while a blob is built and caught in propertyBlob, which turns it into the blob's failure.
struct BlobError {
    std::string why;
};

// Besides giving the block's bytes this adds its property names to `names`, so the name list is
// complete only after the last block has been through here.
std::string blockBody(const PropertyBlock& block, PropertyNames& names)
{
    const std::string name = nameBytes(block.name);
    if (name.size() > kLargestEntry)
        throw BlobError{"the name of property block '" + block.name + "' is too long"};
    std::string body;
    // The length counts its own four bytes and the name length field: for the field name "Id", 4
    // bytes in UCS-2, it is 6 + 4 = 10.
    append32(body, static_cast<std::uint32_t>(kBlockHeader + name.size()));
    append16(body, static_cast<std::uint16_t>(name.size()));
    body += name;
    for (const Property& property : block.properties) {
        if (kEntryHeader + property.value.size() > kLargestEntry)
            throw BlobError{"the value of property '" + property.name + "' of " +
                            (block.objectBlock ? std::string("the object") : "field '" + block.name + "'") + " holds " +
                            std::to_string(property.value.size()) + " bytes, more than a property holds (" +
                            std::to_string(kLargestEntry - kEntryHeader) + ")"};
        // A Long value of 4 bytes gives an entry length of 12 here and a value length of 4 below.
        append16(body, static_cast<std::uint16_t>(kEntryHeader + property.value.size()));
        body += static_cast<char>(property.ddl ? 1 : 0);
        body += static_cast<char>(property.type);
        append16(body, names.indexOf(property.name));
        append16(body, static_cast<std::uint16_t>(property.value.size()));
        body += property.value;
    }
    return body;
}

// Lowest byte first. `bytes` must not pass 4, the width of `value`, as a shift by 32 or more bits
// is undefined.
std::string littleEndian(std::uint32_t value, std::size_t bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

Property textProperty(std::string name, std::string_view utf8, std::uint8_t type, bool ddl)
{
    return {std::move(name), type, ucs2Bytes(utf16FromUtf8(utf8)), ddl};
}

Property booleanProperty(std::string name, bool value, bool ddl)
{
    // false is one NUL byte, so the count constructor is needed: a string made from the literal
    // "\0" would be empty.
    return {std::move(name), kPropertyBoolean, std::string(1, value ? '\xFF' : '\0'), ddl};
}

Property byteProperty(std::string name, std::uint8_t value, bool ddl)
{
    return {std::move(name), kPropertyByte, littleEndian(value, 1), ddl};
}

Property integerProperty(std::string name, std::int16_t value, bool ddl)
{
    // The cast keeps the bit pattern of a negative number: -2 becomes 0xFFFE and is stored as FE
    // FF.
    return {std::move(name), kPropertyInteger, littleEndian(static_cast<std::uint16_t>(value), 2), ddl};
}

Property longProperty(std::string name, std::int32_t value, bool ddl)
{
    return {std::move(name), kPropertyLong, littleEndian(static_cast<std::uint32_t>(value), 4), ddl};
}

PropertyBlob propertyBlob(const std::vector<PropertyBlock>& blocks, const std::vector<std::string>& listedNames)
{
    PropertyBlob blob;
    // Listed names take the first positions; a property already listed gets its old position and a
    // new one follows them.
    PropertyNames names{listedNames};
    // The value chunks stand after the name chunk in the blob but are built first, because
    // building them is what fills the name list.
    std::string chunks;
    try {
        for (const PropertyBlock& block : blocks)
            if (!block.properties.empty())
                appendChunk(chunks, block.objectBlock ? kObjectChunk : kFieldChunk, blockBody(block, names));
        // Listed names alone make no blob: without a property the bytes stay empty and no failure
        // is set.
        if (chunks.empty())
            return blob;
        // With 65535 names the highest position is 65534, so past this check no position given by
        // indexOf was cut.
        if (names.names.size() > kLargestEntry)
            throw BlobError{"the blob would name " + std::to_string(names.names.size()) + " properties, more than it holds"};
        std::string nameList;
        for (const std::string& name : names.names) {
            const std::string bytes = nameBytes(name);
            if (bytes.size() > kLargestEntry)
                throw BlobError{"the property name '" + name.substr(0, 40) + "...' is too long"};
            append16(nameList, static_cast<std::uint16_t>(bytes.size()));
            nameList += bytes;
        }
        blob.bytes = std::string(kTag);
        appendChunk(blob.bytes, kNameChunk, nameList);
        blob.bytes += chunks;
    } catch (const BlobError& error) {
        blob.bytes.clear();
        blob.failure = {support::FailureKind::NotHeld, error.why};
    }
    return blob;
}

std::vector<Property> fieldProperties(const schema::Field& field)
{
    // The order of these steps is the order of the entries.
    std::vector<Property> properties;
    if (!field.defaultValue.empty())
        properties.push_back(textProperty("DefaultValue", field.defaultValue, kPropertyMemo));
    if (field.required)
        properties.push_back(booleanProperty("Required", true));
    if (!field.validationText.empty())
        properties.push_back(textProperty("ValidationText", field.validationText));
    if (!field.validationRule.empty())
        properties.push_back(textProperty("ValidationRule", field.validationRule));
    if (field.allowZeroLength)
        properties.push_back(booleanProperty("AllowZeroLength", true));
    return properties;
}

std::vector<PropertyBlock> tablePropertyBlocks(const schema::TableDef& table)
{
    std::vector<PropertyBlock> blocks;
    // The table's own rule, in the block of the object itself (no name).
    std::vector<Property> own;
    if (!table.validationText.empty())
        own.push_back(textProperty("ValidationText", table.validationText));
    if (!table.validationRule.empty())
        own.push_back(textProperty("ValidationRule", table.validationRule));
    // Put before the fields, so a table with both texts gives ValidationText position 0 and
    // ValidationRule position 1.
    if (!own.empty())
        blocks.push_back({"", true, std::move(own)});
    for (const schema::Field& field : table.fields) {
        std::vector<Property> properties = fieldProperties(field);
        if (!properties.empty())
            blocks.push_back({field.name, false, std::move(properties)});
    }
    return blocks;
}

std::string tablePropertiesBlob(const schema::TableDef& table)
{
    PropertyBlob blob = propertyBlob(tablePropertyBlocks(table));
    if (blob.failure)
        throw std::invalid_argument("table '" + table.name + "': " + blob.failure->message);
    // blob.bytes is a member, so without the move it would be copied.
    return std::move(blob.bytes);
}

std::string databasePropertiesBlob()
{
    // The values of Access 2000's new database (its build 6620).
    constexpr std::int32_t kAccess2000Build = 6620;
    return propertyBlob({{"", true,
                          {textProperty("AccessVersion", "08.50", kPropertyText, false),
                           longProperty("Build", kAccess2000Build, false)}}})
        .bytes;
}

} // namespace kelvara::jetwriter
