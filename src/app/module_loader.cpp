/*
 * Finds a shared module, loads it and looks up one entry point in it. Candidates are tried in
 * order until one yields the symbol, and the reasons for those that fail are gathered into one
 * message. The module is left loaded, because the returned address points into it.
 */
#include "app/module_loader.h"

#include "schema/file_paths.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <dlfcn.h>

namespace kelvara::app {
namespace {

std::vector<std::string> moduleCandidates(const char* moduleName, const char* environmentVariable)
{
    // The variable holds the path of the module file itself; moduleName isn't appended. An empty
    // value counts as unset.
    if (const char* env = std::getenv(environmentVariable); env && *env)
        return {env};
    std::vector<std::string> candidates;
    const std::string self = schema::runningExecutable();
    if (self.empty())
        return candidates;
    const std::filesystem::path bin = schema::folderOf(self);
    for (const std::filesystem::path& folder : {bin / "../lib/kelvara-wizard", bin / KELVARA_MODULES_INSTALLED}) {
        // Normalized so that two spellings of one folder compare equal and a failing module is
        // tried and reported once: /a/bin/../lib becomes /a/lib.
        const std::string candidate = (folder / moduleName).lexically_normal().string();
        if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
            candidates.push_back(candidate);
    }
    return candidates;
}

} // namespace

void* moduleEntry(const char* moduleName, const char* environmentVariable, const char* symbol,
                  std::string& whyNotLoaded)
{
    std::string tried;
    for (const auto& candidate : moduleCandidates(moduleName, environmentVariable)) {
        if (!schema::isRegularFile(candidate))
            continue;
        // RTLD_NOW makes an unresolved symbol fail here, where dlerror() can explain it, not later
        // in the middle of a call.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = ::dlerror();
            tried += std::string("\n  ") + (why ? why : candidate);
            continue;
        }
        if (void* entry = ::dlsym(module, symbol))
            return entry;
        tried += "\n  " + candidate + ": no entry " + symbol + " in it";
    }
    // Absent files add nothing to tried, so an empty text means that no candidate existed.
    whyNotLoaded = tried.empty() ? "is not installed beside the program" : "could not be loaded:" + tried;
    return nullptr;
}

} // namespace kelvara::app
