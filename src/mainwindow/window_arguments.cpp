#include "mainwindow/window_arguments.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <string_view>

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

bool endsWithIgnoringCase(const std::string& text, std::string_view ending)
{
    return text.size() >= ending.size() &&
           std::equal(ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// A word of the KEY=VALUE form: letters (and spaces) before the first "=",
// after any leading "-" or "/" (as in the misspelt /OPEN=C:\A.MDB, which opens nothing).
bool isKeyWord(const std::string& word)
{
    const std::size_t equals = word.find('=');
    const std::size_t keyStart = word.find_first_not_of("-/");
    if (equals == std::string::npos || keyStart >= equals)
        return false;
    return std::all_of(word.begin() + static_cast<std::ptrdiff_t>(keyStart),
                       word.begin() + static_cast<std::ptrdiff_t>(equals),
                       [](char c) { return c == ' ' || std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

// A word meant as a file: it names a folder, or a database by its extension.
bool looksLikePath(const std::string& word)
{
    if (isKeyWord(word))
        return false;
    return word.find('/') != std::string::npos || endsWithIgnoringCase(word, ".mdb") ||
           endsWithIgnoringCase(word, ".accdb");
}

// The toolkit's own options, which it takes out of the command line itself
// and accepts with one hyphen or two.
constexpr std::string_view kToolkitOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "reverse", "session", "style", "stylesheet", "widgetcount",
    "display", "geometry", "name", "title", "icon", "visual", "ncols", "cmap", "im", "nograb", "dograb",
    "sync", "testability",
};

bool isToolkitOption(std::string_view name)
{
    return std::find(std::begin(kToolkitOptions), std::end(kToolkitOptions), name) != std::end(kToolkitOptions);
}

} // namespace

std::optional<std::string> UnknownWindowOption(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        if (argument == "--")
            break; // what follows are no options
        if (argument.rfind("--", 0) != 0 || openWordValue(argument))
            continue;
        const std::string name = argument.substr(2, argument.find('=') - 2);
        if (!isToolkitOption(name))
            return argument;
    }
    return std::nullopt;
}

std::string DatabaseFromArguments(const std::vector<std::string>& arguments,
                                  const std::function<bool(const std::string&)>& isExistingFile)
{
    // A file manager passes the path alone; an "=" in a file's name doesn't
    // make it a word of the command line. A single word meant as a file that
    // isn't one is tried too, so that opening it fails with the message the
    // Open command gives.
    if (arguments.size() == 1 && !arguments.front().empty() && !openWordValue(arguments.front()) &&
        (isExistingFile(arguments.front()) || looksLikePath(arguments.front())))
        return arguments.front();

    std::string fileName;
    for (const std::string& argument : arguments) {
        if (const auto value = openWordValue(argument))
            fileName = *value;
    }
    return fileName;
}

} // namespace kelvara::mainwindow
