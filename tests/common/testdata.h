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
