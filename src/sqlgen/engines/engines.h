// The engines, one file each beside this one: a dialect's description (its
// types, names, layout and script forms) and, for the engines that translate
// Jet's expressions, its translation target (functions, intervals, formats,
// rounding). engine_list.cpp is the one list that holds them all.
#pragma once

namespace kelvara::sqlgen {

struct DialectDescription;
struct JetSqlTarget;

extern const DialectDescription kAccessDialect;
extern const DialectDescription kSqlServerDialect;
extern const DialectDescription kPostgreSqlDialect;
extern const DialectDescription kMySqlDialect;
extern const DialectDescription kSqliteDialect;

extern const JetSqlTarget kPostgreSqlTarget; // PostgreSQL 13 and later
extern const JetSqlTarget kMySqlTarget;      // MySQL 8.0.16+ and MariaDB 10.6+
extern const JetSqlTarget kSqliteTarget;     // SQLite 3.39+ with its math functions

} // namespace kelvara::sqlgen
