// Finding the shared test databases.
//
// They are read in place from $KELVARA_TESTDATA (a relative path is taken
// from the project root) or else from ../shared/testdata beside the project.
// Without the folder, database tests are skipped with a message; with
// KELVARA_TESTDATA set, a missing database fails the test.
#pragma once

#include <string>

namespace kelvara::testing {

struct TestDatabase {
    std::string path;    // full path when found
    bool found = false;
    bool required = false; // KELVARA_TESTDATA is set
    std::string message;   // why it wasn't found
};

std::string testDataFolder();
TestDatabase findTestDatabase(const std::string& fileName);

// The project's source folder (for files the tests ship).
std::string sourceFolder();

// Every shared database (the test data's README says what each holds).
inline constexpr const char* kSharedDatabases[] = {
    "bigdata.mdb",          "compIndexTestV2000.mdb", "datatypes.mdb",         "edgecases.mdb",
    "fixedTextTestV2000.mdb", "linkee.mdb",           "linkeeTest.accdb",      "linkerTestV2007.accdb",
    "manytables.mdb",       "nwind.mdb",              "queryTestV1997.mdb",    "queryTestV2000.mdb",
    "queryTestV2007.accdb", "relations.accdb",        "relations.mdb",         "test2V2000.mdb",
    "testIndexPropertiesV2000.mdb", "testV1997.mdb",
};

// The shared databases of newer field kinds and row layouts (rows edited
// into another page, calculated fields, Date/Time Extended, ODBC links),
// which come with their expected rows only.
inline constexpr const char* kRowsOnlyDatabases[] = {
    "overflowTestV2003.mdb", "calcFieldTestV2010.accdb", "extDateTestV2019.accdb", "odbcLinkerTestV2007.accdb",
    "complexDataTestV2010.accdb",
};

// The shared files encrypted with a password, with their passwords (they
// have rows in expected/rows/ but no reference schema).
struct EncryptedDatabase {
    const char* file;
    const char* password;
};
inline constexpr EncryptedDatabase kEncryptedDatabases[] = {
    {"db2007-oldenc.accdb", "Test123"}, // RC4 CryptoAPI, Access 2007
    {"db2013-enc.accdb", "1234"},       // agile AES-256, Access 2013
};

// The password of a shared file, "" for one that has none.
inline std::string sharedPassword(const std::string& fileName)
{
    for (const EncryptedDatabase& d : kEncryptedDatabases)
        if (fileName == d.file)
            return d.password;
    return {};
}

// A text as part of a test's name: each character other than a letter or a
// digit becomes "_" ("nwind.mdb" -> "nwind_mdb").
std::string testNameOf(std::string text);

} // namespace kelvara::testing

// GoogleTest: declares `const std::string var` with the database's path, or
// skips / fails the test.
#define KW_TESTDATA_GTEST(var, fileName)                                                   \
    const ::kelvara::testing::TestDatabase var##_lookup = ::kelvara::testing::findTestDatabase(fileName); \
    if (!var##_lookup.found) {                                                             \
        if (var##_lookup.required)                                                         \
            FAIL() << var##_lookup.message;                                                \
        else                                                                               \
            GTEST_SKIP() << var##_lookup.message;                                          \
    }                                                                                      \
    const std::string var = var##_lookup.path

// Qt Test: the same with QFAIL / QSKIP.
#define KW_TESTDATA_QTEST(var, fileName)                                                   \
    const ::kelvara::testing::TestDatabase var##_lookup = ::kelvara::testing::findTestDatabase(fileName); \
    if (!var##_lookup.found) {                                                             \
        if (var##_lookup.required)                                                         \
            QFAIL(var##_lookup.message.c_str());                                           \
        else                                                                               \
            QSKIP(var##_lookup.message.c_str());                                           \
    }                                                                                      \
    const std::string var = var##_lookup.path

namespace kelvara::testing {

// The whole content of a file, byte for byte ("" when it can't be read).
std::string readFileBytes(const std::string& path);

} // namespace kelvara::testing
