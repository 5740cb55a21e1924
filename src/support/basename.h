// The base name of a file path: the file name without drive, directory and
// extension. Works on text alone and never looks at the disk.
#pragma once

#include <string>

namespace kelvara::support {

// "\" and "/" separate directories. A colon is a drive's only in second
// place of a path that doesn't start with "/"; in a path from the root it is
// part of a name. A path it can't take apart gives "".
std::string BaseName(const std::string& path);

} // namespace kelvara::support
