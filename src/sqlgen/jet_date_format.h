// Jet's date formats (Format(d, "dd-mmm-yyyy"), "Short Date") read as a
// list of parts and literal characters, which the engines' format pieces
// write (jet_format_functions.cpp).
#pragma once

#include "sqlgen/jet_functions.h"

#include <optional>
#include <string_view>
#include <vector>

namespace kelvara::sqlgen::jet {

// A date format as parts and literal characters (part -1).
struct FormatItem {
    int part = -1;
    char literal = 0;
};

// The format's items, or none when it is no date format this reads.
std::optional<std::vector<FormatItem>> parseDateFormat(std::string_view f);

} // namespace kelvara::sqlgen::jet
