#include "targets/make_target.h"

#include "targets/jet_target.h"
#include "targets/server_target.h"
#include "targets/sqlite_target.h"

namespace kelvara::targets {

std::unique_ptr<Target> makeTarget(const TargetAddress& address, const TargetOptions& options)
{
    // Said rather than ignored: the rows would go somewhere else than asked.
    if (!options.targetSchema.empty() && address.engine != TargetEngine::PostgreSQL)
        throw TargetError(std::string("--target-schema is for PostgreSQL targets: a ") +
                          (address.engine == TargetEngine::MySQL ? "MySQL database is its own schema (name it in the URI)"
                                                                 : "file has no schemas"));
    switch (address.engine) {
    case TargetEngine::SQLite:
        return std::make_unique<SqliteTarget>(address.sqlitePath, options.replace, options.filesKept);
    case TargetEngine::PostgreSQL:
        return makePostgresTarget(address, options.targetSchema, options.howToNameASchema);
    case TargetEngine::MySQL:
        return makeMySqlTarget(address);
    case TargetEngine::Jet:
        return std::make_unique<JetTarget>(address.jetPath, options.replace, options.filesKept);
    }
    return nullptr;
}

std::vector<support::KeptFile> filesReadBy(const schema::Snapshot& snapshot)
{
    const std::string database = "it is the database being read";
    std::vector<support::KeptFile> kept = {{snapshot.name, database}};
    for (std::size_t i = 0; i < snapshot.filesRead.size(); ++i)
        kept.push_back({snapshot.filesRead[i], i == 0 ? database : "it is a file the database links to"});
    return kept;
}

} // namespace kelvara::targets
