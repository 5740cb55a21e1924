// Pieces the command-line forms share.
#pragma once

#include "selection/selection.h"
#include "schema/schema_reader.h"
#include "schema/snapshot.h"

#include <string>
#include <vector>

namespace kelvara::app {

using selection::Exclusions;

// Takes an exclusion option (--exclude, --exclude-field, --exclude-index) at
// args[i] and its value at args[i + 1] into exclusions; returns false when args[i] is not one. Throws
// std::invalid_argument with a message when the value is missing or malformed.
bool takeExclusionOption(const std::vector<std::string>& args, std::size_t& i, Exclusions& exclusions);

// Takes --password-file FILE at args[i] (and FILE after it): the first line
// of FILE becomes the password of the file the form opens, and of its linked
// files; returns false when args[i] is not that option. Throws
// std::invalid_argument when FILE is missing or can't be read (the message
// never shows what it holds).
bool takePasswordOption(const std::vector<std::string>& args, std::size_t& i);

// Reads the schema as readSnapshot does, with the password from, in order,
// KELVARA_PASSWORD, --password-file, or (when neither gave one and standard
// input is a terminal) a prompt that doesn't echo, which asks again after a
// wrong password; a linked file encrypted with a password of its own is
// asked for in the same way, by its name. Throws SchemaError as readSnapshot
// does.
schema::Snapshot readDatabase(const std::string& path, const schema::ReaderOptions& options = {});

// How the command-line forms read a schema: as a process that ends when it
// has written its output, a big snapshot goes on huge pages; as one with no
// other thread, the reader runs in a copy of it.
schema::ReaderOptions commandLineReaderOptions();

// For each error among `errors` that tables of the snapshot failed with,
// the error with the tables it cost ("table 'A': Could not find file
// 'x.mdb'.", "tables 'A', 'B': ..."); an error no table has stays as it is.
// Each once, in the order of `errors`.
std::vector<std::string> errorsWithTheirTables(const schema::Snapshot& snapshot, const std::vector<std::string>& errors);

// The errors of every table of the snapshot that could not be read.
std::vector<std::string> tableReadErrors(const schema::Snapshot& snapshot);

// Writes "kelvara-wizard: message" to standard error.
void printError(const std::string& message);

// For a snapshot the reader found damaged, writes each note of its damage as
// an error ("the file 'x.mdb' is damaged: ...") and returns true; the run
// then ends with status 1 whatever it wrote.
bool reportDamage(const schema::Snapshot& snapshot);

} // namespace kelvara::app
