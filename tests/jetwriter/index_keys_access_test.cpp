// The index keys of files Access wrote, made again: for every entry of every
// index of the shared Jet 4 databases, the row the entry points at is read,
// its key columns encoded by the writer's index_keys, and the bytes compared
// with the entry's. Read in place; skipped without the shared folder.
#include "index_key_check.h"
#include "common/testdata.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace kelvara::testing;

namespace {

class AccessIndexKeys : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(AccessIndexKeys, EveryEntryIsEncodedAsAccessWroteIt)
{
    KW_TESTDATA_GTEST(path, GetParam());
    const jet4::Tally tally = jet4::compareIndexes(path);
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
