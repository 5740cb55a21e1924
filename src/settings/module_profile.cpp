#include "settings/module_profile.h"

#include "settings/profile.h"

#include <cstring>
#include <ctime>
#include <iconv.h>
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

namespace {

// Text in the codeset of a locale, as UTF-8 (unchanged when it is UTF-8
// already or can't be converted).
std::string toUtf8(const std::string& text, const char* codeset)
{
    if (!codeset || std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
        return text;
    iconv_t cd = iconv_open("UTF-8", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text;
    std::string out(text.size() * 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok)
        return text;
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

std::string ShortDate(const std::tm& date)
{
    // The date format of the user's LC_ALL / LC_TIME / LANG, as the C
    // library has it for that locale (%x); the C locale where none is set up.
    locale_t userLocale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (userLocale == static_cast<locale_t>(0))
        userLocale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    char buffer[128] = {};
    const std::size_t length = strftime_l(buffer, sizeof buffer, "%x", &date, userLocale);
    const std::string text = toUtf8(std::string(buffer, length), nl_langinfo_l(CODESET, userLocale));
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
