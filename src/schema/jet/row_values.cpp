#include "schema/jet/row_values.h"

#include <cstdio>

namespace kelvara::schema::jet {
namespace {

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

} // namespace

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

} // namespace kelvara::schema::jet
