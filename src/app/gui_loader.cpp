// The window lives in a module of its own, loaded only when the program
// opens it: the command-line forms then start without loading the GUI
// libraries, which takes longer than reading a small database.
#include "app/cli_common.h"
#include "app/commands.h"
#include "app/module_loader.h"

#include <cstdlib>
#include <string_view>

namespace kelvara::app {

namespace {

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// The toolkit is told where to show the window (QT_QPA_PLATFORM, or its
// -platform option), or finds a display in the environment. Without any of
// these it would end the program with an abort and a core dump.
bool haveDisplay(int argc, char** argv)
{
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--")
            break;
        if (word.starts_with("-platform") || word.starts_with("--platform"))
            return true;
    }
    return false;
}

} // namespace

int runGui(int argc, char** argv)
{
    if (!haveDisplay(argc, argv)) {
        printError("the window can't be opened: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "the command-line forms need none: kelvara-wizard --help");
        return 1;
    }
    constexpr const char kModuleName[] = "kelvara-wizard-gui.so";
    std::string whyNotLoaded;
    using Entry = int (*)(int, char**);
    if (auto entry =
            reinterpret_cast<Entry>(moduleEntry(kModuleName, "KELVARA_GUI_MODULE", "kelvara_run_gui", whyNotLoaded)))
        return entry(argc, argv);
    printError("the window can't be opened: its module " + std::string(kModuleName) + " " + whyNotLoaded);
    return 1;
}

} // namespace kelvara::app
