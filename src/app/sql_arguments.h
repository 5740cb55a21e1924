// The arguments of --sql, shared by the definition script (cli_sql.cpp) and
// the script with the rows (cli_sql_data.cpp, in the engines module).
#pragma once

#include "app/cli_common.h"
#include "sqlgen/sql_dialect.h"

#include <string>
#include <vector>

namespace kelvara::app {

struct SqlArguments {
    sqlgen::SqlDialect dialect{}; // set by parseSqlArguments from the dialect's --sql name
    std::string databasePath;
    Exclusions exclusions;
    bool data = false;  // --data: the rows too
    bool quiet = false; // --quiet: no progress, no summary when all went well
};

// args[0] is "--sql". Throws std::invalid_argument with the message to show.
SqlArguments parseSqlArguments(const std::vector<std::string>& args);

} // namespace kelvara::app
