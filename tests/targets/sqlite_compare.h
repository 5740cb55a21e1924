// Comparing what a SQLite file holds with the shared expected rows: each
// table's rows as canonical texts, compared as sorted lists (a table's
// order in SQLite follows its key), with the rows that differ listed.
// Currency and Decimal values are compared as the doubles SQLite's DECIMAL
// columns make of them; those that can't keep every digit there are counted.
#pragma once

#include <string>
#include <vector>

namespace kelvara::testing {

struct SqliteComparison {
    int tables = 0;
    long rows = 0;
    long decimalsBeyondDouble = 0; // expected Currency/Decimal values a double can't hold exactly
    std::vector<std::string> differences; // empty when every value matched
};

// Every table of the expected file (all its columns, in its order) against
// the SQLite file at sqlitePath; tables named in skip are left out.
SqliteComparison compareSqliteWithExpected(const std::string& sqlitePath, const std::string& expectedPath,
                                           const std::vector<std::string>& skip = {});

} // namespace kelvara::testing
