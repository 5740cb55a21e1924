/*
 * Turns a parsed address into its engine's Target through the engine's table row, and lists the
 * files that a new file must not replace.
 */
#include "targets/make_target.h"

#include "targets/target_engines.h"

namespace kelvara::targets {

std::unique_ptr<Target> makeTarget(const TargetAddress& address, const TargetOptions& options)
{
    const TargetEngineRow& engine = targetEngineRow(address.engine);
    // Said rather than ignored: the rows would go somewhere else than asked.
    if (!options.targetSchema.empty() && !engine.takesSchema)
        throw TargetError("--target-schema is for " + targetEngineNames(&TargetEngineRow::takesSchema) +
                          " targets: a " + engine.whyNoSchema);
    return engine.makeTarget(address, options);
}

std::vector<support::KeptFile> filesReadBy(const schema::Snapshot& snapshot)
{
    const std::string database = "it is the database being read";
    std::vector<support::KeptFile> kept = {{snapshot.name, database}};
    // The first file read is taken as the database itself, so it gets the same reason as
    // snapshot.name; the later ones are told as linked files.
    for (std::size_t i = 0; i < snapshot.filesRead.size(); ++i)
        kept.push_back({snapshot.filesRead[i], i == 0 ? database : "it is a file the database links to"});
    return kept;
}

} // namespace kelvara::targets
