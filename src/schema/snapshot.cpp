/*
 * Compares and orders object names without regard to case, looks up a snapshot's members by name,
 * and words the messages for failed lookups and for damage. Names are walked one code point at a
 * time and folded before they are compared; the ordering repeats foldCase's ASCII rule inline to
 * skip decoding. The find methods return null when nothing matches, while tableDef and queryDef
 * build on them and throw SchemaError.
 */
#include "schema/snapshot.h"

#include "support/text_coding.h"

namespace kelvara::schema {
namespace {

using support::nextCodePoint;

char32_t foldCase(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    // 0xD7 is the multiplication sign: it has no lower case, and adding 32 would make it equal to
    // the division sign, 0xF7.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) // Latin-1 capitals
        return c + 32;
    if (c >= 0x100 && c <= 0x17F && c % 2 == 0 && c != 0x130) // Latin Extended-A pairs
        return c + 1;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) // Greek capitals
        return c + 32;
    if (c >= 0x410 && c <= 0x42F) // Cyrillic capitals
        return c + 32;
    return c;
}

// A linear scan in stored order, so the first of several matching names wins. The pointer leads
// into the vector itself and holds only until that vector changes or goes away.
template <typename Item>
const Item* findByName(const std::vector<Item>& items, std::string_view name)
{
    for (const auto& item : items)
        if (sameObjectName(item.name, name))
            return &item;
    return nullptr;
}

} // namespace

bool sameObjectName(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (foldCase(nextCodePoint(a, i)) != foldCase(nextCodePoint(b, j)))
            return false;
    // Both names must be used up: "Order" against "Orders" leaves the loop with one letter over
    // and is no match.
    return i == a.size() && j == b.size();
}

bool objectNameLess(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // An ASCII byte is its own character: compared without decoding.
        const auto p = static_cast<unsigned char>(a[i]);
        const auto q = static_cast<unsigned char>(b[j]);
        // Both paths must fold ASCII alike, or the order would depend on which one a pair took.
        // Since capitals fold to lower case, "A_" comes before "AB": 0x5F is less than 0x62.
        if (p < 0x80 && q < 0x80) {
            const char32_t x = p >= 'A' && p <= 'Z' ? p + 32 : p;
            const char32_t y = q >= 'A' && q <= 'Z' ? q + 32 : q;
            if (x != y)
                return x < y;
            ++i;
            ++j;
            continue;
        }
        const char32_t x = foldCase(nextCodePoint(a, i));
        const char32_t y = foldCase(nextCodePoint(b, j));
        if (x != y)
            return x < y;
    }
    // A name that is the beginning of the other comes first; equal names give false both ways, as
    // a sort needs.
    return i == a.size() && j < b.size();
}

std::string itemNotFoundDescription(std::string_view kind, std::string_view name)
{
    return "Item not found in this collection: " + std::string(kind) + " '" + std::string(name) + "'.";
}

std::string damageMessage(const Snapshot& snapshot, std::size_t maxNotes)
{
    std::string text = "The file '" + snapshot.name + "' is damaged:";
    for (std::size_t i = 0; i < snapshot.damage.size() && i < maxNotes; ++i)
        text += "\n" + snapshot.damage[i];
    // The test also keeps the unsigned subtraction from wrapping. With 15 notes and a limit of 12
    // the last line says "(and 3 more)".
    if (snapshot.damage.size() > maxNotes)
        text += "\n(and " + std::to_string(snapshot.damage.size() - maxNotes) + " more)";
    return text;
}

const TableDef* Snapshot::findTableDef(std::string_view tableName) const
{
    return findByName(tables, tableName);
}

const QueryDef* Snapshot::findQueryDef(std::string_view queryName) const
{
    return findByName(queries, queryName);
}

const ObjectEntry* Snapshot::findObject(std::string_view objectName) const
{
    return findByName(objects, objectName);
}

// A table whose reading failed is still found here: callers check readFailed() themselves.
const TableDef& Snapshot::tableDef(std::string_view tableName) const
{
    if (const auto* table = findTableDef(tableName))
        return *table;
    throw SchemaError(itemNotFoundDescription("table", tableName));
}

const QueryDef& Snapshot::queryDef(std::string_view queryName) const
{
    if (const auto* query = findQueryDef(queryName))
        return *query;
    throw SchemaError(itemNotFoundDescription("query", queryName));
}

} // namespace kelvara::schema
