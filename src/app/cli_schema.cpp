// kelvara-wizard --schema FILE: the schema as JSON on standard output.
#include "app/cli_common.h"
#include "app/commands.h"
#include "schema/schema_reader.h"
#include "schema/snapshot_json.h"

#include <cstdio>

namespace kelvara::app {

int runSchemaCommand(const std::vector<std::string>& args)
{
    // args[0] is "--schema".
    if (args.size() != 2) {
        printError(args.size() < 2 ? "--schema needs a database file: kelvara-wizard --schema FILE"
                                   : "--schema takes one database file: kelvara-wizard --schema FILE");
        return 1;
    }
    schema::Snapshot snapshot;
    try {
        snapshot = schema::readSnapshot(args[1], commandLineReaderOptions());
    } catch (const schema::SchemaError& e) {
        printError(e.what());
        return 1;
    }
    if (!schema::writeSnapshotJson(snapshot, stdout) || std::fflush(stdout) != 0) {
        printError("could not write the schema to standard output");
        return 1;
    }
    // The JSON lists the damage too; what could be read is printed all the same.
    return reportDamage(snapshot) ? 1 : 0;
}

} // namespace kelvara::app
