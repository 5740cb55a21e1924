// A Single or Double as a number text SQLite reads back as the same double:
// SQLite's own reading of a number's text (sqlite3 reads a script's literals
// the same way) is not always the nearest double, so the text is checked
// with SQLite itself. The hook of SQLite's literal rules (sqlite.cpp).
#pragma once

#include <string>

namespace kelvara::sqlgen {

// The shortest text where SQLite reads the double, else one with 17 digits,
// else the exact value as a whole number times or divided by powers of two
// (exact in floating point). v is finite.
std::string sqliteRealText(double v);

} // namespace kelvara::sqlgen
