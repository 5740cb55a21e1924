/*
 * Turns a database's file name into a path a test can open, or into the message it skips or fails
 * with. findTestDatabase joins the name to the folder from testDataFolder, and the caller reads
 * found first, then required to choose between failing and skipping. The environment is read again
 * on each call, so nothing is cached between lookups. Two small helpers read a file's bytes and
 * make text fit for a test name.
 */
#include "common/testdata.h"

#include <cctype>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace kelvara::testing {

std::string sourceFolder()
{
    return KELVARA_SOURCE_DIR;
}

std::string testDataFolder()
{
    if (const char* env = std::getenv("KELVARA_TESTDATA"); env && *env) {
        fs::path folder(env);
        if (folder.is_relative())
            folder = fs::path(KELVARA_SOURCE_DIR) / folder;
        // Folds ".." by text alone, without the disk, so it works for a missing folder too:
        // "../data" under /src/app gives /src/data.
        return folder.lexically_normal().string();
    }
    return (fs::path(KELVARA_SOURCE_DIR) / ".." / "shared" / "testdata").lexically_normal().string();
}

TestDatabase findTestDatabase(const std::string& fileName)
{
    TestDatabase db;
    const char* env = std::getenv("KELVARA_TESTDATA");
    db.required = env && *env;
    const fs::path path = fs::path(testDataFolder()) / fileName;
    // With ec, a path that can't be examined counts as not found and raises no exception.
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        db.path = path.string();
        db.found = true;
    } else if (db.required) {
        db.message = "test database missing: " + path.string() + " (KELVARA_TESTDATA is set)";
    } else {
        db.message = "skipped: test database " + path.string() +
                     " not found (the shared test data folder is not beside the project)";
    }
    return db;
}

} // namespace kelvara::testing

#include <fstream>
#include <sstream>

namespace kelvara::testing {

std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string testNameOf(std::string text)
{
    // isalnum needs a value in unsigned char's range, and a plain char may be negative. The loop
    // goes by bytes, so a UTF-8 letter of two bytes becomes "__" in the C locale.
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return text;
}

} // namespace kelvara::testing
