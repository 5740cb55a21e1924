// The index keys of files Access wrote, made again: for every entry of every
// index of the shared Jet 4 databases, the row the entry points at is read,
// its key columns encoded by the writer's index_keys, and the bytes compared
// with the entry's. Read in place; skipped without the shared folder.
#include "jet4_index_reader.h"
#include "jetwriter/index_keys.h"
#include "common/testdata.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>

using namespace kelvara::testing;
namespace kw = kelvara::jetwriter;

namespace {

std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The DAO type code the key encoder takes for a Jet column type.
int daoType(unsigned jetType)
{
    return jetType == 16 ? 20 : static_cast<int>(jetType);
}

struct Tally {
    std::size_t entries = 0;
    std::size_t matching = 0;
    std::vector<std::string> mismatches; // the first few, described
    std::map<int, std::size_t> columnsOfType; // key columns compared, by DAO type
    std::size_t nonAsciiTexts = 0;            // text keys with a character past U+007F
};

Tally compareIndexes(const std::string& path)
{
    const jet4::Jet4File file(readFileBytes(path));
    Tally tally;
    for (const jet4::TableEntry& table : jet4::tables(file)) {
        const jet4::TableDefinition def = file.definition(table.definitionPage);
        for (std::size_t x = 0; x < def.indexes.size(); ++x) {
            const jet4::RealIndex& index = def.indexes[x];
            std::vector<kw::IndexColumn> columns;
            for (const auto& ic : index.columns)
                columns.push_back({daoType(def.column(ic.number).type), ic.ascending});
            for (const jet4::IndexPage& leaf : file.leaves(index.rootPage)) {
                for (const std::string& entry : leaf.entries) {
                    const std::string key = entry.substr(0, entry.size() - 4);
                    const std::string row = file.row(jet4::be(entry, entry.size() - 4, 3),
                                                     jet4::byteAt(entry, entry.size() - 1));
                    std::string mine;
                    for (std::size_t k = 0; k < columns.size(); ++k) {
                        const jet4::Column& c = def.column(index.columns[k].number);
                        jet4::Jet4File::Stored v = file.value(row, c);
                        std::u16string text;
                        if (!v.null && (c.type == 10 || c.type == 12)) {
                            text = jet4::jet4Text(c.type == 12 ? file.longValue(v.bytes) : v.bytes);
                            for (char16_t u : text)
                                if (u > 0x7F) {
                                    ++tally.nonAsciiTexts;
                                    break;
                                }
                        }
                        ++tally.columnsOfType[columns[k].type];
                        kw::appendIndexKey(mine, columns[k],
                                           v.null ? kw::KeyValue::null()
                                           : (c.type == 10 || c.type == 12) ? kw::KeyValue::ofText(text)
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
                                                   "): Access " + hex(key) + ", ours " + hex(mine));
                    }
                }
            }
        }
    }
    return tally;
}

class AccessIndexKeys : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(AccessIndexKeys, EveryEntryIsEncodedAsAccessWroteIt)
{
    KW_TESTDATA_GTEST(path, GetParam());
    const Tally tally = compareIndexes(path);
    std::cout << GetParam() << ": " << tally.matching << " of " << tally.entries << " index entries match;"
              << " key columns by type:";
    for (const auto& [type, count] : tally.columnsOfType)
        std::cout << " " << type << "x" << count;
    std::cout << "; texts with non-ASCII characters: " << tally.nonAsciiTexts << "\n";
    for (const std::string& m : tally.mismatches)
        ADD_FAILURE() << m;
    EXPECT_GT(tally.entries, 0u);
    EXPECT_EQ(tally.matching, tally.entries);
}

INSTANTIATE_TEST_SUITE_P(SharedJet4Databases, AccessIndexKeys,
                         ::testing::Values("edgecases.mdb", "compIndexTestV2000.mdb", "testIndexPropertiesV2000.mdb",
                                           "fixedTextTestV2000.mdb", "datatypes.mdb", "relations.mdb", "bigdata.mdb",
                                           "linkee.mdb", "manytables.mdb", "test2V2000.mdb", "queryTestV2000.mdb",
                                           "overflowTestV2003.mdb", "emptyV2000.mdb", "emptyV2003.mdb", "bigschema.mdb"),
                         [](const auto& info) { return testNameOf(info.param); });
