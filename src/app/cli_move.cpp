// kelvara-wizard --to TARGET FILE [--replace] [--target-schema NAME] [--no-rows]
// [--quiet] [--exclude...]: the structure and every row of FILE loaded straight
// into a new file or a server database of one of the target engines
// (targets/target_engines.h; --no-rows: the structure alone).
#include "app/cli_common.h"
#include "app/commands.h"
#include "app/interruption.h"
#include "app/move_progress.h"
#include "schema/schema_reader.h"
#include "targets/make_target.h"
#include "targets/move.h"
#include "targets/target_address.h"
#include "targets/target_engines.h"

#include <stdexcept>

namespace kelvara::app {
namespace {

// Carries out --to: copies the structure of a database file, and its rows unless told otherwise,
// into a target. The arguments are parsed first, then the target text becomes an address whose
// engine decides which options are acceptable, all before the database is opened. The snapshot
// then yields a selection, the selection a plan, and the plan is run against the target.
// Exceptions from either stage end as a printed message and status 1.
struct MoveArguments {
    std::string target;
    std::string databasePath;
    targets::TargetOptions options;
    bool quiet = false;
    bool noRows = false;
    Exclusions exclusions;
};

// args[0] is "--to". Throws std::invalid_argument with the message to show.
MoveArguments parseMoveArguments(const std::vector<std::string>& args)
{
    MoveArguments parsed;
    std::vector<std::string> positional;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Both calls move i onto the option's value, so the loop's own ++i steps past it: with
        // --exclude at 1 and its value at 2, the next word looked at is 3.
        if (takeExclusionOption(args, i, parsed.exclusions) || takePasswordOption(args, i))
            continue;
        if (args[i] == "--replace") {
            parsed.options.replace = true;
        } else if (args[i] == "--quiet") {
            parsed.quiet = true;
        } else if (args[i] == "--no-rows") {
            parsed.noRows = true;
        } else if (args[i] == "--target-schema") {
            if (i + 1 >= args.size())
                throw std::invalid_argument("--target-schema needs a schema name");
            // The next word is taken whatever it looks like: "--target-schema --quiet" names a
            // schema "--quiet" and leaves quiet false.
            parsed.options.targetSchema = args[++i];
        } else if (args[i] == "--") {
            // For "--to T -- -a.mdb" i is 2, so copying starts at index 3 and "-a.mdb" counts as a
            // file, not an option.
            positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            // The size test lets a lone "-" through as a positional word.
            break;
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            throw std::invalid_argument("unknown option '" + args[i] + "' for --to");
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.empty())
        throw std::invalid_argument("--to needs a target (" + targets::targetTextShortForms() + ") and a database file");
    if (positional.size() < 2)
        throw std::invalid_argument("--to needs a database file after the target");
    if (positional.size() > 2)
        throw std::invalid_argument("--to takes one database file, not '" + positional[2] + "' as well");
    parsed.target = positional[0];
    parsed.databasePath = positional[1];
    return parsed;
}

// An option the target's engine has no use for is a mistake, not something
// to pass over in silence.
void refuseOptionsForOtherEngines(const MoveArguments& parsed, const targets::TargetEngineRow& engine)
{
    using targets::TargetEngineRow;
    // An empty schema name counts as none given, so it passes for any engine.
    if (!parsed.options.targetSchema.empty() && !engine.takesSchema)
        throw std::invalid_argument("--target-schema is for a " +
                                    targets::targetEngineNames(&TargetEngineRow::takesSchema) + " target, not for " +
                                    engine.name);
    if (parsed.options.replace && !engine.takesReplace)
        throw std::invalid_argument("--replace is for a " + targets::targetEngineNames(&TargetEngineRow::takesReplace) +
                                    " file; existing tables of " + engine.name + " are never replaced");
}

} // namespace

int runMoveCommand(const std::vector<std::string>& args)
{
    MoveArguments parsed;
    // Declared outside the first try because the second one masks its messages with it.
    targets::TargetAddress address;
    try {
        parsed = parseMoveArguments(args);
        address = targets::parseTargetAddress(parsed.target);
        refuseOptionsForOtherEngines(parsed, targets::targetEngineRow(address.engine));
    } catch (const std::exception& error) {
        printError(error.what());
        return 1;
    }
    try {
        const schema::Snapshot snapshot = readDatabase(parsed.databasePath);
        const selection::SelectionState selection = selection::selectionFromSnapshot(snapshot, parsed.exclusions);
        targets::MovePlan plan = targets::planMove(snapshot, selection);
        plan.structureOnly = parsed.noRows;
        // Must be set before makeTarget receives the options; the list is known only once the
        // snapshot is read.
        parsed.options.filesKept = targets::filesReadBy(snapshot);
        const auto target = targets::makeTarget(address, parsed.options);
        InterruptionWatch interruptions;
        // Holds a pointer to interruptions, which is declared first and so outlives it.
        TerminalProgress progress(progressWanted(parsed.quiet), &interruptions);
        targets::MoveSummary summary = targets::moveDatabase(parsed.databasePath, plan, *target, &progress);
        // A failure can come back in the summary instead of as an exception, so it is masked here,
        // before reportMove gets it.
        if (summary.failure)
            summary.failure->message = address.masked(summary.failure->message);
        const bool damaged = reportDamage(snapshot);
        // reportMove stands left of the || so that it runs even when the file is damaged.
        const int status = reportMove(summary, parsed.quiet) != 0 || damaged ? 1 : 0;
        // Comes after the reports, so they are already written if this call ends the process.
        interruptions.endByTheSignal(summary, target->description());
        return status;
    } catch (const std::exception& error) {
        printError(address.masked(error.what()));
        return 1;
    }
}

} // namespace kelvara::app
