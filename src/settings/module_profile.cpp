/*
 * Copies module options from and to the profile by walking kModuleOptionEntries, whose member
 * pointers say which option each row fills or supplies.
 */
#include "settings/module_profile.h"

namespace kelvara::settings {

ModuleOptions moduleOptionsFromProfile(const ModuleOptions& defaults)
{
    ModuleOptions options = defaults;
    for (const ModuleOptionEntry& entry : kModuleOptionEntries) {
        if (entry.flag) {
            // The default goes into stored form and the result back out: for an inverted flag
            // defaulting to true, a missing entry reads false and yields true.
            const bool absentMeans = defaults.*entry.flag != entry.storedInverted;
            options.*entry.flag = ReadBooleanSetting(entry.section, entry.key, absentMeans) != entry.storedInverted;
        } else {
            options.*entry.text = ReadTextSetting(entry.section, entry.key, defaults.*entry.text);
        }
    }
    return options;
}

void writeModuleOptionsToProfile(const ModuleOptions& options)
{
    for (const ModuleOptionEntry& entry : kModuleOptionEntries) {
        if (!entry.flag) {
            WriteSetting(entry.section, entry.key, options.*entry.text);
            continue;
        }
        const bool stored = options.*entry.flag != entry.storedInverted;
        // Both forms read back alike: booleanFromText takes -1 and True as true, 0 and False as
        // false.
        if (entry.flagText == FlagText::TrueOrFalse)
            WriteSetting(entry.section, entry.key, stored);
        else
            WriteSetting(entry.section, entry.key, stored ? -1L : 0L);
    }
}

} // namespace kelvara::settings
