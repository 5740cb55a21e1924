// Values of the current row of a table scan, and the scan of a system table.
#pragma once

#include "schema/jet/jet_bytes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvara::schema::jet {

// Values of the current row (after mdb_fetch_row). libmdb records where each
// column's bytes lie on the current page; we take them from there, without
// its string conversions. Each is empty when the value is NULL or can't be
// read.

// The bytes of a Memo or Long Binary value: in the row, on one other page, or
// in a chain of pages.
std::optional<std::string> longValueBytes(MdbHandle* mdb, const MdbColumn* col);
// A Text or Memo value as UTF-8; other columns' bytes as they are.
std::optional<std::string> textValue(MdbHandle* mdb, const MdbColumn* col);
std::optional<std::string> binaryValue(MdbHandle* mdb, const MdbColumn* col);
// A Byte, Integer or Long value.
std::optional<std::int64_t> integerValue(MdbHandle* mdb, const MdbColumn* col);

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

} // namespace kelvara::schema::jet
