// Damaged files told truthfully: small damaged copies of the shared
// databases, each showing one kind of damage, must give what could be read
// with the damage listed, never a smaller schema that passes for whole. A
// long-value chain that points at itself must not take memory, and slow
// linked files must not add up past the database's own time limit.
#include "common/damaged_copies.h"
#include "common/temp_folder.h"
#include "common/testdata.h"
#include "schema/schema_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <map>

namespace {

using namespace kelvara::schema;
using kelvara::testing::readWholeFile;
using kelvara::testing::TempFolder;
namespace jet = kelvara::testing::jet;

struct DamageCase {
    const char* what;
    const char* source;
    std::function<std::string(std::string)> damage;
    const char* note;         // part of one damage note
    const char* lostObject;   // an object the copy can't list, or null: every object is listed
    const char* failedTable;  // a table the copy lists as unreadable, or null
    bool partialCatalog = false; // only some of the objects can be listed
};

std::string cutTo(std::string bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// Changes the file with the edit made on it.
std::function<std::string(std::string)> edited(std::function<void(jet::JetFile&)> edit)
{
    return [edit](std::string bytes) {
        jet::JetFile file(std::move(bytes));
        edit(file);
        return file.bytes();
    };
}

const DamageCase kCases[] = {
    {"a file cut to its first pages", "bigschema.mdb", [](std::string b) { return cutTo(std::move(b), 51130); },
     "it has been cut short", nullptr, nullptr, true},
    {"a file cut in half", "nwind.mdb", [](std::string b) { return cutTo(std::move(b), b.size() / 2); },
     "lies past the end of the file", nullptr, "Umsätze"},
    {"a catalog data page of another type", "manytables.mdb",
     edited([](jet::JetFile& f) { f.bytes()[jet::JetFile::at(f.dataPages(2).at(1))] = 0x05; }),
     "is marked as another kind of page (type 0x05", nullptr, nullptr},
    {"a catalog data page with another owner", "manytables.mdb",
     edited([](jet::JetFile& f) { jet::put32(f.bytes(), jet::JetFile::at(f.dataPages(2).at(2)) + 4, 7); }),
     "is marked as another kind of page (type 0x01, owner page 7)", nullptr, nullptr},
    {"a zeroed page map of the catalog", "manytables.mdb",
     edited([](jet::JetFile& f) {
         const auto [first, second] = f.usageMap(2);
         std::fill(f.bytes().begin() + static_cast<long>(first), f.bytes().begin() + static_cast<long>(second), '\0');
     }),
     "its page map leaves out its data pages", nullptr, nullptr},
    {"a catalog row outside the Tables container", "edgecases.mdb",
     edited([](jet::JetFile& f) { jet::put32(f.bytes(), f.fixedValueAt(f.catalogRow("Customers"), "ParentId"), 12345); }),
     "'Customers' lies outside the Tables container", nullptr, nullptr},
    {"a catalog row without a name", "edgecases.mdb",
     edited([](jet::JetFile& f) { f.setNull(f.catalogRow("Wide"), f.column(2, "Name")); }), "has no name",
     "Wide", nullptr},
    {"a catalog row of an unknown type", "edgecases.mdb",
     edited([](jet::JetFile& f) { jet::put16(f.bytes(), f.fixedValueAt(f.catalogRow("Wide"), "Type"), 0x41); }),
     "'Wide' has an unknown type (65)", "Wide", nullptr},
    {"a column count one too low", "linkee.mdb",
     edited([](jet::JetFile& f) {
         const std::size_t at = jet::JetFile::at(f.definitionPage("Parts")) + jet::kTdefColumns;
         jet::put16(f.bytes(), at, jet::le16(f.bytes(), at) - 1);
     }),
     "table 'Parts': its definition (392 bytes) ends before the parts its counts give", nullptr, "Parts"},
    {"a definition page of another type", "linkee.mdb",
     edited([](jet::JetFile& f) { f.bytes()[jet::JetFile::at(f.definitionPage("Parts"))] = 0x01; }),
     "is no definition page", nullptr, "Parts"},
    {"a definition pointing past the end of the file", "linkee.mdb",
     edited([](jet::JetFile& f) {
         const std::size_t id = f.fixedValueAt(f.catalogRow("Parts"), "Id");
         jet::put32(f.bytes(), id, (jet::le32(f.bytes(), id) & 0xFF000000) | 0x00FFFF00);
     }),
     "table 'Parts': its definition page 16776960 lies past the end of the file", nullptr, "Parts"},
    {"a table's page map on a page past the end of the file", "linkee.mdb",
     edited([](jet::JetFile& f) {
         jet::put32(f.bytes(), jet::JetFile::at(f.definitionPage("Parts")) + jet::kTdefUsageMap, 0x00FFFF00);
     }),
     "table 'Parts': its definition can't be read", nullptr, "Parts"},
    // Row 0 of the header page: its offset is text of the header, past the page's end.
    {"a table's page map on a row that lies outside its page", "linkee.mdb",
     edited([](jet::JetFile& f) {
         jet::put32(f.bytes(), jet::JetFile::at(f.definitionPage("Parts")) + jet::kTdefUsageMap, 0);
     }),
     "table 'Parts': its definition can't be read", nullptr, "Parts"},
    {"a field name Jet would not allow", "linkee.mdb",
     edited([](jet::JetFile& f) { f.bytes()[f.column(f.definitionPage("Parts"), "Price").nameAt + 4] = '!'; }),
     "the name of its field 3 'Pr!ce' holds the character !", nullptr, nullptr},
    {"a property blob whose chain points at itself", "edgecases.mdb",
     [](std::string b) { return kelvara::testing::selfPointingPropertyChain(b, 1 << 20); },
     "table 'All Types': its properties (defaults, validation rules and texts) can't be read: its long value's "
     "chain of pages comes back to page",
     nullptr, nullptr},
    {"a query text whose chain points at itself", "queryTestV2000.mdb", kelvara::testing::selfPointingQueryText,
     "': a part of its text can't be read: its long value's chain of pages comes back to page", nullptr, nullptr},
    {"a property blob claiming 1 GiB", "edgecases.mdb",
     [](std::string b) { return kelvara::testing::selfPointingPropertyChain(b); },
     "table 'All Types': its properties (defaults, validation rules and texts) can't be read: its long value "
     "claims 1073741823 bytes, more than such a value holds",
     nullptr, nullptr},
};

// The table but for the file its link reaches: a damaged copy lies in
// another folder, where a link reaches another file, or none.
TableDef withoutLinkedFile(TableDef table)
{
    table.link.file.clear();
    return table;
}

// Every table the notes don't name is read as in the healthy file.
void expectTheRestAsInTheHealthyFile(const Snapshot& damaged, const Snapshot& healthy, const std::string& what)
{
    for (const TableDef& table : damaged.tables) {
        bool named = false;
        for (const auto& note : damaged.damage)
            named |= note.find("'" + table.name + "'") != std::string::npos;
        if (named)
            continue;
        const TableDef* original = healthy.findTableDef(table.name);
        ASSERT_NE(original, nullptr) << what << ": " << table.name;
        EXPECT_EQ(withoutLinkedFile(table), withoutLinkedFile(*original)) << what << ": " << table.name;
    }
}

TEST(DamagedFiles, EachKindGivesItsNoteAndWhatCouldBeRead)
{
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    std::map<std::string, Snapshot> healthy;
    for (const auto& c : kCases) {
        KW_TESTDATA_GTEST(source, c.source);
        if (!healthy.count(c.source))
            healthy[c.source] = readSnapshot(source);
        const Snapshot& whole = healthy[c.source];
        ASSERT_FALSE(whole.isDamaged()) << c.source;

        // Linked files are looked for beside the copy.
        KW_TESTDATA_GTEST(linkee, "linkee.mdb");
        temp.write("linkee.mdb", readWholeFile(linkee));
        const std::string copy = temp.write("copy.mdb", c.damage(readWholeFile(source)));
        Snapshot s;
        try {
            s = readSnapshot(copy);
        } catch (const SchemaError& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(s.isDamaged()) << c.what;
        bool noted = false;
        std::string notes;
        for (const auto& note : s.damage) {
            noted |= note.find(c.note) != std::string::npos;
            notes += "\n  " + note;
        }
        EXPECT_TRUE(noted) << c.what << ": no note with \"" << c.note << "\" in" << notes;

        std::vector<std::string> expectedObjects;
        for (const auto& o : whole.objects)
            if (!c.lostObject || o.name != c.lostObject)
                expectedObjects.push_back(o.name);
        std::vector<std::string> objects;
        for (const auto& o : s.objects)
            objects.push_back(o.name);
        if (c.partialCatalog)
            EXPECT_LT(objects.size(), expectedObjects.size()) << c.what;
        else
            EXPECT_EQ(objects, expectedObjects) << c.what << notes;

        if (c.failedTable) {
            const TableDef* failed = s.findTableDef(c.failedTable);
            ASSERT_NE(failed, nullptr) << c.what;
            EXPECT_TRUE(failed->readFailed()) << c.what;
        }
        expectTheRestAsInTheHealthyFile(s, whole, c.what);
    }
}

// The damage of a linked file is listed with the file's name; its table
// still comes through with what could be read.
TEST(DamagedFiles, ALinkedFilesDamageIsListedWithItsName)
{
    KW_TESTDATA_GTEST(edgecases, "edgecases.mdb");
    KW_TESTDATA_GTEST(linkee, "linkee.mdb");
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    jet::JetFile linked(readWholeFile(linkee));
    linked.bytes()[linked.column(linked.definitionPage("Parts"), "Price").nameAt + 4] = '!';
    temp.write("linkee.mdb", linked.bytes());
    const Snapshot s = readSnapshot(temp.write("edgecases.mdb", readWholeFile(edgecases)));
    EXPECT_EQ(s.damage, std::vector<std::string>{
                            "the linked file 'linkee.mdb': table 'Parts': the name of its field 3 'Pr!ce' holds the character !"});
    EXPECT_EQ(s.tableDef("Linked Parts").fields.at(2).name, "Pr!ce");
}

// A reader whose address space is held to 256 MiB, as a shell's ulimit
// holds it: the reader can lower its own cap but not raise it.
std::string cappedReader(const TempFolder& temp)
{
    const std::string script = temp.write("capped-reader.sh", "#!/bin/sh\nulimit -v 262144 || exit 3\nexec '" +
                                                                  schemaReaderExecutable() + "' \"$@\"\n");
    ::chmod(script.c_str(), 0755);
    return script;
}

TEST(DamagedFiles, AChainPointingAtItselfIsReadInLittleMemory)
{
    KW_TESTDATA_GTEST(edgecases, "edgecases.mdb");
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    KW_TESTDATA_GTEST(linkee, "linkee.mdb");
    temp.write("linkee.mdb", readWholeFile(linkee));
    // Claiming 1 GiB: followed as far as it claims, it would take that.
    const std::string copy =
        temp.write("edgecases.mdb", kelvara::testing::selfPointingPropertyChain(readWholeFile(edgecases)));
    ReaderOptions options;
    options.readerExecutable = cappedReader(temp);
    const Snapshot healthy = readSnapshot(edgecases, options); // the cap holds enough for a real read
    Snapshot s;
    ASSERT_NO_THROW(s = readSnapshot(copy, options));
    ASSERT_TRUE(s.isDamaged());
    // The properties are missing, and the damage says so: nothing else is.
    const TableDef& allTypes = s.tableDef("All Types");
    EXPECT_FALSE(allTypes.readFailed());
    EXPECT_EQ(allTypes.fields.size(), healthy.tableDef("All Types").fields.size());
    for (const auto& t : s.tables) {
        if (t.name != "All Types") {
            EXPECT_EQ(withoutLinkedFile(t), withoutLinkedFile(*healthy.findTableDef(t.name))) << t.name;
        }
    }
}

// Six linked files that each take longer than their own limit: each of
// their tables fails on its own, and the database, whose limit six of those
// would pass, is read. Slowness stands in by the reader's test hook
// KELVARA_READER_TEST_DELAY_MS, which makes every read of a linked file wait.
TEST(LinkedFiles, SlowOnesFailOnTheirOwnWithoutAddingUp)
{
    KW_TESTDATA_GTEST(edgecases, "edgecases.mdb");
    KW_TESTDATA_GTEST(linkee, "linkee.mdb");
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    const std::string database = temp.write("edgecases.mdb", kelvara::testing::sixLinkedTables(readWholeFile(edgecases)));
    for (const auto& name : kelvara::testing::sixLinkedFileNames())
        temp.write(name, readWholeFile(linkee));
    const std::vector<std::string> linkedTables = {"Linked Part1", "Linked Part2", "Linked Part3",
                                                   "Linked Part4", "Linked Part5", "Linked Parts"};
    ReaderOptions options;
    options.timeLimit = std::chrono::milliseconds(1500);
    options.linkedFileTimeLimit = std::chrono::milliseconds(400);

    struct Delay {
        explicit Delay(const char* ms) { ::setenv("KELVARA_READER_TEST_DELAY_MS", ms, 1); }
        ~Delay() { ::unsetenv("KELVARA_READER_TEST_DELAY_MS"); }
    };
    {
        const Delay slow("5000");
        Snapshot s;
        ASSERT_NO_THROW(s = readSnapshot(database, options));
        for (const auto& name : linkedTables) {
            const TableDef& t = s.tableDef(name);
            EXPECT_TRUE(t.readFailed()) << name;
            EXPECT_EQ(t.error, "The linked file '" + std::string(name == "Linked Parts" ? "linkee" : "linke" + name.substr(11)) +
                                   ".mdb' can't be read in time (reading it took longer than 400 milliseconds).");
        }
        EXPECT_FALSE(s.tableDef("All Types").readFailed());
        EXPECT_FALSE(s.isDamaged());
    }
    {
        // Slow, but within their limit: all six are read.
        const Delay slowish("100");
        const Snapshot s = readSnapshot(database, options);
        for (const auto& name : linkedTables) {
            const TableDef& t = s.tableDef(name);
            EXPECT_FALSE(t.readFailed()) << name << ": " << t.error;
            EXPECT_EQ(t.fields.size(), 3u) << name;
        }
    }
}

} // namespace
