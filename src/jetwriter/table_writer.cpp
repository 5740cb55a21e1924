/*
 * Turns a table's rows into pages as they arrive, while the index keys gather in memory until the
 * end. put encodes a row, places it on the open data page and then records its keys, since an
 * index entry needs the page and row number the row was given. end writes the last data page,
 * flushes the long-value columns and builds each real index from its gathered keys. The page lists
 * and definitionState are complete only after that.
 */
#include "jetwriter/table_writer.h"

#include "jetwriter/index_keys.h"

#include <algorithm>
#include <stdexcept>

namespace kelvara::jetwriter {
namespace {

// The DAO type of a column (Jet's codes are DAO's but for Decimal).
int daoTypeOf(const ColumnLayout& column)
{
    return column.type == kJetNumeric ? static_cast<int>(schema::dbDecimal) : column.type;
}

} // namespace

// definitionPages must not be empty: its first page goes to open_. That initializer reads the
// member, as the parameter has been moved from by then, and so relies on definitionPages_ being
// declared before open_ in the class.
TableWriter::TableWriter(PageFile& file, TableLayout layout, std::vector<std::uint32_t> definitionPages)
    : file_(file), layout_(std::move(layout)), definitionPages_(std::move(definitionPages)),
      open_(definitionPages_.front())
{
    longValues_.resize(layout_.varCount);
    longValueSinks_.resize(layout_.varCount, nullptr);
    indexEntries_.resize(layout_.realIndexes.size());
    // Both vectors go by varIndex, so the slots of other variable columns stay null. longValues_
    // owns the objects; longValueSinks_ holds the bare pointers that encodeRow takes.
    for (const ColumnLayout& column : layout_.columns)
        if (column.longValue()) {
            longValues_[column.varIndex] = std::make_unique<LongValueColumn>(file_);
            longValueSinks_[column.varIndex] = longValues_[column.varIndex].get();
        }
}

void TableWriter::put(const std::vector<const schema::Value*>& values)
{
    const std::string row = encodeRow(layout_, values, longValueSinks_);
    // A page is closed only when a row doesn't fit and allocated only when a row needs one, so a
    // table without rows gets no data page.
    if (hasOpen_ && !open_.fits(row.size()))
        flushDataPage();
    if (!hasOpen_) {
        openPage_ = file_.allocate();
        dataPages_.push_back(openPage_);
        hasOpen_ = true;
    }
    const unsigned rowNumber = open_.add(row);
    addIndexEntries(values, openPage_, rowNumber);
    ++rowCount_;
    // Follows the highest value, not the latest: 5, 9, 7 leaves 9. The start at 0 means negative
    // numbers never change it.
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

// Call once, after the last put: writeIndexes moves the keys out, so a second call would build the
// indexes from no entries.
void TableWriter::end()
{
    flushDataPage();
    for (auto& column : longValues_)
        if (column)
            column->flush();
    writeIndexes();
}

// The row's key in each real index, from the values as the row stores them.
void TableWriter::addIndexEntries(const std::vector<const schema::Value*>& values, std::uint32_t page, unsigned row)
{
    for (std::size_t r = 0; r < layout_.realIndexes.size(); ++r) {
        IndexEntry entry;
        entry.page = page;
        entry.row = static_cast<std::uint8_t>(row);
        for (const auto& [number, ascending] : layout_.realIndexes[r].columns) {
            const ColumnLayout& column = layout_.columns[number];
            const schema::Value& value = *values[number];
            const IndexColumn key{daoTypeOf(column), ascending};
            try {
                // Tested before null, so a Boolean's key is a stored 0 or 1 byte even for a null
                // value. The false byte needs its explicit length, as a plain "\0" literal would
                // convert to an empty view.
                if (column.type == kJetBoolean) {
                    appendIndexKey(entry.key, key,
                                   KeyValue::stored(storedBoolean(value) ? "\x01" : std::string_view("\0", 1)));
                } else if (value.isNull()) {
                    appendIndexKey(entry.key, key, KeyValue::null());
                } else if (column.type == kJetText || column.type == kJetMemo) {
                    const std::u16string text = storedText(value);
                    appendIndexKey(entry.key, key, KeyValue::ofText(text));
                } else {
                    // The bytes the row holds (a fixed-size Binary value padded to its size).
                    const std::string bytes =
                        column.fixed ? fixedValueBytes(column, value) : variableValueBytes(column, value);
                    appendIndexKey(entry.key, key, KeyValue::stored(bytes));
                }
            } catch (const std::invalid_argument& why) {
                std::string index;
                // Logical indexes can share a real index; the last match gives the name, which
                // stays empty when none refers to r.
                for (const LogicalIndexLayout& logical : layout_.logicalIndexes)
                    if (logical.realIndex == r)
                        index = logical.name;
                throw ValueError("its key in index '" + index + "' can't be made: " + why.what());
            }
        }
        indexEntries_[r].push_back(std::move(entry));
    }
}

// Each real index's pages from its sorted entries; the keys are let go.
void TableWriter::writeIndexes()
{
    indexPages_.assign(layout_.realIndexes.size(), {});
    indexRoots_.assign(layout_.realIndexes.size(), 0);
    const IndexPageSink sink{[this] { return file_.allocate(); },
                             [this](std::uint32_t page, const Page& bytes) { file_.write(page, bytes); }};
    for (std::size_t r = 0; r < layout_.realIndexes.size(); ++r) {
        // Moved into a local so that one index's keys are freed before the next index is built.
        std::vector<IndexEntry> entries = std::move(indexEntries_[r]);
        sortIndexEntries(entries);
        IndexPages written;
        try {
            written = writeIndexPages(entries, definitionPage(), sink);
        } catch (const std::invalid_argument& why) {
            throw JetWriteError("Could not write an index of table '" + layout_.name + "' to '" + file_.name() +
                                "': " + why.what() + ".");
        }
        indexPages_[r] = written.pages;
        // Usage maps take their pages in ascending order. Sorting loses track of the root's place,
        // so its number is kept separately.
        std::sort(indexPages_[r].begin(), indexPages_[r].end());
        indexRoots_[r] = written.rootPage;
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
    // indexRoots_ is filled by writeIndexes, so before end this adds no entries.
    for (std::size_t r = 0; r < indexRoots_.size(); ++r)
        state.realIndexes.push_back({0, indexRoots_[r]});
    state.longValues.resize(longValueColumns().size());
    return state;
}

} // namespace kelvara::jetwriter
