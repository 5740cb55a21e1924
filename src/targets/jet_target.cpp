#include "targets/jet_target.h"

#include "jetwriter/jet4_writer.h"

namespace kelvara::targets {
namespace {

// The tables of the plan with their moved fields and the included indexes
// on those fields; the relations between them; the selected queries.
jetwriter::JetDatabase databaseOfPlan(const MovePlan& plan)
{
    jetwriter::JetDatabase database;
    database.collatingOrder = plan.snapshot->collatingOrder;
    std::vector<std::string> written;
    for (const TablePlan& table : plan.tables) {
        schema::TableDef def;
        def.name = table.table->name;
        for (const std::size_t f : table.fields)
            def.fields.push_back(table.table->fields[f]);
        for (std::size_t k = 0; k < table.table->indexes.size(); ++k)
            if (plan.selection->indexIncluded(table.position, k))
                def.indexes.push_back(table.table->indexes[k]);
        written.push_back(def.name);
        database.tables.push_back(std::move(def));
    }
    auto isWritten = [&](const std::string& name) {
        for (const std::string& w : written)
            if (schema::sameObjectName(w, name))
                return true;
        return false;
    };
    for (const schema::Relation& relation : plan.snapshot->relations)
        if (isWritten(relation.table) && isWritten(relation.foreignTable))
            database.relations.push_back(relation);
    for (std::size_t e = 0; e < plan.selection->count(); ++e) {
        const auto& entry = plan.selection->entries[e];
        if (entry.isTable() || !plan.selection->objectIncluded(e))
            continue;
        if (const schema::QueryDef* query = plan.snapshot->findQueryDef(entry.name))
            database.queries.push_back(*query);
    }
    return database;
}

} // namespace

JetTarget::JetTarget(std::string path, bool replace, std::vector<support::KeptFile> filesKept)
    : path_(std::move(path)), replace_(replace), filesKept_(std::move(filesKept))
{
}

JetTarget::~JetTarget()
{
    rollBack();
}

std::string JetTarget::description() const
{
    return "the Jet 4 file '" + path_ + "'";
}

void JetTarget::fail(const std::exception& error)
{
    throw TargetError(error.what());
}

void JetTarget::begin(const MovePlan& plan)
{
    try {
        file_ = std::make_unique<support::ReplacementFile>(
            path_, filesKept_, replace_ ? support::ExistingFile::Replace : support::ExistingFile::Refuse,
            "the file exists (--replace replaces it)");
        writer_ = std::make_unique<jetwriter::Jet4Writer>(file_->descriptor(), path_, databaseOfPlan(plan));
    } catch (const support::ReplacementError& error) {
        fail(error);
    } catch (const jetwriter::JetWriteError& error) {
        fail(error);
    }
}

void JetTarget::putRows(std::size_t t, std::span<const schema::Row> rows)
{
    try {
        writer_->putRows(t, rows);
    } catch (const jetwriter::JetWriteError& error) {
        fail(error);
    }
}

void JetTarget::endTable(std::size_t t, std::int64_t, bool)
{
    try {
        writer_->endTable(t);
    } catch (const jetwriter::JetWriteError& error) {
        fail(error);
    }
}

FinishReport JetTarget::finish()
{
    FinishReport report;
    try {
        writer_->finish();
        report.notes = writer_->notes();
        writer_.reset();
        file_->putInPlace();
    } catch (const jetwriter::JetWriteError& error) {
        fail(error);
    } catch (const support::ReplacementError& error) {
        file_.reset();
        fail(error);
    }
    file_.reset();
    return report;
}

void JetTarget::rollBack() noexcept
{
    writer_.reset();
    if (file_)
        file_->discard();
    file_.reset();
}

} // namespace kelvara::targets
