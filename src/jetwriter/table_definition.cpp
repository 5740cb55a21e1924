#include "jetwriter/table_definition.h"

#include "jetwriter/jet4_text.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace kelvara::jetwriter {
namespace {

constexpr std::uint32_t kDefinitionNumber = 1625; // in each column and logical index entry
constexpr std::uint32_t kRealIndexNumber = 1923;  // in each real index entry
constexpr unsigned char kUserTable = 0x4E;
constexpr unsigned char kSystemTable = 0x53;
constexpr std::uint16_t kGeneralSortOrder = 0x0409;
constexpr std::size_t kPageHead = 8;
constexpr unsigned char kAscending = 0x01;
constexpr unsigned char kDescending = 0x00;

void appendName(std::string& out, const std::string& name)
{
    const std::string bytes = ucs2Bytes(utf16FromUtf8(name));
    appendLe16(out, static_cast<std::uint16_t>(bytes.size()));
    out += bytes;
}

void appendColumn(std::string& out, const ColumnLayout& c)
{
    out += static_cast<char>(c.type);
    appendLe32(out, kDefinitionNumber);
    appendLe16(out, c.number);
    appendLe16(out, c.fixed ? c.varBefore : c.varIndex);
    appendLe16(out, c.number);
    if (c.type == kJetNumeric) {
        out += static_cast<char>(c.precision);
        out += static_cast<char>(c.scale);
    } else if (c.type == kJetText || c.type == kJetMemo) {
        appendLe16(out, kGeneralSortOrder);
    } else {
        appendLe16(out, 0);
    }
    appendLe16(out, 0); // the sort order's version
    out += static_cast<char>(c.flags);
    out += static_cast<char>(c.extraFlags);
    appendLe32(out, 0);
    appendLe16(out, c.fixed ? c.fixedOffset : 0);
    appendLe16(out, c.storedSize);
}

} // namespace

std::string tableDefinitionBytes(const TableLayout& layout, const TableDefinitionState& state)
{
    std::string out;
    out += static_cast<char>(PageType::TableDefinition);
    out += '\x01';
    appendLe16(out, 0); // free space: set per page
    appendLe32(out, 0); // next page: set per page
    appendLe32(out, 0); // the definition's length: set at the end
    appendLe32(out, kDefinitionNumber);
    appendLe32(out, state.rowCount);
    appendLe32(out, state.lastAutoNumber);
    appendLe32(out, 1); // auto-increment values in use
    appendLe32(out, 0); // complex columns' auto-increment value
    out.append(8, '\0');
    out += static_cast<char>(layout.system ? kSystemTable : kUserTable);
    const auto columnCount = static_cast<std::uint16_t>(layout.columns.size());
    appendLe16(out, columnCount);
    appendLe16(out, layout.varCount);
    appendLe16(out, columnCount);
    appendLe32(out, static_cast<std::uint32_t>(layout.logicalIndexes.size()));
    appendLe32(out, static_cast<std::uint32_t>(layout.realIndexes.size()));
    appendLe32(out, state.usedPagesMap);
    appendLe32(out, state.freePagesMap);
    for (std::size_t r = 0; r < layout.realIndexes.size(); ++r) {
        appendLe32(out, 0);
        appendLe32(out, state.rowCount);
        appendLe32(out, 0);
    }
    for (const ColumnLayout& c : layout.columns)
        appendColumn(out, c);
    for (const ColumnLayout& c : layout.columns)
        appendName(out, c.name);
    for (std::size_t r = 0; r < layout.realIndexes.size(); ++r) {
        const RealIndexLayout& index = layout.realIndexes[r];
        appendLe32(out, kRealIndexNumber);
        for (std::size_t k = 0; k < kMaxIndexColumns; ++k) {
            if (k < index.columns.size()) {
                appendLe16(out, index.columns[k].first);
                out += static_cast<char>(index.columns[k].second ? kAscending : kDescending);
            } else {
                appendLe16(out, 0xFFFF);
                out += '\0';
            }
        }
        const TableDefinitionState::Index pages = r < state.realIndexes.size() ? state.realIndexes[r]
                                                                               : TableDefinitionState::Index{};
        appendLe32(out, pages.usedPagesMap);
        appendLe32(out, pages.rootPage);
        appendLe32(out, 0);
        out += static_cast<char>(index.flags);
        out.append(5, '\0');
    }
    // Logical indexes: numbered in the order given, stored sorted by name
    // as Access stores them.
    std::vector<std::size_t> order(layout.logicalIndexes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return schema::objectNameLess(layout.logicalIndexes[a].name, layout.logicalIndexes[b].name);
    });
    for (const std::size_t i : order) {
        const LogicalIndexLayout& index = layout.logicalIndexes[i];
        appendLe32(out, kDefinitionNumber);
        appendLe32(out, static_cast<std::uint32_t>(i));
        appendLe32(out, index.realIndex);
        out += static_cast<char>(index.relatedTableType);
        appendLe32(out, static_cast<std::uint32_t>(index.relatedIndex));
        appendLe32(out, index.relatedTablePage);
        out += static_cast<char>(index.cascadeUpdates ? 1 : 0);
        out += static_cast<char>(index.cascadeDeletes ? 1 : 0);
        out += static_cast<char>(index.type);
        appendLe32(out, 0);
    }
    for (const std::size_t i : order)
        appendName(out, layout.logicalIndexes[i].name);
    std::size_t longValue = 0;
    for (const ColumnLayout& c : layout.columns) {
        if (!c.longValue())
            continue;
        const TableDefinitionState::LongValueMaps maps = longValue < state.longValues.size()
                                                             ? state.longValues[longValue]
                                                             : TableDefinitionState::LongValueMaps{};
        ++longValue;
        appendLe16(out, c.number);
        appendLe32(out, maps.usedPagesMap);
        appendLe32(out, maps.freePagesMap);
    }
    appendLe16(out, 0xFFFF);
    put32(reinterpret_cast<unsigned char*>(out.data()) + 8, static_cast<std::uint32_t>(out.size()));
    return out;
}

std::size_t tableDefinitionPageCount(std::size_t size)
{
    if (size <= kPageSize)
        return 1;
    return 1 + (size - kPageSize + (kPageSize - kPageHead) - 1) / (kPageSize - kPageHead);
}

std::vector<Page> tableDefinitionPages(const std::string& definition, const std::vector<std::uint32_t>& pages)
{
    std::vector<Page> out(pages.size());
    std::size_t at = 0;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        Page& page = out[k];
        page.fill(0);
        const std::size_t start = k == 0 ? 0 : kPageHead;
        const std::size_t take = std::min(definition.size() - at, kPageSize - start);
        std::memcpy(page.data() + start, definition.data() + at, take);
        at += take;
        page[0] = static_cast<unsigned char>(PageType::TableDefinition);
        page[1] = 0x01;
        const std::size_t used = start + take;
        // The head's free space counts the space left, less 8.
        put16(page.data() + 2, static_cast<std::uint16_t>(kPageSize - used >= kPageHead ? kPageSize - used - kPageHead : 0));
        put32(page.data() + 4, k + 1 < pages.size() ? pages[k + 1] : 0);
    }
    return out;
}

} // namespace kelvara::jetwriter
