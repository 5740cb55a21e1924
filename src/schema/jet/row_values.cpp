/*
 * Turns the bytes libmdb finds for a column into text, binary or integer values, and walks the
 * rows of one table page by page. A scan lists the table's pages from its page map, then next()
 * opens each page and steps through its row offsets; the value functions read the row it stopped
 * at, so values must be taken before the next call. Damage is collected as notes while the scan
 * goes on with what it can still read. When fewer rows turn up than the table declares, the whole
 * file is searched for pages the map left out.
 */
#include "schema/jet/row_values.h"

#include "schema/jet/database_file.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace kelvara::schema::jet {
namespace {

// A view into the handle's page buffer, not a copy: it holds good only until another page is read
// into that buffer.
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
    // Position and length come from the file, so the value must end within the page. With
    // 4096-byte pages, a start of 4090 and a length of 10 would end at 4100 and give no value.
    if (start + length > static_cast<std::size_t>(mdb->fmt->pg_size))
        return std::nullopt;
    return RawValue{mdb->pg_buf + start, length};
}

} // namespace

// A NULL value gives neither bytes nor damage. Once the header is read, bytes is set even if
// damage follows, and then holds what was read up to that point, so a caller must look at damage
// before taking bytes as whole.
LongValueRead readLongValue(MdbHandle* mdb, const MdbColumn* col, std::size_t limit, PageFile* pages)
{
    LongValueRead result;
    const auto raw = rawValue(mdb, col);
    if (!raw)
        return result;
    if (raw->length < MDB_MEMO_OVERHEAD) {
        result.damage = "its long value is cut short";
        return result;
    }
    const auto header = static_cast<std::uint32_t>(le32(raw->bytes));
    // The low 30 bits are the length, the top two say where the data lies. For example, 0x40000100
    // is a value of 256 bytes in a single row of another page.
    const std::size_t total = header & 0x3FFFFFFF;
    std::int32_t pgRow = le32(raw->bytes + 4);
    std::string& out = result.bytes.emplace();
    if (header & 0x80000000u) { // in the row
        out.assign(reinterpret_cast<const char*>(raw->bytes) + MDB_MEMO_OVERHEAD, raw->length - MDB_MEMO_OVERHEAD);
        return result;
    }
    const bool singlePage = header & 0x40000000u;
    if (!singlePage && (header & 0xC0000000u)) {
        result.damage = "its long value has an unknown kind";
        return result;
    }
    if (total > limit) {
        result.damage = "its long value claims " + std::to_string(total) + " bytes, more than such a value holds";
        return result;
    }
    // The total is only a claim of the file, so at most 1 MiB is set aside in advance; a longer
    // value grows as its data really comes.
    out.reserve(std::min<std::size_t>(total, std::size_t(1) << 20));
    const std::size_t pageSize = static_cast<std::size_t>(mdb->fmt->pg_size);
    std::unordered_set<std::int32_t> seen; // rows of the chain, as (page << 8 | row)
    while (pgRow != 0 && out.size() < total) {
        // A row of just 4 bytes adds nothing to out, so a ring of such rows would otherwise keep
        // the loop going for ever.
        if (!seen.insert(pgRow).second) {
            result.damage = "its long value's chain of pages comes back to page " +
                             std::to_string(static_cast<std::uint32_t>(pgRow) >> 8);
            return result;
        }
        void* buf = nullptr;
        int start = 0;
        std::size_t length = 0;
        bool found = false;
        if (pages) {
            if (const auto row = pages->row(pgRow)) {
                buf = const_cast<unsigned char*>(row->page);
                start = static_cast<int>(row->start);
                length = row->length;
                found = true;
            }
        } else {
            found = mdb_find_pg_row(mdb, pgRow, &buf, &start, &length) == 0;
        }
        if (!found || start < 0 || static_cast<std::size_t>(start) + length > pageSize ||
            static_cast<const unsigned char*>(buf)[0] != 0x01) {
            result.damage = "page " + std::to_string(static_cast<std::uint32_t>(pgRow) >> 8) +
                             " of its long value is missing or is no data page";
            return result;
        }
        const char* row = static_cast<const char*>(buf) + start;
        // Here the whole row is data, with no link in front, so there is no further row to follow.
        if (singlePage) {
            out.assign(row, std::min(length, total));
            break;
        }
        if (length < 4) {
            result.damage = "its long value's chain of pages is damaged";
            return result;
        }
        // The first 4 bytes of a chained row name the next row, 0 ending the chain; the rest is
        // data. With a total of 5000 and rows carrying 3000 and 2500 bytes, the second append is
        // cut to the 2000 still wanted.
        pgRow = le32(reinterpret_cast<const unsigned char*>(row));
        out.append(row + 4, std::min(length - 4, total - out.size()));
    }
    if (out.size() < total)
        result.damage = "its long value holds " + std::to_string(out.size()) + " of the " + std::to_string(total) +
                         " bytes it claims";
    return result;
}

std::optional<std::string> longValueBytes(MdbHandle* mdb, const MdbColumn* col)
{
    LongValueRead read = readLongValue(mdb, col, kMaxSystemLongValue);
    // Part of a value counts as none: the bytes that did come are dropped along with the damage
    // note.
    if (!read.damage.empty())
        return std::nullopt;
    return std::move(read.bytes);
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
        // rawValue gives no empty values, so there is at least one byte; the wider types below
        // must check their length.
        return raw->bytes[0];
    case MDB_INT:
        return raw->length >= 2 ? std::optional<std::int64_t>(le16(raw->bytes)) : std::nullopt;
    case MDB_LONGINT:
        return raw->length >= 4 ? std::optional<std::int64_t>(le32(raw->bytes)) : std::nullopt;
    default:
        return std::nullopt;
    }
}

namespace {

// Row-offset flag of a deleted row.
constexpr std::uint16_t kDeletedRow = 0x4000;

// Keeps a note short: of 10 pages, the first 8 are listed, followed by "and 2 more".
std::string pageList(const std::vector<unsigned long>& pages)
{
    constexpr std::size_t kShown = 8;
    std::string text;
    for (std::size_t i = 0; i < pages.size() && i < kShown; ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(pages[i]);
    if (pages.size() > kShown)
        text += " and " + std::to_string(pages.size() - kShown) + " more";
    return text;
}

std::string hexByte(unsigned value)
{
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[(value >> 4) & 15] + digits[value & 15];
}

} // namespace

std::size_t filePageCount(MdbHandle* mdb)
{
    std::FILE* stream = mdb->f->stream;
    if (!stream || ::fseeko(stream, 0, SEEK_END) != 0)
        return 0;
    const off_t size = ::ftello(stream);
    // The division drops a partial last page: a file of 10000 bytes with 4096-byte pages counts 2.
    // A failed seek also gives 0.
    return size > 0 ? static_cast<std::size_t>(size) / static_cast<std::size_t>(mdb->fmt->pg_size) : 0;
}

bool fileEndsInsidePage(MdbHandle* mdb)
{
    std::FILE* stream = mdb->f->stream;
    if (!stream || ::fseeko(stream, 0, SEEK_END) != 0)
        return false;
    const off_t size = ::ftello(stream);
    return size > 0 && size % mdb->fmt->pg_size != 0;
}

TableScan::TableScan(MdbHandle* mdb, unsigned long tdefPage, const char* name) : mdb_(mdb), name_(name)
{
    entry_.mdb = mdb;
    entry_.object_type = MDB_TABLE;
    entry_.table_pg = tdefPage;
    std::snprintf(entry_.object_name, sizeof entry_.object_name, "%s", name);
    table_ = mdb_read_table(&entry_);
    // The column count is checked first, so that mdb_read_columns is not run on a table definition
    // with an absurd one.
    if (table_ && (table_->num_cols == 0 || table_->num_cols > kMaxColumns || !mdb_read_columns(table_))) {
        mdb_free_tabledef(table_);
        table_ = nullptr;
    }
    if (!table_)
        return;
    // Kept before num_rows is changed below, since next() compares the rows it read with the real
    // count.
    declaredRows_ = table_->num_rows;
    // libmdb reads no row of a table whose count is 0; the pages decide.
    if (table_->num_rows == 0)
        table_->num_rows = 1;
    listPages();
}

TableScan::~TableScan()
{
    mdb_free_tabledef(table_);
}

// Needs a table that was opened, as table_ is used unchecked. Letter case in the name doesn't
// matter, and null means there is no such column.
const MdbColumn* TableScan::column(const char* name) const
{
    for (unsigned i = 0; i < table_->columns->len; ++i) {
        auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table_->columns, i));
        if (g_ascii_strcasecmp(col->name, name) == 0)
            return col;
    }
    return nullptr;
}

void TableScan::listPages()
{
    const std::size_t pageCount = filePageCount(mdb_);
    if (table_->usage_map && table_->map_sz > 0) {
        std::int64_t previous = 0;
        for (;;) {
            const gint32 page = mdb_map_find_next(mdb_, table_->usage_map, static_cast<unsigned>(table_->map_sz),
                                                  static_cast<guint32>(previous));
            if (page < 0) {
                damage_.push_back(name_ + ": its page map can't be read");
                break;
            }
            // Page numbers must keep rising; a map that gave the same or an earlier page again
            // would otherwise never end the list.
            if (page == 0 || page <= previous)
                break;
            if (static_cast<std::size_t>(page) >= pageCount) {
                damage_.push_back(name_ + ": its page map lists pages past the end of the file (page " +
                                    std::to_string(page) + " and on)");
                break;
            }
            pages_.push_back(static_cast<unsigned long>(page));
            previous = page;
        }
    }
}

bool TableScan::openPage(std::size_t k)
{
    const unsigned long page = pages_[k];
    // Cleared first, so that after a failed open next() passes over this page instead of reading
    // rows by the previous page's count.
    pageOpen_ = false;
    if (mdb_read_pg(mdb_, page) != mdb_->fmt->pg_size) {
        damage_.push_back(name_ + ": its page " + std::to_string(page) + " can't be read");
        return false;
    }
    const unsigned char* buf = mdb_->pg_buf;
    const unsigned owner = static_cast<std::uint32_t>(le32(buf + 4));
    if (buf[0] != 0x01 || owner != entry_.table_pg)
        damage_.push_back(name_ + ": its page " + std::to_string(page) + " is marked as another kind of page (type " +
                            hexByte(buf[0]) + ", owner page " + std::to_string(owner) + "); its rows were read anyway");
    const std::size_t rco = mdb_->fmt->row_count_offset;
    const unsigned rows = static_cast<std::uint16_t>(le16(buf + rco));
    // Each row has a 2-byte offset after the count, and all of them must fit in the page. With
    // 4096-byte pages and the count at offset 12, at most (4096 - 12 - 2) / 2 = 2041 rows are
    // possible.
    if (rows > (static_cast<std::size_t>(mdb_->fmt->pg_size) - rco - 2) / 2) {
        damage_.push_back(name_ + ": its page " + std::to_string(page) + " claims " + std::to_string(rows) + " rows");
        return false;
    }
    table_->cur_phys_pg = static_cast<guint32>(page);
    rowCount_ = rows;
    nextRow_ = 0;
    pageOpen_ = true;
    return true;
}

bool TableScan::next()
{
    for (;;) {
        while (pageOpen_ && nextRow_ < rowCount_) {
            // Advanced before the row is read, so a row that fails is noted once and not tried
            // again.
            const unsigned row = nextRow_++;
            const std::size_t rco = mdb_->fmt->row_count_offset;
            const auto offset = static_cast<std::uint16_t>(le16(mdb_->pg_buf + rco + 2 + 2 * row));
            if (offset & kDeletedRow)
                continue;
            table_->cur_row = row + 1;
            if (mdb_read_row(table_, row)) {
                ++rowsRead_;
                return true;
            }
            damage_.push_back(name_ + ": row " + std::to_string(row) + " of its page " +
                                std::to_string(pages_[pageIndex_ - 1]) + " can't be read");
        }
        if (pageIndex_ < pages_.size()) {
            // The result can be ignored: a page that failed leaves pageOpen_ false, and the loop
            // goes on to the next one. pageIndex_ is now one past the open page, hence the - 1 in
            // the note above.
            openPage(pageIndex_++);
            continue;
        }
        if (finished_)
            return false;
        // Set before the search, so the file is searched at most once per scan. If pages are
        // found, the loop carries on with them and ends at the test above when they are used up.
        finished_ = true;
        if (rowsRead_ < declaredRows_ && findUnlistedPages())
            continue;
        // (More rows than the count is no damage: Jet lets the count of
        // its system tables fall behind.)
        if (rowsRead_ < declaredRows_)
            damage_.push_back(name_ + " holds " + std::to_string(declaredRows_) + " rows by its count, only " +
                                std::to_string(rowsRead_) + " could be read");
        return false;
    }
}

bool TableScan::findUnlistedPages()
{
    // The data pages naming this table as their owner that the map left out.
    const std::size_t pageCount = filePageCount(mdb_);
    std::vector<unsigned long> found;
    for (std::size_t page = 1; page < pageCount; ++page) {
        if (std::find(pages_.begin(), pages_.end(), page) != pages_.end())
            continue;
        if (mdb_read_pg(mdb_, page) != mdb_->fmt->pg_size)
            break;
        // No map vouches for these pages, so both the page type and the owner must match, whereas
        // openPage reads a listed page even if they don't.
        if (mdb_->pg_buf[0] == 0x01 && static_cast<std::uint32_t>(le32(mdb_->pg_buf + 4)) == entry_.table_pg)
            found.push_back(page);
    }
    // The search has overwritten the page buffer, so no row may be read from it until openPage
    // loads a page again.
    pageOpen_ = false;
    if (found.empty())
        return false;
    damage_.push_back(name_ + ": its page map leaves out its data pages " + pageList(found) +
                        "; they were read too");
    // pageIndex_ stands at the old end of the list, so next() goes on with the first page added
    // here.
    pages_.insert(pages_.end(), found.begin(), found.end());
    return true;
}

} // namespace kelvara::schema::jet
