#include "support/basename.h"

namespace kelvara::support {
namespace {

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Length of the drive ("C:") at the start of path, or -1 when a colon stands
// anywhere a drive can't (a device name such as LPT1:, a colon in a name).
// A path from the root has no drive: a colon in it is part of a name, as in
// the folders a desktop mounts shares on (/media/smb-share:server=nas,...).
long driveLength(const std::string& path)
{
    if (path.starts_with('/'))
        return 0;
    const auto colon = path.find(':');
    if (colon == std::string::npos)
        return 0;
    return colon == 1 ? 2 : -1;
}

std::string withoutTrailingSpaces(const std::string& text)
{
    const auto end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

} // namespace

std::string BaseName(const std::string& path)
{
    const long drive = driveLength(path);
    if (drive < 0)
        return {};
    std::size_t fileStart = static_cast<std::size_t>(drive);
    for (std::size_t i = path.size(); i > static_cast<std::size_t>(drive); --i) {
        if (isSeparator(path[i - 1])) {
            fileStart = i;
            break;
        }
    }
    const std::string filePart = path.substr(fileStart);
    if (withoutTrailingSpaces(filePart) == "..")
        return {};
    const auto dot = filePart.rfind('.');
    return dot == std::string::npos ? filePart : filePart.substr(0, dot);
}

} // namespace kelvara::support
