// The Jet 4 target: a new .mdb file (the format of Access 2000-2003) written
// by the program's own Jet writer (jetwriter/jet4_writer.h), with the
// selected tables, their fields and indexes, the relations between them,
// the selected saved queries and every row.
//
// Like the SQLite target's file, it is written under a temporary name
// beside PATH and renamed into place only when complete; an existing PATH
// is refused unless replacing was asked for, and never is one of the files
// the read opened. What a Jet 4 file can't hold is named in the summary
// (FinishReport::notes) and left out. A table linked from another Jet file is
// written as a link to the same file (named so that the new file finds it
// from its own folder), its rows left there.
#pragma once

#include "support/replacement_file.h"
#include "targets/target.h"

#include <memory>
#include <string>
#include <vector>

namespace kelvara::jetwriter {
class Jet4Writer;
}

namespace kelvara::targets {

// The Jet engine's part of a TargetAddress.
struct JetAddress {
    std::string path; // the new .mdb file
};

class JetTarget final : public Target {
public:
    JetTarget(std::string path, bool replace, std::vector<support::KeptFile> filesKept = {});
    ~JetTarget() override;

    std::string description() const override;
    void begin(const MovePlan& plan) override;
    void createStructure() override {}
    bool takesRowsOf(std::size_t t) const override;
    void putRows(std::size_t t, std::span<const schema::Row> rows) override;
    void endTable(std::size_t t, std::int64_t rowsRead, bool complete) override;
    FinishReport finish() override;
    void rollBack() noexcept override;

private:
    [[noreturn]] void fail(const std::exception& error);

    std::string path_;
    bool replace_;
    std::vector<support::KeptFile> filesKept_;
    std::unique_ptr<support::ReplacementFile> file_;
    std::unique_ptr<jetwriter::Jet4Writer> writer_;
    std::vector<std::string> notes_;
    std::vector<std::size_t> tableOfPlan_; // each plan table's position among the writer's tables
    std::vector<bool> linkOfPlan_;         // whether each plan table is written as a link
};

} // namespace kelvara::targets
