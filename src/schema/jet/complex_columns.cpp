/*
 * Finds where the values of a complex field are kept, and unwraps attached files.
 * readComplexColumns turns MSysComplexColumns into a map from table page and column name to two
 * further tables. findComplexValues looks a field up there, reads the definitions of both tables
 * and sorts the flat table's columns into value fields and ids. attachedFileBytes stands apart: it
 * takes the stored bytes of one attachment, checks their claimed lengths and returns the file
 * without its headers.
 */
#include "schema/jet/complex_columns.h"

#include "schema/file_paths.h"
#include "schema/jet/database_file.h"
#include "schema/jet/row_values.h"
#include "schema/jet/reader_codecs.h"
#include "schema/jet/table_definition.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace kelvara::schema::jet {

ComplexColumns readComplexColumns(MdbHandle* mdb, const std::vector<CatalogRow>& catalog, std::vector<std::string>& damage)
{
    ComplexColumns columns;
    const auto found = scanSystemTable(mdb, catalog, "MSysComplexColumns", "describes the multi-valued fields", damage);
    // Whether the table is absent or unreadable, the map stays empty, and findComplexValues then
    // finds no field in it.
    if (!found)
        return columns;
    TableScan& scan = *found;
    const MdbColumn* name = scan.column("ColumnName");
    const MdbColumn* table = scan.column("ConceptualTableID");
    const MdbColumn* typeTable = scan.column("ComplexTypeObjectID");
    const MdbColumn* flatTable = scan.column("FlatTableID");
    if (!name || !table || !typeTable || !flatTable)
        return columns;
    while (scan.next()) {
        const auto columnName = textValue(mdb, name);
        const auto tablePage = integerValue(mdb, table);
        if (!columnName || !tablePage)
            continue;
        // Object ids are cut to page numbers in the key and in both values, so 0x0100002A is kept
        // as 0x2A, and lookups must cut theirs the same way. A missing table id becomes 0, and a
        // later row for the same column replaces an earlier one.
        columns[{tdefPageOf(*tablePage), *columnName}] =
            ComplexColumn{tdefPageOf(integerValue(mdb, typeTable).value_or(0)),
                          tdefPageOf(integerValue(mdb, flatTable).value_or(0))};
    }
    damage.insert(damage.end(), scan.damage().begin(), scan.damage().end());
    return columns;
}

} // namespace kelvara::schema::jet

namespace kelvara::schema::jet {
namespace {

// The fields of an attachment, as Access names them in its type table.
constexpr std::string_view kAttachmentFields[] = {"FileData", "FileFlags", "FileName", "FileTimeStamp", "FileType", "FileURL"};

bool namedIn(const TableDef& table, const std::string& name)
{
    return std::any_of(table.fields.begin(), table.fields.end(),
                       [&](const Field& f) { return sameObjectName(f.name, name); });
}

// The count is compared as well as the names, so a table with these six fields and a seventh
// doesn't pass. The order of the fields doesn't matter.
bool holdsAttachments(const TableDef& typeTable)
{
    return typeTable.fields.size() == std::size(kAttachmentFields) &&
           std::all_of(std::begin(kAttachmentFields), std::end(kAttachmentFields),
                       [&](std::string_view name) { return namedIn(typeTable, std::string(name)); });
}

const CatalogRow* catalogTable(const OpenDatabase& db, std::int64_t page)
{
    for (const auto& row : db.catalog)
        if (row.type == kJetTable && tdefPageOf(row.id) == page)
            return &row;
    return nullptr;
}

// Takes the highest byte first, so the bytes 2A 01 00 00 give 0x12A, or 298. Nothing is checked
// here: the caller makes sure that four bytes follow at.
std::uint32_t le32At(std::string_view bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// Inflates a zlib stream that must hold exactly `want` bytes, to its end
// (where its checksum is checked).
std::optional<std::string> inflated(std::string_view compressed, std::size_t want, std::string& damage)
{
    const ReaderCodecs* codecs = nullptr;
    try {
        // A missing library is turned into a damage text here, so it fails this one value instead
        // of ending the caller's work with an exception.
        codecs = &readerCodecs();
    } catch (const MissingLibrary& missing) {
        damage = std::string("its data can't be uncompressed: ") + missing.what();
        return std::nullopt;
    }
    // The room is taken at the claimed size before anything is inflated, which is why
    // attachedFileBytes weighs the claim first.
    std::string out(want, '\0');
    std::size_t made = 0;
    const InflateResult result =
        codecs->inflate(reinterpret_cast<const unsigned char*>(compressed.data()), compressed.size(),
                        reinterpret_cast<unsigned char*>(out.data()), want, &made);
    if (result == InflateResult::CantStart) {
        damage = "its data can't be uncompressed";
        return std::nullopt;
    }
    if (result == InflateResult::TooLong) {
        damage = "its compressed data holds more than the " + std::to_string(want) + " bytes it claims";
        return std::nullopt;
    }
    if (result == InflateResult::Damaged) {
        damage = "its compressed data is damaged";
        return std::nullopt;
    }
    if (result == InflateResult::Short) {
        damage = "its compressed data holds " + std::to_string(made) + " of the " + std::to_string(want) +
                 " bytes it claims";
        return std::nullopt;
    }
    return out;
}

} // namespace

std::optional<ComplexValues> findComplexValues(OpenDatabase& db, const ComplexColumns& columns, const CatalogRow& table,
                                               const std::string& field, std::vector<std::string>& damage)
{
    // The map compares the field's name byte for byte, so it must be spelled as in ColumnName.
    const auto found = columns.find({tdefPageOf(table.id), field});
    if (found == columns.end())
        return std::nullopt;
    const CatalogRow* typeRow = catalogTable(db, found->second.typeTable);
    const CatalogRow* flatRow = catalogTable(db, found->second.flatTable);
    TableDef typeTable;
    TableDef flatTable;
    if (!typeRow || !flatRow || !readTableDefinition(db.mdb, db.pages, *typeRow, typeTable, damage) ||
        !readTableDefinition(db.mdb, db.pages, *flatRow, flatTable, damage))
        return std::nullopt;
    ComplexValues values;
    // Points into db.catalog, so the result must not outlive that vector or a change to it.
    values.flatTable = flatRow;
    // The order of the tests matters. A value field may itself be a Long, so the type table's
    // names are tried first, or it would be taken for the parent id. An AutoNumber is a Long too,
    // so it is picked out before the plain one.
    for (Field& f : flatTable.fields) {
        if (namedIn(typeTable, f.name))
            values.valueFields.push_back(std::move(f));
        else if (f.type == dbLong && (f.attributes & dbAutoIncrField))
            values.ownIdColumn = f.name;
        else if (f.type == dbLong)
            values.parentIdColumn = f.name;
    }
    // Without the parent id a value can't be matched to its row, so a partial result is refused as
    // a whole.
    if (values.valueFields.empty() || values.parentIdColumn.empty() || values.ownIdColumn.empty()) {
        damage.push_back("the table holding the values of field " + quoted(field) + " of " + quoted(table.name) +
                         " lacks the columns such a table has");
        return std::nullopt;
    }
    values.attachments = holdsAttachments(typeTable);
    return values;
}

std::optional<std::string> attachedFileBytes(std::string_view stored, std::string& damage)
{
    constexpr std::size_t kWrapper = 8; // the kind, the length once inflated
    constexpr std::uint32_t kStored = 0;
    constexpr std::uint32_t kCompressed = 1;
    // Must come before the two le32At calls, which read bytes 0 to 7 unchecked.
    if (stored.size() < kWrapper) {
        damage = "its data is shorter than its header";
        return std::nullopt;
    }
    const std::uint32_t kind = le32At(stored, 0);
    const std::size_t length = le32At(stored, 4);
    const std::string_view rest = stored.substr(kWrapper);
    std::optional<std::string> content;
    if (kind == kStored) {
        if (rest.size() < length) {
            damage = "its data holds " + std::to_string(rest.size()) + " of the " + std::to_string(length) +
                      " bytes it claims";
            return std::nullopt;
        }
        // Bytes beyond the claimed length are dropped: with a claim of 10 and 12 bytes present,
        // the first 10 are kept.
        content.emplace(rest.substr(0, length));
    } else if (kind == kCompressed) {
        // Deflate makes at most about a thousand bytes of one; a larger
        // claim is damage, not a file to make room for.
        if (length / 1032 > rest.size() + 1) {
            // With 10 compressed bytes a claim of 12383 still passes, as 12383 / 1032 is 11; 12384
            // gives 12 and ends here, before inflated makes room for it.
            damage = "its data claims " + std::to_string(length) + " bytes, more than its compressed data can hold";
            return std::nullopt;
        }
        content = inflated(rest, length, damage);
        if (!content)
            return std::nullopt;
    } else {
        damage = "its data is of an unknown kind (" + std::to_string(kind) + ")";
        return std::nullopt;
    }
    // Both kinds meet here, with the inner header at the front of content. Its length includes the
    // four bytes that hold it, so less than 4 is damage; content too short to hold a length counts
    // as 0 and fails the same test.
    const std::size_t header = content->size() >= 4 ? le32At(*content, 0) : 0;
    if (header < 4 || header > content->size()) {
        damage = "its data's header is damaged";
        return std::nullopt;
    }
    // A header of 20 bytes in 1020 bytes of content leaves a file of 1000. A header as long as the
    // content is allowed and leaves an empty file, which is not the same as nullopt.
    content->erase(0, header);
    return content;
}

} // namespace kelvara::schema::jet
