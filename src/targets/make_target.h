// The target for a target text (targets/target_address.h), as the command
// line's --to and the window's export dialogs make it.
#pragma once

#include "schema/snapshot.h"
#include "support/replacement_file.h"
#include "targets/target.h"
#include "targets/server_target.h"
#include "targets/target_address.h"

#include <memory>
#include <string>
#include <vector>

namespace kelvara::targets {

struct TargetOptions {
    // For the engines that take them (targets/target_engines.h):
    bool replace = false;     // an existing file is replaced (else refused)
    std::string targetSchema = {}; // load into this schema (made when missing)
    // How the user names that schema, as messages tell it.
    std::string howToNameASchema = kSchemaByOption;
    std::vector<support::KeptFile> filesKept = {}; // files a new file must not be
};

// The engine's Target for the address; throws TargetError for a schema asked
// of an engine that takes none.
std::unique_ptr<Target> makeTarget(const TargetAddress& address, const TargetOptions& options);

// The files a move's output must never replace: the database being read and
// every file it links to.
std::vector<support::KeptFile> filesReadBy(const schema::Snapshot& snapshot);

} // namespace kelvara::targets
