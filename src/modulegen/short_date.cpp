#include "modulegen/short_date.h"

#include "support/text_coding.h"

#include <langinfo.h>
#include <locale.h>

namespace kelvara::modulegen {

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
