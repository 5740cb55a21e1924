// The two server targets: a PostgreSQL database (through libpq, rows by
// COPY, everything in one transaction, or in parts when the server's lock
// table can't hold the move's relations: see postgresql_target.cpp) and a
// MySQL/MariaDB database (through MariaDB's C client, rows by multi-row INSERT).
//
// Both make the structure with the SQL generator's engine script, load the
// rows, and only then add the indexes, the CHECK constraints and foreign keys
// (each counted against the rows first: one the rows break is left out and
// reported with the number of rows that break it), the identity positions
// (the next new row gets max + 1) and the views.
//
// A target that already holds a table (or view) of a name the move would
// make is refused before anything is written.
//
// MySQL commits every CREATE at once and can't roll it back, and so does a
// PostgreSQL move in parts: after a failure or a cancel the target drops
// again what it made, and its message lists what it made (and what could not
// be dropped).
//
// What the two share (the script planned once, the guarded run of each step,
// the constraints counted and added) is their base, ServerTarget
// (targets/server_target_base.h); each keeps its engine's own.
#pragma once

#include "targets/target.h"
#include "targets/target_address.h"

#include <memory>
#include <string>

namespace kelvara::targets {

// How the command line names the schema to load into, as messages say it
// ("give one with --target-schema NAME").
inline constexpr const char* kSchemaByOption = "with --target-schema NAME";
// How the window's connection dialog names it.
inline constexpr const char* kSchemaByDialogField = "in the connection dialog's Schema field";

// address.engine is PostgreSQL. targetSchema: load into this schema (made
// when missing); empty: the connection's current schema. howToNameASchema
// ends the messages that ask for another schema.
std::unique_ptr<Target> makePostgresTarget(const TargetAddress& address, const std::string& targetSchema,
                                           const std::string& howToNameASchema = kSchemaByOption);

// address.engine is MySQL.
std::unique_ptr<Target> makeMySqlTarget(const TargetAddress& address);

} // namespace kelvara::targets
