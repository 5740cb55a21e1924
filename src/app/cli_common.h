// Pieces the command-line forms share.
#pragma once

#include "mainwindow/selection.h"
#include "schema/snapshot.h"

#include <string>
#include <vector>

namespace kelvara::app {

// What --exclude, --exclude-field and --exclude-index leave out.
struct Exclusions {
    std::vector<std::string> objects;       // NAME
    std::vector<std::string> fields;        // TABLE.FIELD
    std::vector<std::string> indexes;       // TABLE.INDEX
};

// Takes an exclusion option at args[i] (and its value at args[i + 1]) into
// exclusions; returns false when args[i] is not one. Throws
// std::invalid_argument with a message when the value is missing or malformed.
bool takeExclusionOption(const std::vector<std::string>& args, std::size_t& i, Exclusions& exclusions);

// The selection the GUI would have right after opening the database, with
// the exclusions applied as a user's clicks would apply them. Throws
// std::invalid_argument naming an object, field or index that isn't there.
mainwindow::SelectionState selectionFor(const schema::Snapshot& snapshot, const Exclusions& exclusions);

// Writes "kelvara-wizard: message" to standard error.
void printError(const std::string& message);

// For a snapshot the reader found damaged, writes each note of its damage as
// an error ("the file 'x.mdb' is damaged: ...") and returns true; the run
// then ends with status 1 whatever it wrote.
bool reportDamage(const schema::Snapshot& snapshot);

} // namespace kelvara::app
