// Re-encoding the index entries of a Jet 4 file: for every entry of every
// index, the row it points at is read, its key columns encoded by the
// writer's index_keys, and the bytes compared with the entry's. Used by the
// comparison with the files Access wrote and by tools/index_check.
#pragma once

#include "jet4_index_reader.h"
#include "jetwriter/index_keys.h"
#include "common/testdata.h"
#include "schema/row_value.h"

#include <map>
#include <string>
#include <vector>

namespace kelvara::testing::jet4 {

namespace kw = ::kelvara::jetwriter;

// The DAO type code the key encoder takes for a Jet column type.
inline int daoType(unsigned jetType)
{
    return jetType == 16 ? 20 : static_cast<int>(jetType);
}

// What the comparison of one file found.
struct Tally {
    std::size_t entries = 0;
    std::size_t matching = 0;
    std::vector<std::string> mismatches; // the first few, described
    std::map<int, std::size_t> columnsOfType; // key columns compared, by DAO type
    std::size_t nonAsciiTexts = 0;            // text keys with a character past U+007F
};

// Every entry of every index (also of the system tables) of the file at path.
inline Tally compareIndexes(const std::string& path)
{
    const Jet4File file(readFileBytes(path));
    Tally tally;
    for (const TableEntry& table : tables(file)) {
        const TableDefinition def = file.definition(table.definitionPage);
        for (std::size_t x = 0; x < def.indexes.size(); ++x) {
            const RealIndex& index = def.indexes[x];
            std::vector<kw::IndexColumn> columns;
            for (const auto& ic : index.columns)
                columns.push_back({daoType(def.column(ic.number).type), ic.ascending});
            for (const IndexPage& leaf : file.leaves(index.rootPage)) {
                for (const std::string& entry : leaf.entries) {
                    const std::string key = entry.substr(0, entry.size() - 4);
                    const std::string row = file.row(be(entry, entry.size() - 4, 3),
                                                     byteAt(entry, entry.size() - 1));
                    std::string mine;
                    for (std::size_t k = 0; k < columns.size(); ++k) {
                        const Column& c = def.column(index.columns[k].number);
                        Jet4File::Stored v = file.value(row, c);
                        std::u16string text;
                        if (!v.null && (c.type == 10 || c.type == 12)) {
                            text = jet4Text(c.type == 12 ? file.longValue(v.bytes) : v.bytes);
                            for (char16_t u : text)
                                if (u > 0x7F) {
                                    ++tally.nonAsciiTexts;
                                    break;
                                }
                        }
                        ++tally.columnsOfType[columns[k].type];
                        const bool isText = c.type == 10 || c.type == 12;
                        kw::appendIndexKey(mine, columns[k],
                                           v.null   ? kw::KeyValue::null()
                                           : isText ? kw::KeyValue::ofText(text)
                                                    : kw::KeyValue::stored(v.bytes));
                    }
                    ++tally.entries;
                    if (mine == key) {
                        ++tally.matching;
                    } else if (tally.mismatches.size() < 8) {
                        std::string types;
                        for (const auto& c : columns)
                            types += std::to_string(c.type) + (c.ascending ? "+ " : "- ");
                        tally.mismatches.push_back(table.name + " index " + std::to_string(x) + " (" + types +
                                                   "): file " + schema::hexText(key) + ", ours " + schema::hexText(mine));
                    }
                }
            }
        }
    }
    return tally;
}

} // namespace kelvara::testing::jet4
