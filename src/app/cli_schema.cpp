// kelvara-wizard --schema FILE: the schema as JSON on standard output.
#include "app/cli_common.h"
#include "app/commands.h"
#include "schema/schema_reader.h"
#include "schema/snapshot_json.h"

#include <cstdio>
#include <stdexcept>

namespace kelvara::app {

int runSchemaCommand(const std::vector<std::string>& args)
{
    // args[0] is "--schema"; after "--" every word is a file name.
    std::vector<std::string> files;
    bool options = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (options && args[i] == "--") {
            options = false;
        } else if (options && args[i] == "--password-file") {
            try {
                takePasswordOption(args, i);
            } catch (const std::invalid_argument& e) {
                printError(e.what());
                return 1;
            }
        } else if (options && args[i].size() > 2 && args[i].rfind("--", 0) == 0) {
            printError("unknown option '" + args[i] + "' for --schema (it takes only --password-file FILE)");
            return 1;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 1) {
        printError(files.empty() ? "--schema needs a database file: kelvara-wizard --schema FILE"
                                 : "--schema takes one database file, not '" + files[1] + "' as well");
        return 1;
    }
    schema::Snapshot snapshot;
    try {
        snapshot = readDatabase(files[0], commandLineReaderOptions());
    } catch (const schema::SchemaError& e) {
        printError(e.what());
        return 1;
    }
    if (!schema::writeSnapshotJson(snapshot, stdout) || std::fflush(stdout) != 0) {
        printError("could not write the schema to standard output");
        return 1;
    }
    // A table that could not be read (a linked file that is gone) is in the
    // JSON with its error; the schema itself was read, so it is a warning.
    for (const auto& error : errorsWithTheirTables(snapshot, tableReadErrors(snapshot)))
        printError("warning: " + error);
    // The JSON lists the damage too; what could be read is printed all the same.
    return reportDamage(snapshot) ? 1 : 0;
}

} // namespace kelvara::app
