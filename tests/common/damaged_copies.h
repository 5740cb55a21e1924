// Damaged copies of the shared databases that the damage tests and the
// measurements in bench/ share (tests/schema/make_damaged_copies writes them
// for bench/damage_bench.sh).
#pragma once

#include "common/jet_edit.h"

#include <string>
#include <vector>

namespace kelvara::testing {

// Makes the long-value row at pgRow point at itself as the next row of its
// chain.
inline void pointRowAtItself(std::string& b, std::uint32_t pgRow)
{
    const std::size_t page = jet::JetFile::at(pgRow >> 8);
    const unsigned index = pgRow & 0xFF;
    jet::put32(b, page + (jet::le16(b, page + jet::kDataRowCount + 2 + 2 * index) & 0x1FFF), pgRow);
}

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
    jet::put32(b, first, claimed & 0x3FFFFFFF); // no flag: a chain of pages
    pointRowAtItself(b, jet::le32(b, first + 4));
    return b;
}

// A Jet 4 file whose first query text (MSysQueries.Expression) stored in its
// row becomes a chain of long-value pages claiming 64 KiB, on the row that
// holds the property blob of MSysDb, which now points at itself.
inline std::string selfPointingQueryText(const std::string& database)
{
    jet::JetFile file(database);
    std::string& b = file.bytes();
    const auto [blob, blobEnd] = file.span(file.catalogRow("MSysDb"), file.column(2, "LvProp"));
    if (blobEnd - blob < 12 || !(jet::le32(b, blob) & 0x40000000))
        throw std::runtime_error("MSysDb has no property blob on a page of its own");
    const std::uint32_t pgRow = jet::le32(b, blob + 4);
    pointRowAtItself(b, pgRow);
    const std::size_t queries = file.definitionPage("MSysQueries");
    const jet::Column expression = file.column(queries, "Expression");
    for (const jet::Row& row : file.rows(queries)) {
        const auto [first, second] = file.span(row, expression);
        if (second - first >= 12 && (jet::le32(b, first) & 0x80000000)) {
            jet::put32(b, first, 0x10000); // no flag: a chain of pages
            jet::put32(b, first + 4, pgRow);
            return b;
        }
    }
    throw std::runtime_error("no query text stored in its row");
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
