/*
 * Fills a ModuleOptions from the stored settings, passing fallbacks that equal the struct's own
 * initial values, and gives today's date in the system locale's short format.
 */
#include "modulegen/module_profile.h"

#include "settings/profile.h"

#include <QDate>
#include <QLocale>

namespace kelvara::modulegen {

ModuleOptions ModuleOptionsFromProfile()
{
    using settings::ReadBooleanSetting;
    using settings::ReadTextSetting;
    ModuleOptions options;
    options.privateFunctions = ReadBooleanSetting("Code", "Private functions", true);
    // The setting has the opposite sense of the field: true gives allInOne false, and the fallback
    // false gives allInOne true.
    options.allInOne = !ReadBooleanSetting("Code", "Use DBCREATE.BAS", false);
    options.createFnameDatabase = ReadBooleanSetting("Code", "Create_FNAME_Database", false);
    options.tableErrorMessage = ReadTextSetting("Error message", "Table", kDefaultTableErrorMessage);
    options.queryDefErrorMessage = ReadTextSetting("Error message", "QueryDef", kDefaultQueryDefErrorMessage);
    options.databaseErrorMessage = ReadTextSetting("Error message", "Database", kDefaultDatabaseErrorMessage);
    return options;
}

std::string TodayShortDate()
{
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
}

} // namespace kelvara::modulegen
