// The date in the module's header, as the user's locale writes a short date.
#pragma once

#include <ctime>
#include <string>

namespace kelvara::modulegen {

// A date in the user's short date format (the locale's numeric date, as
// the system's own tools write it).
std::string ShortDate(const std::tm& date);

// Today's date in the user's short date format.
std::string TodayShortDate();

} // namespace kelvara::modulegen
