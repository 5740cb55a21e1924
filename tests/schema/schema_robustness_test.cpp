// Damaged and hostile files: a fixed set of damaged copies of the small
// shared databases (flipped bytes in catalog and table-definition pages,
// truncations, noise pages, damaged headers) plus empty, text and noise
// files. Each read must end in a snapshot or a SchemaError: never a crash or
// a hang of this process, whatever the reader process does; a table that
// can't be read is listed in the snapshot's damage.
#include "common/testdata.h"
#include "schema/schema_reader.h"
#include "common/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

namespace {

using namespace kelvara::schema;
using kelvara::testing::readWholeFile;
using kelvara::testing::TempFolder;

constexpr unsigned kSeed = 20261222;
constexpr int kCopiesPerDatabase = 160;

const char* const kSources[] = {"linkee.mdb",        "testV1997.mdb",          "compIndexTestV2000.mdb",
                                "queryTestV1997.mdb", "fixedTextTestV2000.mdb", "queryTestV2000.mdb",
                                "linkeeTest.accdb"};

struct Source {
    std::string bytes;
    std::size_t pageSize = 4096;
    std::vector<std::size_t> definitionPages; // table definitions
    std::vector<std::size_t> catalogPages;    // MSysObjects: its definition and data pages
};

std::uint32_t le32(const std::string& b, std::size_t at)
{
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8) |
           (static_cast<unsigned char>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}

Source describe(std::string bytes)
{
    Source s;
    s.pageSize = bytes.size() > 0x14 && bytes[0x14] == 0 ? 2048 : 4096; // Jet 3 pages are 2 KiB
    const std::size_t pages = bytes.size() / s.pageSize;
    for (std::size_t p = 1; p < pages; ++p) {
        const std::size_t at = p * s.pageSize;
        if (bytes[at] == 0x02)
            s.definitionPages.push_back(p);
        if (p == 2 || (bytes[at] == 0x01 && le32(bytes, at + 4) == 2))
            s.catalogPages.push_back(p);
    }
    s.bytes = std::move(bytes);
    return s;
}

// The damaged copy number k of source: one kind of damage chosen by k.
std::string damagedCopy(const Source& s, int k, unsigned seed)
{
    std::mt19937 random(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % std::max<std::size_t>(n, 1)); };
    std::string b = s.bytes;
    // Flips bytes of a page, most of them in its first 512 bytes, where a
    // definition page keeps its counts and column entries and a data page
    // its row offsets.
    auto flipIn = [&](std::size_t page, int count) {
        for (int i = 0; i < count; ++i) {
            const std::size_t at = page * s.pageSize + pick(pick(4) ? 512 : s.pageSize);
            if (at < b.size())
                b[at] = static_cast<char>(b[at] ^ (1 + pick(255)));
        }
    };
    auto noisePage = [&](std::size_t page) {
        for (std::size_t i = 0; i < s.pageSize && page * s.pageSize + i < b.size(); ++i)
            b[page * s.pageSize + i] = static_cast<char>(random());
    };
    switch (k % 7) {
    case 0: // bytes flipped in a table definition
        flipIn(s.definitionPages[pick(s.definitionPages.size())], 1 + static_cast<int>(pick(8)));
        break;
    case 1: // bytes flipped in the catalog
        flipIn(s.catalogPages[pick(s.catalogPages.size())], 1 + static_cast<int>(pick(8)));
        break;
    case 2: // truncated anywhere
        b.resize(1 + pick(b.size() - 1));
        break;
    case 3: // truncated at a page boundary
        b.resize(s.pageSize * (1 + pick(b.size() / s.pageSize - 1)));
        break;
    case 4: // a page of noise, a definition or catalog page most of the time
        noisePage(pick(3) == 0 ? pick(b.size() / s.pageSize)
                  : pick(2) ? s.definitionPages[pick(s.definitionPages.size())]
                            : s.catalogPages[pick(s.catalogPages.size())]);
        break;
    case 5: // damaged header
        for (int i = 0; i < 1 + static_cast<int>(pick(6)); ++i)
            b[pick(256)] = static_cast<char>(random());
        break;
    case 6: // single bytes flipped all over the structure pages
        for (int i = 0; i < 16; ++i)
            flipIn(pick(2) ? s.definitionPages[pick(s.definitionPages.size())]
                           : s.catalogPages[pick(s.catalogPages.size())],
                   1);
        break;
    }
    return b;
}

struct Tally {
    std::atomic<int> snapshots{0};
    std::atomic<int> errors{0};
    std::atomic<int> crashes{0};  // errors that came from a crashed reader
    std::atomic<int> timeouts{0}; // and from one that ran out of time
    std::atomic<int> damagedTables{0};
    std::mutex mutex;
    std::vector<std::string> failures; // anything but a snapshot or a SchemaError
};

void readOne(const std::string& path, const std::string& label, Tally& tally)
{
    ReaderOptions options;
    options.timeLimit = std::chrono::milliseconds(3000);
    try {
        const Snapshot s = readSnapshot(path, options);
        for (const auto& t : s.tables) {
            if (!t.readFailed())
                continue;
            ++tally.damagedTables;
            // None of the sources has linked tables: a table that fails is
            // damage the snapshot lists.
            bool listed = false;
            for (const auto& note : s.damage)
                listed |= note.find("table '" + t.name + "'") != std::string::npos;
            if (!listed) {
                std::lock_guard lock(tally.mutex);
                tally.failures.push_back(label + ": table '" + t.name + "' failed without a damage note");
            }
        }
        ++tally.snapshots;
    } catch (const SchemaError& e) {
        if (std::string(e.what()).empty()) {
            std::lock_guard lock(tally.mutex);
            tally.failures.push_back(label + ": an error without a description");
        }
        const std::string what = e.what();
        if (what.find("crash") != std::string::npos)
            ++tally.crashes;
        if (what.find("took longer") != std::string::npos)
            ++tally.timeouts;
        ++tally.errors;
    } catch (const std::exception& e) {
        std::lock_guard lock(tally.mutex);
        tally.failures.push_back(label + ": " + e.what());
    }
}

TEST(Robustness, DamagedCopiesEndInASnapshotOrAnError)
{
    std::vector<Source> sources;
    for (const char* name : kSources) {
        KW_TESTDATA_GTEST(path, name);
        sources.push_back(describe(readWholeFile(path)));
        ASSERT_FALSE(sources.back().definitionPages.empty()) << name;
        ASSERT_FALSE(sources.back().catalogPages.empty()) << name;
    }
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());

    // The hostile files that are no database at all.
    std::mt19937 random(kSeed);
    std::string noise(256 * 1024, '\0');
    for (auto& c : noise)
        c = static_cast<char>(random());
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"empty.mdb", ""},
        {"text.mdb", "Standard Jet DB\nThis is only text that starts like a database.\n"},
        {"noise.mdb", noise},
        {"zeros.mdb", std::string(64 * 1024, '\0')},
        {"header-only.mdb", sources.front().bytes.substr(0, 4096)},
    };

    Tally tally;
    const int total = static_cast<int>(sources.size()) * kCopiesPerDatabase;
    std::atomic<int> next{0};
    auto worker = [&](int id) {
        for (int i = next++; i < total; i = next++) {
            const std::size_t source = static_cast<std::size_t>(i) / kCopiesPerDatabase;
            const int k = i % kCopiesPerDatabase;
            const std::string label = std::string(kSources[source]) + " copy " + std::to_string(k);
            const std::string path = temp.write("worker" + std::to_string(id) + ".mdb",
                                                damagedCopy(sources[source], k, kSeed + static_cast<unsigned>(i)));
            readOne(path, label, tally);
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(worker, static_cast<int>(t));
    for (const auto& [name, bytes] : hostile)
        readOne(temp.write(name, bytes), name, tally);
    for (auto& t : pool)
        t.join();

    for (const auto& f : tally.failures)
        ADD_FAILURE() << f;
    EXPECT_EQ(tally.snapshots + tally.errors, total + static_cast<int>(hostile.size()));
    EXPECT_GE(total, 1000);
    std::printf("%d damaged copies and %zu hostile files: %d snapshots (%d damaged tables in them), "
                "%d errors (%d reader crashes, %d time-outs)\n",
                total, hostile.size(), tally.snapshots.load(), tally.damagedTables.load(), tally.errors.load(),
                tally.crashes.load(), tally.timeouts.load());
}

} // namespace
