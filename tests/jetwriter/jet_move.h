// A whole database moved into a new Jet 4 file, as `--to mdb:FILE` moves it:
// every table and query selected, the files read kept from being written over.
#pragma once

#include "schema/schema_reader.h"
#include "selection/selection.h"
#include "targets/jet_target.h"
#include "targets/make_target.h"
#include "targets/move.h"

#include <string>

namespace kelvara::testing {

struct JetMoveOptions {
    bool replace = false;       // --replace
    bool structureOnly = false; // --no-rows
};

// The move of the database at source (whose schema is snapshot) into target.
inline targets::MoveSummary moveWholeToJet(const std::string& source, const schema::Snapshot& snapshot,
                                           const std::string& target, JetMoveOptions options = {})
{
    const selection::SelectionState everything = selection::selectionFromSnapshot(snapshot);
    targets::MovePlan plan = targets::planMove(snapshot, everything);
    plan.structureOnly = options.structureOnly;
    targets::JetTarget jet(target, options.replace, targets::filesReadBy(snapshot));
    return targets::moveDatabase(source, plan, jet);
}

inline targets::MoveSummary moveWholeToJet(const std::string& source, const std::string& target,
                                           JetMoveOptions options = {})
{
    return moveWholeToJet(source, schema::readSnapshot(source), target, options);
}

} // namespace kelvara::testing
