/*
 * Turns a table's property blob into a map from block name to FieldProperties.
 * parseFieldProperties hands the blob to parseBlob, which walks length-prefixed chunks: a name
 * list fills a vector of Property values, and the blocks after it refer to that vector by index. A
 * block can therefore be resolved only through a list that came before it. Damage ends the loop it
 * is found in and clears a flag, while what was already read stays in the map.
 */
#include "schema/jet/properties.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvara::schema::jet {

namespace {

// The properties taken from the blob, by the name the list gives them.
enum class Property {
    Other,
    ResultType,
    Expression,
    Required,
    AllowZeroLength,
    DefaultValue,
    ValidationRule,
    ValidationText
};

// Names outside the table become Other rather than being dropped, because the caller stores one
// Property per listed name and blocks count positions in that list.
Property propertyNamed(std::string_view name)
{
    static constexpr std::pair<std::string_view, Property> kNames[] = {
        {"ResultType", Property::ResultType},         {"Expression", Property::Expression},
        {"Required", Property::Required},
        {"AllowZeroLength", Property::AllowZeroLength}, {"DefaultValue", Property::DefaultValue},
        {"ValidationRule", Property::ValidationRule}, {"ValidationText", Property::ValidationText},
    };
    for (const auto& [text, property] : kNames)
        if (name == text)
            return property;
    return Property::Other;
}

// Parses blob into result; false when it is damaged somewhere.
bool parseBlob(MdbHandle* mdb, const std::string& blob, FieldPropertiesByName& result)
{
    bool whole = true;
    const auto* data = reinterpret_cast<const unsigned char*>(blob.data());
    const std::size_t size = blob.size();
    if (size == 0)
        return true;
    // Four bytes are compared, so the zero that ends each literal must be in the blob as well.
    if (size < 4 || (std::memcmp(data, "KKD", 4) != 0 && std::memcmp(data, "MR2", 4) != 0))
        return false;
    // Declared outside the chunk loop because the list arrives in one chunk and is used by later
    // ones.
    std::vector<Property> names;
    std::size_t pos = 4;
    // Fewer than 6 bytes left over can't hold a chunk header; they end the walk without counting
    // as damage.
    while (pos + 6 <= size) {
        const auto chunkLength = static_cast<std::uint32_t>(le32(data + pos));
        const int chunkType = static_cast<std::uint16_t>(le16(data + pos + 4));
        // A length under 6 wouldn't cover its own header, and 0 would keep pos in place for good.
        // With no usable length the next chunk can't be found, so the walk ends here.
        if (chunkLength < 6 || chunkLength > size - pos) {
            whole = false;
            break;
        }
        const std::size_t end = pos + chunkLength;
        std::size_t p = pos + 6;
        if (chunkType == 0x80) {
            // A later list replaces the earlier one, so indexes start again from 0.
            names.clear();
            while (p + 2 <= end) {
                const std::size_t n = static_cast<std::uint16_t>(le16(data + p));
                p += 2;
                if (n > end - p) {
                    whole = false;
                    // Leaves only the name loop: the chunk's own length was good, so the walk goes
                    // on with the next chunk.
                    break;
                }
                names.push_back(propertyNamed(fileText(mdb, reinterpret_cast<const char*>(data + p), n)));
                p += n;
            }
        } else if (chunkType <= 2 && p + 6 <= end) {
            // Block header: length 4, name length 2, name.
            const std::size_t nameLength = static_cast<std::uint16_t>(le16(data + p + 4));
            p += 6;
            if (nameLength > end - p) {
                whole = false;
                break;
            }
            // Creates the entry even when the block holds no properties; a second block of the
            // same name adds to the first.
            FieldProperties& props =
                result[fileText(mdb, reinterpret_cast<const char*>(data + p), nameLength)];
            p += nameLength;
            while (p + 8 <= end) {
                const std::size_t entryLength = static_cast<std::uint16_t>(le16(data + p));
                const int valueType = data[p + 3];
                const std::size_t nameIndex = static_cast<std::uint16_t>(le16(data + p + 4));
                const std::size_t valueLength = static_cast<std::uint16_t>(le16(data + p + 6));
                // The test for 8 comes first so that entryLength - 8 can't wrap. A one-byte value
                // has entryLength 9 and valueLength 1: it lies at p + 8, and the next entry starts
                // at p + 9.
                if (entryLength < 8 || entryLength > end - p || valueLength > entryLength - 8) {
                    whole = false;
                    break;
                }
                const unsigned char* value = data + p + 8;
                // Moved on before the index is checked, so that the continue below goes to the
                // next entry instead of repeating this one.
                p += entryLength;
                if (nameIndex >= names.size())
                    continue;
                const Property name = names[nameIndex];
                const bool isText = valueType == MDB_TEXT || valueType == MDB_MEMO;
                auto text = [&] { return fileText(mdb, reinterpret_cast<const char*>(value), valueLength); };
                // A value counts only when its stored type fits the property; otherwise the field
                // keeps its default.
                if (valueType == MDB_BYTE && valueLength >= 1 && name == Property::ResultType) {
                    props.resultType = value[0];
                } else if (valueType == MDB_BOOL && valueLength >= 1) {
                    if (name == Property::Required)
                        props.required = value[0] != 0;
                    else if (name == Property::AllowZeroLength)
                        props.allowZeroLength = value[0] != 0;
                } else if (isText && name == Property::DefaultValue) {
                    props.defaultValue = text();
                } else if (isText && name == Property::ValidationRule) {
                    props.validationRule = text();
                } else if (isText && name == Property::ValidationText) {
                    props.validationText = text();
                } else if (isText && name == Property::Expression) {
                    props.expression = text();
                }
            }
        }
        // Goes by the chunk's stated length, not by p, which may have stopped early.
        pos = end;
    }
    return whole;
}

} // namespace

FieldPropertiesByName parseFieldProperties(MdbHandle* mdb, const std::string& blob, bool* complete)
{
    FieldPropertiesByName result;
    const bool whole = parseBlob(mdb, blob, result);
    if (complete)
        *complete = whole;
    return result;
}

} // namespace kelvara::schema::jet
