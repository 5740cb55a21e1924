#include "mainwindow/command_line.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace kelvara::mainwindow {

namespace {

std::string withoutLeadingHyphens(const std::string& word)
{
    if (word.rfind("--", 0) == 0)
        return word.substr(2);
    if (word.rfind("-", 0) == 0)
        return word.substr(1);
    return word;
}

bool isOpenKey(const std::string& key)
{
    return key.size() == 4 && std::equal(key.begin(), key.end(), "open", [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// The file an OPEN word names, or nothing when the word is another one.
std::optional<std::string> openWordValue(const std::string& argument)
{
    const std::string word = withoutLeadingHyphens(argument);
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos || !isOpenKey(word.substr(0, equals)))
        return std::nullopt;
    return word.substr(equals + 1);
}

} // namespace

std::string DatabaseFromArguments(const std::vector<std::string>& arguments,
                                  const std::function<bool(const std::string&)>& isExistingFile)
{
    // A file manager passes the path alone; an "=" in a file's name doesn't
    // make it a word of the command line.
    if (arguments.size() == 1 && !arguments.front().empty() && !openWordValue(arguments.front()) &&
        isExistingFile(arguments.front()))
        return arguments.front();

    std::string fileName;
    for (const std::string& argument : arguments) {
        if (const auto value = openWordValue(argument))
            fileName = *value;
    }
    return fileName;
}

} // namespace kelvara::mainwindow
