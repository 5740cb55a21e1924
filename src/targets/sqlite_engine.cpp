// The SQLite target engine: sqlite:PATH, a new SQLite file (targets/sqlite_target.h).
#include "targets/sqlite_target.h"
#include "targets/target_engines.h"

namespace kelvara::targets {

// Describes the SQLite file target as one row of constants and functions, through which an address
// text is read and the target made. The row and its address reader refer to each other, so the row
// is declared first; extern also gives the const object external linkage.
extern const TargetEngineRow kSqliteTargetEngine;

namespace {

constexpr char kPrefix[] = "sqlite:";

constexpr const char* kForms[] = {"sqlite:PATH"};

// The suffix is written without its dot, suggestedEnding with it.
constexpr FileTargetForm kFile = {
    .filter = "SQLite databases (*.db *.sqlite *.sqlite3)",
    .suffix = "db",
    .suggestedEnding = ".db",
    .prefix = kPrefix,
};

std::optional<TargetAddress> readSqliteAddress(const std::string& text)
{
    return readFileAddress<SqliteAddress>(text, kSqliteTargetEngine);
}

} // namespace

// Designated initializers must stay in the order of the struct's members.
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
    .makeTarget = newFileTarget<SqliteTarget, SqliteAddress>,
    .dialect = sqlgen::SqlDialect::SQLite,
    .realText = sqliteRealText,
    .menuObjectName = "mExportSqlite",
    .menuCaption = "&SQLite file...",
    .file = &kFile,
    .login = nullptr,
};

} // namespace kelvara::targets
