#include "schema/jet/jet_schema.h"

#include "schema/file_paths.h"
#include "schema/jet/complex_columns.h"
#include "schema/jet/database_file.h"
#include "schema/jet/jet_types.h"
#include "schema/jet/linked_files.h"
#include "schema/jet/linked_reads.h"
#include "schema/jet/query_rows.h"
#include "schema/query_sql.h"
#include "schema/jet/relations.h"
#include "schema/jet/row_values.h"
#include "schema/jet/table_definition.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <thread>
#include <unordered_map>

namespace kelvara::schema {
namespace {

using namespace jet;



// A table definition read ahead of the walk, by one of the workers below.
struct DefinitionRead {
    TableDef table;                  // its fields and indexes
    bool read = false;               // what readTableDefinition returned
    std::vector<std::string> damage; // its notes, in the order it made them
};

// Whether the definitions of the file's own tables can be read side by side:
// their decoding needs nothing of libmdb but its constants there, unlike
// Jet 3 text (converted by libmdb's iconv) and an encrypted file's pages
// (decrypted by libmdb). Worth its threads only for many tables.
bool definitionsCanBeReadAhead(const OpenDatabase& db, std::size_t tables)
{
    constexpr std::size_t kTablesForThreads = 256;
    return tables >= kTablesForThreads && !IS_JET3(db.mdb) && db.mdb->f->db_key == 0 && db.fd >= 0;
}

// The processors this process may run on (its affinity, which a container
// or taskset narrows): on one, the workers would only take turns.
unsigned processorsForUs()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

bool isReadByDefinition(const CatalogRow& row)
{
    return !row.isSystem() && (row.type == kJetTable || row.type == kJetOdbcLinkedTable);
}

// The definitions of the catalog's own tables (by catalog position; the rest
// stay empty), read by a few workers, each with pages of its own, while the
// walk would otherwise read them one by one. A definition a worker could
// not read (out of memory) is left to the walk.
std::vector<std::optional<DefinitionRead>> readDefinitionsAhead(const OpenDatabase& db)
{
    const auto& catalog = db.catalog;
    std::vector<std::size_t> wanted;
    for (std::size_t i = 0; i < catalog.size(); ++i)
        if (isReadByDefinition(catalog[i]))
            wanted.push_back(i);
    std::vector<std::optional<DefinitionRead>> ahead(catalog.size());
    if (!definitionsCanBeReadAhead(db, wanted.size()))
        return ahead;
    constexpr unsigned kMostWorkers = 4;
    unsigned workers = std::clamp(processorsForUs(), 1u, kMostWorkers);
    // A test hook: KELVARA_READER_TEST_WORKERS=1 reads them one by one.
    if (const char* asked = std::getenv("KELVARA_READER_TEST_WORKERS"); asked && *asked)
        workers = static_cast<unsigned>(std::clamp(std::atol(asked), 1L, long{kMostWorkers}));
    if (workers < 2)
        return ahead;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        PageFile pages = db.pages; // a cache of its own, the same descriptor
        for (std::size_t k = next++; k < wanted.size(); k = next++) {
            const CatalogRow& row = catalog[wanted[k]];
            try {
                DefinitionRead done;
                done.read = readTableDefinition(db.mdb, pages, row, done.table, done.damage);
                ahead[wanted[k]] = std::move(done);
            } catch (...) {
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i)
        threads.emplace_back(work);
    for (auto& thread : threads)
        thread.join();
    return ahead;
}

class JetFileWalk {
public:
    JetFileWalk(const std::string& path, const LinkedFileReader& readLinked)
        : main_(openDatabase(path)), damage_(main_->damage),
          linkedReads_(linkedFiles(*main_), readLinked, kLinkedFilesAtOnce)
    {
    }

    Snapshot read()
    {
        Snapshot snapshot;
        snapshot.name = main_->path;
        noteFileRead(absolutePath(main_->path));
        snapshot.collatingOrder = main_->mdb->f->lang_id;
        const auto& catalog = main_->catalog;
        std::optional<std::unordered_map<std::int64_t, std::vector<QueryRow>>> queryRows; // read at the first query
        std::vector<std::pair<std::int64_t, QueryDef>> queries; // with their object ids
        std::vector<std::optional<DefinitionRead>> ahead = readDefinitionsAhead(*main_);
        for (std::size_t position = 0; position < catalog.size(); ++position) {
            const CatalogRow& row = catalog[position];
            ObjectEntry object{row.name, row.type == kJetQuery ? kTableTypeQueryDef : kTableTypeTable, 0};
            if (row.isSystem())
                object.attributes |= dbSystemObject;
            if (row.type == kJetLinkedTable)
                object.attributes |= dbAttachedTable;
            if (row.type == kJetOdbcLinkedTable)
                object.attributes |= dbAttachedODBC;
            snapshot.objects.push_back(object);

            if (row.type == kJetQuery) {
                if (!queryRows)
                    queryRows = readQueryRows(main_->mdb, main_->catalog, damage_);
                QueryDef query;
                query.name = row.name;
                const auto found = queryRows->find(row.id);
                if (found != queryRows->end()) {
                    try {
                        query.sql = rebuildQuerySql(found->second);
                        query.passThrough = isPassThroughQuery(found->second);
                    } catch (const std::exception&) {
                        query.sql.clear(); // rows it can't make sense of give no text
                    }
                }
                queries.emplace_back(row.id, std::move(query));
            } else if (!row.isSystem()) {
                snapshot.tables.push_back(readTable(*main_, row, ahead[position]));
            }
        }
        auto byName = [](const auto& a, const auto& b) { return objectNameLess(a.name, b.name); };
        // (The catalog is often in that order already.)
        if (!std::is_sorted(snapshot.objects.begin(), snapshot.objects.end(), byName))
            std::stable_sort(snapshot.objects.begin(), snapshot.objects.end(), byName);
        if (!std::is_sorted(snapshot.tables.begin(), snapshot.tables.end(), byName))
            std::stable_sort(snapshot.tables.begin(), snapshot.tables.end(), byName);
        // Querydefs stay in the order of their object ids (the order they
        // were created in), as the engine enumerates them.
        std::stable_sort(queries.begin(), queries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        snapshot.queries.reserve(queries.size());
        for (auto& [id, query] : queries)
            snapshot.queries.push_back(std::move(query));
        snapshot.filesRead = std::move(filesRead_);
        snapshot.lockedLinkedFiles = std::move(locked_);
        readRelations(snapshot);
        snapshot.damage = std::move(damage_);
        return snapshot;
    }

private:
    void readRelations(Snapshot& snapshot)
    {
        const auto rows = readRelationRows(main_->mdb, main_->catalog, damage_);
        const auto isSystemTable = [&](const std::string& name) {
            for (const auto& row : main_->catalog)
                if (row.type == kJetTable && sameObjectName(row.name, name))
                    return row.isSystem();
            return false;
        };
        AssembledRelations assembled = assembleRelations(rows, isSystemTable);
        snapshot.relations = std::move(assembled.relations);
        damage_.insert(damage_.end(), assembled.skipped.begin(), assembled.skipped.end());
    }

    // ahead: the definition when it was read ahead.
    TableDef readTable(OpenDatabase& db, const CatalogRow& row, std::optional<DefinitionRead>& ahead)
    {
        TableDef table;
        table.name = row.name;
        if (row.type == kJetOdbcLinkedTable) {
            table.link.database = row.database;
            table.link.foreignName = row.foreignName.empty() ? row.name : row.foreignName;
            table.link.connect = row.connect.empty() ? "ODBC;" : row.connect;
        }
        if (row.type == kJetLinkedTable) {
            readLinkedTable(db, row, table);
        } else if (!readDefinition(db, row, ahead, table)) {
            // A table linked through ODBC keeps a copy of its definition in
            // this file, which is what the engine reports without connecting.
            table.error = row.type == kJetOdbcLinkedTable
                              ? "The definition of the ODBC-linked table " + quoted(row.name) + " can't be read."
                              : damagedTableError(row.name);
        } else {
            for (Field& field : table.fields)
                if (field.type == kDaoComplexUnresolved)
                    resolveComplexField(db, row, field);
        }
        return table;
    }

    // A complex field gets the fields of its values. A multi-valued field
    // has DAO's complex type for the type of its values (dbComplexText for
    // text, ...), and the properties of its value column where it has none
    // of its own. Attachments, version histories and anything that can't be
    // read keep the first complex type.
    void resolveComplexField(OpenDatabase& db, const CatalogRow& table, Field& field)
    {
        if (!complexColumns_)
            complexColumns_ = readComplexColumns(db.mdb, db.catalog, damage_);
        auto values = findComplexValues(db, *complexColumns_, table, field.name, damage_);
        if (!values)
            return;
        field.valueFields = std::move(values->valueFields);
        if (field.valueFields.size() != 1 || values->attachments)
            return;
        const Field& value = field.valueFields.front();
        const auto complexType = daoComplexTypeOfValues(value.type);
        if (!complexType)
            return;
        field.type = *complexType;
        field.size = value.size;
        field.required = field.required || value.required;
        field.allowZeroLength = field.allowZeroLength || value.allowZeroLength;
        if (field.defaultValue.empty())
            field.defaultValue = value.defaultValue;
        if (field.validationRule.empty())
            field.validationRule = value.validationRule;
        if (field.validationText.empty())
            field.validationText = value.validationText;
    }

    // readTableDefinition, or what it gave when read ahead: the same
    // fields, indexes and notes, at the same place among the notes.
    bool readDefinition(OpenDatabase& db, const CatalogRow& row, std::optional<DefinitionRead>& ahead, TableDef& table)
    {
        if (!ahead)
            return readTableDefinition(db.mdb, db.pages, row, table, damage_);
        table.fields = std::move(ahead->table.fields);
        table.indexes = std::move(ahead->table.indexes);
        damage_.insert(damage_.end(), std::make_move_iterator(ahead->damage.begin()),
                       std::make_move_iterator(ahead->damage.end()));
        return ahead->read;
    }

    // Read at the first complex field.
    std::optional<ComplexColumns> complexColumns_;

    // A linked table takes its fields and indexes from the table it names
    // in the linked file, which is read as a whole, once, by readLinked_.
    void readLinkedTable(OpenDatabase& db, const CatalogRow& row, TableDef& table)
    {
        table.link.database = row.database;
        table.link.foreignName = row.foreignName.empty() ? row.name : row.foreignName;
        const auto file = locateLinkedFile(row.database, db.path);
        if (file)
            table.link.file = absolutePath(*file);
        if (!file) {
            table.error = "Could not find file " + quoted(row.database) + ".";
            return;
        }
        const LinkedFileResult& linked = linkedReads_.result(*file);
        if (std::find(linkedSeen_.begin(), linkedSeen_.end(), *file) == linkedSeen_.end()) {
            linkedSeen_.push_back(*file);
            // Read even when the read fails part way.
            noteFileRead(absolutePath(*file));
            if (linked.snapshot) {
                for (const auto& path : linked.snapshot->filesRead)
                    noteFileRead(path);
                for (const auto& note : linked.snapshot->damage)
                    damage_.push_back("the linked file " + quoted(row.database) + ": " + note);
                for (const auto& locked : linked.snapshot->lockedLinkedFiles)
                    noteLocked(locked);
            } else if (linked.readerFailure == ReaderFailure::NeedsPassword ||
                       linked.readerFailure == ReaderFailure::WrongPassword) {
                noteLocked({absolutePath(*file), linked.readerFailure == ReaderFailure::WrongPassword});
            }
        }
        if (!linked.snapshot) {
            table.error = "The linked file " + quoted(row.database) + " " + support::failureText(linked.failure) + ".";
            return;
        }
        const std::string& foreign = row.foreignName.empty() ? row.name : row.foreignName;
        const TableDef* remote = linked.snapshot->findTableDef(foreign);
        if (!remote) {
            table.error = "Could not find table " + quoted(foreign) + " in " + quoted(row.database) + ".";
            return;
        }
        table.fields = remote->fields;
        table.indexes = remote->indexes;
        table.error = remote->error;
    }

    void noteLocked(const LockedLinkedFile& locked)
    {
        if (std::none_of(locked_.begin(), locked_.end(), [&](const auto& seen) { return seen.path == locked.path; }))
            locked_.push_back(locked);
    }

    void noteFileRead(const std::string& path)
    {
        if (std::find(filesRead_.begin(), filesRead_.end(), path) == filesRead_.end())
            filesRead_.push_back(path);
    }

    // Every linked file the catalog names that can be found, once each.
    static std::vector<std::string> linkedFiles(const OpenDatabase& db)
    {
        std::vector<std::string> files;
        for (const auto& row : db.catalog)
            if (row.type == kJetLinkedTable)
                if (const auto file = locateLinkedFile(row.database, db.path);
                    file && std::find(files.begin(), files.end(), *file) == files.end())
                    files.push_back(*file);
        return files;
    }

    // Linked files are read side by side, each with its own time limit:
    // more than a few at once and slow ones would still add up.
    static constexpr std::size_t kLinkedFilesAtOnce = 8;

    std::unique_ptr<OpenDatabase> main_;
    std::vector<std::string> filesRead_;
    std::vector<LockedLinkedFile> locked_; // linked files that want a password
    std::vector<std::string> damage_; // of this file, and of the linked files as far as they were read
    LinkedReads linkedReads_;         // started at once, waited for at the first table of each
    std::vector<std::string> linkedSeen_;
};

} // namespace

Snapshot readJetSchema(const std::string& path, const LinkedFileReader& readLinked)
{
    JetFileWalk walk(path, readLinked);
    return walk.read();
}

} // namespace kelvara::schema
