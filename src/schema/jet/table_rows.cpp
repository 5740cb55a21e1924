#include "schema/jet/table_rows.h"

#include "schema/reader_run.h"

#include "schema/file_paths.h"
#include "schema/jet/complex_columns.h"
#include "schema/jet/jet_types.h"
#include "schema/jet/jet_schema.h"
#include "schema/jet/linked_files.h"
#include "schema/jet/properties.h"
#include "schema/jet/row_values.h"
#include "schema/jet/table_definition.h"
#include "schema/row_codec.h"
#include "schema/snapshot.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>

namespace kelvara::schema::jet {
namespace {

constexpr int kMaxLinkDepth = 4;
constexpr unsigned kRowOffsetMask = 0x1FFF;
// The flags of a row's offset word (HACKING.md "Data rows"; Jackcess
// TableImpl): a deleted row, which is also how the row an overflow pointer
// leads to is marked, so a scan meets it only through its pointer; and a
// row moved to another page, whose place holds its new page and row.
constexpr unsigned kDeletedRow = 0x8000;
constexpr unsigned kOverflowRow = 0x4000;

// A table definition with its columns, and the catalog entry it points to.
class OpenTable {
public:
    // On any failure table_ stays null, so callers must test get() before using it. The column
    // count comes from the file and is checked before mdb_read_columns acts on it.
    OpenTable(MdbHandle* mdb, const CatalogRow& row)
    {
        entry_.mdb = mdb;
        entry_.object_type = MDB_TABLE;
        entry_.table_pg = row.tdefPage();
        entry_.flags = static_cast<int>(row.flags);
        std::snprintf(entry_.object_name, sizeof entry_.object_name, "%s", row.name.c_str());
        table_ = mdb_read_table(&entry_);
        if (table_ && (table_->num_cols == 0 || table_->num_cols > kMaxColumns || !mdb_read_columns(table_))) {
            mdb_free_tabledef(table_);
            table_ = nullptr;
        }
        if (table_)
            useSchemaColumnNames(mdb, table_);
    }
    ~OpenTable() { mdb_free_tabledef(table_); }
    // The libmdb table keeps a pointer to entry_ and is freed by the destructor; a copy would
    // point into the other object and free the table twice.
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;

    MdbTableDef* get() const { return table_; }

private:
    MdbCatalogEntry entry_{};
    MdbTableDef* table_ = nullptr;
};

// Where a cell lies, as an offset from the start of the page and not of the row. The default is
// null, which is what a column keeps when the cracked row has no field for it.
struct CellPlace {
    bool isNull = true;
    int start = 0;
    int size = 0;
};

std::int64_t le64(const unsigned char* p)
{
    // Little-endian, so the highest byte is taken first. The shifts are done unsigned and the sign
    // appears only in the final cast: eight 0xFF bytes give -1.
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

// Civil date of a day count since 1970-01-01 (proleptic Gregorian).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    // Counts from 0000-03-01 instead, so that a leap day falls at the end of its year. Day 0
    // becomes 719468, which below gives era 4, year of era 369, day of year 306, and so
    // 1970-01-01.
    z += 719468;
    // Division truncates towards zero, so negative days are shifted first to round down: -1
    // belongs to era -1, not 0.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are numbered from March as 0; each run of five from there has 153 days.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year that began the March before.
    if (m <= 2)
        ++y;
}

// A calculated value's header (Jackcess CalculatedColumnUtil): the length
// of the value at offset 16, the value from offset 20.
constexpr std::size_t kCalculatedLengthAt = 16;
constexpr std::size_t kCalculatedValueAt = 20;

// The bytes of a calculated value behind its header, or nullopt when they
// are cut short.
std::optional<std::string_view> calculatedValueBytes(std::string_view stored)
{
    if (stored.size() < kCalculatedValueAt)
        return std::nullopt;
    const auto length =
        static_cast<std::uint32_t>(le32(reinterpret_cast<const unsigned char*>(stored.data()) + kCalculatedLengthAt));
    return stored.substr(kCalculatedValueAt, std::min<std::size_t>(length, stored.size() - kCalculatedValueAt));
}

} // namespace

std::optional<std::string> calculatedDecimalText(std::string_view bytes)
{
    if (bytes.size() < 4)
        return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t declared = static_cast<std::uint16_t>(le16(b));
    std::size_t count = (declared > 0 ? declared : bytes.size() - 2);
    count = count >= 2 ? std::min<std::size_t>((count - 2) / 4 * 4, 16) : 0;
    if (4 + count > bytes.size())
        return std::nullopt;
    const int scale = b[2];
    const bool negative = b[3] != 0;
    unsigned __int128 magnitude = 0;
    std::size_t at = 4;
    auto word = [&](std::size_t width) {
        std::uint64_t v = 0;
        for (std::size_t k = width; k-- > 0;)
            v = (v << 8) | b[at + k];
        magnitude = (magnitude << (8 * width)) | v;
        at += width;
    };
    if (count % 8 != 0)
        word(4);
    while (at < 4 + count)
        word(8);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (scale > 28)
        return std::nullopt;
    return decimalText(negative, digits, scale);
}

std::optional<std::string> extendedDateText(std::string_view bytes)
{
    constexpr std::size_t kDigits = 19;
    if (bytes.size() < 2 * kDigits + 3 || bytes[kDigits] != ':' || bytes[2 * kDigits + 1] != ':')
        return std::nullopt;
    auto number = [&](std::size_t from) -> std::optional<std::uint64_t> {
        std::uint64_t v = 0;
        for (std::size_t k = from; k < from + kDigits; ++k) {
            if (bytes[k] < '0' || bytes[k] > '9')
                return std::nullopt;
            v = v * 10 + static_cast<std::uint64_t>(bytes[k] - '0');
        }
        return v;
    };
    const auto days = number(0);
    const auto ticks = number(kDigits + 1);
    constexpr std::uint64_t kTicksPerDay = 864'000'000'000ULL;
    constexpr std::uint64_t kLastDay = 3'652'058; // 9999-12-31
    if (!days || !ticks || *days > kLastDay || *ticks >= kTicksPerDay)
        return std::nullopt;
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(static_cast<std::int64_t>(*days) - 719162, year, month, day); // 0001-01-01 is day -719162 of 1970
    const std::uint64_t seconds = *ticks / 10'000'000;
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02llu:%02llu:%02llu", static_cast<long long>(year), month, day,
                  static_cast<unsigned long long>(seconds / 3600), static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
    std::string out = text;
    if (const std::uint64_t fraction = *ticks % 10'000'000; fraction != 0) {
        char digits[16];
        std::snprintf(digits, sizeof digits, ".%07llu", static_cast<unsigned long long>(fraction));
        out += digits;
        while (out.back() == '0')
            out.pop_back();
    }
    return out;
}

namespace {

// The value of one cell, or nullopt when its bytes can't be one.
class CellDecoder {
public:
    // The decoder holds no page of its own: it reads whatever page the handle has current when
    // decode is called.
    explicit CellDecoder(MdbHandle* mdb) : mdb_(mdb) {}

    // resultType: for a calculated column, the Jet type of its values.
    std::optional<Value> decode(MdbColumn* col, const CellPlace& place, int resultType = 0)
    {
        if (col->col_type == MDB_BOOL && resultType == 0) // the null bit is the value
            return Value::boolean(!place.isNull);
        if (place.isNull)
            return Value::null();
        const std::size_t pageSize = static_cast<std::size_t>(mdb_->fmt->pg_size);
        if (place.start < 0 || place.size < 0 ||
            static_cast<std::size_t>(place.start) + static_cast<std::size_t>(place.size) > pageSize)
            return std::nullopt;
        const std::string_view bytes(reinterpret_cast<const char*>(mdb_->pg_buf) + place.start,
                                     static_cast<std::size_t>(place.size));
        if (resultType != 0)
            return calculated(col, place, bytes, resultType);
        switch (col->col_type) {
        case MDB_MEMO:
        case MDB_OLE: {
            if (bytes.empty())
                return Value::textual(col->col_type == MDB_MEMO ? ValueKind::Text : ValueKind::Binary, {});
            auto longValue = longValueAt(col, place);
            if (!longValue)
                return std::nullopt;
            if (col->col_type == MDB_OLE)
                return Value::textual(ValueKind::Binary, std::move(*longValue));
            return Value::textual(ValueKind::Text, fileText(mdb_, longValue->data(), longValue->size()));
        }
        default:
            return valueOf(col->col_type, bytes, col->col_prec);
        }
    }

private:
    std::optional<std::string> longValueAt(MdbColumn* col, const CellPlace& place)
    {
        col->cur_value_start = place.start;
        col->cur_value_len = place.size;
        return longValueBytes(mdb_, col);
    }

    // A calculated value: its bytes (a long value's for a Memo result)
    // behind the header, read as the result type.
    std::optional<Value> calculated(MdbColumn* col, const CellPlace& place, std::string_view stored, int resultType)
    {
        std::optional<std::string> longValue;
        if (resultType == MDB_MEMO || resultType == MDB_OLE) {
            if (stored.empty())
                return Value::textual(resultType == MDB_MEMO ? ValueKind::Text : ValueKind::Binary, {});
            longValue = longValueAt(col, place);
            if (!longValue)
                return std::nullopt;
            stored = *longValue;
        }
        const auto bytes = calculatedValueBytes(stored);
        if (!bytes)
            return std::nullopt;
        // A value computed from Nulls is stored as nothing behind the header.
        if (bytes->empty() && resultType != MDB_TEXT && resultType != MDB_MEMO)
            return Value::null();
        switch (resultType) {
        case MDB_BOOL:
            return bytes->empty() ? std::nullopt : std::optional(Value::boolean(bytes->front() != 0));
        case MDB_NUMERIC: {
            auto text = calculatedDecimalText(*bytes);
            return text ? std::optional(Value::textual(ValueKind::Decimal, std::move(*text))) : std::nullopt;
        }
        case MDB_MEMO:
            return Value::textual(ValueKind::Text, fileText(mdb_, bytes->data(), bytes->size()));
        case MDB_OLE:
            return Value::textual(ValueKind::Binary, std::string(*bytes));
        default:
            return valueOf(resultType, *bytes, col->col_prec);
        }
    }

    // The value of a type stored in bytes (in the row); scale for a Decimal.
    std::optional<Value> valueOf(int type, std::string_view stored, int scale)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(stored.data());
        const std::size_t size = stored.size();
        auto fixed = [&](std::size_t need) { return size >= need; };
        // mdb_get_single/double read a little-endian value on any host.
        void* buffer = const_cast<unsigned char*>(bytes);
        switch (type) {
        case MDB_BYTE:
            return fixed(1) ? std::optional(Value::whole(bytes[0])) : std::nullopt;
        case MDB_INT:
            return fixed(2) ? std::optional(Value::whole(le16(bytes))) : std::nullopt;
        case MDB_LONGINT:
            return fixed(4) ? std::optional(Value::whole(le32(bytes))) : std::nullopt;
        case kJetBigInt:
            return fixed(8) ? std::optional(Value::whole(le64(bytes))) : std::nullopt;
        case kJetComplex: // the row holds the complex id of its values
            return fixed(4) ? std::optional(Value::whole(le32(bytes))) : std::nullopt;
        case MDB_MONEY:
            return fixed(8) ? std::optional(Value::currency(le64(bytes))) : std::nullopt;
        case MDB_FLOAT:
            return fixed(4) ? std::optional(Value::single(mdb_get_single(buffer, 0))) : std::nullopt;
        case MDB_DOUBLE:
            return fixed(8) ? std::optional(Value::real64(mdb_get_double(buffer, 0))) : std::nullopt;
        case MDB_DATETIME:
            return fixed(8) ? std::optional(Value::textual(ValueKind::DateTime, jetDateText(mdb_get_double(buffer, 0))))
                            : std::nullopt;
        case kJetExtendedDateTime: {
            auto text = extendedDateText(stored);
            return text ? std::optional(Value::textual(ValueKind::DateTime, std::move(*text))) : std::nullopt;
        }
        case MDB_REPID:
            return fixed(16) ? std::optional(Value::textual(ValueKind::Guid, jetGuidText(bytes))) : std::nullopt;
        case MDB_NUMERIC:
            // libmdb's col_prec holds the scale (and col_scale the precision).
            return fixed(17) ? std::optional(Value::textual(ValueKind::Decimal, jetDecimalText(bytes, scale)))
                             : std::nullopt;
        case MDB_TEXT:
            return Value::textual(ValueKind::Text, fileText(mdb_, stored.data(), size));
        default: // Binary, and types without a value form of their own: the bytes
            return Value::textual(ValueKind::Binary, std::string(stored));
        }
    }

    MdbHandle* mdb_;
};

// A test hook: standing for libmdb crashing or looping on a damaged data
// page, the read crashes or hangs at row N (KELVARA_READER_TEST_ROW_FAULT =
// crash:N or hang:N).
struct RowFault {
    enum class Kind { None, Crash, Hang } kind = Kind::None;
    // Counted from 1 over the rows that are not deleted, as addRow numbers them.
    std::int64_t row = 0;

    static RowFault asTestsAsk()
    {
        RowFault fault;
        const char* text = std::getenv("KELVARA_READER_TEST_ROW_FAULT");
        if (!text)
            return fault;
        const std::string kindAndRow = text; // "crash:N" or "hang:N"
        const auto colon = kindAndRow.find(':');
        const std::string kind = kindAndRow.substr(0, colon);
        // Text without a colon or with another kind leaves the hook off. A missing number, as in
        // "crash:", parses as row 0, which no row has.
        if (colon == std::string::npos || (kind != "crash" && kind != "hang"))
            return fault;
        fault.kind = kind == "crash" ? Kind::Crash : Kind::Hang;
        fault.row = std::strtoll(kindAndRow.c_str() + colon + 1, nullptr, 10);
        return fault;
    }
    void strikeAt(std::int64_t rowNumber) const
    {
        if (kind == Kind::None || rowNumber != row)
            return;
        if (kind == Kind::Crash)
            std::raise(SIGSEGV);
        // pause returns after a handled signal, so it is called again to keep hanging.
        for (;;)
            ::pause();
    }
};

// Where a row lies (its page and its number there), and the ids it is
// sent in the order of: the values of a complex field go in the order of
// the rows they belong to, and for one row in the order they were added.
struct RowPlace {
    std::int64_t parentId = 0;
    std::int64_t ownId = 0;
    unsigned long page = 0;
    unsigned row = 0;

    bool operator<(const RowPlace& other) const
    {
        return std::tie(parentId, ownId, page, row) < std::tie(other.parentId, other.ownId, other.page, other.row);
    }
};

class RowStreamer {
public:
    // columns: the columns to send with their positions in table->columns.
    // resultTypes: by position in table->columns, the Jet type of a
    // calculated column's values (0 for the others).
    RowStreamer(const OpenDatabase& db, MdbTableDef* table, std::vector<std::pair<MdbColumn*, std::size_t>> columns,
                std::vector<int> resultTypes, const FrameSender& send)
        : db_(db), mdb_(db.mdb), table_(table), columns_(std::move(columns)), resultTypes_(std::move(resultTypes)),
          send_(send), decoder_(db.mdb), places_(table->num_cols), fields_(table->num_cols)
    {
        resultTypes_.resize(table->num_cols, 0);
    }

    // The values of the column at this position of columns are attachments'
    // FileData, sent as the files they hold; the one at nameColumn names
    // them (for messages).
    void decodeAttachmentsIn(std::size_t column, std::size_t nameColumn)
    {
        attachmentColumn_ = column;
        attachmentNameColumn_ = nameColumn;
    }

    // Sends every row in stored order.
    void run()
    {
        send_(encodeStartFrame(table_->num_rows));
        if (!walkPages())
            return;
        finishRun();
    }

    // Sends every row in the order of its ids (RowPlace), which are the
    // first two of the columns; they are not sent.
    void runInIdOrder()
    {
        send_(encodeStartFrame(table_->num_rows));
        idOrder_ = true;
        collecting_ = true;
        if (!walkPages())
            return;
        collecting_ = false;
        std::sort(collected_.begin(), collected_.end());
        unsigned long loaded = 0;
        for (const RowPlace& place : collected_) {
            if (place.page != loaded) {
                if (mdb_read_pg(mdb_, place.page) != mdb_->fmt->pg_size) {
                    failRow(place.page);
                    return;
                }
                table_->cur_phys_pg = static_cast<guint32>(place.page);
                loaded = place.page;
                if (++pagesRead_ % kPagesBetweenReleases == 0)
                    db_.releasePages();
            }
            if (!readRow(place.row)) {
                failRow(place.page);
                return;
            }
        }
        finishRun();
    }

private:
    // Reads every row of every data page; false when one can't be read
    // (the failure is sent).
    bool walkPages()
    {
        mdb_rewind_table(table_);
        table_->cur_pg_num = 1;
        if (mdb_read_next_dpg(table_)) {
            for (;;) {
                const unsigned rowsOnPage =
                    static_cast<unsigned>(mdb_get_int16(mdb_->pg_buf, mdb_->fmt->row_count_offset));
                if (table_->cur_row >= rowsOnPage) {
                    table_->cur_row = 0;
                    if (!mdb_read_next_dpg(table_))
                        break;
                    if (++pagesRead_ % kPagesBetweenReleases == 0)
                        db_.releasePages();
                    continue;
                }
                const unsigned row = table_->cur_row++;
                if (!readRow(row)) {
                    failRow(table_->cur_phys_pg);
                    return false;
                }
            }
        }
        return true;
    }

    void failRow(unsigned long page)
    {
        flush();
        const std::int64_t number = collecting_ ? static_cast<std::int64_t>(collected_.size()) + 1 : sent_ + 1;
        send_(encodeFailureFrame(sent_, "row " + std::to_string(number) + " can't be read: " +
                                            (rowDamage_.empty() ? "its data page " + std::to_string(page) + " is damaged"
                                                              : rowDamage_)));
    }

    void finishRun()
    {
        flush();
        if (sent_ < static_cast<std::int64_t>(table_->num_rows)) {
            send_(encodeFailureFrame(sent_, "only " + std::to_string(sent_) + " of the " +
                                                std::to_string(table_->num_rows) +
                                                " rows its definition records were found"));
            return;
        }
        send_(encodeEndFrame(sent_));
    }

    // Reads row `row` of the current page into the frame; false when it is
    // damaged. A deleted row is skipped.
    bool readRow(unsigned row)
    {
        rowOnPage_ = row;
        int start = 0;
        std::size_t size = 0;
        if (mdb_find_row(mdb_, static_cast<int>(row), &start, &size) != 0)
            return false;
        const auto flags = static_cast<unsigned>(start);
        if (flags & kDeletedRow)
            return true;
        if (size == 0)
            return false;
        if (flags & kOverflowRow)
            return readOverflowRow(start & static_cast<int>(kRowOffsetMask), size);
        return addRow(start & static_cast<int>(kRowOffsetMask), size);
    }

    // A row moved to another page: its place holds that page and row.
    bool readOverflowRow(int start, std::size_t size)
    {
        if (size < 4)
            return false;
        const std::int32_t pgRow = le32(mdb_->pg_buf + start);
        void* buffer = nullptr;
        int rowStart = 0;
        std::size_t rowSize = 0;
        if (mdb_find_pg_row(mdb_, pgRow, &buffer, &rowStart, &rowSize) != 0 || rowSize == 0)
            return false;
        mdb_swap_pgbuf(mdb_); // crack it where libmdb looks: the current page
        const bool ok = addRow(rowStart & static_cast<int>(kRowOffsetMask), rowSize);
        // Long values may have used the other buffer: read the data page again
        // (libmdb keeps the number of the page it read last and would not).
        mdb_->cur_pg = 0;
        mdb_read_pg(mdb_, table_->cur_phys_pg);
        return ok;
    }

    bool addRow(int start, std::size_t size)
    {
        if (!collecting_)
            fault_.strikeAt(sent_ + pending_ + 1);
        const int found = mdb_crack_row(table_, start, size, fields_.data());
        if (found < 0)
            return false;
        for (auto& place : places_)
            place = CellPlace{};
        for (unsigned i = 0; i < table_->num_cols && i < static_cast<unsigned>(found); ++i) {
            const MdbField& f = fields_[i];
            if (f.colnum < 0 || static_cast<unsigned>(f.colnum) >= table_->num_cols)
                return false;
            places_[static_cast<std::size_t>(f.colnum)] = CellPlace{f.is_null != 0, f.start, f.siz};
        }
        if (collecting_)
            return collectPlace();
        const std::size_t first = idOrder_ ? 2 : 0;
        for (std::size_t c = first; c < columns_.size(); ++c) {
            const auto& [col, position] = columns_[c];
            auto value = decoder_.decode(col, places_[position], resultTypes_[position]);
            if (!value) {
                frame_.dropPartialRow();
                return false;
            }
            if (c == attachmentColumn_ && !value->isNull()) {
                auto file = attachedFileBytes(value->text, rowDamage_);
                if (!file) {
                    rowDamage_ = "its attached file " + quoted(attachedFileName()) + " can't be read: " + rowDamage_;
                    frame_.dropPartialRow();
                    return false;
                }
                value->text = std::move(*file);
            }
            frame_.addValue(*value);
        }
        frame_.endRow();
        ++pending_;
        if (frame_.full())
            flush();
        return true;
    }

    // The file name of the attachment of the current row, as far as it can be read.
    std::string attachedFileName()
    {
        if (attachmentNameColumn_ >= columns_.size())
            return {};
        const auto& [col, position] = columns_[attachmentNameColumn_];
        const auto name = decoder_.decode(col, places_[position]);
        return name ? name->text : std::string();
    }

    // The first pass of runInIdOrder: where the row is and its two ids.
    bool collectPlace()
    {
        RowPlace place;
        place.page = table_->cur_phys_pg;
        place.row = rowOnPage_;
        for (std::size_t c = 0; c < 2; ++c) {
            const auto value = decoder_.decode(columns_[c].first, places_[columns_[c].second]);
            if (!value)
                return false;
            (c == 0 ? place.parentId : place.ownId) = value->isNull() ? -1 : value->integer;
        }
        collected_.push_back(place);
        return true;
    }

    void flush()
    {
        if (frame_.empty())
            return;
        // send_ may throw; sent_ grows only after it has returned.
        send_(frame_.take());
        sent_ += pending_;
        pending_ = 0;
    }

    // About 16 MiB of 4 KiB pages (long values and their pages included).
    static constexpr std::int64_t kPagesBetweenReleases = 2048;

    const OpenDatabase& db_;
    MdbHandle* mdb_;
    MdbTableDef* table_;
    std::vector<std::pair<MdbColumn*, std::size_t>> columns_;
    std::vector<int> resultTypes_;
    std::int64_t pagesRead_ = 0;
    const FrameSender& send_;
    CellDecoder decoder_;
    std::vector<CellPlace> places_; // by position in table_->columns
    std::vector<MdbField> fields_;
    RowFrameWriter frame_;
    std::int64_t sent_ = 0;
    std::int64_t pending_ = 0;
    const RowFault fault_ = RowFault::asTestsAsk();
    std::size_t attachmentColumn_ = static_cast<std::size_t>(-1);
    std::size_t attachmentNameColumn_ = static_cast<std::size_t>(-1);
    std::string rowDamage_; // why the last row can't be read, when its page is not to blame
    unsigned rowOnPage_ = 0;
    bool idOrder_ = false;    // runInIdOrder
    bool collecting_ = false; // its first pass
    std::vector<RowPlace> collected_;
};

// Returns the first match, or null. The pointer leads into db.catalog and is good only while db
// lives.
const CatalogRow* findTable(const OpenDatabase& db, const std::string& name)
{
    for (const auto& row : db.catalog)
        if (!row.isSystem() && row.type != kJetQuery && sameObjectName(row.name, name))
            return &row;
    return nullptr;
}

// By position in table->columns, the Jet type of the values of each
// calculated column (0 for the others): the field's ResultType property, or
// the column's own type when it has none. A read of rows opens the catalog
// without the tables' properties; this table's are read here when it has
// such a column.
std::vector<int> calculatedResultTypes(const OpenDatabase& db, const CatalogRow& row, MdbTableDef* table)
{
    const std::vector<bool> calculated = calculatedColumns(db.mdb, table);
    std::vector<int> types(calculated.size(), 0);
    if (std::find(calculated.begin(), calculated.end(), true) == calculated.end())
        return types;
    std::vector<std::string> damage; // the schema read tells it
    FieldPropertiesByName properties;
    for (const auto& entry : readCatalog(db.mdb, damage, true, nullptr, row.id))
        if (entry.id == row.id)
            properties = parseFieldProperties(db.mdb, entry.properties);
    for (std::size_t i = 0; i < calculated.size(); ++i) {
        if (!calculated[i])
            continue;
        const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
        const auto found = properties.find(col->name);
        types[i] = found != properties.end() && found->second.resultType != 0 ? found->second.resultType : col->col_type;
    }
    return types;
}

// What a read sends: the named columns of the table's rows, or the values
// of one of its complex fields.
struct RowRequest {
    std::vector<std::string> columns;
    std::string complexField;
};

std::vector<std::pair<MdbColumn*, std::size_t>> columnsNamed(MdbTableDef* table, const std::vector<std::string>& names,
                                                             std::string& missing)
{
    std::vector<std::pair<MdbColumn*, std::size_t>> wanted;
    for (const auto& name : names) {
        const std::size_t before = wanted.size();
        for (unsigned i = 0; i < table->columns->len && wanted.size() == before; ++i) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
            if (sameObjectName(col->name, name))
                wanted.emplace_back(col, i);
        }
        if (wanted.size() == before) {
            missing = name;
            return {};
        }
    }
    return wanted;
}

// The values of a complex field: its flat table's rows in the order of the
// rows they belong to, each sent as the parent's complex id and then the
// value's own fields (an attachment's file as it was attached).
void streamComplexValues(OpenDatabase& db, const CatalogRow& table, const std::string& field, const FrameSender& send,
                         const std::function<void(const std::string&)>& failure)
{
    std::vector<std::string> damage;
    const ComplexColumns complexColumns = readComplexColumns(db.mdb, db.catalog, damage);
    std::string stored = field;
    for (const auto& [key, column] : complexColumns)
        if (key.first == tdefPageOf(table.id) && sameObjectName(key.second, field))
            stored = key.second;
    const auto values = findComplexValues(db, complexColumns, table, stored, damage);
    if (!values)
        return failure("the values of its field " + quoted(field) + " can't be found or read");
    OpenTable flat(db.mdb, *values->flatTable);
    if (!flat.get())
        return failure("the table holding the values of its field " + quoted(field) + " is damaged");
    std::vector<std::string> names{values->parentIdColumn, values->ownIdColumn, values->parentIdColumn};
    for (const Field& value : values->valueFields)
        names.push_back(value.name);
    std::string missing;
    auto wanted = columnsNamed(flat.get(), names, missing);
    if (wanted.empty())
        return failure("the table holding the values of its field " + quoted(field) + " has no field " +
                       quoted(missing));
    RowStreamer streamer(db, flat.get(), std::move(wanted), {}, send);
    if (values->attachments) {
        const auto& fields = values->valueFields;
        const auto at = [&](const char* name) {
            return 3 + static_cast<std::size_t>(std::find_if(fields.begin(), fields.end(), [&](const Field& f) {
                                                    return sameObjectName(f.name, name);
                                                }) - fields.begin());
        };
        streamer.decodeAttachmentsIn(at("FileData"), at("FileName"));
    }
    streamer.runInIdOrder();
}

void streamRows(OpenDatabase& db, const std::string& name, const RowRequest& request, const FrameSender& send,
                int depth)
{
    auto failure = [&](const std::string& note) {
        send(encodeStartFrame(0));
        send(encodeFailureFrame(0, note));
    };
    const CatalogRow* row = findTable(db, name);
    if (!row)
        return failure("there is no such table in the file");
    if (row->type == kJetOdbcLinkedTable)
        return failure("it is linked through ODBC; its rows are not in a Jet file");
    if (row->type == kJetLinkedTable) {
        if (depth + 1 >= kMaxLinkDepth)
            return failure("its links lead on through too many files");
        const auto file = locateLinkedFile(row->database, db.path);
        if (!file)
            return failure("its linked file " + quoted(row->database) + " can't be found");
        std::unique_ptr<OpenDatabase> linked;
        try {
            linked = openDatabase(*file, OpenFor::Rows);
        } catch (const JetReadError& e) {
            if (isEncryptionFailure(e.failure()))
                return failure("its linked file " + quoted(row->database) + " " +
                               encryptedFileWords(e.failure(), e.what()));
            return failure("its linked file " + quoted(row->database) + " is damaged or is not a Jet database");
        } catch (const std::exception&) {
            return failure("its linked file " + quoted(row->database) + " is damaged or is not a Jet database");
        }
        return streamRows(*linked, row->foreignName.empty() ? row->name : row->foreignName, request, send,
                          depth + 1);
    }
    if (!request.complexField.empty())
        return streamComplexValues(db, *row, request.complexField, send, failure);
    OpenTable table(db.mdb, *row);
    if (!table.get())
        return failure("its definition is damaged");
    std::string missing;
    auto wanted = columnsNamed(table.get(), request.columns, missing);
    if (!missing.empty())
        return failure("it has no field " + quoted(missing));
    RowStreamer(db, table.get(), std::move(wanted), calculatedResultTypes(db, *row, table.get()), send).run();
}

} // namespace

std::string jetDateText(double days)
{
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        days = 0; // no date Jet can hold; such bytes are damage
    double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    // The time to the nearest millisecond, but never into the next second
    // (and so never into the next day): a time that is not within a few
    // steps of the double's precision of a whole second keeps the second it
    // is in. A whole second as the double nearest to it is that second.
    // (The reader links few functions of libm: the step is found by hand,
    // and the fraction is not negative, so a cast is its floor.)
    const double exactSeconds = fraction * 86400.0;
    double power = 1; // the largest power of two not above |days|, at least 1
    while (power * 2 <= std::fabs(days))
        power *= 2;
    const double tolerance = 4 * 86400.0 * power * 0x1p-52;
    auto millis = static_cast<std::int64_t>(std::llround(fraction * 86400000.0));
    const auto second = static_cast<std::int64_t>(exactSeconds + tolerance);
    millis = std::clamp(millis, second * 1000, second * 1000 + 999);
    auto day = static_cast<std::int64_t>(whole);
    if (millis >= 86400000) { // a whole midnight: the next calendar day
        millis -= 86400000;
        ++day;
    }
    const std::int64_t seconds = millis / 1000;
    std::int64_t year = 0;
    unsigned month = 0, dayOfMonth = 0;
    civilFromDays(day - 25569, year, month, dayOfMonth); // 1899-12-30 is day -25569 of 1970
    char text[96];
    int length = std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(year),
                               month, dayOfMonth, static_cast<long long>(seconds / 3600),
                               static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    if (const auto ms = millis % 1000; ms != 0) {
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ".%03lld",
                                static_cast<long long>(ms));
        while (text[length - 1] == '0')
            text[--length] = '\0';
    }
    return text;
}

std::string jetDecimalText(const unsigned char* bytes, int scale)
{
    unsigned __int128 magnitude = 0;
    // The words run from high to low, but the bytes inside each are little-endian. The cast to
    // unsigned keeps a word with its top bit set from filling the higher bits with ones.
    for (int word = 0; word < 4; ++word) // most significant word first
        magnitude = (magnitude << 32) | static_cast<std::uint32_t>(le32(bytes + 1 + 4 * word));
    std::string digits;
    // Runs at least once, so zero gives "0" and not an empty string.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    return decimalText((bytes[0] & 0x80) != 0, digits, scale);
}

std::string jetGuidText(const unsigned char* b)
{
    // The first three groups are stored little-endian and are turned round; the last eight bytes
    // keep their order. Stored 33 22 11 00 55 44 77 66 begins the text 00112233-4455-6677.
    char text[40];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

void streamTableRows(OpenDatabase& db, const std::string& table, const std::vector<std::string>& columns,
                     const FrameSender& send)
{
    streamRows(db, table, RowRequest{columns, {}}, send, 0);
}

void streamComplexFieldValues(OpenDatabase& db, const std::string& table, const std::string& field,
                              const FrameSender& send)
{
    streamRows(db, table, RowRequest{{}, field}, send, 0);
}

} // namespace kelvara::schema::jet
