// kelvara-wizard --sql postgresql|mysql|sqlite FILE --data: the script with
// every row. It needs the engines' client libraries, so it lives in the
// engines module with --to.
#include "app/cli_common.h"
#include "app/commands.h"
#include "app/move_progress.h"
#include "app/sql_arguments.h"
#include "schema/schema_reader.h"
#include "targets/script_target.h"
#include "targets/target.h"

#include <cstdio>
#include <stdexcept>

namespace kelvara::app {
namespace {

// --data: the script with every row, written to standard output as the
// rows come; the summary line on standard error.
int runDataScript(const SqlArguments& parsed)
{
    const schema::Snapshot snapshot = readDatabase(parsed.databasePath);
    const selection::SelectionState selection = selection::selectionFromSnapshot(snapshot, parsed.exclusions);
    const targets::MovePlan plan = targets::planMove(snapshot, selection);
    const targets::ScriptSink toStandardOutput = [](std::string_view text) {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            throw targets::TargetError("could not write the SQL text to standard output");
    };
    TerminalProgress progress(progressWanted(parsed.quiet));
    targets::MoveSummary summary = targets::writeDataScript(parsed.dialect, parsed.databasePath, plan,
                                                            toStandardOutput, &progress, {{}, snapshot.name});
    if (std::fflush(stdout) != 0 && !summary.failure)
        summary.failure = support::Failure{support::FailureKind::NotWritten, "could not write the SQL text to standard output"};
    const bool damaged = reportDamage(snapshot);
    return reportMove(summary, parsed.quiet) != 0 || damaged ? 1 : 0;
}

} // namespace

int runSqlDataCommand(const std::vector<std::string>& args)
{
    try {
        return runDataScript(parseSqlArguments(args));
    } catch (const std::exception& error) {
        printError(error.what());
        return 1;
    }
}

} // namespace kelvara::app
