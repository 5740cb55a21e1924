// The Visual Basic module that re-creates a database's structure: header,
// auxiliary block, entry function and one creation function per selected
// table or querydef. Plain C++: the Create command, the command line and the
// tests all write through here.
//
// Errors (support/errors.h): the writers return a support::Outcome, nullopt
// when all went well, else the failure the user is told of; inside, a sink
// that can't write throws WriteError, which they trap.
#pragma once

#include "selection/selection.h"
#include "modulegen/module_options.h"
#include "modulegen/object_functions.h"
#include "modulegen/text_sink.h"
#include "schema/snapshot.h"
#include "support/outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvara::modulegen {

// The message that reports a module written without any error.
inline constexpr const char* kModuleCreatedMessage = "The VB module has been created successfully";

// "Create_Database", or with createFnameDatabase "Create_" + the identifier
// of the database file's base name + "_Database".
std::string EntryFunctionName(bool createFnameDatabase, const std::string& databasePath);

// The language constant passed to CreateDatabase for a collating order.
std::string CollatingConstant(std::int64_t collatingOrder);

// The whole module, written into sink. Errors don't stop the run: a line that
// fails is skipped, a write error inside a creation function ends that
// function's text, and an object that could not be read (or that the
// snapshot lacks) gets a function that leaves it out. Returns the most
// recent failure (Unread or NotWritten), nullopt when there was none.
support::Outcome WriteModuleText(TextSink& sink, const schema::Snapshot& snapshot,
                                           const selection::SelectionState& selection, const ModuleOptions& options,
                                           const std::string& dateText);

// Opens fileName (Windows-1252, CR LF), writes the module and closes the
// file. Returns the most recent failure, nullopt on success.
// When the file can't be opened nothing is written and an existing file
// stays as it was. An existing file is replaced only with
// ExistingReplaced::Yes (the user said so); never the database or a file it
// links to.
enum class ExistingReplaced { No, Yes };
inline constexpr const char* kModuleExistsReason = "the file exists (--replace replaces it)";
support::Outcome WriteModule(const std::string& fileName, const schema::Snapshot& snapshot,
                                       const selection::SelectionState& selection, const ModuleOptions& options,
                                       const std::string& dateText, ExistingReplaced existing);

// The six constants and three auxiliary procedures. procedurePrefix goes
// before each Sub ("Private " or ""), constantPrefix before each Const.
void WriteAuxiliaryBlock(TextSink& sink, std::string_view procedurePrefix, std::string_view constantPrefix);

// DBCREATE.BAS: the auxiliary block as public constants and procedures, for
// modules written without it.
void WriteDbCreateBas(TextSink& sink);

} // namespace kelvara::modulegen
