// Damaged copies of the shared databases that the damage tests and the
// measurements in bench/ share (tests/schema/make_damaged_copies writes them
// for bench/damage_bench.sh).
#pragma once

#include "common/jet_edit.h"

#include <string>
#include <vector>

namespace kelvara::testing {

// edgecases.mdb whose table `All Types` has its property blob (defaults,
// validation rules and texts) as a chain of long-value pages that claims
// `claimed` bytes (at most 1 GiB - 1) and whose first row points back at
// itself.
inline std::string selfPointingPropertyChain(const std::string& edgecases, std::uint32_t claimed = 0x3FFFFFFF)
{
    jet::JetFile file(edgecases);
    std::string& b = file.bytes();
    const jet::Row row = file.catalogRow("All Types");
    const auto [first, second] = file.span(row, file.column(2, "LvProp"));
    if (second - first < 12)
        throw std::runtime_error("All Types has no property blob");
    const std::uint32_t pgRow = jet::le32(b, first + 4);
    jet::put32(b, first, claimed & 0x3FFFFFFF); // no flag: a chain of pages
    // The row it points at: its first four bytes are the next row.
    const std::size_t page = jet::JetFile::at(pgRow >> 8);
    const unsigned index = pgRow & 0xFF;
    const std::size_t start = page + (jet::le16(b, page + jet::kDataRowCount + 2 + 2 * index) & 0x1FFF);
    jet::put32(b, start, pgRow);
    return b;
}

// The linked files of sixLinkedTables(): linkee.mdb and five more.
inline std::vector<std::string> sixLinkedFileNames()
{
    return {"linkee.mdb", "linke1.mdb", "linke2.mdb", "linke3.mdb", "linke4.mdb", "linke5.mdb"};
}

// edgecases.mdb with five more copies of its linked table `Linked Parts`:
// `Linked Part1`..`Linked Part5`, linked to `Parts` in linke1.mdb..linke5.mdb.
inline std::string sixLinkedTables(const std::string& edgecases)
{
    jet::JetFile file(edgecases);
    const jet::Row linked = file.catalogRow("Linked Parts");
    for (char k = '1'; k <= '5'; ++k)
        file.addCopyOfRow(linked, {{jet::utf16("Linked Parts"), jet::utf16(std::string("Linked Part") + k)},
                                   {jet::utf16("linkee.mdb"), jet::utf16(std::string("linke") + k + ".mdb")}});
    return file.bytes();
}

} // namespace kelvara::testing
