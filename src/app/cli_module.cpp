// kelvara-wizard --module OUT.bas FILE [--replace] [OPTION...]: an existing
// OUT.bas only with --replace, never FILE or a file it links to.
#include "app/cli_common.h"
#include "app/commands.h"

#include "modulegen/module_writer.h"
#include "modulegen/short_date.h"
#include "settings/module_profile.h"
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
    bool replace = false; // --replace: an existing module file is replaced
};

// A module option's switch at args[i] (and a text switch's value after it),
// as the profile entries table names them.
bool takeOptionSwitch(const std::vector<std::string>& args, std::size_t& i, modulegen::ModuleOptions& options)
{
    const std::string& arg = args[i];
    for (const settings::ModuleOptionEntry& entry : settings::kModuleOptionEntries) {
        if (entry.flag && (arg == entry.switchOn || arg == entry.switchOff)) {
            options.*entry.flag = arg == entry.switchOn;
            return true;
        }
        if (entry.text && arg == entry.textSwitch) {
            if (i + 1 >= args.size())
                throw std::invalid_argument(arg + " needs a value");
            options.*entry.text = args[++i];
            return true;
        }
    }
    return false;
}

// args[0] is "--module". Profile values first, flags over them.
ModuleRequest parseRequest(const std::vector<std::string>& args)
{
    ModuleRequest request;
    request.options = settings::moduleOptionsFromProfile();
    std::vector<std::string> positional;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (takeOptionSwitch(args, i, request.options) || takeExclusionOption(args, i, request.exclusions) ||
            takePasswordOption(args, i))
            continue;
        if (arg == "--replace") {
            request.replace = true;
            continue;
        }
        if (arg.size() > 1 && arg.rfind("--", 0) == 0)
            throw std::invalid_argument("unknown option '" + arg + "' for --module");
        positional.push_back(arg);
    }
    // As the other forms say what is missing or too much.
    if (positional.empty())
        throw std::invalid_argument("--module needs the module file to write and a database file: "
                                    "kelvara-wizard --module OUT.bas FILE [OPTION...]");
    if (positional.size() == 1)
        throw std::invalid_argument("--module needs a database file after the module file: "
                                    "kelvara-wizard --module OUT.bas FILE [OPTION...]");
    if (positional.size() > 2)
        throw std::invalid_argument("--module takes one database file, not '" + positional[2] + "' as well");
    request.outputPath = positional[0];
    request.databasePath = positional[1];
    return request;
}

} // namespace

int runModuleCommand(const std::vector<std::string>& args)
{
    try {
        const ModuleRequest request = parseRequest(args);
        const schema::Snapshot snapshot = readDatabase(request.databasePath, commandLineReaderOptions());
        const selection::SelectionState selection = selection::selectionFromSnapshot(snapshot, request.exclusions);
        const support::Outcome failure = modulegen::WriteModule(
            request.outputPath, snapshot, selection, request.options, modulegen::TodayShortDate(),
            request.replace ? modulegen::ExistingReplaced::Yes : modulegen::ExistingReplaced::No);
        if (failure)
            printError(failure->message);
        // The module holds what could be read of a damaged file: no word of
        // success for it.
        const bool damaged = reportDamage(snapshot);
        if (failure || damaged)
            return 1;
        std::cout << modulegen::kModuleCreatedMessage << '\n';
        return 0;
    } catch (const std::exception& error) {
        printError(error.what());
        return 1;
    }
}

} // namespace kelvara::app
