// index_check: the writer's index keys and pages against any Jet 4 file, for
// checks beyond the shared databases (tools/index_check/run.sh).
//   index_check keys FILE      re-encode every index entry of FILE from its
//                              row and compare; exit 1 on a difference
//   index_check rebuild IN OUT write every index of IN's user tables again
//                              with the writer's pages (appended), their
//                              tables pointed at them, into OUT
#include "index_key_check.h"
#include "jetwriter/index_pages.h"

#include <cstring>
#include <fstream>
#include <iostream>

using namespace kelvara::testing;
namespace kw = kelvara::jetwriter;

namespace {

// The verdict comes from the two counts, not from the printed list, because compareIndexes stops
// describing mismatches after eight. A file without index entries gives 0 of 0 and so passes.
int keys(const std::string& path)
{
    const jet4::Tally tally = jet4::compareIndexes(path);
    std::cout << path << ": " << tally.matching << " of " << tally.entries << " index entries match; key columns by type:";
    for (const auto& [type, count] : tally.columnsOfType)
        std::cout << " " << type << "x" << count;
    std::cout << "; texts with non-ASCII characters: " << tally.nonAsciiTexts << "\n";
    for (const std::string& m : tally.mismatches)
        std::cout << "  " << m << "\n";
    return tally.matching == tally.entries ? 0 : 1;
}

int rebuild(const std::string& in, const std::string& out)
{
    std::string bytes = readFileBytes(in);
    const jet4::Jet4File original(bytes);
    // The sink hands out pages at the end of the image: if bytes held 100 pages, the append makes
    // 101 and the new page is number 100. This counts on a file length that is a whole number of
    // pages.
    kw::IndexPageSink sink{[&] {
                               bytes.append(jet4::kPage, '\0');
                               return static_cast<std::uint32_t>(bytes.size() / jet4::kPage - 1);
                           },
                           [&](std::uint32_t n, const std::array<unsigned char, kw::kPageSize>& page) {
                               // The address is worked out from bytes.data() on each call, since
                               // an append may have moved the buffer.
                               std::memcpy(bytes.data() + n * jet4::kPage, page.data(), page.size());
                           }};
    std::size_t rebuilt = 0;
    for (const jet4::TableEntry& table : jet4::tables(original)) {
        if (table.name.rfind("MSys", 0) == 0)
            continue;
        for (const jet4::RealIndex& index : original.definition(table.definitionPage).indexes) {
            // The new root number is written at rootAt counted from the start of the definition
            // page, so an offset of kPage or more would overwrite bytes of an unrelated page.
            if (index.rootAt >= jet4::kPage) {
                std::cout << table.name << ": an index defined past the first page is left as it is\n";
                continue;
            }
            std::vector<kw::IndexEntry> entries;
            // A leaf entry ends in three bytes of page number, high byte first, and one byte of
            // row; what precedes them is the key. An ending of 00 00 14 05 means page 20, row 5.
            for (const jet4::IndexPage& leaf : original.leaves(index.rootPage))
                for (const std::string& e : leaf.entries)
                    entries.push_back({e.substr(0, e.size() - 4), jet4::be(e, e.size() - 4, 3),
                                       static_cast<std::uint8_t>(jet4::byteAt(e, e.size() - 1))});
            const kw::IndexPages written = kw::writeIndexPages(entries, table.definitionPage, sink);
            // The root page number is stored low byte first, so page 0x1234 becomes 34 12 00 00.
            // The old tree's pages stay in the image, but this index no longer starts at them.
            for (int i = 0; i < 4; ++i)
                bytes[table.definitionPage * jet4::kPage + index.rootAt + i] =
                    static_cast<char>((written.rootPage >> (8 * i)) & 0xFF);
            std::cout << table.name << ": " << entries.size() << " entries, " << written.pages.size() << " pages, "
                      << written.levels << " levels (the file's: " << jet4::checkTree(original, index.rootPage, table.definitionPage).pages
                      << " pages)\n";
            ++rebuilt;
        }
    }
    // OUT is opened only after every index has been rebuilt, so an exception from reading or from
    // the page writer leaves an existing OUT as it was.
    std::ofstream file(out, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        std::cerr << "index_check: can't write " << out << "\n";
        return 2;
    }
    std::cout << rebuilt << " indexes rebuilt into " << out << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit status 1 is kept for key differences; exceptions and wrong arguments give 2, so a
    // script can tell them apart.
    try {
        if (argc == 3 && std::string(argv[1]) == "keys")
            return keys(argv[2]);
        if (argc == 4 && std::string(argv[1]) == "rebuild")
            return rebuild(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::cerr << "index_check: " << e.what() << "\n";
        return 2;
    }
    std::cerr << "usage: index_check keys FILE | index_check rebuild IN OUT\n";
    return 2;
}
