// Values of the current row of a table scan, and the scan of a system table.
#pragma once

#include "schema/jet/jet_bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::schema::jet {

class PageFile;

// Values of the current row (after mdb_fetch_row). libmdb records where each
// column's bytes lie on the current page; we take them from there, without
// its string conversions. Each is empty when the value is NULL or can't be
// read.

// The bytes of a Memo or Long Binary value: in the row, on one other page, or
// in a chain of pages.
std::optional<std::string> longValueBytes(MdbHandle* mdb, const MdbColumn* col);

// A long value read with its faults told: damage is empty when it was read
// whole, else says why it wasn't (bytes then hold what came before the
// fault). A chain is followed no further than its declared length, and
// not at all when that is more than limit; it ends at the first row it
// comes back to.
struct LongValueRead {
    std::optional<std::string> bytes; // empty when the value is NULL
    std::string damage;
};
// With pages, the rows of the chain are read from there, else by libmdb.
LongValueRead readLongValue(MdbHandle* mdb, const MdbColumn* col, std::size_t limit, PageFile* pages = nullptr);

// The most a long value of a system table is taken to hold: more than any
// property blob or query text Jet writes (a text property holds at most
// 64 KiB, 32,767 characters for a RowSource).
constexpr std::size_t kMaxSystemLongValue = std::size_t(32) << 20;

// A Text or Memo value as UTF-8; other columns' bytes as they are.
std::optional<std::string> textValue(MdbHandle* mdb, const MdbColumn* col);
std::optional<std::string> binaryValue(MdbHandle* mdb, const MdbColumn* col);
// A Byte, Integer or Long value.
std::optional<std::int64_t> integerValue(MdbHandle* mdb, const MdbColumn* col);

// The number of whole pages in the file, and whether it ends inside one.
std::size_t filePageCount(MdbHandle* mdb);
bool fileEndsInsidePage(MdbHandle* mdb);

// A system table read by scanning its rows, page by page as its page map
// (usage map) lists them. Unlike libmdb's own scan it doesn't stop at a
// listed page that is gone or misplaced: such a page is noted and left out
// (or, when only its header is wrong, read anyway), and when the map lists
// no page at all while the table says it has rows, the file's data pages
// that name this table as their owner are read instead.
class TableScan {
public:
    TableScan(MdbHandle* mdb, unsigned long tdefPage, const char* name);
    ~TableScan();
    TableScan(const TableScan&) = delete;
    TableScan& operator=(const TableScan&) = delete;

    bool ok() const { return table_ != nullptr; }
    // The next row, its values then read by the functions above.
    bool next();
    const MdbColumn* column(const char* name) const;

    // What the scan found wrong so far, one sentence each (after the last
    // next(): also a row count that doesn't add up).
    const std::vector<std::string>& damage() const { return damage_; }

private:
    void listPages();
    bool openPage(std::size_t k);
    bool findUnlistedPages();

    MdbHandle* mdb_;
    std::string name_;
    MdbCatalogEntry entry_{};
    MdbTableDef* table_ = nullptr;
    std::vector<unsigned long> pages_;
    std::size_t pageIndex_ = 0; // the next page to open
    unsigned rowCount_ = 0;     // rows on the open page
    unsigned nextRow_ = 0;
    bool pageOpen_ = false;
    unsigned declaredRows_ = 0;
    unsigned rowsRead_ = 0;
    bool finished_ = false;
    std::vector<std::string> damage_;
};

} // namespace kelvara::schema::jet
