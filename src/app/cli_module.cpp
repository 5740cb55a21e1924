// kelvara-wizard --module OUT.bas FILE [OPTION...]
#include "app/cli_common.h"
#include "app/commands.h"

#include "settings/module_profile.h"
#include "modulegen/module_writer.h"
#include "schema/schema_reader.h"

#include <iostream>
#include <stdexcept>

namespace kelvara::app {
namespace {

struct ModuleRequest {
    std::string outputPath;
    std::string databasePath;
    modulegen::ModuleOptions options;
    Exclusions exclusions;
};

// Flags that set a Boolean option to a fixed value.
struct SwitchOption {
    const char* flag;
    bool modulegen::ModuleOptions::*option;
    bool value;
};

constexpr SwitchOption kSwitches[] = {
    {"--private", &modulegen::ModuleOptions::privateFunctions, true},
    {"--no-private", &modulegen::ModuleOptions::privateFunctions, false},
    {"--aux-in-file", &modulegen::ModuleOptions::allInOne, true},
    {"--aux-separate", &modulegen::ModuleOptions::allInOne, false},
    {"--file-named-entry", &modulegen::ModuleOptions::createFnameDatabase, true},
    {"--database-entry", &modulegen::ModuleOptions::createFnameDatabase, false},
};

// Flags followed by a message text.
struct MessageOption {
    const char* flag;
    std::string modulegen::ModuleOptions::*message;
};

const MessageOption kMessages[] = {
    {"--table-message", &modulegen::ModuleOptions::tableErrorMessage},
    {"--query-message", &modulegen::ModuleOptions::queryDefErrorMessage},
    {"--database-message", &modulegen::ModuleOptions::databaseErrorMessage},
};

bool takeSwitch(const std::string& arg, modulegen::ModuleOptions& options)
{
    for (const auto& s : kSwitches)
        if (arg == s.flag) {
            options.*s.option = s.value;
            return true;
        }
    return false;
}

bool takeMessage(const std::vector<std::string>& args, std::size_t& i, modulegen::ModuleOptions& options)
{
    for (const auto& m : kMessages)
        if (args[i] == m.flag) {
            if (i + 1 >= args.size())
                throw std::invalid_argument(args[i] + " needs a value");
            options.*m.message = args[++i];
            return true;
        }
    return false;
}

// args[0] is "--module". Profile values first, flags over them.
ModuleRequest parseRequest(const std::vector<std::string>& args)
{
    ModuleRequest request;
    request.options = modulegen::ModuleOptionsFromProfile();
    std::vector<std::string> positional;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (takeSwitch(arg, request.options) || takeMessage(args, i, request.options) ||
            takeExclusionOption(args, i, request.exclusions))
            continue;
        if (arg.size() > 1 && arg.rfind("--", 0) == 0)
            throw std::invalid_argument("unknown option " + arg);
        positional.push_back(arg);
    }
    if (positional.size() != 2)
        throw std::invalid_argument("usage: kelvara-wizard --module OUT.bas FILE [OPTION...]");
    request.outputPath = positional[0];
    request.databasePath = positional[1];
    return request;
}

} // namespace

int runModuleCommand(const std::vector<std::string>& args)
{
    try {
        const ModuleRequest request = parseRequest(args);
        const schema::Snapshot snapshot = schema::readSnapshot(request.databasePath);
        const mainwindow::SelectionState selection = selectionFor(snapshot, request.exclusions);
        const std::string error = modulegen::WriteModule(request.outputPath, snapshot, selection, request.options,
                                                         modulegen::TodayShortDate());
        if (!error.empty())
            printError(error);
        // The module holds what could be read of a damaged file: no word of
        // success for it.
        const bool damaged = reportDamage(snapshot);
        if (!error.empty() || damaged)
            return 1;
        std::cout << modulegen::kModuleCreatedMessage << '\n';
        return 0;
    } catch (const std::exception& error) {
        printError(error.what());
        return 1;
    }
}

} // namespace kelvara::app
