// Small helpers on file paths, for the reader, the program and the writers of
// files alike.
#pragma once

#include <string>

namespace kelvara::support {

// The folder part of path: "." for a bare name, "/" for a file in the root.
std::string folderOf(const std::string& path);

bool isRegularFile(const std::string& path);

// path made absolute with every link and "." or ".." resolved; of a file
// that doesn't exist, the part that does.
std::string absolutePath(const std::string& path);

// The full path of the running program, or "" when the system won't say.
std::string runningExecutable();

// Text in single quotes, as error descriptions name files and objects.
inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

} // namespace kelvara::support
