// Writing a new Jet 4 database (the format of Access 2000-2003) from a
// schema and the rows of its tables, streamed table by table: the API the
// rest of the program calls (the --to mdb: target, the tests' builder).
//
//   Jet4Writer writer(fd, "new.mdb", database);  // checks every table
//   for each table t: writer.putRows(t, rows)... ; writer.endTable(t);
//   writer.finish();                             // system tables, maps, definitions, header
//
// Memory: a table's rows go to the file page by page as they come; only the
// definitions (and, while a table's indexes are built, their keys) are held.
// A table past a limit of the format (255 fields, a row larger than a page
// holds, a name Jet refuses) is left out with a note, before anything is
// written; a field of a type Jet 4 can't hold (Large Number, attachments,
// multi-valued fields) likewise. A row that can't be stored, or a file that
// would pass 2 GB, fails the whole write (JetWriteError): the caller
// discards the file, so nothing is half-written. A table with a link
// (TableDef::link) is written as a link: its catalog row alone, naming the
// file and the table there (an ODBC link: with its definition and connect
// string); it takes no rows.
#pragma once

#include "jetwriter/page_file.h"
#include "jetwriter/relation_rows.h"
#include "schema/row_value.h"
#include "schema/snapshot.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kelvara::jetwriter {

struct JetDatabase {
    std::vector<schema::TableDef> tables; // with the fields and indexes to write
    std::vector<schema::QueryDef> queries;
    std::vector<schema::Relation> relations;
    std::int64_t collatingOrder = 1033;
};

// Jet's day number of the present moment.
double jetNow();

class Jet4Writer {
public:
    // fd: an empty file open for writing; name: how messages name it.
    Jet4Writer(int fd, std::string name, JetDatabase database, double creationDate = jetNow());
    ~Jet4Writer();
    Jet4Writer(const Jet4Writer&) = delete;
    Jet4Writer& operator=(const Jet4Writer&) = delete;

    // What was left out or changed, one sentence each.
    const std::vector<std::string>& notes() const { return notes_; }
    // Whether the table is written (false when it was left out).
    bool writes(std::size_t t) const;

    // Rows of table t (its position in database.tables), each with a value
    // per field of its definition, in that order. Throws JetWriteError.
    void putRows(std::size_t t, std::span<const schema::Row> rows);
    void endTable(std::size_t t);
    // Ends the tables not ended, writes the system tables, the usage maps,
    // the definitions and the header. Throws JetWriteError.
    void finish();

private:
    struct Table;
    void planRelations();
    void writeCatalog();
    void writeMapsAndDefinitions();

    PageFile file_;
    JetDatabase database_;
    double created_;
    std::vector<std::string> notes_;
    std::vector<std::unique_ptr<Table>> tables_;  // by position in database_.tables
    std::vector<std::unique_ptr<Table>> system_;  // MSysObjects, MSysACEs, MSysQueries, MSysRelationships
    std::vector<RelationshipRow> relationRows_;
    std::uint32_t firstFreeId_ = 0;
    bool finished_ = false;
};

} // namespace kelvara::jetwriter
