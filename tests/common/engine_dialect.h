// The SQL dialect of an engine the tests run, and a name quoted as that
// engine's scripts quote it (for the tests' own queries).
#pragma once

#include "common/engine_servers.h"
#include "sqlgen/sql_dialect.h"
#include "sqlgen/sqlgen.h"

#include <string>

namespace kelvara::testing {

inline sqlgen::SqlDialect dialectOf(Engine engine)
{
    switch (engine) {
    case Engine::PostgreSQL: return sqlgen::SqlDialect::PostgreSQL;
    case Engine::MariaDB: return sqlgen::SqlDialect::MySQL;
    case Engine::SQLite: break;
    }
    return sqlgen::SqlDialect::SQLite;
}

inline std::string quoted(Engine engine, const std::string& name)
{
    return sqlgen::QuoteSqlName(dialectOf(engine), name);
}

} // namespace kelvara::testing
