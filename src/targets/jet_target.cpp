#include "targets/jet_target.h"

#include "jetwriter/jet4_writer.h"
#include "sqlgen/complex_tables.h"

#include <algorithm>
#include <filesystem>

namespace kelvara::targets {
namespace {

// DAO's TableDef.Attributes of a linked table.
constexpr std::int64_t kAttachedTable = 0x40000000;
constexpr std::int64_t kAttachedOdbcTable = 0x20000000;

// A table of a complex field's values (a Jet 4 file has no complex field):
// what it holds, and why it is numbered when it is.
std::string valuesTableNote(const schema::TableDef& values)
{
    std::string note = "Table '" + values.name + "' holds the values of field '" + values.valuesOfField +
                       "' of table '" + values.valuesOfTable + "', a row each, under its complex id";
    if (sqlgen::isNumberedValuesTable(values))
        note += " (numbered: the name '" + values.valuesOfTable + "_" + values.valuesOfField + "' is taken)";
    return note + ".";
}

// The tables of the plan with their moved fields and the included indexes
// on those fields, in the order the source's catalog lists them (the order
// a reader of the new file then finds them in); the relations between them;
// the selected queries, in the source's order too. tableOfPlan: for each
// table of the plan, its position in the database's tables.
std::string folderOf(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::absolute(path).parent_path();
    return parent.string();
}

// Whether the link's stored name, looked up from folder as the reader looks
// it up (the name itself, else its last part beside the file), reaches file.
bool reaches(const std::string& stored, const std::string& folder, const std::string& file)
{
    std::string posix = stored;
    std::replace(posix.begin(), posix.end(), '\\', '/');
    const bool windowsAbsolute = stored.size() >= 2 && (stored[1] == ':' || stored.starts_with("\\\\"));
    std::error_code error;
    if (!windowsAbsolute && !posix.empty()) {
        const std::filesystem::path candidate = posix.front() == '/' ? posix : folder + "/" + posix;
        if (std::filesystem::is_regular_file(candidate, error))
            return std::filesystem::equivalent(candidate, file, error);
    }
    const std::size_t sep = posix.find_last_of('/');
    const std::filesystem::path beside = folder + "/" + (sep == std::string::npos ? posix : posix.substr(sep + 1));
    return std::filesystem::is_regular_file(beside, error) && std::filesystem::equivalent(beside, file, error);
}

// The link as the new file stores it: the source's name of the linked file
// when it reaches the same file from the new file's folder, else the file's
// absolute path. A link whose file was not found keeps its name.
schema::TableLink linkFrom(const schema::TableLink& source, const std::string& targetFolder)
{
    schema::TableLink link = source;
    if (!source.file.empty() && !reaches(source.database, targetFolder, source.file))
        link.database = source.file;
    return link;
}

jetwriter::JetDatabase databaseOfPlan(const MovePlan& plan, const std::string& targetPath,
                                     std::vector<std::size_t>& tableOfPlan, std::vector<std::string>& notes)
{
    jetwriter::JetDatabase database;
    database.collatingOrder = plan.snapshot->collatingOrder;
    tableOfPlan.assign(plan.tables.size(), 0);
    for (const schema::TableDef& source : plan.snapshot->tables) {
        for (std::size_t t = 0; t < plan.tables.size(); ++t) {
            const TablePlan& table = plan.tables[t];
            if (table.table != &source)
                continue;
            schema::TableDef def;
            def.name = table.table->name;
            for (const std::size_t f : table.fields)
                def.fields.push_back(table.table->fields[f]);
            for (std::size_t k = 0; k < table.table->indexes.size(); ++k)
                if (plan.selection->indexIncluded(table.position, k))
                    def.indexes.push_back(table.table->indexes[k]);
            tableOfPlan[t] = database.tables.size();
            if (source.link.isOdbc()) {
                def.link = source.link;
                notes.push_back("Table '" + def.name + "' was written as a link through ODBC to '" +
                                def.link.foreignName + "'; its rows stay on the server.");
            } else if (source.isLinked()) {
                def.link = linkFrom(source.link, folderOf(targetPath));
                notes.push_back("Table '" + def.name + "' was written as a link to '" + def.link.foreignName + "' in '" +
                                def.link.database + "'" +
                                (def.link.database == source.link.database
                                     ? std::string()
                                     : " (the source's '" + source.link.database + "', named where the new file finds it)") +
                                "; its rows stay there.");
            } else {
                for (const schema::ObjectEntry& object : plan.snapshot->objects)
                    if (object.name == def.name && (object.attributes & (kAttachedTable | kAttachedOdbcTable)))
                        notes.push_back("Table '" + def.name +
                                        "' is a link in the source; it was written as a table of its own, with the rows the link gave.");
            }
            if (table.table->holdsComplexValues())
                notes.push_back(valuesTableNote(*table.table));
            database.tables.push_back(std::move(def));
        }
    }
    auto isWritten = [&](const std::string& name) {
        for (const schema::TableDef& table : database.tables)
            if (schema::sameObjectName(table.name, name))
                return true;
        return false;
    };
    // A relation with one of its tables left out goes to the writer too,
    // which names it as left out.
    for (const schema::Relation& relation : plan.snapshot->relations)
        if (isWritten(relation.table) || isWritten(relation.foreignTable))
            database.relations.push_back(relation);
    for (const schema::QueryDef& query : plan.snapshot->queries) {
        for (std::size_t e = 0; e < plan.selection->count(); ++e) {
            const auto& entry = plan.selection->entries[e];
            if (!entry.isTable() && plan.selection->objectIncluded(e) && entry.name == query.name) {
                database.queries.push_back(query);
                break;
            }
        }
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
        jetwriter::JetDatabase database = databaseOfPlan(plan, path_, tableOfPlan_, notes_);
        linkOfPlan_.assign(plan.tables.size(), false);
        for (std::size_t t = 0; t < plan.tables.size(); ++t)
            linkOfPlan_[t] = database.tables[tableOfPlan_[t]].isLinked();
        writer_ = std::make_unique<jetwriter::Jet4Writer>(file_->descriptor(), path_, std::move(database));
    } catch (const support::ReplacementError& error) {
        fail(error);
    } catch (const jetwriter::JetWriteError& error) {
        fail(error);
    }
}

bool JetTarget::takesRowsOf(std::size_t t) const
{
    return t >= linkOfPlan_.size() || !linkOfPlan_[t];
}

void JetTarget::putRows(std::size_t t, std::span<const schema::Row> rows)
{
    try {
        writer_->putRows(tableOfPlan_.at(t), rows);
    } catch (const jetwriter::JetWriteError& error) {
        fail(error);
    }
}

void JetTarget::endTable(std::size_t t, std::int64_t, bool)
{
    try {
        writer_->endTable(tableOfPlan_.at(t));
    } catch (const jetwriter::JetWriteError& error) {
        fail(error);
    }
}

FinishReport JetTarget::finish()
{
    FinishReport report;
    try {
        writer_->finish();
        report.notes = notes_;
        report.notes.insert(report.notes.end(), writer_->notes().begin(), writer_->notes().end());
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
