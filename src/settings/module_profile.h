// The six module options as the profile holds them: one table of entries
// that the profile read and write, the Settings dialog's load and save and
// the command line's switches all go through. A new option is one member of
// ModuleOptions (with its default) and one row here.
#pragma once

#include "modulegen/module_options.h"
#include "settings/profile.h"

#include <span>
#include <string>

namespace kelvara::settings {

// How the profile writes a flag: the Settings dialog's check boxes as their
// state negated, the option buttons as a true Boolean.
enum class FlagText {
    MinusOneOrZero, // -1 when set, 0 when not
    TrueOrFalse,    // True or False
};

// One profile entry of a module option. Exactly one of flag and text is set.
// The default is the member's own in ModuleOptions.
struct ModuleOptionEntry {
    const char* section;
    const char* key;
    bool modulegen::ModuleOptions::*flag = nullptr;
    std::string modulegen::ModuleOptions::*text = nullptr;
    // A flag: the profile holds its opposite (true means the flag is false).
    bool storedInverted = false;
    FlagText flagText = FlagText::MinusOneOrZero;
    // The command line: a flag's two switches (setting it true, false), or
    // the switch followed by a text.
    const char* switchOn = nullptr;
    const char* switchOff = nullptr;
    const char* textSwitch = nullptr;
};

using modulegen::ModuleOptions;

// In the order the Settings dialog writes them.
inline constexpr ModuleOptionEntry kModuleOptionEntries[] = {
    {.section = kCodeSection, .key = kPrivateFunctionsKey, .flag = &ModuleOptions::privateFunctions,
     .switchOn = "--private", .switchOff = "--no-private"},
    {.section = kCodeSection, .key = kUseDbCreateBasKey, .flag = &ModuleOptions::allInOne, .storedInverted = true,
     .flagText = FlagText::TrueOrFalse, .switchOn = "--aux-in-file", .switchOff = "--aux-separate"},
    {.section = kCodeSection, .key = kCreateFnameDatabaseKey, .flag = &ModuleOptions::createFnameDatabase,
     .switchOn = "--file-named-entry", .switchOff = "--database-entry"},
    {.section = kErrorMessageSection, .key = kTableMessageKey, .text = &ModuleOptions::tableErrorMessage,
     .textSwitch = "--table-message"},
    {.section = kErrorMessageSection, .key = kQueryDefMessageKey, .text = &ModuleOptions::queryDefErrorMessage,
     .textSwitch = "--query-message"},
    {.section = kErrorMessageSection, .key = kDatabaseMessageKey, .text = &ModuleOptions::databaseErrorMessage,
     .textSwitch = "--database-message"},
};

// All six options from the profile; where an entry is missing, the option
// in defaults (ModuleOptions' own defaults unless given).
ModuleOptions moduleOptionsFromProfile(const ModuleOptions& defaults = {});

// Writes the six entries in the table's order.
void writeModuleOptionsToProfile(const ModuleOptions& options);

} // namespace kelvara::settings
