// The module options as the profile holds them, and the header's date.
#pragma once

#include "modulegen/module_options.h"

#include <ctime>
#include <string>

namespace kelvara::modulegen {

// All six options from the profile, defaults where an entry is missing.
ModuleOptions ModuleOptionsFromProfile();

// A date in the user's short date format (the locale's numeric date, as
// the system's own tools write it).
std::string ShortDate(const std::tm& date);

// Today's date in the user's short date format.
std::string TodayShortDate();

} // namespace kelvara::modulegen
