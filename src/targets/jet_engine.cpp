// The Jet 4 target engine: mdb:PATH, a new Jet 4 database (Access 2000-2003
// .mdb) written by the program's own writer (targets/jet_target.h).
#include "targets/jet_target.h"
#include "targets/target_engines.h"

namespace kelvara::targets {

extern const TargetEngineRow kJetTargetEngine;

namespace {

constexpr char kPrefix[] = "mdb:";

constexpr const char* kForms[] = {"mdb:PATH"};

constexpr FileTargetForm kFile = {
    .filter = "Jet 4 databases (*.mdb)",
    .suffix = "mdb",
    // Never the database's own name: a copy beside it.
    .suggestedEnding = " copy.mdb",
    .prefix = kPrefix,
};

std::optional<TargetAddress> readJetAddress(const std::string& text)
{
    return readFileAddress<JetAddress>(text, kJetTargetEngine);
}

} // namespace

const TargetEngineRow kJetTargetEngine = {
    .engine = TargetEngine::Jet,
    .name = "Jet 4",
    .forms = kForms,
    .shortForm = "mdb:PATH",
    .readAddress = readJetAddress,
    .passwordSpans = nullptr,
    .takesSchema = false,
    .takesReplace = true,
    .whyNoSchema = "file has no schemas",
    .makeTarget = newFileTarget<JetTarget, JetAddress>,
    .dialect = std::nullopt,
    .realText = nullptr,
    .menuObjectName = "mExportJet",
    .menuCaption = "&Jet 4 database (.mdb)...",
    .file = &kFile,
    .login = nullptr,
};

} // namespace kelvara::targets
