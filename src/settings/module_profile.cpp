#include "settings/module_profile.h"

#include "settings/profile.h"
#include "support/text_coding.h"

#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace kelvara::modulegen {

ModuleOptions ModuleOptionsFromProfile()
{
    using namespace settings;
    ModuleOptions options;
    options.privateFunctions = ReadBooleanSetting(kCodeSection, kPrivateFunctionsKey, true);
    options.allInOne = !ReadBooleanSetting(kCodeSection, kUseDbCreateBasKey, false);
    options.createFnameDatabase = ReadBooleanSetting(kCodeSection, kCreateFnameDatabaseKey, false);
    options.tableErrorMessage = ReadTextSetting(kErrorMessageSection, kTableMessageKey, kDefaultTableErrorMessage);
    options.queryDefErrorMessage =
        ReadTextSetting(kErrorMessageSection, kQueryDefMessageKey, kDefaultQueryDefErrorMessage);
    options.databaseErrorMessage =
        ReadTextSetting(kErrorMessageSection, kDatabaseMessageKey, kDefaultDatabaseErrorMessage);
    return options;
}

std::string ShortDate(const std::tm& date)
{
    // The date format of the user's LC_ALL / LC_TIME / LANG, as the C
    // library has it for that locale (%x); the C locale where none is set up.
    locale_t userLocale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (userLocale == static_cast<locale_t>(0))
        userLocale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    char buffer[128] = {};
    const std::size_t length = strftime_l(buffer, sizeof buffer, "%x", &date, userLocale);
    const std::string text = support::codesetToUtf8(std::string(buffer, length), nl_langinfo_l(CODESET, userLocale));
    freelocale(userLocale);
    return text;
}

std::string TodayShortDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    return ShortDate(today);
}

} // namespace kelvara::modulegen
