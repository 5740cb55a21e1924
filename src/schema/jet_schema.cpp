#include "schema/jet_schema.h"

#include "schema/file_paths.h"
#include "schema/jet_text.h"
#include "schema/jet_types.h"
#include "schema/query_sql.h"

#include <mdbtools.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace kelvara::schema {
namespace {

// MSysObjects.Type of the objects the listing shows.
constexpr int kJetTable = 1;
constexpr int kJetOdbcLinkedTable = 4;
constexpr int kJetQuery = 5;
constexpr int kJetLinkedTable = 6;
constexpr int kJetContainer = 3;
constexpr std::int64_t kJetSystemFlags = 0x80000002LL;

// DAO TableDef.Attributes of linked tables.
constexpr std::int64_t dbAttachedTable = 0x40000000LL;
constexpr std::int64_t dbAttachedODBC = 0x20000000LL;

// Jet index flags of a real index.
constexpr int kJetIndexUnique = 0x01;
constexpr int kJetIndexIgnoreNulls = 0x02;
constexpr int kJetIndexRequired = 0x08;
constexpr int kJetIndexPrimary = 1; // logical index type
constexpr int kJetIndexForeign = 2;

// Limits beyond which a table definition can only be damaged: Jet allows 255
// columns and 32 indexes a table (relationships add a few more).
constexpr unsigned kMaxColumns = 255;
constexpr unsigned kMaxIndexes = 1024;

// Sizes of the table-definition parts that libmdb does not expose.
struct TdefLayout {
    int realIndexSize;      // one real index: its columns and flags
    int realIndexColumns;   // offset of the 10 (column, order) pairs
    int realIndexFlags;     // offset of the flags byte
    int logicalIndexSize;   // one logical index entry
    int logicalNumber;      // offset of the index's number
    int logicalRealNumber;  // offset of the real index it uses
    int logicalType;        // offset of the type byte (1 primary, 2 foreign)
};
constexpr TdefLayout kJet3Layout{39, 0, 38, 20, 0, 4, 19};
constexpr TdefLayout kJet4Layout{52, 4, 46, 28, 4, 8, 23};

std::int32_t le32(const unsigned char* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}
std::int16_t le16(const unsigned char* p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0]) | (static_cast<std::uint16_t>(p[1]) << 8));
}

// Text stored in the file's encoding (Jet 3: its code page; Jet 4: UCS-2,
// maybe compressed) as UTF-8; the length is kept, embedded NULs included.
std::string fileText(MdbHandle* mdb, const char* bytes, std::size_t length)
{
    if (length == 0)
        return {};
    if (!IS_JET3(mdb))
        return jet4TextToUtf8(reinterpret_cast<const unsigned char*>(bytes), length);
    std::string out(length * 3 + 8, '\0');
    const int n = mdb_unicode2ascii(mdb, bytes, length, out.data(), out.size());
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// ---------------------------------------------------------------------------
// Values of the current row of a table scan (after mdb_fetch_row). libmdb
// records where each column's bytes lie on the current page; we take them
// from there, without its string conversions.

struct RawValue {
    const unsigned char* bytes = nullptr;
    std::size_t length = 0;
};

std::optional<RawValue> rawValue(MdbHandle* mdb, const MdbColumn* col)
{
    if (!col || col->cur_value_len <= 0 || col->cur_value_start < 0)
        return std::nullopt;
    const auto start = static_cast<std::size_t>(col->cur_value_start);
    const auto length = static_cast<std::size_t>(col->cur_value_len);
    if (start + length > static_cast<std::size_t>(mdb->fmt->pg_size))
        return std::nullopt;
    return RawValue{mdb->pg_buf + start, length};
}

// The bytes of a Memo or Long Binary value: in the row, on one other page, or
// in a chain of pages.
std::optional<std::string> longValueBytes(MdbHandle* mdb, const MdbColumn* col)
{
    const auto raw = rawValue(mdb, col);
    if (!raw || raw->length < MDB_MEMO_OVERHEAD)
        return std::nullopt;
    const auto header = static_cast<std::uint32_t>(le32(raw->bytes));
    const std::uint32_t total = header & 0x3FFFFFFF;
    std::int32_t pgRow = le32(raw->bytes + 4);
    if (header & 0x80000000u) // in the row
        return std::string(reinterpret_cast<const char*>(raw->bytes) + MDB_MEMO_OVERHEAD,
                           raw->length - MDB_MEMO_OVERHEAD);
    const bool singlePage = header & 0x40000000u;
    if (!singlePage && (header & 0xC0000000u))
        return std::nullopt;
    std::string out;
    const std::size_t pageSize = static_cast<std::size_t>(mdb->fmt->pg_size);
    for (std::size_t pages = 0; pgRow != 0 && pages <= total / 64 + 2; ++pages) {
        void* buf = nullptr;
        int start = 0;
        std::size_t length = 0;
        if (mdb_find_pg_row(mdb, pgRow, &buf, &start, &length) != 0 || start < 0 ||
            static_cast<std::size_t>(start) + length > pageSize)
            return std::nullopt;
        const char* row = static_cast<const char*>(buf) + start;
        if (singlePage) {
            out.assign(row, length);
            break;
        }
        if (length < 4)
            return std::nullopt;
        pgRow = le32(reinterpret_cast<const unsigned char*>(row));
        out.append(row + 4, length - 4);
        if (out.size() >= total)
            break;
    }
    if (out.size() > total)
        out.resize(total);
    return out;
}

std::optional<std::string> textValue(MdbHandle* mdb, const MdbColumn* col)
{
    if (!col)
        return std::nullopt;
    if (col->col_type == MDB_MEMO) {
        const auto bytes = longValueBytes(mdb, col);
        if (!bytes)
            return std::nullopt;
        return fileText(mdb, bytes->data(), bytes->size());
    }
    const auto raw = rawValue(mdb, col);
    if (!raw)
        return std::nullopt;
    if (col->col_type == MDB_TEXT)
        return fileText(mdb, reinterpret_cast<const char*>(raw->bytes), raw->length);
    return std::string(reinterpret_cast<const char*>(raw->bytes), raw->length);
}

std::optional<std::string> binaryValue(MdbHandle* mdb, const MdbColumn* col)
{
    if (!col)
        return std::nullopt;
    if (col->col_type == MDB_OLE || col->col_type == MDB_MEMO)
        return longValueBytes(mdb, col);
    const auto raw = rawValue(mdb, col);
    if (!raw)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(raw->bytes), raw->length);
}

std::optional<std::int64_t> integerValue(MdbHandle* mdb, const MdbColumn* col)
{
    const auto raw = col ? rawValue(mdb, col) : std::nullopt;
    if (!raw)
        return std::nullopt;
    switch (col->col_type) {
    case MDB_BYTE:
        return raw->bytes[0];
    case MDB_INT:
        return raw->length >= 2 ? std::optional<std::int64_t>(le16(raw->bytes)) : std::nullopt;
    case MDB_LONGINT:
        return raw->length >= 4 ? std::optional<std::int64_t>(le32(raw->bytes)) : std::nullopt;
    default:
        return std::nullopt;
    }
}

// A system table read by scanning its rows.
class TableScan {
public:
    TableScan(MdbHandle* mdb, unsigned long tdefPage, const char* name)
    {
        entry_.mdb = mdb;
        entry_.object_type = MDB_TABLE;
        entry_.table_pg = tdefPage;
        std::snprintf(entry_.object_name, sizeof entry_.object_name, "%s", name);
        table_ = mdb_read_table(&entry_);
        if (table_ && (table_->num_cols == 0 || table_->num_cols > kMaxColumns || !mdb_read_columns(table_))) {
            mdb_free_tabledef(table_);
            table_ = nullptr;
        }
        if (table_)
            mdb_rewind_table(table_);
    }
    ~TableScan() { mdb_free_tabledef(table_); }
    TableScan(const TableScan&) = delete;
    TableScan& operator=(const TableScan&) = delete;

    bool ok() const { return table_ != nullptr; }
    bool next() { return mdb_fetch_row(table_) != 0; }

    const MdbColumn* column(const char* name) const
    {
        for (unsigned i = 0; i < table_->columns->len; ++i) {
            auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table_->columns, i));
            if (g_ascii_strcasecmp(col->name, name) == 0)
                return col;
        }
        return nullptr;
    }

private:
    MdbCatalogEntry entry_{};
    MdbTableDef* table_ = nullptr;
};

// ---------------------------------------------------------------------------
// The catalog: the rows of MSysObjects that the listing shows.

// The page of a table's definition: the low three bytes of its object id.
std::int64_t tdefPageOf(std::int64_t objectId)
{
    return objectId & 0x00FFFFFF;
}

struct CatalogRow {
    std::int64_t id = 0;
    std::int64_t parentId = 0;
    std::string name;
    int type = 0;
    std::int64_t flags = 0;
    std::string database;    // linked tables: the linked file
    std::string foreignName; // linked tables: the table's name there
    std::string connect;
    std::string properties;  // LvProp, the property blob (tables only)

    unsigned long tdefPage() const { return static_cast<unsigned long>(tdefPageOf(id)); }
    bool isSystem() const { return (flags & kJetSystemFlags) != 0; }
    bool isListed() const
    {
        return type == kJetTable || type == kJetQuery || type == kJetLinkedTable || type == kJetOdbcLinkedTable;
    }
};

std::vector<CatalogRow> readCatalog(MdbHandle* mdb)
{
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
    std::int64_t tablesContainer = -1;
    while (scan.next()) {
        CatalogRow row;
        row.type = static_cast<int>(integerValue(mdb, type).value_or(0) & 0x7F);
        row.name = textValue(mdb, name).value_or("");
        row.id = integerValue(mdb, id).value_or(0);
        row.parentId = integerValue(mdb, parentId).value_or(0);
        if (row.type == kJetContainer && row.name == "Tables")
            tablesContainer = row.id;
        if (!row.isListed() || row.name.empty())
            continue;
        row.flags = integerValue(mdb, flags).value_or(0);
        if (row.type == kJetLinkedTable || row.type == kJetOdbcLinkedTable) {
            row.database = textValue(mdb, database).value_or("");
            row.foreignName = textValue(mdb, foreignName).value_or("");
            row.connect = textValue(mdb, connect).value_or("");
        }
        if (row.type == kJetTable || row.type == kJetOdbcLinkedTable)
            row.properties = binaryValue(mdb, lvProp).value_or("");
        all.push_back(std::move(row));
    }
    if (tablesContainer != -1)
        std::erase_if(all, [&](const CatalogRow& r) { return r.parentId != tablesContainer; });
    return all;
}

// The catalog row of the system table of that name, or null.
const CatalogRow* systemTable(const std::vector<CatalogRow>& catalog, std::string_view name)
{
    for (const auto& row : catalog)
        if (row.type == kJetTable && row.name == name)
            return &row;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Table definitions.

// The field properties DAO reports, from the table's property blob (LvProp).
struct FieldProperties {
    bool required = false;
    bool allowZeroLength = false;
    std::string defaultValue;
    std::string validationRule;
    std::string validationText;
    // Set for a calculated field: the Jet type of the values it computes.
    int resultType = 0;
};

// Parses the property blob: the tag "KKD" (Jet 3) or "MR2", then chunks of
// (length 4, type 2): type 0x80 is the list of property names, types 0 to 2
// a block of properties named after its column (empty: the table's own).
// Every length is checked; a damaged blob gives what could be read.
std::unordered_map<std::string, FieldProperties> parseFieldProperties(MdbHandle* mdb, const std::string& blob)
{
    std::unordered_map<std::string, FieldProperties> result;
    const auto* data = reinterpret_cast<const unsigned char*>(blob.data());
    const std::size_t size = blob.size();
    if (size < 4 || (std::memcmp(data, "KKD", 4) != 0 && std::memcmp(data, "MR2", 4) != 0))
        return result;
    std::vector<std::string> names;
    std::size_t pos = 4;
    while (pos + 6 <= size) {
        const auto chunkLength = static_cast<std::uint32_t>(le32(data + pos));
        const int chunkType = static_cast<std::uint16_t>(le16(data + pos + 4));
        if (chunkLength < 6 || chunkLength > size - pos)
            break;
        const std::size_t end = pos + chunkLength;
        std::size_t p = pos + 6;
        if (chunkType == 0x80) {
            names.clear();
            while (p + 2 <= end) {
                const std::size_t n = static_cast<std::uint16_t>(le16(data + p));
                p += 2;
                if (n > end - p)
                    break;
                names.push_back(fileText(mdb, reinterpret_cast<const char*>(data + p), n));
                p += n;
            }
        } else if (chunkType <= 2 && p + 6 <= end) {
            // Block header: length 4, name length 2, name.
            const std::size_t nameLength = static_cast<std::uint16_t>(le16(data + p + 4));
            p += 6;
            if (nameLength > end - p)
                break;
            FieldProperties& props =
                result[fileText(mdb, reinterpret_cast<const char*>(data + p), nameLength)];
            p += nameLength;
            while (p + 8 <= end) {
                const std::size_t entryLength = static_cast<std::uint16_t>(le16(data + p));
                const int valueType = data[p + 3];
                const std::size_t nameIndex = static_cast<std::uint16_t>(le16(data + p + 4));
                const std::size_t valueLength = static_cast<std::uint16_t>(le16(data + p + 6));
                if (entryLength < 8 || entryLength > end - p || valueLength > entryLength - 8)
                    break;
                const unsigned char* value = data + p + 8;
                p += entryLength;
                if (nameIndex >= names.size())
                    continue;
                const std::string& name = names[nameIndex];
                const bool isText = valueType == MDB_TEXT || valueType == MDB_MEMO;
                auto text = [&] { return fileText(mdb, reinterpret_cast<const char*>(value), valueLength); };
                if (valueType == MDB_BYTE && valueLength >= 1 && name == "ResultType") {
                    props.resultType = value[0];
                } else if (valueType == MDB_BOOL && valueLength >= 1) {
                    if (name == "Required")
                        props.required = value[0] != 0;
                    else if (name == "AllowZeroLength")
                        props.allowZeroLength = value[0] != 0;
                } else if (isText && name == "DefaultValue") {
                    props.defaultValue = text();
                } else if (isText && name == "ValidationRule") {
                    props.validationRule = text();
                } else if (isText && name == "ValidationText") {
                    props.validationText = text();
                }
            }
        }
        pos = end;
    }
    return result;
}

std::int64_t daoSize(MdbHandle* mdb, const MdbColumn* col)
{
    switch (col->col_type) {
    case kJetExtendedDateTime:
        return 8;
    case MDB_BOOL:
        return 1;
    case MDB_MEMO:
    case MDB_OLE:
        return 0;
    case MDB_TEXT:
        return IS_JET3(mdb) ? col->col_size : col->col_size / 2;
    default:
        return col->col_size;
    }
}

Field daoField(MdbHandle* mdb, const MdbColumn* col, const FieldProperties* props)
{
    Field f;
    f.name = col->name;
    f.type = daoTypeOfJetType(col->col_type);
    f.size = daoSize(mdb, col);
    if (props && props->resultType != 0) {
        // A calculated field: DAO gives the type and size of its values.
        f.type = daoTypeOfJetType(props->resultType);
        f.size = calculatedFieldSize(props->resultType, col->col_size);
    }
    f.attributes = col->is_fixed ? dbFixedField : dbVariableField;
    if (col->is_long_auto && col->col_type == MDB_LONGINT)
        f.attributes |= dbAutoIncrField;
    if (props) {
        f.required = props->required;
        f.allowZeroLength = props->allowZeroLength;
        f.defaultValue = props->defaultValue;
        f.validationRule = props->validationRule;
        f.validationText = props->validationText;
    }
    return f;
}

// A table definition as one run of bytes: its first page whole, then the
// bytes after the 8-byte header of each continuation page.
class TableDefinitionBytes {
public:
    // Reads the chain of definition pages starting at firstPage.
    bool read(MdbHandle* mdb, unsigned long firstPage)
    {
        pageSize_ = static_cast<std::size_t>(mdb->fmt->pg_size);
        unsigned long page = firstPage;
        for (int count = 0; page != 0; ++count) {
            if (count >= kMaxPages || mdb_read_pg(mdb, page) != static_cast<ssize_t>(pageSize_) ||
                mdb->pg_buf[0] != 0x02)
                return false;
            pages_.push_back(page);
            const auto* from = mdb->pg_buf + (count == 0 ? 0 : 8);
            bytes_.insert(bytes_.end(), from, static_cast<const unsigned char*>(mdb->pg_buf + pageSize_));
            page = static_cast<std::uint32_t>(le32(mdb->pg_buf + 4));
        }
        return true;
    }

    // The position in the run of offset on the given page, if it is one of ours.
    std::optional<std::size_t> position(unsigned long page, std::size_t offset) const
    {
        for (std::size_t k = 0; k < pages_.size(); ++k)
            if (pages_[k] == page) {
                if (k == 0)
                    return offset;
                if (offset < 8)
                    return std::nullopt;
                return pageSize_ + (k - 1) * (pageSize_ - 8) + (offset - 8);
            }
        return std::nullopt;
    }

    const unsigned char* at(std::size_t pos, std::size_t length) const
    {
        return pos <= bytes_.size() && length <= bytes_.size() - pos ? bytes_.data() + pos : nullptr;
    }

private:
    static constexpr int kMaxPages = 256;
    std::size_t pageSize_ = 0;
    std::vector<unsigned long> pages_;
    std::vector<unsigned char> bytes_;
};

struct RealIndex {
    std::vector<std::pair<int, bool>> columns; // column number, ascending
    int flags = 0;
};

struct LogicalIndex {
    std::string name;
    std::int32_t number = 0;
    int realNumber = -1;
    int type = 0;
};

// Reads the index part of the table definition, which starts where libmdb's
// column reading stopped (page and offset). libmdb's own index reading gives
// relationship indexes no columns, so we read the entries ourselves: each
// logical index names the real index whose columns and flags it uses.
bool readIndexes(MdbHandle* mdb, MdbTableDef* table, std::vector<Index>& out)
{
    const TdefLayout& layout = IS_JET3(mdb) ? kJet3Layout : kJet4Layout;
    const unsigned long indexPage = mdb->cur_pg;
    const auto indexOffset = static_cast<std::size_t>(std::max(table->index_start, 0));
    const unsigned realCount = table->num_real_idxs;
    const unsigned logicalCount = table->num_idxs;
    if (logicalCount == 0)
        return true;

    TableDefinitionBytes tdef;
    if (!tdef.read(mdb, table->entry->table_pg))
        return false;
    const auto indexStart = tdef.position(indexPage, indexOffset);
    if (!indexStart)
        return false;

    std::vector<RealIndex> real(realCount);
    std::size_t pos = *indexStart;
    for (auto& index : real) {
        const unsigned char* entry = tdef.at(pos, layout.realIndexSize);
        if (!entry)
            return false;
        pos += layout.realIndexSize;
        for (int k = 0; k < MDB_MAX_IDX_COLS; ++k) {
            const unsigned char* pair = entry + layout.realIndexColumns + 3 * k;
            const int column = static_cast<std::uint16_t>(le16(pair));
            if (column != 0xFFFF)
                index.columns.emplace_back(column, pair[2] != 0);
        }
        index.flags = entry[layout.realIndexFlags];
    }

    std::vector<LogicalIndex> logical(logicalCount);
    for (auto& index : logical) {
        const unsigned char* entry = tdef.at(pos, layout.logicalIndexSize);
        if (!entry)
            return false;
        pos += layout.logicalIndexSize;
        index.number = le32(entry + layout.logicalNumber);
        index.realNumber = le32(entry + layout.logicalRealNumber);
        index.type = entry[layout.logicalType];
    }
    const std::size_t lengthSize = IS_JET3(mdb) ? 1 : 2;
    for (auto& index : logical) {
        const unsigned char* lengthBytes = tdef.at(pos, lengthSize);
        if (!lengthBytes)
            return false;
        pos += lengthSize;
        const std::size_t length = IS_JET3(mdb) ? lengthBytes[0] : static_cast<std::uint16_t>(le16(lengthBytes));
        const unsigned char* name = tdef.at(pos, length);
        if (!name)
            return false;
        pos += length;
        index.name = fileText(mdb, reinterpret_cast<const char*>(name), length);
    }

    // The file keeps the entries sorted by name; DAO lists them by number.
    std::stable_sort(logical.begin(), logical.end(),
                     [](const LogicalIndex& a, const LogicalIndex& b) { return a.number < b.number; });
    out.reserve(logical.size());
    for (const auto& index : logical) {
        Index k;
        k.name = index.name;
        k.primary = index.type == kJetIndexPrimary;
        k.foreign = index.type == kJetIndexForeign;
        if (index.realNumber >= 0 && static_cast<unsigned>(index.realNumber) < real.size()) {
            const RealIndex& r = real[static_cast<std::size_t>(index.realNumber)];
            k.unique = r.flags & kJetIndexUnique;
            k.ignoreNulls = r.flags & kJetIndexIgnoreNulls;
            k.required = r.flags & kJetIndexRequired;
            for (const auto& [number, ascending] : r.columns) {
                for (unsigned c = 0; c < table->columns->len; ++c) {
                    auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, c));
                    if (col->col_num == number) {
                        if (!k.fields.empty())
                            k.fields += ';';
                        k.fields += ascending ? '+' : '-';
                        k.fields += col->name;
                        break;
                    }
                }
            }
        }
        out.push_back(std::move(k));
    }
    return true;
}

// libmdb converts Jet 4 column names through UCS-2 and turns a character
// outside the Basic Multilingual Plane into '?'. Where a name shows one, the
// names are decoded again from the definition: after the fixed header, the
// real-index counts and the column entries, one (length, UTF-16LE) pair per
// column in the order of the entries.
void redecodeColumnNames(MdbHandle* mdb, MdbTableDef* table)
{
    if (IS_JET3(mdb))
        return;
    bool suspect = false;
    for (unsigned i = 0; i < table->columns->len; ++i)
        suspect |= std::strchr(static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i))->name, '?') != nullptr;
    if (!suspect)
        return;
    TableDefinitionBytes tdef;
    if (!tdef.read(mdb, table->entry->table_pg))
        return;
    const MdbFormatConstants* fmt = mdb->fmt;
    const std::size_t entries = fmt->tab_cols_start_offset + std::size_t{table->num_real_idxs} * fmt->tab_ridx_entry_size;
    std::size_t pos = entries + std::size_t{table->num_cols} * fmt->tab_col_entry_size;
    std::map<int, std::string> names;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const unsigned char* entry = tdef.at(entries + i * std::size_t{fmt->tab_col_entry_size}, fmt->tab_col_entry_size);
        const unsigned char* lengthBytes = tdef.at(pos, 2);
        if (!entry || !lengthBytes)
            return;
        const std::size_t length = static_cast<std::uint16_t>(le16(lengthBytes));
        const unsigned char* name = tdef.at(pos + 2, length);
        if (!name)
            return;
        pos += 2 + length;
        names[static_cast<std::uint16_t>(le16(entry + fmt->col_num_offset))] =
            jet4TextToUtf8(name, length);
    }
    for (unsigned i = 0; i < table->columns->len; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        const auto found = names.find(col->col_num);
        if (found != names.end() && !found->second.empty() && found->second.size() < sizeof col->name)
            std::snprintf(col->name, sizeof col->name, "%s", found->second.c_str());
    }
}

// Reads the fields and indexes of the table whose catalog row is given.
// Returns false when the definition is damaged.
bool readTableDefinition(MdbHandle* mdb, const CatalogRow& row, TableDef& out)
{
    MdbCatalogEntry entry{};
    entry.mdb = mdb;
    entry.object_type = MDB_TABLE;
    entry.table_pg = row.tdefPage();
    entry.flags = static_cast<int>(row.flags);
    std::snprintf(entry.object_name, sizeof entry.object_name, "%s", row.name.c_str());

    MdbTableDef* table = mdb_read_table(&entry);
    if (!table)
        return false;
    std::unique_ptr<MdbTableDef, void (*)(MdbTableDef*)> guard(table, mdb_free_tabledef);
    if (table->num_cols > kMaxColumns || table->num_idxs > kMaxIndexes || table->num_real_idxs > table->num_idxs)
        return false;
    if (!mdb_read_columns(table))
        return false;
    redecodeColumnNames(mdb, table);
    const auto properties = parseFieldProperties(mdb, row.properties);
    out.fields.reserve(table->columns->len);
    for (unsigned i = 0; i < table->columns->len; ++i) {
        const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
        const auto found = properties.find(col->name);
        out.fields.push_back(daoField(mdb, col, found == properties.end() ? nullptr : &found->second));
    }
    if (!readIndexes(mdb, table, out.indexes)) {
        out.fields.clear();
        out.indexes.clear();
        return false;
    }
    return true;
}

std::string damagedTableError(const std::string& name)
{
    return "The definition of table " + quoted(name) + " is damaged.";
}

// ---------------------------------------------------------------------------
// Linked tables.

bool isWindowsAbsolute(const std::string& p)
{
    return (p.size() >= 2 && p[1] == ':') || p.starts_with("\\\\");
}

// Where the linked file is: at the stored path (a relative one taken from
// the database's folder), else a file of that name beside the database.
std::optional<std::string> locateLinkedFile(const std::string& stored, const std::string& databasePath)
{
    if (stored.empty())
        return std::nullopt;
    const std::string folder = folderOf(databasePath);
    if (!isWindowsAbsolute(stored)) {
        std::string posix = stored;
        std::replace(posix.begin(), posix.end(), '\\', '/');
        const std::string candidate = posix.front() == '/' ? posix : folder + "/" + posix;
        if (isRegularFile(candidate))
            return candidate;
    }
    const auto sep = stored.find_last_of("\\/");
    const std::string baseName = sep == std::string::npos ? stored : stored.substr(sep + 1);
    if (baseName.empty())
        return std::nullopt;
    const std::string beside = folder + "/" + baseName;
    if (isRegularFile(beside))
        return beside;
    return std::nullopt;
}

// A database file mapped into memory and opened by libmdb from there: its
// page reads are then copies, not a seek and a read each.
struct OpenDatabase {
    MdbHandle* mdb = nullptr;
    void* mapping = MAP_FAILED;
    std::size_t mappedSize = 0;
    std::string path;
    std::vector<CatalogRow> catalog;

    OpenDatabase() = default;
    OpenDatabase(const OpenDatabase&) = delete;
    OpenDatabase& operator=(const OpenDatabase&) = delete;
    ~OpenDatabase()
    {
        if (mdb)
            mdb_close(mdb);
        if (mapping != MAP_FAILED)
            ::munmap(mapping, mappedSize);
    }
};

std::unique_ptr<OpenDatabase> openDatabase(const std::string& path)
{
    auto db = std::make_unique<OpenDatabase>();
    db->path = path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
        db->mappedSize = static_cast<std::size_t>(st.st_size);
        db->mapping = ::mmap(nullptr, db->mappedSize, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    if (fd >= 0)
        ::close(fd);
    if (db->mapping != MAP_FAILED) {
        db->mdb = mdb_open_buffer(db->mapping, db->mappedSize, MDB_NOFLAGS);
    } else {
        db->mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    }
    if (!db->mdb)
        throw JetReadError(ReaderFailure::NotJetDatabase, "libmdb refused the file");
    db->catalog = readCatalog(db->mdb);
    return db;
}

class SchemaReader {
public:
    SchemaReader(const std::string& path, const LinkedFileReader& readLinked)
        : main_(openDatabase(path)), readLinked_(readLinked)
    {
    }

    Snapshot read()
    {
        Snapshot snapshot;
        snapshot.name = main_->path;
        snapshot.collatingOrder = main_->mdb->f->lang_id;
        const auto& catalog = main_->catalog;
        std::optional<std::unordered_map<std::int64_t, std::vector<QueryRow>>> queryRows; // read at the first query
        std::vector<std::pair<std::int64_t, QueryDef>> queries; // with their object ids
        for (const auto& row : catalog) {
            ObjectEntry object{row.name, row.type == kJetQuery ? kTableTypeQueryDef : kTableTypeTable, 0};
            if (row.isSystem())
                object.attributes |= dbSystemObject;
            if (row.type == kJetLinkedTable)
                object.attributes |= dbAttachedTable;
            if (row.type == kJetOdbcLinkedTable)
                object.attributes |= dbAttachedODBC;
            snapshot.objects.push_back(object);

            if (row.type == kJetQuery) {
                if (!queryRows)
                    queryRows = readQueryRows();
                QueryDef query;
                query.name = row.name;
                const auto found = queryRows->find(row.id);
                if (found != queryRows->end()) {
                    try {
                        query.sql = rebuildQuerySql(found->second);
                    } catch (const std::exception&) {
                        query.sql.clear(); // rows it can't make sense of give no text
                    }
                }
                queries.emplace_back(row.id, std::move(query));
            } else if (!row.isSystem()) {
                snapshot.tables.push_back(readTable(*main_, row));
            }
        }
        auto byName = [](const auto& a, const auto& b) { return objectNameLess(a.name, b.name); };
        std::stable_sort(snapshot.objects.begin(), snapshot.objects.end(), byName);
        std::stable_sort(snapshot.tables.begin(), snapshot.tables.end(), byName);
        // Querydefs stay in the order of their object ids (the order they
        // were created in), as the engine enumerates them.
        std::stable_sort(queries.begin(), queries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        snapshot.queries.reserve(queries.size());
        for (auto& [id, query] : queries)
            snapshot.queries.push_back(std::move(query));
        return snapshot;
    }

private:
    TableDef readTable(OpenDatabase& db, const CatalogRow& row)
    {
        TableDef table;
        table.name = row.name;
        if (row.type == kJetLinkedTable) {
            readLinkedTable(db, row, table);
        } else if (!readTableDefinition(db.mdb, row, table)) {
            // A table linked through ODBC keeps a copy of its definition in
            // this file, which is what the engine reports without connecting.
            table.error = row.type == kJetOdbcLinkedTable
                              ? "The definition of the ODBC-linked table " + quoted(row.name) + " can't be read."
                              : damagedTableError(row.name);
        } else {
            for (Field& field : table.fields)
                if (field.type == kDaoComplexUnresolved)
                    resolveComplexField(db, row, field);
        }
        return table;
    }

    // One row of MSysComplexColumns (ACE): the tables behind a complex field.
    struct ComplexColumn {
        std::int64_t typeTable = 0; // its columns tell the kind of values
        std::int64_t flatTable = 0; // holds the values, with their properties
    };

    // A multi-valued field has DAO's complex type for the type of its values
    // (dbComplexText for text, ...), and the properties of its value column
    // where it has none of its own. Attachments and anything that can't be
    // read keep the first complex type.
    void resolveComplexField(OpenDatabase& db, const CatalogRow& table, Field& field)
    {
        if (!complexColumns_)
            complexColumns_ = readComplexColumns(db);
        const auto found = complexColumns_->find({tdefPageOf(table.id), field.name});
        if (found == complexColumns_->end())
            return;
        const CatalogRow* typeRow = catalogTable(db, found->second.typeTable);
        const CatalogRow* flatRow = catalogTable(db, found->second.flatTable);
        TableDef typeTable;
        TableDef flatTable;
        if (!typeRow || !flatRow || !readTableDefinition(db.mdb, *typeRow, typeTable) ||
            typeTable.fields.size() != 1 || !readTableDefinition(db.mdb, *flatRow, flatTable))
            return;
        const Field& typeColumn = typeTable.fields.front();
        const auto complexType = daoComplexTypeOfValues(typeColumn.type);
        if (!complexType)
            return;
        const auto value = std::find_if(flatTable.fields.begin(), flatTable.fields.end(),
                                        [&](const Field& f) { return sameObjectName(f.name, typeColumn.name); });
        if (value == flatTable.fields.end())
            return;
        field.type = *complexType;
        field.size = value->size;
        field.required = field.required || value->required;
        field.allowZeroLength = field.allowZeroLength || value->allowZeroLength;
        if (field.defaultValue.empty())
            field.defaultValue = value->defaultValue;
        if (field.validationRule.empty())
            field.validationRule = value->validationRule;
        if (field.validationText.empty())
            field.validationText = value->validationText;
    }

    static const CatalogRow* catalogTable(const OpenDatabase& db, std::int64_t page)
    {
        for (const auto& row : db.catalog)
            if (row.type == kJetTable && tdefPageOf(row.id) == page)
                return &row;
        return nullptr;
    }

    std::map<std::pair<std::int64_t, std::string>, ComplexColumn> readComplexColumns(OpenDatabase& db)
    {
        std::map<std::pair<std::int64_t, std::string>, ComplexColumn> columns;
        const CatalogRow* catalogRow = systemTable(db.catalog, "MSysComplexColumns");
        if (!catalogRow)
            return columns;
        TableScan scan(db.mdb, catalogRow->tdefPage(), "MSysComplexColumns");
        if (!scan.ok())
            return columns;
        const MdbColumn* name = scan.column("ColumnName");
        const MdbColumn* table = scan.column("ConceptualTableID");
        const MdbColumn* typeTable = scan.column("ComplexTypeObjectID");
        const MdbColumn* flatTable = scan.column("FlatTableID");
        if (!name || !table || !typeTable || !flatTable)
            return columns;
        while (scan.next()) {
            const auto columnName = textValue(db.mdb, name);
            const auto tablePage = integerValue(db.mdb, table);
            if (!columnName || !tablePage)
                continue;
            columns[{tdefPageOf(*tablePage), *columnName}] =
                ComplexColumn{tdefPageOf(integerValue(db.mdb, typeTable).value_or(0)),
                              tdefPageOf(integerValue(db.mdb, flatTable).value_or(0))};
        }
        return columns;
    }

    // Read at the first complex field.
    std::optional<std::map<std::pair<std::int64_t, std::string>, ComplexColumn>> complexColumns_;

    // A linked table takes its fields and indexes from the table it names
    // in the linked file, which is read as a whole, once, by readLinked_.
    void readLinkedTable(OpenDatabase& db, const CatalogRow& row, TableDef& table)
    {
        const auto file = locateLinkedFile(row.database, db.path);
        if (!file) {
            table.error = "Could not find file " + quoted(row.database) + ".";
            return;
        }
        auto found = linked_.find(*file);
        if (found == linked_.end())
            found = linked_.emplace(*file, readLinked_(*file)).first;
        const LinkedFileResult& linked = found->second;
        if (!linked.snapshot) {
            table.error = "The linked file " + quoted(row.database) + " " + linked.failure + ".";
            return;
        }
        const std::string& foreign = row.foreignName.empty() ? row.name : row.foreignName;
        const TableDef* remote = linked.snapshot->findTableDef(foreign);
        if (!remote) {
            table.error = "Could not find table " + quoted(foreign) + " in " + quoted(row.database) + ".";
            return;
        }
        table.fields = remote->fields;
        table.indexes = remote->indexes;
        table.error = remote->error;
    }

    // Every row of MSysQueries, grouped by the query it belongs to, in the
    // order the table stores them.
    std::unordered_map<std::int64_t, std::vector<QueryRow>> readQueryRows()
    {
        std::unordered_map<std::int64_t, std::vector<QueryRow>> rows;
        MdbHandle* mdb = main_->mdb;
        const CatalogRow* catalogRow = systemTable(main_->catalog, "MSysQueries");
        if (!catalogRow)
            return rows;
        TableScan scan(mdb, catalogRow->tdefPage(), "MSysQueries");
        if (!scan.ok())
            return rows;
        const MdbColumn* attribute = scan.column("Attribute");
        const MdbColumn* expression = scan.column("Expression");
        const MdbColumn* flag = scan.column("Flag");
        const MdbColumn* name1 = scan.column("Name1");
        const MdbColumn* name2 = scan.column("Name2");
        const MdbColumn* objectId = scan.column("ObjectId");
        const MdbColumn* order = scan.column("Order");
        const MdbColumn* extra = scan.column("LvExtra");
        while (scan.next()) {
            QueryRow q;
            q.objectId = integerValue(mdb, objectId);
            if (!q.objectId)
                continue;
            q.attribute = static_cast<int>(integerValue(mdb, attribute).value_or(0));
            q.expression = textValue(mdb, expression);
            q.flag = integerValue(mdb, flag);
            q.name1 = textValue(mdb, name1);
            q.name2 = textValue(mdb, name2);
            q.order = binaryValue(mdb, order);
            if (const auto bytes = binaryValue(mdb, extra); bytes && bytes->size() >= 4)
                q.extra = le32(reinterpret_cast<const unsigned char*>(bytes->data()));
            rows[*q.objectId].push_back(std::move(q));
        }
        return rows;
    }

    std::unique_ptr<OpenDatabase> main_;
    const LinkedFileReader& readLinked_;
    std::map<std::string, LinkedFileResult> linked_;
};

} // namespace

Snapshot readJetSchema(const std::string& path, const LinkedFileReader& readLinked)
{
    SchemaReader reader(path, readLinked);
    return reader.read();
}

} // namespace kelvara::schema
