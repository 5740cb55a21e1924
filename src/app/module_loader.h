// The program's modules, loaded at run time only by the commands that need
// them: the window (kelvara-wizard-gui.so, Qt) and the engines
// (kelvara-wizard-engines.so, the engines' client libraries). Without them
// the command-line forms that only read a database start in a fraction of
// the time.
#pragma once

#include <string>

namespace kelvara::app {

// The address of symbol in module moduleName: from $environmentVariable alone
// when that is set, else from the build tree's lib folder beside bin or the
// installed place relative to the installed program. Null when no candidate
// could be loaded; whyNotLoaded then says why, as the end of "its module NAME ".
void* moduleEntry(const char* moduleName, const char* environmentVariable, const char* symbol,
                  std::string& whyNotLoaded);

} // namespace kelvara::app
