// One creation function of the module: CTable_<name> or CQuery_<name>,
// which re-creates one table (fields, indexes) or querydef.
#pragma once

#include "selection/selection.h"
#include "modulegen/module_options.h"
#include "modulegen/text_sink.h"
#include "schema/snapshot.h"
#include "support/outcome.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvara::schema {
class ObjectLookup;
}

namespace kelvara::modulegen {

// The type argument of an AddField line.
std::string FieldTypeConstant(int type, std::int64_t attributes);

// The creation function of the object at list position t. An object that
// is missing or could not be read gets a whole function that leaves it out,
// with a comment saying why, and that is returned as an Unread failure
// (nullopt when the object was written). Throws WriteError when a line
// can't be written.
support::Outcome WriteObjectFunction(TextSink& sink, const schema::Snapshot& snapshot,
                                               const selection::SelectionState& selection, const ModuleOptions& options,
                                               std::size_t t);
// The same with the run's lookup of objects by name.
support::Outcome WriteObjectFunction(TextSink& sink, const schema::ObjectLookup& objects,
                                               const selection::SelectionState& selection, const ModuleOptions& options,
                                               std::size_t t);

} // namespace kelvara::modulegen
