// A new file of the writer against the empty databases Access 2000 and
// 2003 made (the shared emptyV2000.mdb, emptyV2003.mdb), object by object
// and column by column: the header's fields, the four system tables'
// definitions (columns with their types, numbers, flags and sizes; indexes
// with their columns, flags and types), the catalog's rows of the engine's
// objects, their permissions, the database's own properties.
//
// What differs, and why: the creation date (and the password mask made from
// it) and the objects Access itself adds on its first opening of a file
// (kAccessOwnObjects); Access's file also has bytes the engine leaves
// uninitialised in unused parts of its pages, which are not compared.
#include "common/program_run.h"
#include "common/temp_folder.h"
#include "common/testdata.h"
#include "jetwriter/file_header.h"
#include "jetwriter/jet4_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace kelvara::jetwriter {
namespace {

using testing::readFileBytes;

const std::set<std::string> kAccessOwnObjects = {"DataAccessPages", "Forms", "Modules", "Reports", "Scripts",
                                                 "SysRel", "AccessLayout", "SummaryInfo", "UserDefined",
                                                 "MSysAccessObjects", "MSysNavPaneGroupCategories",
                                                 "MSysNavPaneGroups", "MSysNavPaneGroupToObjects",
                                                 "MSysNavPaneObjectIDs", "MSysAccessStorage"};

unsigned u8(const std::string& b, std::size_t at) { return static_cast<unsigned char>(b.at(at)); }
unsigned u16(const std::string& b, std::size_t at) { return u8(b, at) | u8(b, at + 1) << 8; }
std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16; }

std::string page(const std::string& file, std::size_t n) { return file.substr(n * kPageSize, kPageSize); }

std::string unmaskedHeader(const std::string& file)
{
    std::string head = page(file, 0);
    static constexpr unsigned char kKey[] = {0xC7, 0xDA, 0x39, 0x6B};
    applyRc4(kKey, sizeof kKey, reinterpret_cast<unsigned char*>(head.data()) + kMaskedAreaOffset, kMaskedAreaLength);
    return head;
}

std::string utf16Name(const std::string& d, std::size_t at, std::size_t length)
{
    std::string name;
    for (std::size_t k = 0; k < length; k += 2)
        name += d.at(at + k);
    return name;
}

// A table definition's parts that describe the table (not where its pages are).
struct Definition {
    unsigned tableType = 0;
    std::map<std::string, std::string> columns;   // name -> type, number, flags, size, fixed offset
    std::map<std::string, std::string> indexes;   // name -> number, columns, flags, type
};

Definition definition(const std::string& file, std::size_t n)
{
    const std::string d = page(file, n);
    Definition out;
    out.tableType = u8(d, 40);
    const unsigned columnCount = u16(d, 45);
    const unsigned logicalCount = u32(d, 47);
    const unsigned realCount = u32(d, 51);
    std::size_t at = 63 + 12 * realCount;
    std::vector<std::string> entries;
    for (unsigned c = 0; c < columnCount; ++c, at += 25) {
        const bool fixed = u8(d, at + 15) & 1;
        entries.push_back("type " + std::to_string(u8(d, at)) + " number " + std::to_string(u16(d, at + 5)) +
                          " flags " + std::to_string(u8(d, at + 15)) + "/" + std::to_string(u8(d, at + 16)) +
                          " size " + std::to_string(u16(d, at + 23)) +
                          (fixed ? " at " + std::to_string(u16(d, at + 21)) : std::string()));
    }
    for (unsigned c = 0; c < columnCount; ++c) {
        const unsigned length = u16(d, at);
        out.columns[utf16Name(d, at + 2, length)] = entries[c];
        at += 2 + length;
    }
    std::vector<std::string> real;
    for (unsigned r = 0; r < realCount; ++r, at += 52) {
        std::string text;
        for (unsigned k = 0; k < 10; ++k)
            if (u16(d, at + 4 + 3 * k) != 0xFFFF)
                text += std::to_string(u16(d, at + 4 + 3 * k)) + (u8(d, at + 6 + 3 * k) ? "+ " : "- ");
        real.push_back(text + "flags " + std::to_string(u8(d, at + 46)));
    }
    std::vector<std::string> logical;
    for (unsigned l = 0; l < logicalCount; ++l, at += 28)
        logical.push_back("number " + std::to_string(u32(d, at + 4)) + " on " + real.at(u32(d, at + 8)) + " type " +
                          std::to_string(u8(d, at + 23)));
    for (unsigned l = 0; l < logicalCount; ++l) {
        const unsigned length = u16(d, at);
        out.indexes[utf16Name(d, at + 2, length)] = logical[l];
        at += 2 + length;
    }
    return out;
}

// A system table's rows as mdbtools exports them: one line a row, columns
// split at '|', binary values in hex.
std::vector<std::vector<std::string>> rows(const std::string& path, const std::string& table)
{
    std::vector<std::vector<std::string>> out;
    const testing::ProgramRun exported = testing::runShellCommand("mdb-export -H -Q -b hex -d '|' '" + path + "' " + table);
    EXPECT_EQ(exported.status, 0);
    const std::string& text = exported.output;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> row(1);
        for (std::size_t i = at; i < end; ++i) {
            if (text[i] == '|')
                row.emplace_back();
            else
                row.back() += text[i];
        }
        out.push_back(std::move(row));
        at = end + 1;
    }
    return out;
}

std::string writeEmptyDatabase(const testing::TempFolder& folder)
{
    const std::string path = folder.file("new.mdb");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Jet4Writer writer(fd, path, JetDatabase{});
    writer.finish();
    ::close(fd);
    return path;
}

class AccessEmptyFile : public ::testing::TestWithParam<const char*> {};

TEST_P(AccessEmptyFile, TheHeaderHoldsTheSameFields)
{
    KW_TESTDATA_GTEST(access, GetParam());
    testing::TempFolder folder;
    const std::string ours = unmaskedHeader(readFileBytes(writeEmptyDatabase(folder)));
    const std::string theirs = unmaskedHeader(readFileBytes(access));
    EXPECT_EQ(ours.substr(0, 0x30), theirs.substr(0, 0x30)); // signature, version, the masked area's lead
    for (const std::size_t at : {kHeaderCodePageOffset, kHeaderKeyOffset, kHeaderSortOrderOffset})
        EXPECT_EQ(u32(ours, at) & (at == kHeaderCodePageOffset ? 0xFFFF : 0xFFFFFFFF),
                  u32(theirs, at) & (at == kHeaderCodePageOffset ? 0xFFFF : 0xFFFFFFFF))
            << "at " << at;
    // The empty password masked with each file's own creation date.
    for (const std::string* head : {&ours, &theirs}) {
        double created = 0;
        std::memcpy(&created, head->data() + kHeaderCreationDateOffset, 8);
        for (std::size_t k = 0; k < kHeaderPasswordLength; k += 4)
            EXPECT_EQ(u32(*head, kHeaderPasswordOffset + k), static_cast<std::uint32_t>(created));
    }
}

TEST_P(AccessEmptyFile, TheSystemTablesAreDefinedAlike)
{
    KW_TESTDATA_GTEST(access, GetParam());
    testing::TempFolder folder;
    const std::string ours = readFileBytes(writeEmptyDatabase(folder));
    const std::string theirs = readFileBytes(access);
    for (std::size_t n = 2; n <= 5; ++n) {
        const Definition a = definition(ours, n), b = definition(theirs, n);
        EXPECT_EQ(a.tableType, b.tableType) << "page " << n;
        EXPECT_EQ(a.columns, b.columns) << "page " << n;
        EXPECT_EQ(a.indexes, b.indexes) << "page " << n;
    }
}

TEST_P(AccessEmptyFile, TheCatalogAndThePermissionsHoldTheEnginesObjects)
{
    KW_TESTDATA_GTEST(access, GetParam());
    testing::TempFolder folder;
    const std::string ours = writeEmptyDatabase(folder);
    // Id, ParentId, Name, Type, Owner, Flags, LvProp: all but the dates.
    auto described = [](const std::vector<std::string>& row) {
        return row.at(0) + " " + row.at(1) + " " + row.at(3) + " " + row.at(6) + " " + row.at(7) + " " + row.at(14);
    };
    std::map<std::string, std::string> theirObjects;
    for (const auto& row : rows(access, "MSysObjects"))
        theirObjects[row.at(2)] = described(row);
    std::set<std::string> missing;
    for (const auto& [name, row] : theirObjects)
        missing.insert(name);
    std::set<std::string> ids;
    for (const auto& row : rows(ours, "MSysObjects")) {
        const std::string& name = row.at(2);
        ASSERT_TRUE(theirObjects.count(name)) << name;
        // Access 2003's MSysDb also keeps its own settings (AccessVersion 09.50,
        // the navigation pane's, name AutoCorrect); the engine's are Access 2000's.
        const bool applicationSettings = name == "MSysDb" && std::string(GetParam()) == "emptyV2003.mdb";
        const auto withoutProperties = [](const std::string& d) { return d.substr(0, d.rfind(' ')); };
        if (applicationSettings)
            EXPECT_EQ(withoutProperties(described(row)), withoutProperties(theirObjects[name])) << name;
        else
            EXPECT_EQ(described(row), theirObjects[name]) << name;
        missing.erase(name);
        ids.insert(row.at(0));
    }
    for (const std::string& name : missing)
        EXPECT_TRUE(kAccessOwnObjects.count(name)) << name << " is not written";

    auto acesOf = [&](const std::string& path) {
        std::multiset<std::string> out;
        for (const auto& row : rows(path, "MSysACEs"))
            if (ids.count(row.at(0)))
                out.insert(row.at(0) + " " + row.at(1) + " " + row.at(2) + " " + row.at(3));
        return out;
    };
    EXPECT_EQ(acesOf(ours), acesOf(access));
}

INSTANTIATE_TEST_SUITE_P(AccessMade, AccessEmptyFile, ::testing::Values("emptyV2000.mdb", "emptyV2003.mdb"),
                         [](const auto& info) { return testing::testNameOf(info.param); });

} // namespace
} // namespace kelvara::jetwriter
