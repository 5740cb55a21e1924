// The window lives in a module of its own, loaded only when the program
// opens it: the command-line forms then start without loading the GUI
// libraries, which takes longer than reading a small database.
#include "app/cli_common.h"
#include "app/commands.h"
#include "schema/file_paths.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace kelvara::app {
namespace {

constexpr const char kModuleName[] = "kelvara-wizard-gui.so";

// Where the module may be: $KELVARA_GUI_MODULE alone when it is set, else the
// build tree's lib folder beside bin and the installed place relative to the
// installed program (often the same folder).
std::vector<std::string> moduleCandidates()
{
    if (const char* env = std::getenv("KELVARA_GUI_MODULE"); env && *env)
        return {env};
    std::vector<std::string> candidates;
    const std::string self = schema::runningExecutable();
    if (self.empty())
        return candidates;
    const std::filesystem::path bin = schema::folderOf(self);
    for (const std::filesystem::path& folder : {bin / "../lib/kelvara-wizard", bin / KELVARA_GUI_MODULE_INSTALLED}) {
        const std::string candidate = (folder / kModuleName).lexically_normal().string();
        if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
            candidates.push_back(candidate);
    }
    return candidates;
}

} // namespace

int runGui(int argc, char** argv)
{
    std::string problems;
    for (const auto& candidate : moduleCandidates()) {
        if (!schema::isRegularFile(candidate))
            continue;
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = ::dlerror();
            problems += std::string("\n  ") + (why ? why : candidate);
            continue;
        }
        using Entry = int (*)(int, char**);
        if (auto entry = reinterpret_cast<Entry>(::dlsym(module, "kelvara_run_gui")))
            return entry(argc, argv);
        problems += "\n  " + candidate + ": no window entry in it";
    }
    printError("the window can't be opened: its module " + std::string(kModuleName) +
               (problems.empty() ? " is not installed beside the program" : " could not be loaded:" + problems));
    return 1;
}

} // namespace kelvara::app
