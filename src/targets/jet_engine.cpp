// The Jet 4 target engine: mdb:PATH, a new Jet 4 database (Access 2000-2003
// .mdb) written by the program's own writer (targets/jet_target.h).
#include "targets/jet_target.h"
#include "targets/target_engines.h"

namespace kelvara::targets {
namespace {

constexpr char kPrefix[] = "mdb:";

std::optional<TargetAddress> readJetAddress(const std::string& text)
{
    if (!address_parts::startsWith(text, kPrefix))
        return std::nullopt;
    TargetAddress address;
    address.engine = TargetEngine::Jet;
    const JetAddress& part = address.part.emplace<JetAddress>(text.substr(std::string_view(kPrefix).size()));
    if (part.path.empty())
        throw TargetAddressError("the Jet 4 target needs a file name: mdb:PATH");
    address.shown = text;
    return address;
}

std::unique_ptr<Target> newJetTarget(const TargetAddress& address, const TargetOptions& options)
{
    return std::make_unique<JetTarget>(address.partAs<JetAddress>().path, options.replace, options.filesKept);
}

constexpr const char* kForms[] = {"mdb:PATH"};

constexpr FileTargetForm kFile = {
    .filter = "Jet 4 databases (*.mdb)",
    .suffix = "mdb",
    // Never the database's own name: a copy beside it.
    .suggestedEnding = " copy.mdb",
    .prefix = kPrefix,
};

} // namespace

extern const TargetEngineRow kJetTargetEngine;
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
    .makeTarget = newJetTarget,
    .dialect = std::nullopt,
    .realText = nullptr,
    .menuObjectName = "mExportJet",
    .menuCaption = "&Jet 4 database (.mdb)...",
    .file = &kFile,
    .login = nullptr,
};

} // namespace kelvara::targets
