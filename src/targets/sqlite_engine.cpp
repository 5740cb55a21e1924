// The SQLite target engine: sqlite:PATH, a new SQLite file (targets/sqlite_target.h).
#include "targets/sqlite_target.h"
#include "targets/target_engines.h"

namespace kelvara::targets {
namespace {

constexpr char kPrefix[] = "sqlite:";

std::optional<TargetAddress> readSqliteAddress(const std::string& text)
{
    if (!address_parts::startsWith(text, kPrefix))
        return std::nullopt;
    TargetAddress address;
    address.engine = TargetEngine::SQLite;
    const SqliteAddress& part = address.part.emplace<SqliteAddress>(text.substr(std::string_view(kPrefix).size()));
    if (part.path.empty())
        throw TargetAddressError("the SQLite target needs a file name: sqlite:PATH");
    address.shown = text;
    return address;
}

std::unique_ptr<Target> newSqliteTarget(const TargetAddress& address, const TargetOptions& options)
{
    return std::make_unique<SqliteTarget>(address.partAs<SqliteAddress>().path, options.replace, options.filesKept);
}

constexpr const char* kForms[] = {"sqlite:PATH"};

constexpr FileTargetForm kFile = {
    .filter = "SQLite databases (*.db *.sqlite *.sqlite3)",
    .suffix = "db",
    .suggestedEnding = ".db",
    .prefix = kPrefix,
};

} // namespace

extern const TargetEngineRow kSqliteTargetEngine;
const TargetEngineRow kSqliteTargetEngine = {
    .engine = TargetEngine::SQLite,
    .name = "SQLite",
    .forms = kForms,
    .shortForm = "sqlite:PATH",
    .readAddress = readSqliteAddress,
    .passwordSpans = nullptr,
    .takesSchema = false,
    .takesReplace = true,
    .whyNoSchema = "file has no schemas",
    .makeTarget = newSqliteTarget,
    .dialect = sqlgen::SqlDialect::SQLite,
    .realText = sqliteRealText,
    .menuObjectName = "mExportSqlite",
    .menuCaption = "&SQLite file...",
    .file = &kFile,
    .login = nullptr,
};

} // namespace kelvara::targets
