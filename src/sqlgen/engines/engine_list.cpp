// The one list of the dialects: the menu, --sql NAME and describe() read it.
// A new engine is a file beside this one and a row here.
#include "sqlgen/engines/engines.h"

#include "sqlgen/sql_dialect.h"

#include <array>

namespace kelvara::sqlgen {
namespace {

// In menu order.
constexpr std::array<const DialectDescription*, 5> kDialects{
    &kAccessDialect, &kSqlServerDialect, &kPostgreSqlDialect, &kMySqlDialect, &kSqliteDialect,
};

} // namespace

const DialectDescription& describe(SqlDialect dialect)
{
    for (const DialectDescription* d : kDialects)
        if (d->dialect == dialect)
            return *d;
    return *kDialects.front();
}

std::span<const DialectDescription* const> allDialects() { return kDialects; }

std::optional<SqlDialect> dialectByCliName(std::string_view name)
{
    for (const DialectDescription* d : kDialects)
        if (d->cliName == name)
            return d->dialect;
    return std::nullopt;
}

std::optional<SqlDialect> dialectByMenuIndex(int index)
{
    for (const DialectDescription* d : kDialects)
        if (static_cast<int>(d->dialect) == index)
            return d->dialect;
    return std::nullopt;
}

} // namespace kelvara::sqlgen
