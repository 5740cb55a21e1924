// One table's rows going into the file: each row encoded and added to the
// table's open data page (written when full, so rows are streamed), long
// values to their columns' pages, the auto-increment value followed; at the
// end the index pages (only the indexes' keys are held until then). What the table definition then needs is kept here.
#pragma once

#include "jetwriter/index_pages.h"
#include "jetwriter/long_values.h"
#include "jetwriter/page_file.h"
#include "jetwriter/row_encoding.h"
#include "jetwriter/table_definition.h"
#include "jetwriter/table_layout.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kelvara::jetwriter {

class TableWriter {
public:
    // definitionPages: the pages reserved for the table's definition (the
    // first is the table's page, which its data pages name).
    TableWriter(PageFile& file, TableLayout layout, std::vector<std::uint32_t> definitionPages);

    // One row: values[i] for layout().columns[i]. Throws ValueError.
    void put(const std::vector<const schema::Value*>& values);
    // Writes the last pages and the index pages.
    void end();

    const TableLayout& layout() const { return layout_; }
    TableLayout& layout() { return layout_; }
    std::uint32_t definitionPage() const { return definitionPages_.front(); }
    const std::vector<std::uint32_t>& definitionPages() const { return definitionPages_; }
    std::uint32_t rowCount() const { return rowCount_; }

    // The pages each usage map names, in the order of the definition's
    // maps: the table's own pages, then each real index's, then each
    // long-value column's.
    const std::vector<std::uint32_t>& dataPages() const { return dataPages_; }
    const std::vector<std::uint32_t>& indexPages(std::size_t r) const { return indexPages_[r]; }
    std::uint32_t indexRoot(std::size_t r) const { return indexRoots_[r]; }
    std::vector<const LongValueColumn*> longValueColumns() const;

    // The definition's state once the maps are placed.
    TableDefinitionState definitionState() const;

private:
    void flushDataPage();
    void addIndexEntries(const std::vector<const schema::Value*>& values, std::uint32_t page, unsigned row);
    void writeIndexes();

    PageFile& file_;
    TableLayout layout_;
    std::vector<std::uint32_t> definitionPages_;
    DataPageBuilder open_;
    std::uint32_t openPage_ = 0;
    bool hasOpen_ = false;
    std::vector<std::uint32_t> dataPages_;
    std::vector<std::unique_ptr<LongValueColumn>> longValues_; // by variable-column index (null for others)
    std::vector<LongValueColumn*> longValueSinks_;
    std::uint32_t rowCount_ = 0;
    std::int64_t lastAutoNumber_ = 0;
    std::vector<std::vector<IndexEntry>> indexEntries_; // by real index, while the rows come
    std::vector<std::vector<std::uint32_t>> indexPages_;
    std::vector<std::uint32_t> indexRoots_;
};

} // namespace kelvara::jetwriter
