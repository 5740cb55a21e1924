// The database named on the command line.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kelvara::mainwindow {

// Each argument is one word. Leading "-" or "--" are dropped; the key before
// the first "=" is matched without regard to case, and the value of an OPEN
// word is the file name exactly as given (a later one replaces an earlier
// one). Other words are ignored. A single argument that names an existing
// file and is no OPEN word opens that file, whatever its name holds. Empty:
// nothing to open.
std::string DatabaseFromArguments(const std::vector<std::string>& arguments,
                                  const std::function<bool(const std::string&)>& isExistingFile);

} // namespace kelvara::mainwindow
