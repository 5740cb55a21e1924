#include "jetwriter/table_writer.h"

#include <algorithm>

namespace kelvara::jetwriter {

TableWriter::TableWriter(PageFile& file, TableLayout layout, std::vector<std::uint32_t> definitionPages)
    : file_(file), layout_(std::move(layout)), definitionPages_(std::move(definitionPages)),
      open_(definitionPages_.front())
{
    longValues_.resize(layout_.varCount);
    longValueSinks_.resize(layout_.varCount, nullptr);
    for (const ColumnLayout& column : layout_.columns)
        if (column.longValue()) {
            longValues_[column.varIndex] = std::make_unique<LongValueColumn>(file_);
            longValueSinks_[column.varIndex] = longValues_[column.varIndex].get();
        }
}

void TableWriter::put(const std::vector<const schema::Value*>& values)
{
    const std::string row = encodeRow(layout_, values, longValueSinks_);
    if (hasOpen_ && !open_.fits(row.size()))
        flushDataPage();
    if (!hasOpen_) {
        openPage_ = file_.allocate();
        dataPages_.push_back(openPage_);
        hasOpen_ = true;
    }
    open_.add(row);
    ++rowCount_;
    for (std::size_t c = 0; c < layout_.columns.size(); ++c)
        if (layout_.columns[c].autoLong() && values[c]->kind == schema::ValueKind::Integer)
            lastAutoNumber_ = std::max(lastAutoNumber_, values[c]->integer);
}

void TableWriter::flushDataPage()
{
    if (!hasOpen_)
        return;
    file_.write(openPage_, open_.finish());
    hasOpen_ = false;
}

void TableWriter::end()
{
    flushDataPage();
    for (auto& column : longValues_)
        if (column)
            column->flush();
    writeIndexes();
}

// Each real index as one empty leaf page: its root.
void TableWriter::writeIndexes()
{
    indexPages_.assign(layout_.realIndexes.size(), {});
    indexRoots_.assign(layout_.realIndexes.size(), 0);
    for (std::size_t r = 0; r < layout_.realIndexes.size(); ++r) {
        const std::uint32_t page = file_.allocate();
        Page leaf{};
        leaf[0] = static_cast<unsigned char>(PageType::IndexLeaf);
        leaf[1] = 0x01;
        constexpr std::size_t kFirstEntry = 0x1E0;
        put16(leaf.data() + 2, static_cast<std::uint16_t>(kPageSize - kFirstEntry));
        put32(leaf.data() + 4, definitionPage());
        file_.write(page, leaf);
        indexPages_[r] = {page};
        indexRoots_[r] = page;
    }
}

std::vector<const LongValueColumn*> TableWriter::longValueColumns() const
{
    std::vector<const LongValueColumn*> out;
    for (const ColumnLayout& column : layout_.columns)
        if (column.longValue())
            out.push_back(longValues_[column.varIndex].get());
    return out;
}

TableDefinitionState TableWriter::definitionState() const
{
    TableDefinitionState state;
    state.rowCount = rowCount_;
    state.lastAutoNumber = static_cast<std::uint32_t>(lastAutoNumber_);
    for (std::size_t r = 0; r < indexRoots_.size(); ++r)
        state.realIndexes.push_back({0, indexRoots_[r]});
    state.longValues.resize(longValueColumns().size());
    return state;
}

} // namespace kelvara::jetwriter
