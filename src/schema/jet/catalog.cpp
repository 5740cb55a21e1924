/*
 * Reads the rows of MSysObjects into CatalogRow values, and opens other system tables through the
 * rows found that way. readCatalog makes one pass: it keeps tables, links and queries, and
 * compares their parents only afterwards, when the id of the Tables container is known. Trouble
 * with a single row becomes a sentence in the caller's damage list or in the row itself, while a
 * catalog that can't be scanned or lacks a required column throws. scanSystemTable needs the
 * vector readCatalog returned, since the row's id gives the page of the table's definition.
 */
#include "schema/jet/catalog.h"

#include "schema/file_paths.h"
#include "schema/jet/jet_schema.h"
#include "schema/jet/row_values.h"
#include "support/text_coding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace kelvara::schema::jet {
namespace {

// Counted in characters, not bytes: 64 two-byte letters take 128 bytes and still pass.
constexpr std::size_t kMaxNameCharacters = 64;

// The bytes a Jet name can't hold: control characters and . ! ` [ ].
constexpr auto kRefusedInNames = [] {
    std::array<bool, 256> refused{};
    for (int c = 0; c < 0x20; ++c)
        refused[c] = true;
    for (unsigned char c : {'.', '!', '`', '[', ']'})
        refused[c] = true;
    return refused;
}();

// MSysObjects.Type codes: the engine's own (1 to 8) and the Access
// documents kept beside them (forms, reports, macros, modules, ...), which
// have the high bit set.
bool isKnownType(std::int64_t type)
{
    // Both ranges are inclusive. As signed 16-bit numbers the second runs from 0x8000 to 0x8010; a
    // type of 0 or 9 falls in neither.
    return (type >= 1 && type <= 8) || (type >= -32768 && type <= -32752);
}

// Narrower than isKnownType: a row that passes that test but not this one, such as a container, is
// skipped by readCatalog without a damage message.
bool isListedType(std::int64_t type)
{
    return type == kJetTable || type == kJetOdbcLinkedTable || type == kJetQuery || type == kJetLinkedTable;
}

std::string describedRow(std::int64_t id, std::string_view name)
{
    std::string text = "the catalog's row for object " + std::to_string(id);
    if (!name.empty()) {
        text += ' ';
        text += quoted(std::string(name));
    }
    return text;
}

// Whether the eight bytes at p are ASCII that a name may hold, tested as
// one word: no byte above 0x7F, none below 0x20, none of . ! ` [ ]. (The
// tests are exact for ASCII; a name that fails them is checked byte by
// byte.)
bool isPlainAscii(const char* p)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    std::uint64_t w;
    // Copied because p need not be aligned for a 64-bit load. Byte order is no concern, as all
    // eight bytes are tested alike.
    std::memcpy(&w, p, 8);
    if (w & kHighs)
        return false;
    // Subtracting n sets the high bit of a smaller byte: 0x1F - 0x20 gives 0xFF, but 0x41 - 0x20
    // gives 0x21. A borrow into the next byte can only start at a byte that is itself below n, so
    // the answer for the whole word stays right.
    const auto hasByteBelow = [&](std::uint64_t x, std::uint64_t n) { return ((x - kOnes * n) & ~x & kHighs) != 0; };
    // The XOR turns a byte equal to c into zero, the one value below 1.
    const auto hasByte = [&](unsigned char c) { return hasByteBelow(w ^ (kOnes * c), 1); };
    return !hasByteBelow(w, 0x20) && !hasByte('.') && !hasByte('!') && !hasByte('`') && !hasByte('[') &&
           !hasByte(']');
}

} // namespace

// Returns the end of a sentence whose subject the caller supplies. The first defect found is the
// one reported, so a refused character hides a leading space or excessive length.
std::string jetNameDefect(std::string_view name)
{
    if (name.empty())
        return "is empty";
    std::size_t characters = 0;
    std::size_t i = 0;
    // Stops at the first word that fails or when fewer than eight bytes are left; the byte loop
    // goes on from there. A plain name of 20 bytes takes two words here and leaves four bytes.
    for (; i + 8 <= name.size() && isPlainAscii(name.data() + i); i += 8)
        characters += 8;
    for (unsigned char c : name.substr(i)) {
        if (kRefusedInNames[c])
            return c < 0x20 ? std::string("holds a control character")
                            : std::string("holds the character ") + static_cast<char>(c);
        characters += !support::isUtf8Continuation(static_cast<char>(c));
    }
    if (name.front() == ' ')
        return "starts with a space";
    if (characters > kMaxNameCharacters)
        return "is longer than 64 characters";
    return {};
}

std::vector<CatalogRow> readCatalog(MdbHandle* mdb, std::vector<std::string>& damage, bool withProperties,
                                    PageFile* pages, std::int64_t propertiesOnlyOf)
{
    // The catalog can't be looked up in itself, so its definition page is given as a fixed number.
    TableScan scan(mdb, 2, "MSysObjects");
    if (!scan.ok())
        throw JetReadError(ReaderFailure::NotJetDatabase, "the catalog MSysObjects can't be read");
    const MdbColumn* id = scan.column("Id");
    const MdbColumn* parentId = scan.column("ParentId");
    const MdbColumn* name = scan.column("Name");
    const MdbColumn* type = scan.column("Type");
    const MdbColumn* flags = scan.column("Flags");
    const MdbColumn* database = scan.column("Database");
    const MdbColumn* foreignName = scan.column("ForeignName");
    const MdbColumn* connect = scan.column("Connect");
    const MdbColumn* lvProp = scan.column("LvProp");
    if (!id || !name || !type)
        throw JetReadError(ReaderFailure::NotJetDatabase, "the catalog MSysObjects lacks its columns");

    std::vector<CatalogRow> all;
    // -1 means not seen yet. The container's row may come after those of the tables it holds,
    // which is why parents wait until the scan is over.
    std::int64_t tablesContainer = -1;
    while (scan.next()) {
        CatalogRow row;
        const auto rawType = integerValue(mdb, type);
        row.name = textValue(mdb, name).value_or("");
        row.id = integerValue(mdb, id).value_or(0);
        row.parentId = integerValue(mdb, parentId).value_or(0);
        // Tested on the 64-bit value, before the cast to int, so that narrowing can't turn a large
        // number into a valid code.
        if (!rawType || !isKnownType(*rawType)) {
            damage.push_back(describedRow(row.id, row.name) + " has an unknown type (" +
                             (rawType ? std::to_string(*rawType) : std::string("none")) + "); it is left out");
            continue;
        }
        row.type = static_cast<int>(*rawType);
        // A container is not a listed type, so its id must be noted before the next test drops the
        // row.
        if (row.type == kJetContainer && row.name == "Tables")
            tablesContainer = row.id;
        if (!isListedType(row.type))
            continue;
        if (row.name.empty()) {
            damage.push_back(describedRow(row.id, {}) + " has no name; it is left out");
            continue;
        }
        row.flags = integerValue(mdb, flags).value_or(0);
        if (row.type == kJetLinkedTable || row.type == kJetOdbcLinkedTable) {
            row.database = textValue(mdb, database).value_or("");
            row.foreignName = textValue(mdb, foreignName).value_or("");
            row.connect = textValue(mdb, connect).value_or("");
        }
        if (withProperties && (row.type == kJetTable || row.type == kJetOdbcLinkedTable) &&
            (propertiesOnlyOf == 0 || row.id == propertiesOnlyOf)) {
            // A blob that can't be read doesn't cost the table its row: the reason stays with the
            // row, in propertiesDamage, and a blob that is absent leaves properties empty.
            LongValueRead properties = readLongValue(mdb, lvProp, kMaxSystemLongValue, pages);
            if (properties.damage.empty())
                row.properties = properties.bytes.value_or("");
            else
                row.propertiesDamage = std::move(properties.damage);
        }
        // The row is kept even with such a name; the message only tells of it. System objects are
        // exempt.
        if (const std::string defect = jetNameDefect(row.name); !defect.empty() && !row.isSystem())
            damage.push_back("the name of object " + std::to_string(row.id) + " " + quoted(row.name) + " " + defect);
        all.push_back(std::move(row));
    }
    damage.insert(damage.end(), scan.damage().begin(), scan.damage().end());
    // With no container there is no id to compare with, so one message stands in for one about
    // each row.
    if (tablesContainer == -1) {
        damage.push_back("the catalog has no Tables container");
    } else {
        for (const auto& row : all)
            if (row.parentId != tablesContainer)
                damage.push_back(describedRow(row.id, row.name) + " lies outside the Tables container; it is listed all the same");
    }
    return all;
}

// The name must match exactly, case included. The pointer leads into catalog and is good only
// while that vector is unchanged.
const CatalogRow* systemTable(const std::vector<CatalogRow>& catalog, std::string_view name)
{
    for (const auto& row : catalog)
        if (row.type == kJetTable && row.name == name)
            return &row;
    return nullptr;
}

// A table without a catalog row gives null and no message; a message is added only when the row
// exists and its scan can't start.
std::unique_ptr<TableScan> scanSystemTable(MdbHandle* mdb, const std::vector<CatalogRow>& catalog, const char* name,
                                           std::string_view holds, std::vector<std::string>& damage)
{
    const CatalogRow* row = systemTable(catalog, name);
    if (!row)
        return nullptr;
    auto scan = std::make_unique<TableScan>(mdb, row->tdefPage(), name);
    if (!scan->ok()) {
        damage.push_back(std::string(name) + ", which " + std::string(holds) + ", can't be read");
        return nullptr;
    }
    return scan;
}

} // namespace kelvara::schema::jet
