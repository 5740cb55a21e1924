#include "mainwindow/command_line.h"

#include <algorithm>
#include <cctype>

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

} // namespace

std::string DatabaseFromArguments(const std::vector<std::string>& arguments,
                                  const std::function<bool(const std::string&)>& isExistingFile)
{
    if (arguments.size() == 1 && arguments.front().find('=') == std::string::npos &&
        !arguments.front().empty() && isExistingFile(arguments.front()))
        return arguments.front();

    std::string fileName;
    for (const std::string& argument : arguments) {
        const std::string word = withoutLeadingHyphens(argument);
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos && isOpenKey(word.substr(0, equals)))
            fileName = word.substr(equals + 1);
    }
    return fileName;
}

} // namespace kelvara::mainwindow
