/*
 * Tries up to two places on disk for a linked file and gives the first that is a regular file,
 * else nothing.
 */
#include "schema/jet/linked_files.h"

#include "schema/file_paths.h"

#include <algorithm>

namespace kelvara::schema::jet {
namespace {

bool isWindowsAbsolute(const std::string& p)
{
    return (p.size() >= 2 && p[1] == ':') || p.starts_with("\\\\");
}

} // namespace

std::optional<std::string> locateLinkedFile(const std::string& stored, const std::string& databasePath)
{
    if (stored.empty())
        return std::nullopt;
    const std::string folder = folderOf(databasePath);
    // A drive-letter or UNC path skips this step; only its last part is tried below.
    if (!isWindowsAbsolute(stored)) {
        std::string posix = stored;
        std::replace(posix.begin(), posix.end(), '\\', '/');
        // With folder /data, sub\a.mdb becomes /data/sub/a.mdb.
        const std::string candidate = posix.front() == '/' ? posix : folder + "/" + posix;
        if (isRegularFile(candidate))
            return candidate;
    }
    const auto sep = stored.find_last_of("\\/");
    const std::string baseName = sep == std::string::npos ? stored : stored.substr(sep + 1);
    // A path ending in a separator names no file.
    if (baseName.empty())
        return std::nullopt;
    const std::string beside = folder + "/" + baseName;
    if (isRegularFile(beside))
        return beside;
    return std::nullopt;
}

} // namespace kelvara::schema::jet
