// make_damaged_copies TESTDATA OUTDIR: writes the damaged copies that
// bench/damage_bench.sh measures: self-pointing-chain.mdb (a property blob
// whose long-value chain points at itself, claiming 1 GiB) and
// six-slow-links.mdb with the six files its linked tables name.
#include "common/damaged_copies.h"
#include "common/temp_folder.h"

#include <cstdio>
#include <exception>
#include <fstream>

namespace {

void write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("can't write " + path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: make_damaged_copies TESTDATA OUTDIR\n", stderr);
        return 2;
    }
    const std::string data = argv[1];
    const std::string out = argv[2];
    try {
        const std::string edgecases = kelvara::testing::readWholeFile(data + "/edgecases.mdb");
        const std::string linkee = kelvara::testing::readWholeFile(data + "/linkee.mdb");
        if (edgecases.empty() || linkee.empty())
            throw std::runtime_error("edgecases.mdb or linkee.mdb not found in " + data);
        write(out + "/self-pointing-chain.mdb", kelvara::testing::selfPointingPropertyChain(edgecases));
        write(out + "/six-slow-links.mdb", kelvara::testing::sixLinkedTables(edgecases));
        for (const auto& name : kelvara::testing::sixLinkedFileNames())
            write(out + "/" + name, linkee);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_damaged_copies: %s\n", e.what());
        return 1;
    }
    return 0;
}
