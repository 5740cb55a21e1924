// kelvara-wizard --sql DIALECT FILE [--exclude...]: the text the SQL window
// would show, written to standard output byte for byte (UTF-8; CR LF for
// access and sqlserver, LF for the engines).
#include "app/cli_common.h"
#include "app/commands.h"
#include "schema/schema_reader.h"
#include "app/sql_arguments.h"
#include "sqlgen/sqlgen.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kelvara::app {
namespace {

// The --sql names of the dialects `takes` keeps (every one without it):
// "access, sqlserver, ... or sqlite".
std::string dialectNames(bool (*takes)(const sqlgen::DialectDescription&) = nullptr)
{
    std::vector<std::string_view> kept;
    for (const sqlgen::DialectDescription* dialect : sqlgen::allDialects())
        if (!takes || takes(*dialect))
            kept.push_back(dialect->cliName);
    std::string names;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            names += i + 1 == kept.size() ? " or " : ", ";
        names += kept[i];
    }
    return names;
}

// A dialect whose script --data can write rows into.
bool writesRows(const sqlgen::DialectDescription& dialect)
{
    return dialect.layout == sqlgen::TableLayout::EngineSections;
}

int runDefinitionScript(const std::vector<std::string>& args)
{
    sqlgen::SqlScript script;
    schema::Snapshot snapshot;
    try {
        const SqlArguments parsed = parseSqlArguments(args);
        snapshot = readDatabase(parsed.databasePath, commandLineReaderOptions());
        const selection::SelectionState selection = selection::selectionFromSnapshot(snapshot, parsed.exclusions);
        script = sqlgen::GenerateSqlScript(parsed.dialect, snapshot, selection);
    } catch (const std::exception& error) {
        printError(error.what());
        return 1;
    }

    if (std::fwrite(script.text.data(), 1, script.text.size(), stdout) != script.text.size() ||
        std::fflush(stdout) != 0) {
        printError("could not write the SQL text to standard output");
        return 1;
    }
    // The text holds a comment line for each of these; the run still fails.
    for (const auto& error : errorsWithTheirTables(snapshot, script.unreadObjects))
        printError(error);
    // The text holds what could be read of a damaged file; the run fails.
    const bool damaged = reportDamage(snapshot);
    return script.unreadObjects.empty() && !damaged ? 0 : 1;
}

} // namespace

// args[0] is "--sql". Throws std::invalid_argument with the message to show.
SqlArguments parseSqlArguments(const std::vector<std::string>& args)
{
    SqlArguments parsed;
    std::vector<std::string> positional;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (takeExclusionOption(args, i, parsed.exclusions) || takePasswordOption(args, i))
            continue;
        if (args[i] == "--data") {
            parsed.data = true;
            continue;
        }
        if (args[i] == "--quiet") {
            parsed.quiet = true;
            continue;
        }
        if (args[i] == "--") { // what follows are names, whatever they look like
            positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (args[i].size() > 1 && args[i][0] == '-')
            throw std::invalid_argument("unknown option '" + args[i] + "' for --sql");
        positional.push_back(args[i]);
    }
    if (positional.empty())
        throw std::invalid_argument("--sql needs a dialect (" + dialectNames() + ") and a database file");
    const auto dialect = sqlgen::dialectByCliName(positional[0]);
    if (!dialect)
        throw std::invalid_argument("unknown SQL dialect '" + positional[0] + "' (use " + dialectNames() + ")");
    if (positional.size() < 2)
        throw std::invalid_argument("--sql needs a database file after the dialect");
    if (positional.size() > 2)
        throw std::invalid_argument("--sql takes one database file, not '" + positional[2] + "' as well");
    parsed.dialect = *dialect;
    parsed.databasePath = positional[1];
    if (parsed.data && !writesRows(sqlgen::describe(*dialect)))
        throw std::invalid_argument("--data writes rows for " + dialectNames(writesRows) + ", not for " + positional[0]);
    return parsed;
}

int runSqlCommand(const std::vector<std::string>& args)
{
    try {
        if (parseSqlArguments(args).data)
            return runSqlDataCommand(args);
    } catch (const std::exception& error) {
        printError(error.what());
        return 1;
    }
    return runDefinitionScript(args);
}

} // namespace kelvara::app
