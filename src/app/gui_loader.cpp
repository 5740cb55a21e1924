// The window lives in a module of its own, loaded only when the program
// opens it: the command-line forms then start without loading the GUI
// libraries, which takes longer than reading a small database.
#include "app/cli_common.h"
#include "app/commands.h"
#include "app/module_loader.h"

namespace kelvara::app {

int runGui(int argc, char** argv)
{
    constexpr const char kModuleName[] = "kelvara-wizard-gui.so";
    std::string problem;
    using Entry = int (*)(int, char**);
    if (auto entry = reinterpret_cast<Entry>(moduleEntry(kModuleName, "KELVARA_GUI_MODULE", "kelvara_run_gui", problem)))
        return entry(argc, argv);
    printError("the window can't be opened: its module " + std::string(kModuleName) + " " + problem);
    return 1;
}

} // namespace kelvara::app
