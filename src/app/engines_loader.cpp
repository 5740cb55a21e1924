// --to and --sql ... --data write into the engines or their scripts through
// the engines' client libraries, which take longer to load than a small
// database takes to read: they live in a module of their own
// (engines_main.cpp), loaded only by these two commands.
#include "app/cli_common.h"
#include "app/commands.h"
#include "app/module_loader.h"

namespace kelvara::app {

int runEnginesCommand(const std::vector<std::string>& args, char* targetInArgv)
{
    constexpr const char kModuleName[] = "kelvara-wizard-engines.so";
    std::string whyNotLoaded;
    using Entry = int (*)(const std::vector<std::string>*, char*);
    if (auto entry = reinterpret_cast<Entry>(
            moduleEntry(kModuleName, "KELVARA_ENGINES_MODULE", "kelvara_run_engine_command", whyNotLoaded)))
        return entry(&args, targetInArgv);
    printError(args.front() + " can't be run: its module " + kModuleName + " " + whyNotLoaded);
    return 1;
}

// In the program, the script with the rows is the module's.
int runSqlDataCommand(const std::vector<std::string>& args) { return runEnginesCommand(args, nullptr); }

} // namespace kelvara::app
