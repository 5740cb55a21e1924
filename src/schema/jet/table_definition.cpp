#include "schema/jet/table_definition.h"

#include "schema/file_paths.h"
#include "schema/jet/database_file.h"
#include "schema/jet/jet_text.h"
#include "schema/jet/jet_types.h"
#include "schema/jet/properties.h"
#include "schema/jet/row_values.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kelvara::schema::jet {
namespace {

// Jet index flags of a real index.
constexpr int kJetIndexUnique = 0x01;
constexpr int kJetIndexIgnoreNulls = 0x02;
constexpr int kJetIndexRequired = 0x08;
constexpr int kJetIndexPrimary = 1; // logical index type
constexpr int kJetIndexForeign = 2;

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

// A column entry of the table definition, with its name.
struct ColumnEntry {
    std::string name;
    int type = 0;
    int number = 0; // the order DAO lists the columns in
    int size = 0;   // as stored; 0 for Yes/No
    bool fixed = false;
    bool autoNumber = false;
    int precision = 0; // numeric types only
    int scale = 0;
};

std::int64_t daoSize(MdbHandle* mdb, const ColumnEntry& col)
{
    switch (col.type) {
    case MDB_BOOL:
        return 1;
    case MDB_MEMO:
    case MDB_OLE:
        return 0;
    case MDB_TEXT:
        return IS_JET3(mdb) ? col.size : col.size / 2;
    default:
        return col.size;
    }
}

// Takes the column's name.
Field daoField(MdbHandle* mdb, ColumnEntry& col, const FieldProperties* props)
{
    Field f;
    f.name = std::move(col.name);
    f.type = daoTypeOfJetType(col.type);
    f.size = daoSize(mdb, col);
    if (props && props->resultType != 0) {
        // A calculated field: DAO gives the type and size of its values.
        f.type = daoTypeOfJetType(props->resultType);
        f.size = calculatedFieldSize(props->resultType, col.size);
        f.expression = props->expression;
    }
    if (f.type == dbDecimal) {
        f.precision = col.precision;
        f.scale = col.scale;
    }
    f.attributes = col.fixed ? dbFixedField : dbVariableField;
    if (col.autoNumber && col.type == MDB_LONGINT)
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
    // Reads the chain of definition pages starting at firstPage; on failure
    // damage (when given) says why.
    bool read(PageFile& file, unsigned long firstPage, std::string* damage = nullptr)
    {
        pageSize_ = file.pageSize();
        const std::size_t pageCount = file.pageCount();
        unsigned long page = firstPage;
        auto fail = [&](const std::string& why) {
            if (damage)
                *damage = why;
            return false;
        };
        for (int count = 0; page != 0; ++count) {
            const std::string which = count == 0 ? "its definition page " + std::to_string(page)
                                                 : "page " + std::to_string(page) + ", where its definition goes on,";
            if (count >= kMaxPages || std::find(pages_.begin(), pages_.end(), page) != pages_.end())
                return fail("its definition's chain of pages runs in a circle");
            if (page >= pageCount)
                return fail(which + " lies past the end of the file");
            const unsigned char* bytes = file.read(page);
            if (!bytes)
                return fail(which + " can't be read");
            if (bytes[0] != 0x02)
                return fail(which + " is no definition page (its type is " + std::to_string(bytes[0]) + ")");
            pages_.push_back(page);
            bytes_.insert(bytes_.end(), bytes + (count == 0 ? 0 : 8), bytes + pageSize_);
            page = static_cast<std::uint32_t>(le32(bytes + 4));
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
    std::size_t size() const { return bytes_.size(); }

private:
    static constexpr int kMaxPages = 256;
    std::size_t pageSize_ = 0;
    std::vector<unsigned long> pages_;
    std::vector<unsigned char> bytes_;
};

// Whether the definition's page maps are where its head says, as libmdb's
// reading of a table checks before a scan: the usage map and the free-space
// map are each a row of a page, named (page << 8 | row) in the head; the
// page must be there to read and the row's offsets must lie inside it.
bool pageMapsFound(MdbHandle* mdb, PageFile& file, const TableDefinitionBytes& tdef)
{
    const MdbFormatConstants* fmt = mdb->fmt;
    for (const int at : {fmt->tab_usage_map_offset, fmt->tab_free_map_offset}) {
        const unsigned char* head = tdef.at(static_cast<std::size_t>(at), 4);
        if (!head || !file.row(le32(head)))
            return false;
    }
    return true;
}

// Why the parts of a table definition don't add up, or "": the counts at
// its start give the sizes of the column entries, the column names, the
// index entries and the index names; a list of 10-byte entries ended by
// FFFF follows; and the whole must end where the definition says it does.
std::string layoutDefect(MdbHandle* mdb, const TableDefinitionBytes& tdef)
{
    const MdbFormatConstants* fmt = mdb->fmt;
    const TdefLayout& layout = IS_JET3(mdb) ? kJet3Layout : kJet4Layout;
    const std::size_t lengthSize = IS_JET3(mdb) ? 1 : 2;
    const unsigned char* header = tdef.at(0, fmt->tab_cols_start_offset);
    if (!header)
        return "its definition is cut short";
    const std::size_t declared = static_cast<std::uint32_t>(le32(header + 8));
    const std::size_t columns = static_cast<std::uint16_t>(le16(header + fmt->tab_num_cols_offset));
    const std::size_t logical = static_cast<std::uint32_t>(le32(header + fmt->tab_num_idxs_offset));
    const std::size_t real = static_cast<std::uint32_t>(le32(header + fmt->tab_num_ridxs_offset));
    if (columns > kMaxColumns || logical > kMaxIndexes || real > logical)
        return "its definition gives " + std::to_string(columns) + " columns and " + std::to_string(logical) +
               " indexes";
    std::size_t pos = fmt->tab_cols_start_offset + real * fmt->tab_ridx_entry_size + columns * fmt->tab_col_entry_size;
    auto skipNames = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* length = tdef.at(pos, lengthSize);
            if (!length)
                return false;
            pos += lengthSize + (lengthSize == 1 ? length[0] : static_cast<std::uint16_t>(le16(length)));
        }
        return true;
    };
    bool complete = skipNames(columns);
    pos += real * static_cast<std::size_t>(layout.realIndexSize) + logical * static_cast<std::size_t>(layout.logicalIndexSize);
    complete = complete && skipNames(logical);
    for (;;) {
        const unsigned char* entry = complete ? tdef.at(pos, 2) : nullptr;
        if (!entry) {
            complete = false;
            break;
        }
        if (static_cast<std::uint16_t>(le16(entry)) == 0xFFFF)
            break;
        pos += 10;
    }
    if (!complete)
        return "its definition (" + std::to_string(declared) + " bytes) ends before the parts its counts give";
    if (pos + 2 != declared)
        return "the parts of its definition take " + std::to_string(pos + 2) + " bytes where it declares " +
               std::to_string(declared) + " (a count in it is wrong)";
    return {};
}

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

// The column entries and names of the table definition, sorted by column
// number as DAO lists them; false when they run past its end. indexStart is
// then where the index part begins: just after the names.
bool readColumns(MdbHandle* mdb, const TableDefinitionBytes& tdef, std::vector<ColumnEntry>& columns,
                 std::size_t& indexStart)
{
    const MdbFormatConstants* fmt = mdb->fmt;
    const unsigned char* header = tdef.at(0, fmt->tab_cols_start_offset);
    if (!header)
        return false;
    const std::size_t count = static_cast<std::uint16_t>(le16(header + fmt->tab_num_cols_offset));
    const std::size_t realCount = static_cast<std::uint32_t>(le32(header + fmt->tab_num_ridxs_offset));
    std::size_t pos = fmt->tab_cols_start_offset + realCount * fmt->tab_ridx_entry_size;
    columns.resize(count);
    for (ColumnEntry& col : columns) {
        const unsigned char* entry = tdef.at(pos, fmt->tab_col_entry_size);
        if (!entry)
            return false;
        pos += fmt->tab_col_entry_size;
        col.type = entry[0];
        col.number = entry[fmt->col_num_offset];
        if (col.type == MDB_NUMERIC || col.type == MDB_MONEY || col.type == MDB_FLOAT || col.type == MDB_DOUBLE) {
            // The entry holds the precision first, then the scale.
            col.precision = entry[fmt->col_scale_offset];
            col.scale = entry[fmt->col_prec_offset];
        }
        const unsigned flags = entry[fmt->col_flags_offset];
        col.fixed = flags & 0x01;
        col.autoNumber = flags & 0x04;
        col.size = col.type == MDB_BOOL ? 0 : static_cast<std::uint16_t>(le16(entry + fmt->col_size_offset));
    }
    const std::size_t lengthSize = IS_JET3(mdb) ? 1 : 2;
    for (ColumnEntry& col : columns) {
        const unsigned char* lengthBytes = tdef.at(pos, lengthSize);
        if (!lengthBytes)
            return false;
        pos += lengthSize;
        const std::size_t length = lengthSize == 1 ? lengthBytes[0] : static_cast<std::uint16_t>(le16(lengthBytes));
        const unsigned char* name = tdef.at(pos, length);
        if (!name)
            return false;
        pos += length;
        col.name = fileText(mdb, reinterpret_cast<const char*>(name), length);
    }
    const auto byNumber = [](const ColumnEntry& a, const ColumnEntry& b) { return a.number < b.number; };
    if (!std::is_sorted(columns.begin(), columns.end(), byNumber))
        std::stable_sort(columns.begin(), columns.end(), byNumber);
    indexStart = pos;
    return true;
}

// Reads the index part of the table definition, from indexStart: each
// logical index names the real index whose columns and flags it uses.
bool readIndexes(MdbHandle* mdb, const TableDefinitionBytes& tdef, std::size_t indexStart,
                 const std::vector<ColumnEntry>& columns, std::vector<Index>& out)
{
    const TdefLayout& layout = IS_JET3(mdb) ? kJet3Layout : kJet4Layout;
    const MdbFormatConstants* fmt = mdb->fmt;
    const unsigned char* header = tdef.at(0, fmt->tab_cols_start_offset);
    if (!header)
        return false;
    const unsigned realCount = static_cast<std::uint32_t>(le32(header + fmt->tab_num_ridxs_offset));
    const unsigned logicalCount = static_cast<std::uint32_t>(le32(header + fmt->tab_num_idxs_offset));
    if (logicalCount == 0)
        return true;

    std::vector<RealIndex> real(realCount);
    std::size_t pos = indexStart;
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
                for (const ColumnEntry& col : columns) {
                    if (col.number == number) {
                        if (!k.fields.empty())
                            k.fields += ';';
                        k.fields += ascending ? '+' : '-';
                        k.fields += col.name;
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
    PageFile file(mdb);
    if (!tdef.read(file, table->entry->table_pg))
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

} // namespace

bool readTableDefinition(MdbHandle* mdb, PageFile& file, const CatalogRow& row, TableDef& out,
                         std::vector<std::string>& damage)
{
    const std::string about = "table " + quoted(row.name) + ": ";
    TableDefinitionBytes tdef;
    std::string defect;
    if (!tdef.read(file, row.tdefPage(), &defect) || !(defect = layoutDefect(mdb, tdef)).empty()) {
        damage.push_back(about + defect);
        return false;
    }
    if (!pageMapsFound(mdb, file, tdef)) {
        damage.push_back(about + "its definition can't be read");
        return false;
    }
    std::vector<ColumnEntry> columns;
    std::size_t indexStart = 0;
    if (!readColumns(mdb, tdef, columns, indexStart)) {
        damage.push_back(about + "its definition can't be read");
        return false;
    }
    if (!row.propertiesDamage.empty())
        damage.push_back(about + "its properties (defaults, validation rules and texts) can't be read: " +
                         row.propertiesDamage);
    bool propertiesComplete = true;
    const auto properties = parseFieldProperties(mdb, row.properties, &propertiesComplete);
    if (!propertiesComplete)
        damage.push_back(about + "its properties (defaults, validation rules and texts) are damaged; those "
                                 "after the damage are missing");
    // The indexes name their columns: read before the fields take the names.
    const bool indexesRead = readIndexes(mdb, tdef, indexStart, columns, out.indexes);
    out.fields.reserve(columns.size());
    for (ColumnEntry& col : columns) {
        const auto found = properties.find(col.name);
        out.fields.push_back(daoField(mdb, col, found == properties.end() ? nullptr : &found->second));
    }
    // The table's own properties are the block without a name.
    if (const auto own = properties.find(""); own != properties.end()) {
        out.validationRule = own->second.validationRule;
        out.validationText = own->second.validationText;
    }
    for (std::size_t i = 0; i < out.fields.size(); ++i)
        if (const std::string defect = jetNameDefect(out.fields[i].name); !defect.empty())
            damage.push_back(about + "the name of its field " + std::to_string(i + 1) + " " +
                             quoted(out.fields[i].name) + " " + defect);
    if (!indexesRead) {
        damage.push_back(about + "its indexes can't be read");
        out.fields.clear();
        out.indexes.clear();
        return false;
    }
    return true;
}

void useSchemaColumnNames(MdbHandle* mdb, MdbTableDef* table)
{
    redecodeColumnNames(mdb, table);
}

std::vector<bool> calculatedColumns(MdbHandle* mdb, MdbTableDef* table)
{
    constexpr unsigned kCalculatedFlags = 0xC0;
    std::vector<bool> calculated(table->columns->len, false);
    if (IS_JET3(mdb))
        return calculated;
    TableDefinitionBytes tdef;
    PageFile file(mdb);
    if (!tdef.read(file, table->entry->table_pg))
        return calculated;
    const MdbFormatConstants* fmt = mdb->fmt;
    const std::size_t entries = fmt->tab_cols_start_offset + std::size_t{table->num_real_idxs} * fmt->tab_ridx_entry_size;
    std::vector<int> numbers; // of the calculated columns
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const unsigned char* entry = tdef.at(entries + i * std::size_t{fmt->tab_col_entry_size}, fmt->tab_col_entry_size);
        if (!entry)
            break;
        if ((entry[fmt->col_flags_offset + 1] & kCalculatedFlags) == kCalculatedFlags)
            numbers.push_back(static_cast<std::uint16_t>(le16(entry + fmt->col_num_offset)));
    }
    for (unsigned i = 0; i < table->columns->len; ++i) {
        const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
        calculated[i] = std::find(numbers.begin(), numbers.end(), col->col_num) != numbers.end();
    }
    return calculated;
}

std::string damagedTableError(const std::string& name)
{
    return "The definition of table " + quoted(name) + " is damaged.";
}

} // namespace kelvara::schema::jet
