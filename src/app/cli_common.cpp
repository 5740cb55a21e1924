#include "app/cli_common.h"

#include "schema/file_paths.h"
#include "schema/passwords.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>

namespace kelvara::app {
namespace {

struct ExclusionOption {
    const char* option;
    std::vector<std::string> Exclusions::*list;
    bool memberName; // takes TABLE.NAME
};

constexpr ExclusionOption kExclusionOptions[] = {
    {"--exclude", &Exclusions::objects, false},
    {"--exclude-field", &Exclusions::fields, true},
    {"--exclude-index", &Exclusions::indexes, true},
};

} // namespace

bool takeExclusionOption(const std::vector<std::string>& args, std::size_t& i, Exclusions& exclusions)
{
    const std::string& option = args[i];
    for (const ExclusionOption& kind : kExclusionOptions) {
        if (option != kind.option)
            continue;
        if (i + 1 >= args.size())
            throw std::invalid_argument(option + " needs a value");
        const std::string& value = args[i + 1];
        if (kind.memberName && !selection::splitMemberName(value))
            throw std::invalid_argument(option + " takes TABLE.NAME, not '" + value + "'");
        (exclusions.*kind.list).push_back(value);
        i += 1;
        return true;
    }
    return false;
}

namespace {

constexpr const char* kPasswordVariable = "KELVARA_PASSWORD";
constexpr int kPromptTries = 3;

// Whether a password came from KELVARA_PASSWORD or --password-file: then no
// prompt (a wrong one is reported, not asked again).
bool& passwordGiven()
{
    static bool given = false;
    return given;
}

// The first line of the file, without its line end; throws with a message
// that names the file, never its text.
std::string firstLineOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::invalid_argument("--password-file: the file " + schema::quoted(path) +
                                    " can't be read: " + std::strerror(errno));
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Asks on the terminal without echo for the password the error wants (of
// the opened file or of a linked one, which is named so); nullopt when
// nothing could be read.
std::optional<std::string> promptForPassword(const schema::PasswordError& wanted)
{
    // Echo goes off before the prompt shows: what is typed once it shows is
    // neither echoed nor thrown away.
    termios saved{};
    const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::cerr << "Password for " << schema::quoted(wanted.path());
    if (!wanted.linkedFrom().empty())
        std::cerr << " (linked from " << schema::quoted(wanted.linkedFrom()) << ")";
    std::cerr << ": " << std::flush;
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (terminal)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!read)
        return std::nullopt;
    return line;
}

} // namespace

bool takePasswordOption(const std::vector<std::string>& args, std::size_t& i)
{
    if (args[i] != "--password-file")
        return false;
    if (i + 1 >= args.size())
        throw std::invalid_argument("--password-file needs a file whose first line is the password");
    std::string password = firstLineOf(args[++i]);
    schema::rememberPassword({}, password);
    schema::wipeText(password);
    passwordGiven() = true;
    return true;
}

schema::Snapshot readDatabase(const std::string& path, const schema::ReaderOptions& options)
{
    if (const char* fromEnvironment = std::getenv(kPasswordVariable); fromEnvironment && *fromEnvironment) {
        schema::rememberPassword({}, fromEnvironment);
        passwordGiven() = true;
    }
    const bool mayAsk = !passwordGiven() && ::isatty(STDIN_FILENO) == 1;
    std::map<std::string, int> prompts; // of each file
    // Asks for the password wanted; false when asking can't help.
    const auto ask = [&](const schema::PasswordError& wanted) {
        if (!mayAsk || prompts[wanted.path()] >= kPromptTries)
            return false;
        ++prompts[wanted.path()];
        if (wanted.kind() == schema::PasswordError::Kind::Wrong)
            printError(wanted.what());
        std::optional<std::string> password = promptForPassword(wanted);
        if (!password)
            return false;
        schema::rememberPassword(wanted.path(), *password);
        schema::wipeText(*password);
        return true;
    };
    for (;;) {
        try {
            schema::Snapshot snapshot = schema::readSnapshot(path, options);
            // A linked file that wants a password of its own: asked for,
            // then read again; without it, its tables carry the error.
            bool asked = false;
            for (const schema::PasswordError& wanted : schema::linkedFilePasswordErrors(snapshot))
                asked = ask(wanted) || asked;
            if (!asked)
                return snapshot;
        } catch (const schema::PasswordError& e) {
            if (!ask(e))
                throw;
        }
    }
}

schema::ReaderOptions commandLineReaderOptions()
{
    schema::ReaderOptions options;
    options.bigSnapshotOnHugePages = true;
    options.forkReader = true;
    return options;
}

std::vector<std::string> errorsWithTheirTables(const schema::Snapshot& snapshot, const std::vector<std::string>& errors)
{
    std::vector<std::string> lines;
    std::vector<std::string> seen;
    for (const std::string& error : errors) {
        if (std::find(seen.begin(), seen.end(), error) != seen.end())
            continue;
        seen.push_back(error);
        std::string tables;
        std::size_t count = 0;
        for (const schema::TableDef& table : snapshot.tables)
            if (table.error == error) {
                tables += (count++ ? ", " : "") + schema::quoted(table.name);
            }
        lines.push_back(count == 0 ? error : (count == 1 ? "table " : "tables ") + tables + ": " + error);
    }
    return lines;
}

std::vector<std::string> tableReadErrors(const schema::Snapshot& snapshot)
{
    std::vector<std::string> errors;
    for (const schema::TableDef& table : snapshot.tables)
        if (table.readFailed())
            errors.push_back(table.error);
    return errors;
}

void printError(const std::string& message)
{
    std::cerr << "kelvara-wizard: " << message << '\n';
}

bool reportDamage(const schema::Snapshot& snapshot)
{
    for (const auto& note : snapshot.damage)
        printError("the file '" + snapshot.name + "' is damaged: " + note);
    return snapshot.isDamaged();
}

} // namespace kelvara::app
