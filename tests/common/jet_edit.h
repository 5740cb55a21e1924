// Making damaged copies of Jet 4 databases in tests: just enough of the file
// format to find the bytes that show one kind of damage and change them.
// Pages, table definitions (column entries and names), the rows of a data
// page, and a row's values; every lookup that fails throws, so that a test
// built on a file that isn't as expected fails instead of testing nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvara::testing::jet {

inline std::uint32_t le16(const std::string& b, std::size_t at)
{
    return static_cast<unsigned char>(b.at(at)) | (static_cast<unsigned char>(b.at(at + 1)) << 8);
}
inline std::uint32_t le32(const std::string& b, std::size_t at)
{
    return le16(b, at) | (le16(b, at + 2) << 16);
}
inline void put16(std::string& b, std::size_t at, std::uint32_t v)
{
    b.at(at) = static_cast<char>(v & 0xFF);
    b.at(at + 1) = static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Text as a Jet 4 file stores it uncompressed: UTF-16LE (ASCII here).
inline std::string utf16(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

struct Column {
    std::string name;
    unsigned number = 0;      // its bit in a row's null mask
    unsigned varIndex = 0;    // variable columns: its place among them
    bool fixed = false;
    unsigned fixedOffset = 0; // fixed columns: where it lies after the column count
    std::size_t nameAt = 0;   // where its name lies in the file (UTF-16LE)
};

struct Row {
    std::size_t page = 0;
    unsigned index = 0;
    std::size_t start = 0; // in the file
    std::size_t end = 0;
};

// Offsets of a Jet 4 table definition and data page.
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kTdefLength = 8;
constexpr std::size_t kTdefRows = 16;
constexpr std::size_t kTdefVariableColumns = 43;
constexpr std::size_t kTdefColumns = 45;
constexpr std::size_t kTdefRealIndexes = 51;
constexpr std::size_t kTdefUsageMap = 55;
constexpr std::size_t kTdefColumnEntries = 63;
constexpr std::size_t kRealIndexCountSize = 12;
constexpr std::size_t kColumnEntrySize = 25;
constexpr std::size_t kDataRowCount = 12;
constexpr std::uint32_t kDeletedRow = 0x4000;

// Where a data page keeps its rows, in each format (HACKING.md "Data
// pages"): the page size and the offset of the row count, which the row
// offsets follow.
struct PageLayout {
    std::size_t pageSize;
    std::size_t rowCount;
};
inline constexpr PageLayout kJet3Pages{2048, 8};
inline constexpr PageLayout kJet4Pages{4096, 12};
inline PageLayout pageLayoutOf(const std::string& bytes)
{
    return bytes.at(0x14) == 0 ? kJet3Pages : kJet4Pages;
}

// The data page and row whose bytes hold `needle` (a value as the file
// stores it); throws when none does.
inline std::pair<std::size_t, unsigned> rowHolding(const std::string& bytes, const std::string& needle)
{
    const PageLayout l = pageLayoutOf(bytes);
    for (std::size_t found = bytes.find(needle); found != std::string::npos; found = bytes.find(needle, found + 1)) {
        const std::size_t page = found / l.pageSize;
        const std::size_t a = page * l.pageSize;
        if (bytes[a] != 0x01)
            continue;
        const unsigned count = le16(bytes, a + l.rowCount);
        for (unsigned i = 0; i < count; ++i) {
            const std::uint32_t offset = le16(bytes, a + l.rowCount + 2 + 2 * i);
            const std::size_t end = i == 0 ? l.pageSize : (le16(bytes, a + l.rowCount + 2 * i) & 0x1FFF);
            if (!(offset & 0xC000) && a + (offset & 0x1FFF) <= found && found < a + end)
                return {page, i};
        }
    }
    throw std::runtime_error("no row holds the value");
}

// Moves row `index` of data page `page` to a new page at the end of the
// file, as Jet does with a row that grew: the row there is flagged as one
// a scan passes over (0x8000), and its old place holds an overflow pointer
// (flag 0x4000; the row number, then the page number in 3 bytes). Gives the
// new page's number.
inline std::size_t moveRowToNewPage(std::string& bytes, std::size_t page, unsigned index)
{
    const PageLayout l = pageLayoutOf(bytes);
    const std::size_t a = page * l.pageSize;
    const std::size_t slot = a + l.rowCount + 2 + 2 * index;
    const std::uint32_t offset = le16(bytes, slot) & 0x1FFF;
    const std::size_t end = index == 0 ? l.pageSize : (le16(bytes, slot - 2) & 0x1FFF);
    if (bytes.at(a) != 0x01 || index >= le16(bytes, a + l.rowCount) || end < offset + 4)
        throw std::runtime_error("no such row to move");
    const std::string row = bytes.substr(a + offset, end - offset);
    const std::size_t newPage = (bytes.size() + l.pageSize - 1) / l.pageSize;
    std::string added(l.pageSize, '\0');
    added[0] = 0x01;
    added[1] = 0x01;
    added.replace(4, 4, bytes.substr(a + 4, 4)); // the owning table definition
    put16(added, l.rowCount, 1);
    const std::size_t start = l.pageSize - row.size();
    put16(added, l.rowCount + 2, static_cast<std::uint32_t>(start) | 0x8000);
    put16(added, 2, static_cast<std::uint32_t>(start - (l.rowCount + 4))); // free space
    added.replace(start, row.size(), row);
    bytes.resize(newPage * l.pageSize, '\0'); // a file may end inside a page
    bytes += added;
    put32(bytes, a + offset, static_cast<std::uint32_t>(newPage << 8)); // row 0 of the new page
    put16(bytes, slot, offset | 0x4000);
    return newPage;
}

class JetFile {
public:
    explicit JetFile(std::string bytes) : bytes_(std::move(bytes))
    {
        if (bytes_.size() < 2 * kPageSize || bytes_[0x14] == 0)
            throw std::runtime_error("not a Jet 4 file");
    }

    std::string& bytes() { return bytes_; }
    const std::string& bytes() const { return bytes_; }
    static std::size_t at(std::size_t page) { return page * kPageSize; }

    std::vector<Column> columns(std::size_t tdefPage) const
    {
        const std::size_t t = at(tdefPage);
        const unsigned count = le16(bytes_, t + kTdefColumns);
        std::size_t pos = t + kTdefColumnEntries + le32(bytes_, t + kTdefRealIndexes) * kRealIndexCountSize;
        std::vector<Column> out(count);
        for (auto& c : out) {
            c.number = le16(bytes_, pos + 5);
            c.varIndex = le16(bytes_, pos + 7);
            c.fixed = (static_cast<unsigned char>(bytes_.at(pos + 15)) & 1) != 0;
            c.fixedOffset = le16(bytes_, pos + 21);
            pos += kColumnEntrySize;
        }
        for (auto& c : out) {
            const unsigned length = le16(bytes_, pos);
            c.nameAt = pos + 2;
            for (unsigned k = 0; k < length; k += 2)
                c.name += bytes_.at(pos + 2 + k);
            pos += 2 + length;
        }
        return out;
    }

    Column column(std::size_t tdefPage, const std::string& name) const
    {
        for (const auto& c : columns(tdefPage))
            if (c.name == name)
                return c;
        throw std::runtime_error("no column " + name);
    }

    // The data pages that name the table at tdefPage as their owner.
    std::vector<std::size_t> dataPages(std::size_t tdefPage) const
    {
        std::vector<std::size_t> pages;
        for (std::size_t p = 1; p < bytes_.size() / kPageSize; ++p)
            if (bytes_[at(p)] == 0x01 && le32(bytes_, at(p) + 4) == tdefPage)
                pages.push_back(p);
        return pages;
    }

    // The rows of those pages that aren't deleted.
    std::vector<Row> rows(std::size_t tdefPage) const
    {
        std::vector<Row> out;
        for (std::size_t p : dataPages(tdefPage)) {
            const std::size_t a = at(p);
            const unsigned count = le16(bytes_, a + kDataRowCount);
            for (unsigned i = 0; i < count; ++i) {
                const std::uint32_t offset = le16(bytes_, a + kDataRowCount + 2 + 2 * i);
                const std::size_t end = i == 0 ? kPageSize : (le16(bytes_, a + kDataRowCount + 2 * i) & 0x1FFF);
                if (!(offset & kDeletedRow))
                    out.push_back({p, i, a + (offset & 0x1FFF), a + end});
            }
        }
        return out;
    }

    // Where a variable column's value lies in a row: [first, second).
    std::pair<std::size_t, std::size_t> span(const Row& row, const Column& c) const
    {
        if (c.fixed)
            return {row.start + 2 + c.fixedOffset, row.start + 2 + c.fixedOffset};
        const std::size_t mask = row.end - (le16(bytes_, row.start) + 7) / 8;
        const unsigned varCount = le16(bytes_, mask - 2);
        if (c.varIndex >= varCount)
            throw std::runtime_error("no value for column " + c.name);
        auto offset = [&](unsigned k) { return row.start + le16(bytes_, mask - 4 - 2 * k); };
        return {offset(c.varIndex), offset(c.varIndex + 1)};
    }

    void setNull(const Row& row, const Column& c)
    {
        const std::size_t mask = row.end - (le16(bytes_, row.start) + 7) / 8;
        bytes_.at(mask + c.number / 8) = static_cast<char>(bytes_.at(mask + c.number / 8) & ~(1 << (c.number % 8)));
    }

    // The catalog (MSysObjects) row of the object of that name.
    Row catalogRow(const std::string& name) const
    {
        const Column nameColumn = column(2, "Name");
        for (const Row& row : rows(2)) {
            const auto [first, second] = span(row, nameColumn);
            if (bytes_.substr(first, second - first) == utf16(name))
                return row;
        }
        throw std::runtime_error("no catalog row for " + name);
    }

    std::size_t fixedValueAt(const Row& row, const std::string& columnName) const
    {
        return span(row, column(2, columnName)).first;
    }

    std::size_t definitionPage(const std::string& table) const
    {
        return le32(bytes_, fixedValueAt(catalogRow(table), "Id")) & 0x00FFFFFF;
    }

    // The record holding the page map (usage map) of a table: [first, second).
    std::pair<std::size_t, std::size_t> usageMap(std::size_t tdefPage) const
    {
        const std::size_t t = at(tdefPage);
        const unsigned row = static_cast<unsigned char>(bytes_.at(t + kTdefUsageMap));
        const std::size_t page = le32(bytes_, t + kTdefUsageMap) >> 8;
        const std::size_t a = at(page);
        const std::size_t start = a + (le16(bytes_, a + kDataRowCount + 2 + 2 * row) & 0x1FFF);
        const std::size_t end = a + (row == 0 ? kPageSize : (le16(bytes_, a + kDataRowCount + 2 * row) & 0x1FFF));
        return {start, end};
    }

    // A copy of row added to its page, with each of the replacements made
    // in it (same lengths); throws when the page has no room.
    void addCopyOfRow(const Row& row, const std::vector<std::pair<std::string, std::string>>& replacements)
    {
        std::string copy = bytes_.substr(row.start, row.end - row.start);
        for (const auto& [from, to] : replacements) {
            const auto found = copy.find(from);
            if (found == std::string::npos || from.size() != to.size())
                throw std::runtime_error("nothing to replace in the row");
            copy.replace(found, from.size(), to);
        }
        const std::size_t a = at(row.page);
        const unsigned count = le16(bytes_, a + kDataRowCount);
        std::size_t lowest = kPageSize;
        for (unsigned i = 0; i < count; ++i)
            lowest = std::min<std::size_t>(lowest, le16(bytes_, a + kDataRowCount + 2 + 2 * i) & 0x1FFF);
        // A row ends where the one before it in the table starts.
        if (count == 0 || (le16(bytes_, a + kDataRowCount + 2 * count) & 0x1FFF) != lowest)
            throw std::runtime_error("the page's last row is not its lowest");
        const std::size_t tableEnd = kDataRowCount + 2 + 2 * (count + 1);
        if (lowest < tableEnd + copy.size())
            throw std::runtime_error("no room on the page");
        const std::size_t start = lowest - copy.size();
        bytes_.replace(a + start, copy.size(), copy);
        put16(bytes_, a + kDataRowCount + 2 + 2 * count, static_cast<std::uint32_t>(start));
        put16(bytes_, a + kDataRowCount, count + 1);
        put16(bytes_, a + 2, le16(bytes_, a + 2) - static_cast<std::uint32_t>(copy.size() + 2)); // free space
        const std::size_t owner = at(le32(bytes_, a + 4));
        put32(bytes_, owner + kTdefRows, le32(bytes_, owner + kTdefRows) + 1);
    }

    // Gives column `name` another Jet type code (its entry's first byte).
    void setColumnType(std::size_t tdefPage, const std::string& name, unsigned char jetType)
    {
        const std::size_t t = at(tdefPage);
        const std::vector<Column> all = columns(tdefPage);
        const auto found = std::find_if(all.begin(), all.end(), [&](const Column& c) { return c.name == name; });
        if (found == all.end())
            throw std::runtime_error("no column " + name);
        const std::size_t k = static_cast<std::size_t>(found - all.begin());
        bytes_.at(t + kTdefColumnEntries + le32(bytes_, t + kTdefRealIndexes) * kRealIndexCountSize + k * kColumnEntrySize) =
            static_cast<char>(jetType);
    }

    // Takes column `name` out of a table definition as Access does when a
    // field is deleted: its entry and its name go, the column count (and the
    // count of variable columns) drops, and the other columns keep their
    // numbers, variable places and fixed offsets, so the numbers have a gap
    // and every row keeps the deleted value where it was.
    void removeColumn(std::size_t tdefPage, const std::string& name)
    {
        const std::size_t t = at(tdefPage);
        if (le32(bytes_, t + 4) != 0)
            throw std::runtime_error("the table definition goes on to another page");
        const std::vector<Column> all = columns(tdefPage);
        const auto found = std::find_if(all.begin(), all.end(), [&](const Column& c) { return c.name == name; });
        if (found == all.end())
            throw std::runtime_error("no column " + name);
        const std::size_t k = static_cast<std::size_t>(found - all.begin());
        const std::size_t nameLength = le16(bytes_, found->nameAt - 2);
        const std::size_t entry = t + kTdefColumnEntries + le32(bytes_, t + kTdefRealIndexes) * kRealIndexCountSize +
                                  k * kColumnEntrySize;
        bytes_.erase(found->nameAt - 2, 2 + nameLength); // the name lies after every entry
        bytes_.erase(entry, kColumnEntrySize);
        const std::size_t removed = kColumnEntrySize + 2 + nameLength;
        bytes_.insert(t + kPageSize - removed, removed, '\0');
        put16(bytes_, t + kTdefColumns, static_cast<std::uint32_t>(all.size() - 1));
        if (!found->fixed)
            put16(bytes_, t + kTdefVariableColumns, le16(bytes_, t + kTdefVariableColumns) - 1);
        put32(bytes_, t + kTdefLength, le32(bytes_, t + kTdefLength) - static_cast<std::uint32_t>(removed));
    }

private:
    std::string bytes_;
};

} // namespace kelvara::testing::jet
