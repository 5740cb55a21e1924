// Reading the indexes of a Jet 4 file in tests, straight from its bytes: the
// table definition (columns and real indexes), the index pages (leaf and
// intermediate), and the rows an entry points at, with each key column's
// value as the row stores it. Just enough of the format to check the writer's
// keys and pages against what Access wrote; every inconsistency throws, so a
// test on a file that isn't as expected fails instead of testing nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvara::testing::jet4 {

constexpr std::size_t kPage = 4096;

inline unsigned byteAt(const std::string& b, std::size_t at)
{
    return static_cast<unsigned char>(b.at(at));
}
inline std::uint32_t le16(const std::string& b, std::size_t at)
{
    return byteAt(b, at) | (byteAt(b, at + 1) << 8);
}
inline std::uint32_t le32(const std::string& b, std::size_t at)
{
    return le16(b, at) | (le16(b, at + 2) << 16);
}
inline std::uint32_t be(const std::string& b, std::size_t at, std::size_t n)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = (v << 8) | byteAt(b, at + i);
    return v;
}

struct Column {
    unsigned type = 0;
    unsigned number = 0;
    unsigned varIndex = 0;
    bool fixed = false;
    unsigned fixedOffset = 0;
    unsigned length = 0;
    std::string name;
};

struct IndexColumn {
    unsigned number = 0; // the column's number
    bool ascending = true;
};

struct RealIndex {
    std::vector<IndexColumn> columns;
    std::uint32_t rootPage = 0;
    std::size_t rootAt = 0; // where rootPage lies in the joined definition (< kPage: on its first page)
    unsigned flags = 0;
};

struct TableDefinition {
    std::vector<Column> columns;
    std::vector<RealIndex> indexes;
    const Column& column(unsigned number) const
    {
        for (const Column& c : columns)
            if (c.number == number)
                return c;
        throw std::runtime_error("no column number " + std::to_string(number));
    }
};

// One index page's header and entries (each entry whole: the page's prefix
// put back in front).
struct IndexPage {
    std::uint32_t number = 0;
    bool leaf = false;
    std::uint32_t owner = 0, prev = 0, next = 0, tail = 0;
    unsigned prefixLength = 0;
    unsigned freeSpace = 0;
    std::vector<std::string> entries;
};

class Jet4File {
public:
    // bytes: a whole file; an index page test's pages may leave page 0 empty.
    explicit Jet4File(std::string bytes, bool wholeFile = true) : bytes_(std::move(bytes))
    {
        if (wholeFile && (bytes_.size() < 3 * kPage || byteAt(bytes_, 0x14) != 1))
            throw std::runtime_error("not a Jet 4 file (Access 2000-2003), or not readable");
    }

    std::size_t pageCount() const { return bytes_.size() / kPage; }
    std::string page(std::uint32_t n) const
    {
        if (n == 0 || n >= pageCount())
            throw std::runtime_error("no page " + std::to_string(n));
        return bytes_.substr(n * kPage, kPage);
    }

    // The table definition starting at page n, its continuation pages joined.
    TableDefinition definition(std::uint32_t n) const
    {
        std::string d = page(n);
        if (byteAt(d, 0) != 0x02)
            throw std::runtime_error("page " + std::to_string(n) + " is no table definition");
        for (std::uint32_t next = le32(d, 4), guard = 0; next != 0; ++guard) {
            const std::string more = page(next);
            if (guard > 64 || byteAt(more, 0) != 0x02)
                throw std::runtime_error("a broken chain of table definition pages");
            d += more.substr(8);
            next = le32(more, 4);
        }
        TableDefinition t;
        const unsigned columnCount = le16(d, 45);
        const unsigned realIndexCount = le32(d, 51);
        std::size_t at = 63 + 12 * realIndexCount;
        for (unsigned i = 0; i < columnCount; ++i, at += 25) {
            Column c;
            c.type = byteAt(d, at);
            c.number = le16(d, at + 5);
            c.varIndex = le16(d, at + 7);
            c.fixed = (byteAt(d, at + 15) & 0x01) != 0;
            c.fixedOffset = le16(d, at + 21);
            c.length = le16(d, at + 23);
            t.columns.push_back(c);
        }
        for (Column& c : t.columns) {
            const unsigned length = le16(d, at);
            for (unsigned k = 0; k < length; k += 2)
                c.name += static_cast<char>(byteAt(d, at + 2 + k));
            at += 2 + length;
        }
        // A real index: 4 bytes, 10 (column number, order) pairs, its page
        // map, its first page, 4 bytes, its flags, 5 bytes.
        for (unsigned i = 0; i < realIndexCount; ++i, at += 52) {
            RealIndex x;
            for (unsigned k = 0; k < 10; ++k) {
                const unsigned number = le16(d, at + 4 + 3 * k);
                if (number != 0xFFFF)
                    x.columns.push_back({number, (byteAt(d, at + 6 + 3 * k) & 0x01) != 0});
            }
            x.rootPage = le32(d, at + 38);
            x.rootAt = at + 38;
            x.flags = byteAt(d, at + 46);
            t.indexes.push_back(x);
        }
        return t;
    }

    IndexPage indexPage(std::uint32_t n) const
    {
        const std::string p = page(n);
        IndexPage ip;
        ip.number = n;
        if (byteAt(p, 0) != 0x03 && byteAt(p, 0) != 0x04)
            throw std::runtime_error("page " + std::to_string(n) + " is no index page");
        ip.leaf = byteAt(p, 0) == 0x04;
        ip.freeSpace = le16(p, 2);
        ip.owner = le32(p, 4);
        ip.prev = le32(p, 12);
        ip.next = le32(p, 16);
        ip.tail = le32(p, 20);
        ip.prefixLength = le16(p, 24);
        std::size_t last = 0;
        std::string prefix;
        for (std::size_t bit = 0; bit < 453 * 8; ++bit) {
            if (!(byteAt(p, 27 + bit / 8) & (1u << (bit % 8))))
                continue;
            if (480 + bit > kPage)
                throw std::runtime_error("an index entry past the page's end");
            std::string e = p.substr(480 + last, bit - last);
            if (ip.entries.empty())
                prefix = e.substr(0, ip.prefixLength);
            else
                e = prefix + e;
            ip.entries.push_back(e);
            last = bit;
        }
        return ip;
    }

    // The leaf pages of the index whose root is page n, in order: down the
    // first child of each intermediate page, then along the leaves.
    std::vector<IndexPage> leaves(std::uint32_t root) const
    {
        IndexPage p = indexPage(root);
        for (unsigned depth = 0; !p.leaf; ++depth) {
            if (depth > 10)
                throw std::runtime_error("an index deeper than 10 levels");
            p = indexPage(p.entries.empty() ? p.tail : be(p.entries.front(), p.entries.front().size() - 4, 4));
        }
        std::vector<IndexPage> out{p};
        while (out.back().next != 0) {
            if (out.size() > pageCount())
                throw std::runtime_error("a loop of index leaf pages");
            out.push_back(indexPage(out.back().next));
        }
        return out;
    }

    // The bytes of row r of data page n (an overflow row followed).
    std::string row(std::uint32_t n, unsigned r) const
    {
        for (unsigned hops = 0; hops < 4; ++hops) {
            const std::string p = page(n);
            if (byteAt(p, 0) != 0x01 || r >= le16(p, 12))
                throw std::runtime_error("no row " + std::to_string(r) + " on page " + std::to_string(n));
            const std::uint32_t slot = le16(p, 14 + 2 * r);
            const std::size_t start = slot & 0x1FFF;
            const std::size_t end = r == 0 ? kPage : (le16(p, 14 + 2 * (r - 1)) & 0x1FFF);
            if (start >= end)
                throw std::runtime_error("a row of no bytes");
            if (!(slot & 0x4000))
                return p.substr(start, end - start);
            // Moved: the row holds the row number and page of its new place.
            r = byteAt(p, start);
            n = le32(p, start) >> 8;
        }
        throw std::runtime_error("a chain of moved rows");
    }

    // A column's value in a row: whether it is null, and its stored bytes
    // (a Boolean: "\x01" or "\x00"; a long value: its 12-byte header).
    struct Stored {
        bool null = true;
        std::string bytes;
    };
    Stored value(const std::string& row, const Column& c) const
    {
        const unsigned count = le16(row, 0);
        const std::size_t mask = row.size() - (count + 7) / 8;
        const bool present = c.number < count && (byteAt(row, mask + c.number / 8) & (1u << (c.number % 8)));
        if (c.type == 1)
            return {false, present ? "\x01" : std::string(1, '\0')};
        if (!present)
            return {};
        if (c.fixed)
            return {false, row.substr(2 + c.fixedOffset, fixedLength(c))};
        const unsigned varCount = le16(row, mask - 2);
        if (c.varIndex >= varCount)
            return {};
        const std::size_t first = le16(row, mask - 4 - 2 * c.varIndex);
        const std::size_t second = le16(row, mask - 4 - 2 * (c.varIndex + 1));
        return {false, row.substr(first, second - first)};
    }

    // A long value's bytes from its 12-byte header.
    std::string longValue(const std::string& header) const
    {
        if (header.size() < 12)
            throw std::runtime_error("a long value's header of " + std::to_string(header.size()) + " bytes");
        const std::uint32_t length = le32(header, 0) & 0x3FFFFFFF;
        const unsigned kind = byteAt(header, 3);
        if (kind & 0x80)
            return header.substr(12, length);
        std::uint32_t pointer = le32(header, 4);
        if (kind & 0x40)
            return row(pointer >> 8, pointer & 0xFF).substr(0, length);
        std::string out;
        while (pointer != 0 && out.size() < length) {
            const std::string chunk = row(pointer >> 8, pointer & 0xFF);
            pointer = le32(chunk, 0);
            out += chunk.substr(4);
        }
        return out.substr(0, length);
    }

    static std::size_t fixedLength(const Column& c)
    {
        switch (c.type) {
        case 2: return 1;
        case 3: return 2;
        case 4: case 6: return 4;
        case 5: case 7: case 8: return 8;
        case 15: return 16;
        case 16: return 17;
        default: return c.length;
        }
    }

private:
    std::string bytes_;
};

// Jet 4 text as UTF-16: UTF-16LE, or after FF FE runs of one byte a
// character and of UTF-16LE, each 00 switching between them.
inline std::u16string jet4Text(const std::string& b)
{
    std::u16string out;
    if (b.size() >= 2 && byteAt(b, 0) == 0xFF && byteAt(b, 1) == 0xFE) {
        bool narrow = true;
        for (std::size_t i = 2; i < b.size();) {
            if (byteAt(b, i) == 0) {
                narrow = !narrow;
                ++i;
            } else if (narrow) {
                out += static_cast<char16_t>(byteAt(b, i++));
            } else {
                if (i + 1 >= b.size())
                    break;
                out += static_cast<char16_t>(le16(b, i));
                i += 2;
            }
        }
        return out;
    }
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        out += static_cast<char16_t>(le16(b, i));
    return out;
}

} // namespace kelvara::testing::jet4

namespace kelvara::testing::jet4 {

struct TableEntry {
    std::string name;
    std::uint32_t definitionPage = 0;
};

// The tables (also the system tables) the catalog, MSysObjects, lists.
inline std::vector<TableEntry> tables(const Jet4File& file)
{
    const TableDefinition catalog = file.definition(2);
    const Column* id = nullptr;
    const Column* name = nullptr;
    const Column* type = nullptr;
    for (const Column& c : catalog.columns) {
        if (c.name == "Id") id = &c;
        if (c.name == "Name") name = &c;
        if (c.name == "Type") type = &c;
    }
    if (!id || !name || !type)
        throw std::runtime_error("the catalog has no Id, Name or Type");
    std::vector<TableEntry> out;
    for (std::uint32_t n = 3; n < file.pageCount(); ++n) {
        const std::string p = file.page(n);
        if (byteAt(p, 0) != 0x01 || le32(p, 4) != 2)
            continue;
        for (unsigned r = 0; r < le16(p, 12); ++r) {
            // A row moved to another page leaves a pointer (4000, followed
            // by row()); its new place (8000) is reached only through it,
            // as is nothing for a deleted row (also 8000).
            if (le16(p, 14 + 2 * r) & 0x8000)
                continue;
            const std::string row = file.row(n, r);
            const auto t = file.value(row, *type);
            if (t.null || le16(t.bytes, 0) != 1)
                continue;
            std::string ascii;
            for (char16_t u : jet4Text(file.value(row, *name).bytes))
                ascii += u < 0x80 ? static_cast<char>(u) : '?';
            out.push_back({ascii, le32(file.value(row, *id).bytes, 0) & 0x00FFFFFF});
        }
    }
    return out;
}

} // namespace kelvara::testing::jet4

namespace kelvara::testing::jet4 {

// What an index tree must be, as Access's files show it and the writer
// must keep; each fault found is described. Every page belongs to the table
// (owner); its free space is what its entries leave; entries are sorted,
// within a page and along the leaves; the pages of a level are linked both
// ways; an intermediate entry is its child's last entry below it (plus the
// child's number); an intermediate page's last child is its tail page, which
// no entry names.
struct TreeCheck {
    std::vector<std::string> faults;
    std::vector<std::string> leafEntries; // in order
    unsigned levels = 0;
    std::size_t pages = 0;
    std::size_t prefixedLeaves = 0;
};

inline std::size_t usedBytes(const IndexPage& p)
{
    std::size_t used = 0;
    for (std::size_t i = 0; i < p.entries.size(); ++i)
        used += p.entries[i].size() - (i == 0 ? 0 : p.prefixLength);
    return used;
}

namespace detail {

// Walks the subtree of page n; returns its last entry (a leaf entry).
inline std::string walk(const Jet4File& file, std::uint32_t n, std::uint32_t owner, unsigned depth,
                        std::vector<std::vector<IndexPage>>& levels, TreeCheck& check)
{
    auto fault = [&](const std::string& what) {
        if (check.faults.size() < 10)
            check.faults.push_back("page " + std::to_string(n) + ": " + what);
    };
    if (depth > 10)
        throw std::runtime_error("an index deeper than 10 levels");
    const IndexPage p = file.indexPage(n);
    ++check.pages;
    if (levels.size() <= depth)
        levels.resize(depth + 1);
    levels[depth].push_back(p);
    if (p.owner != owner)
        fault("owner " + std::to_string(p.owner));
    if (p.freeSpace != kPage - 480 - usedBytes(p))
        fault("free space " + std::to_string(p.freeSpace) + " where " + std::to_string(kPage - 480 - usedBytes(p)) +
              " is free");
    for (std::size_t i = 1; i < p.entries.size(); ++i)
        if (!(p.entries[i - 1] < p.entries[i]))
            fault("entries " + std::to_string(i - 1) + " and " + std::to_string(i) + " out of order");
    if (p.leaf) {
        if (p.prefixLength > 0)
            ++check.prefixedLeaves;
        check.leafEntries.insert(check.leafEntries.end(), p.entries.begin(), p.entries.end());
        return p.entries.empty() ? std::string() : p.entries.back();
    }
    std::string last;
    for (const std::string& e : p.entries) {
        if (e.size() < 8)
            throw std::runtime_error("an intermediate entry of " + std::to_string(e.size()) + " bytes");
        last = walk(file, be(e, e.size() - 4, 4), owner, depth + 1, levels, check);
        if (last != e.substr(0, e.size() - 4))
            fault("an entry that is not its child's last entry");
    }
    if (p.tail == 0) {
        fault("an intermediate page without a tail page");
    } else {
        for (const std::string& e : p.entries)
            if (be(e, e.size() - 4, 4) == p.tail)
                fault("the tail page is also an entry's child");
        last = walk(file, p.tail, owner, depth + 1, levels, check);
    }
    return last;
}

} // namespace detail

inline TreeCheck checkTree(const Jet4File& file, std::uint32_t root, std::uint32_t owner)
{
    TreeCheck check;
    std::vector<std::vector<IndexPage>> levels;
    detail::walk(file, root, owner, 0, levels, check);
    check.levels = static_cast<unsigned>(levels.size());
    for (std::size_t i = 1; i < check.leafEntries.size(); ++i)
        if (!(check.leafEntries[i - 1] < check.leafEntries[i]) && check.faults.size() < 10)
            check.faults.push_back("leaf entries " + std::to_string(i - 1) + " and " + std::to_string(i) +
                                   " out of order");
    for (const auto& level : levels) {
        for (std::size_t i = 0; i < level.size(); ++i) {
            const std::uint32_t prev = i == 0 ? 0 : level[i - 1].number;
            const std::uint32_t next = i + 1 == level.size() ? 0 : level[i + 1].number;
            if ((level[i].prev != prev || level[i].next != next) && check.faults.size() < 10)
                check.faults.push_back("page " + std::to_string(level[i].number) + ": linked to " +
                                       std::to_string(level[i].prev) + "/" + std::to_string(level[i].next) +
                                       " instead of " + std::to_string(prev) + "/" + std::to_string(next));
        }
    }
    return check;
}

} // namespace kelvara::testing::jet4
