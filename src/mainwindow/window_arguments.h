// The words the window is started with (the command line without one of
// the command-line forms of app/): the database to open and options the
// window doesn't know.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::mainwindow {

// The first word that starts with "--" and is neither an OPEN word nor one
// of the toolkit's own options, up to a "--" of its own; nothing when all
// are known.
std::optional<std::string> UnknownWindowOption(const std::vector<std::string>& arguments);

// Each argument is one word. Leading "-" or "--" are dropped; the key before
// the first "=" is matched without regard to case, and the value of an OPEN
// word is the file name exactly as given (a later one replaces an earlier
// one). Other words are ignored. A single argument that is no OPEN word and
// names an existing file, or looks like a path (holds a "/" or ends in .mdb
// or .accdb, in any case), is the file to open, whatever its name holds.
// Empty: nothing to open.
std::string DatabaseFromArguments(const std::vector<std::string>& arguments,
                                  const std::function<bool(const std::string&)>& isExistingFile);

} // namespace kelvara::mainwindow
