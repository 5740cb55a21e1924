#include "schema/jet/complex_columns.h"

#include "schema/file_paths.h"
#include "schema/jet/database_file.h"
#include "schema/jet/row_values.h"
#include "schema/jet/system_library.h"
#include "schema/jet/table_definition.h"

#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace kelvara::schema::jet {

ComplexColumns readComplexColumns(MdbHandle* mdb, const std::vector<CatalogRow>& catalog, std::vector<std::string>& damage)
{
    ComplexColumns columns;
    const auto found = scanSystemTable(mdb, catalog, "MSysComplexColumns", "describes the multi-valued fields", damage);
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

std::uint32_t le32At(std::string_view bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// The functions of zlib used here, looked up when the first attachment is
// inflated (system_library.h).
struct Zlib {
    static constexpr const char* kSoname = KELVARA_ZLIB_SONAME;
    decltype(inflateInit_)* init = systemFunction<decltype(inflateInit_)>(kSoname, "inflateInit_");
    decltype(inflate)* step = systemFunction<decltype(inflate)>(kSoname, "inflate");
    decltype(inflateEnd)* end = systemFunction<decltype(inflateEnd)>(kSoname, "inflateEnd");
};

// zlib as the first call found it: its functions, or why it can't be
// loaded.
struct LoadedZlib {
    std::optional<Zlib> functions;
    std::string missing;
};

const LoadedZlib& zlib()
{
    static const LoadedZlib loaded = [] {
        LoadedZlib found;
        try {
            found.functions.emplace();
        } catch (const MissingLibrary& e) {
            found.missing = e.what();
        }
        return found;
    }();
    return loaded;
}

// Inflates a zlib stream that must hold exactly `want` bytes, to its end
// (where its checksum is checked).
std::optional<std::string> inflated(std::string_view compressed, std::size_t want, std::string& damage)
{
    const LoadedZlib& loaded = zlib();
    if (!loaded.functions) {
        damage = "its data can't be uncompressed: " + loaded.missing;
        return std::nullopt;
    }
    const Zlib& z = *loaded.functions;
    z_stream stream{};
    if (z.init(&stream, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) {
        damage = "its data can't be uncompressed";
        return std::nullopt;
    }
    std::string out(want, '\0');
    char beyond = 0; // where a byte past the claimed length would go
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(want);
    int status = Z_OK;
    bool tooLong = false;
    while (status == Z_OK) {
        if (stream.avail_out == 0) {
            if (stream.next_out == reinterpret_cast<Bytef*>(&beyond) + 1) {
                tooLong = true;
                break;
            }
            stream.next_out = reinterpret_cast<Bytef*>(&beyond);
            stream.avail_out = 1;
        }
        status = z.step(&stream, Z_NO_FLUSH);
    }
    tooLong = tooLong || stream.next_out == reinterpret_cast<Bytef*>(&beyond) + 1;
    const std::size_t made = stream.next_out == reinterpret_cast<Bytef*>(&beyond) ? want : want - stream.avail_out;
    z.end(&stream);
    if (tooLong) {
        damage = "its compressed data holds more than the " + std::to_string(want) + " bytes it claims";
        return std::nullopt;
    }
    if (status != Z_STREAM_END && status != Z_BUF_ERROR) {
        damage = "its compressed data is damaged";
        return std::nullopt;
    }
    if (status != Z_STREAM_END || made < want) {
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
    values.flatTable = flatRow;
    for (Field& f : flatTable.fields) {
        if (namedIn(typeTable, f.name))
            values.valueFields.push_back(std::move(f));
        else if (f.type == dbLong && (f.attributes & dbAutoIncrField))
            values.ownIdColumn = f.name;
        else if (f.type == dbLong)
            values.parentIdColumn = f.name;
    }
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
        content.emplace(rest.substr(0, length));
    } else if (kind == kCompressed) {
        // Deflate makes at most about a thousand bytes of one; a larger
        // claim is damage, not a file to make room for.
        if (length / 1032 > rest.size() + 1) {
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
    const std::size_t header = content->size() >= 4 ? le32At(*content, 0) : 0;
    if (header < 4 || header > content->size()) {
        damage = "its data's header is damaged";
        return std::nullopt;
    }
    content->erase(0, header);
    return content;
}

} // namespace kelvara::schema::jet
