/*
 * Path helpers: folderOf works on the text alone, the others ask the system and show failure in
 * what they return.
 */
#include "support/file_paths.h"

#include <filesystem>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvara::support {

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isRegularFile(const std::string& path)
{
    // stat follows links, so a link to a regular file counts as one.
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string absolutePath(const std::string& path)
{
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        std::string result(resolved);
        std::free(resolved);
        return result;
    }
    // The part that exists resolved, the rest normalised.
    std::error_code error;
    const auto normal = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    // If this way fails too, the caller gets path back as given.
    return error ? path : normal.string();
}

std::string runningExecutable()
{
    char self[4096];
    // readlink adds no terminating zero; the string's length comes from n.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
}

} // namespace kelvara::support
