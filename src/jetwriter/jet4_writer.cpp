/*
 * Builds a whole database file in three stages. The constructor sets aside the system pages and
 * the definition pages of each table it writes, so page numbers and ids are fixed before the first
 * row arrives, and then ties relations to indexes. putRows and endTable stream rows into each
 * table's TableWriter. finish ends the remaining tables, fills the system tables, writes the usage
 * maps and definitions once the data pages are known, and puts the header down last. The stages
 * share tables_, whose positions match the caller's, and notes_, which finish can still add to, so
 * a caller reads the notes after it.
 */
#include "jetwriter/jet4_writer.h"

#include "jetwriter/file_header.h"
#include "jetwriter/property_blob.h"
#include "jetwriter/query_rows_from_sql.h"
#include "jetwriter/relation_rows.h"
#include "jetwriter/system_catalog.h"
#include "jetwriter/table_writer.h"
#include "jetwriter/usage_map.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

namespace kelvara::jetwriter {

// Holds the state of one table from the constructor to finish. No writer and no link means the
// table is left out; a link without a writer is a table in another file; both together are an ODBC
// link, which gets a definition but takes no rows. The system tables set the writer alone.
struct Jet4Writer::Table {
    std::unique_ptr<TableWriter> writer; // null when the table is left out or is a link
    std::optional<schema::TableLink> link; // a link: written as its catalog row alone
    std::string name;
    // Filled before the writer exists. With fields A, B and C, of which B can't be held, this is
    // {0, 2}, so the second written column reads the third value of a row.
    std::vector<std::size_t> valuePositions; // for each written column: its value's position in a row
    bool ended = false;
    std::string properties; // LvProp of its catalog row
    // Points into the row being written, so the contents mean nothing once putRows has moved on to
    // the next row.
    std::vector<const schema::Value*> values; // reused per row
};

namespace {

constexpr std::uint32_t kGlobalMapPage = 1;

std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

// The table without the fields a Jet 4 file can't hold: one note per
// table and reason, naming the fields.
schema::TableDef writableTable(const schema::TableDef& table, std::vector<std::size_t>& positions,
                               std::vector<std::string>& notes)
{
    // Copying first keeps everything but the field list as it was, the name and the link included;
    // the fields are then put back one by one in their old order.
    schema::TableDef out = table;
    out.fields.clear();
    // A vector searched from the front, not a map, so that the notes come out in the order in
    // which the reasons first turn up.
    std::vector<std::pair<std::string, std::vector<std::string>>> leftOut; // reason, fields
    for (std::size_t f = 0; f < table.fields.size(); ++f) {
        if (const support::Outcome notHeld = whyJetCantHold(table.fields[f])) {
            const std::string& why = notHeld->message;
            auto same = std::find_if(leftOut.begin(), leftOut.end(), [&](const auto& r) { return r.first == why; });
            if (same == leftOut.end())
                same = leftOut.insert(leftOut.end(), {why, {}});
            same->second.push_back(quoted(table.fields[f].name));
            continue;
        }
        out.fields.push_back(table.fields[f]);
        positions.push_back(f);
    }
    for (const auto& [why, fields] : leftOut) {
        // Three fields b, c and d read "'b', 'c' and 'd'": the last name alone is joined with
        // "and". An entry is made together with its first field, so front() has something to
        // return.
        std::string names = fields.front();
        for (std::size_t i = 1; i < fields.size(); ++i)
            names += (i + 1 == fields.size() ? " and " : ", ") + fields[i];
        notes.push_back("Table " + quoted(table.name) + (fields.size() == 1 ? ": field " : ": fields ") + names +
                        (fields.size() == 1 ? " was" : " were") + " left out: " + why + ".");
    }
    return out;
}

// The fields of an index as a list of names, for matching relations.
std::vector<std::string> indexFieldNames(const std::string& fields)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    // The bound is <= because substr accepts a start equal to the size but throws past it. An
    // empty string, or one ending in ';', therefore gives one last empty part, which is dropped
    // below.
    while (at <= fields.size()) {
        std::size_t end = fields.find(';', at);
        if (end == std::string::npos)
            end = fields.size();
        std::string part = fields.substr(at, end - at);
        // The sign is the sort direction and no part of the name: "+Last;-First" gives "Last" and
        // "First".
        if (!part.empty() && (part[0] == '+' || part[0] == '-'))
            part.erase(0, 1);
        if (!part.empty())
            out.push_back(part);
        at = end + 1;
    }
    return out;
}

// Compares position by position, so the same names in another order don't match. The size test has
// to come first: this form of std::equal reads b as far as a goes and would run past a shorter b.
bool sameNames(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const std::string& x, const std::string& y) {
               return schema::sameObjectName(x, y);
           });
}

schema::Value textValue(const std::string& s)
{
    return schema::Value::textual(schema::ValueKind::Text, s);
}

} // namespace

// Counts days as a double with the time of day as the fraction, in UTC: the Unix epoch gives
// 25569.0 and 43200 seconds later gives 25569.5. Seconds are whole, so two calls within one second
// can give the same number.
double jetNow()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    return 25569.0 + seconds / 86400.0;
}

// Settles all that can be settled without rows. A table that can't be written costs a note and not
// an exception, and keeps its place in tables_. planRelations runs last because it needs the
// writers of all tables and their definition pages.
Jet4Writer::Jet4Writer(int fd, std::string name, JetDatabase database, double creationDate)
    : file_(fd, std::move(name)), database_(std::move(database)), created_(creationDate)
{
    // Page 0 the header, page 1 the file's map of free pages, 2 to 5 the
    // system tables' definitions.
    for (std::uint32_t page = 0; page <= kMSysRelationshipsPage; ++page)
        file_.allocate();
    std::uint32_t page = kMSysObjectsPage;
    // The order of this list fixes two things at once: the page each system table gets, counted up
    // from kMSysObjectsPage, and its position in system_, by which writeCatalog picks its writers.
    for (TableLayout layout : {msysObjectsLayout(), msysAcesLayout(), msysQueriesLayout(), msysRelationshipsLayout()}) {
        auto table = std::make_unique<Table>();
        table->writer = std::make_unique<TableWriter>(file_, std::move(layout), std::vector<std::uint32_t>{page++});
        system_.push_back(std::move(table));
    }
    std::vector<std::string> names;
    for (const schema::TableDef& def : database_.tables) {
        auto table = std::make_unique<Table>();
        table->name = def.name;
        if (def.isLinked() && !def.link.isOdbc()) {
            // Nothing but the name is checked here, since the fields of a table in another file
            // are not written. Without a writer it also gets no definition pages.
            if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return schema::sameObjectName(n, def.name); })) {
                notes_.push_back("Table " + quoted(def.name) + " was left out: a table of the same name is written already.");
            } else {
                table->link = def.link;
                names.push_back(def.name);
            }
            tables_.push_back(std::move(table));
            continue;
        }
        // Runs outside the try block, so its notes on fields stay even when the table itself is
        // then left out.
        const schema::TableDef writable = writableTable(def, table->valuePositions, notes_);
        try {
            if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return schema::sameObjectName(n, def.name); }))
                throw std::invalid_argument("a table of the same name is written already");
            TableLayout layout = layoutTable(writable, notes_);
            table->properties = tablePropertiesBlob(writable);
            // The definition is laid out once with an empty state just to learn how many pages it
            // takes. The final one, with its counts and map pointers, has to fit in the same
            // number, because writeMapsAndDefinitions has no other pages to put it on.
            const TableDefinitionState empty;
            const std::size_t pages = tableDefinitionPageCount(tableDefinitionBytes(layout, empty).size());
            std::vector<std::uint32_t> definitionPages;
            // Pages are taken after layoutTable has accepted the table, so a table it refuses
            // leaves no unused pages in the file.
            for (std::size_t k = 0; k < pages; ++k)
                definitionPages.push_back(file_.allocate());
            table->writer = std::make_unique<TableWriter>(file_, std::move(layout), std::move(definitionPages));
            if (def.isLinked())
                table->link = def.link; // an ODBC link: its definition, no rows
            // Recorded at the very end, so a table that was left out doesn't block a later one of
            // the same name.
            names.push_back(def.name);
        } catch (const std::invalid_argument& why) {
            notes_.push_back("Table " + quoted(def.name) + " was left out: " + why.what() + ".");
        }
        // Pushed even when the table was left out; otherwise the positions that putRows, endTable
        // and writes are called with would shift.
        tables_.push_back(std::move(table));
    }
    // Taken after the last definition page and before any page of rows, so every table id is below
    // it. writeCatalog numbers links and queries from here.
    firstFreeId_ = file_.pageCount();
    planRelations();
}

Jet4Writer::~Jet4Writer() = default;

// False for a link to another file as well, though its catalog row is written, and true for an
// ODBC link, though putRows takes no rows for it. A position past the end gives false, where
// putRows and endTable throw.
bool Jet4Writer::writes(std::size_t t) const
{
    return t < tables_.size() && tables_[t]->writer != nullptr;
}

// The relations whose tables and fields are written; their foreign-key
// indexes point at each other.
void Jet4Writer::planRelations()
{
    // Finds ODBC links too, as they have a writer. That is why the loop below asks isLink first: a
    // relation with such a table must stay rows alone and not get index pointers.
    auto writerOf = [&](const std::string& name) -> TableWriter* {
        for (const auto& table : tables_)
            if (table->writer && schema::sameObjectName(table->writer->layout().name, name))
                return table->writer.get();
        return nullptr;
    };
    auto isLink = [&](const std::string& name) {
        for (const auto& table : tables_)
            if (table->link && schema::sameObjectName(table->name, name))
                return true;
        return false;
    };
    // The relation's rows for MSysRelationships, kept; false (and a note)
    // when it has none.
    auto keepRows = [&](const schema::Relation& relation) {
        // The rows are held in memory until writeCatalog, because MSysRelationships is filled
        // during finish.
        RelationRows stored = relationRows(relation);
        if (stored.failure) {
            notes_.push_back("Relation " + quoted(relation.name) + " was left out: " + stored.failure->message);
            return false;
        }
        notes_.insert(notes_.end(), stored.leftOut.begin(), stored.leftOut.end());
        relationRows_.insert(relationRows_.end(), stored.rows.begin(), stored.rows.end());
        return true;
    };
    for (const schema::Relation& relation : database_.relations) {
        // A relation with a linked table (which the engine never enforces)
        // is its rows alone; the link's fields are the linked file's.
        if ((isLink(relation.table) || isLink(relation.foreignTable)) &&
            (isLink(relation.table) || writerOf(relation.table)) &&
            (isLink(relation.foreignTable) || writerOf(relation.foreignTable)) && !relation.fields.empty()) {
            keepRows(relation);
            continue;
        }
        TableWriter* primary = writerOf(relation.table);
        TableWriter* foreign = writerOf(relation.foreignTable);
        // One missing field drops the whole relation. The && chain also keeps the loop from
        // reading through a null primary or foreign when a table isn't written.
        bool fieldsThere = primary && foreign;
        std::vector<std::string> primaryFields, foreignFields;
        for (const schema::RelationField& field : relation.fields) {
            primaryFields.push_back(field.name);
            foreignFields.push_back(field.foreignName);
            fieldsThere = fieldsThere && primary->layout().column(field.name) && foreign->layout().column(field.foreignName);
        }
        if (!fieldsThere || relation.fields.empty()) {
            notes_.push_back("Relation " + quoted(relation.name) + " was left out: a table or field of it is not written.");
            continue;
        }
        // keepRows must be called first, as it does the storing: a relation that isn't enforced
        // still gets its rows, and just the linking of indexes below is skipped.
        if (!keepRows(relation) || !relation.enforced())
            continue;
        // The foreign-key index of each side, found by its fields.
        auto foreignIndex = [&](TableWriter* writer, const std::vector<std::string>& fields) -> int {
            const schema::TableDef* def = nullptr;
            for (const schema::TableDef& t : database_.tables)
                if (schema::sameObjectName(t.name, writer->layout().name))
                    def = &t;
            // The layout gives an index's type and position, the schema gives its field list, and
            // the name joins the two. A match on fields alone would not do, since two relations
            // can use the same fields of a table.
            const auto& logical = writer->layout().logicalIndexes;
            for (std::size_t i = 0; i < logical.size(); ++i) {
                if (logical[i].type != kIndexTypeForeign || !def)
                    continue;
                for (const schema::Index& index : def->indexes)
                    if (index.name == logical[i].name && sameNames(indexFieldNames(index.fields), fields))
                        return static_cast<int>(i);
            }
            return -1;
        };
        const int onPrimary = foreignIndex(primary, primaryFields);
        const int onForeign = foreignIndex(foreign, foreignFields);
        // The relation's rows are kept by now, so a side without a matching foreign-key index
        // loses just the pointers between the indexes.
        if (onPrimary < 0 || onForeign < 0)
            continue;
        // Each side holds the other's position in logicalIndexes and its definition page. If the
        // index is number 2 on the primary table and 0 on the foreign one, p.relatedIndex is 0 and
        // f.relatedIndex is 2. The changes go into the writers' own layouts, which are turned into
        // bytes in writeMapsAndDefinitions.
        LogicalIndexLayout& p = primary->layout().logicalIndexes[static_cast<std::size_t>(onPrimary)];
        LogicalIndexLayout& f = foreign->layout().logicalIndexes[static_cast<std::size_t>(onForeign)];
        p.relatedTableType = 1;
        p.relatedIndex = onForeign;
        p.relatedTablePage = foreign->definitionPage();
        p.cascadeUpdates = relation.attributes & schema::dbRelationUpdateCascade;
        p.cascadeDeletes = relation.attributes & schema::dbRelationDeleteCascade;
        f.relatedTableType = 2;
        f.relatedIndex = onPrimary;
        f.relatedTablePage = primary->definitionPage();
    }
}

// Does nothing for a table that was left out or is a link, so a caller can pass rows without
// asking writes() first; a position past the end throws std::out_of_range. Each row is mapped to
// the written columns through valuePositions and handed on as pointers, without copying the
// values.
void Jet4Writer::putRows(std::size_t t, std::span<const schema::Row> rows)
{
    Table& table = *tables_.at(t);
    if (!table.writer || table.link)
        return;
    TableWriter& writer = *table.writer;
    table.values.resize(table.valuePositions.size());
    static const schema::Value kNull;
    for (const schema::Row& row : rows) {
        // A row shorter than the definition is filled up with nulls. kNull is static so that its
        // address stays valid for as long as the pointers are used.
        for (std::size_t c = 0; c < table.valuePositions.size(); ++c)
            table.values[c] = table.valuePositions[c] < row.size() ? &row[table.valuePositions[c]] : &kNull;
        try {
            writer.put(table.values);
        } catch (const ValueError& why) {
            // The number comes from the writer's own count and not from the position in this span,
            // so it stays right when a table's rows arrive over several calls.
            throw JetWriteError("Could not write row " + std::to_string(writer.rowCount() + 1) + " of table " +
                                quoted(writer.layout().name) + " to '" + file_.name() + "': " + why.what() + ".");
        }
    }
}

// A second call does nothing, which lets finish call it for every table whether or not the caller
// did. ODBC links are ended as well, since they have a writer.
void Jet4Writer::endTable(std::size_t t)
{
    Table& table = *tables_.at(t);
    if (!table.writer || table.ended)
        return;
    table.writer->end();
    table.ended = true;
}

// The order matters. Ending the tables comes first, because the maps list their pages; the catalog
// follows, because the system tables need maps too; the maps and definitions come after that, and
// the header last, so a step that throws never reaches page 0. Once it has succeeded, a further
// call does nothing.
void Jet4Writer::finish()
{
    if (finished_)
        return;
    for (std::size_t t = 0; t < tables_.size(); ++t)
        endTable(t);
    writeCatalog();
    writeMapsAndDefinitions();
    FileHeaderValues header;
    // An order of 0 counts as not set and becomes 1033, the default of JetDatabase.
    header.sortOrder = static_cast<std::uint32_t>(database_.collatingOrder ? database_.collatingOrder : 1033);
    header.creationDate = created_;
    file_.write(0, fileHeaderPage(header));
    finished_ = true;
}

// The rows of the system tables: the catalog of every object, their
// permissions, the queries, the relations.
void Jet4Writer::writeCatalog()
{
    std::vector<CatalogObject> objects = engineObjects(databasePropertiesBlob());
    // A link's or a query's id names no definition page: it is a number
    // after the last one (table ids are their definition pages).
    std::int32_t nextQueryId = static_cast<std::int32_t>(firstFreeId_);
    for (const auto& table : tables_) {
        CatalogObject object;
        object.name = table->name;
        if (table->link && !table->link->isOdbc()) {
            // A Jet link as Access stores one: an id with the high bit set
            // (it names no definition page), the file and the table's name
            // there; no definition, no properties, no connect string.
            object.id = static_cast<std::int32_t>(0x80000000u | static_cast<std::uint32_t>(nextQueryId++));
            object.type = kObjectLinkedTable;
            object.database = table->link->database;
            object.foreignName = table->link->foreignName;
        } else if (table->writer) {
            object.id = static_cast<std::int32_t>(table->writer->definitionPage());
            // The name is taken from the layout, so the catalog row carries the same name the
            // writer was built with.
            object.name = table->writer->layout().name;
            object.properties = table->properties;
            if (table->link) {
                // An ODBC link: its definition here, its rows on the server.
                object.type = kObjectOdbcLinkedTable;
                object.connect = table->link->connect;
                object.foreignName = table->link->foreignName;
            }
        } else {
            // A table that was left out gets no catalog row and no permissions.
            continue;
        }
        objects.push_back(std::move(object));
    }
    std::vector<schema::QueryRow> queryRows;
    for (const schema::QueryDef& query : database_.queries) {
        // (A pass-through query's own connect string is not read: the
        // default one keeps it a pass-through query, whatever its text.)
        QueryRowsFromSql stored = queryRowsFromSql(query.sql, query.passThrough ? "ODBC;" : "");
        // Checked before an id is drawn, so a query that can't be stored leaves no gap in the
        // numbers and no rows behind. The rest of the file is written all the same.
        if (stored.failure) {
            notes_.push_back("Query " + quoted(query.name) + " was not written: " + stored.failure->message);
            continue;
        }
        CatalogObject object;
        object.id = nextQueryId++;
        object.name = query.name;
        object.type = kObjectQuery;
        object.flags = stored.objectFlags;
        objects.push_back(std::move(object));
        for (schema::QueryRow& row : stored.rows) {
            // The rows come without an id; this one ties them to the query's catalog row, and it
            // is known only now.
            row.objectId = objects.back().id;
            queryRows.push_back(std::move(row));
        }
    }
    TableWriter& catalog = *system_[0]->writer;
    TableWriter& aces = *system_[1]->writer;
    // Hands over one pointer per value in the order given, so a row must have its values in the
    // column order of the system table's layout. Several rows below are temporaries, so the
    // pointers are good just for this call.
    auto put = [](TableWriter& writer, const schema::Row& row) {
        std::vector<const schema::Value*> values;
        for (const schema::Value& v : row)
            values.push_back(&v);
        writer.put(values);
    };
    for (const CatalogObject& object : objects) {
        put(catalog, msysObjectsRow(object, created_));
        for (const schema::Row& row : aceRows(object))
            put(aces, row);
    }
    auto optionalText = [](const std::optional<std::string>& s) { return s ? textValue(*s) : schema::Value::null(); };
    auto optionalWhole = [](const std::optional<std::int32_t>& v) { return v ? schema::Value::whole(*v) : schema::Value::null(); };
    TableWriter& queries = *system_[2]->writer;
    // The eight values stand in the column order of MSysQueries. An absent optional becomes a
    // null, which is kept apart from an empty text.
    for (const schema::QueryRow& row : queryRows)
        put(queries, {optionalWhole(row.objectId), schema::Value::whole(row.attribute),
                      row.order ? schema::Value::textual(schema::ValueKind::Binary, *row.order) : schema::Value::null(),
                      optionalText(row.name1), optionalText(row.name2), optionalText(row.expression),
                      optionalWhole(row.flag), optionalWhole(row.extra)});
    TableWriter& relationships = *system_[3]->writer;
    for (const RelationshipRow& row : relationRows_)
        put(relationships, {textValue(row.szRelationship), schema::Value::whole(row.grbit),
                            schema::Value::whole(row.ccolumn), schema::Value::whole(row.icolumn),
                            textValue(row.szObject), textValue(row.szColumn), textValue(row.szReferencedObject),
                            textValue(row.szReferencedColumn)});
    // endTable covers tables_ alone, so the system tables are ended here, after their last row and
    // before their pages are listed in the maps.
    for (const auto& table : system_)
        table->writer->end();
}

// The usage maps of every table, index and long-value column as rows of
// map pages, then every table's definition pointing at them, then the
// file's map of free pages.
void Jet4Writer::writeMapsAndDefinitions()
{
    // A map that needs bitmap pages of its own takes them through this sink, so building a map can
    // itself make the file longer.
    BitmapPageSink sink{[this] { return file_.allocate(); },
                        [this](std::uint32_t page, const Page& bytes) { file_.write(page, bytes); }};
    std::vector<TableWriter*> writers;
    for (const auto& table : system_)
        writers.push_back(table->writer.get());
    for (const auto& table : tables_)
        if (table->writer)
            writers.push_back(table->writer.get());

    // A free-pages map names at most one page, the last in the list; a table without rows gets an
    // empty map.
    auto lastOf = [](const std::vector<std::uint32_t>& pages) {
        return pages.empty() ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{pages.back()};
    };
    // Each writer's map rows, in the order of its definition's pointers.
    std::vector<std::vector<std::string>> rows;
    // The definitions read these rows back by position alone. A table with two real indexes and
    // one long-value column has six: 0 and 1 for its data pages, 2 and 3 for the indexes, 4 and 5
    // for the column. A change of order here needs the same change in the loop that fills the
    // states.
    for (TableWriter* writer : writers) {
        std::vector<std::string> mine;
        mine.push_back(usageMapRow(writer->dataPages(), sink));
        mine.push_back(usageMapRow(lastOf(writer->dataPages()), sink));
        for (std::size_t r = 0; r < writer->layout().realIndexes.size(); ++r)
            mine.push_back(usageMapRow(writer->indexPages(r), sink));
        for (const LongValueColumn* column : writer->longValueColumns()) {
            mine.push_back(usageMapRow(column->pages(), sink));
            mine.push_back(usageMapRow(lastOf(column->pages()), sink));
        }
        rows.push_back(std::move(mine));
    }
    // The rows on map pages, each row's pointer noted.
    std::vector<std::vector<std::uint32_t>> pointers(rows.size());
    // One builder serves all map pages in turn, which relies on finish() leaving it empty for the
    // next. Rows of different tables share a page.
    DataPageBuilder mapPage(0);
    std::uint32_t mapPageNumber = 0;
    bool open = false;
    for (std::size_t w = 0; w < rows.size(); ++w) {
        for (const std::string& row : rows[w]) {
            if (open && !mapPage.fits(row.size())) {
                file_.write(mapPageNumber, mapPage.finish());
                open = false;
            }
            if (!open) {
                mapPageNumber = file_.allocate();
                open = true;
            }
            // The page number is taken when the page is opened, so the pointer is known long
            // before the page itself is written.
            pointers[w].push_back(rowPointer(mapPageNumber, mapPage.add(row)));
        }
    }
    if (open)
        file_.write(mapPageNumber, mapPage.finish());

    // Comes after all map rows are placed, since a definition holds their pointers. p walks them
    // in the order in which they were built, and the pages go to the numbers set aside in the
    // constructor.
    for (std::size_t w = 0; w < writers.size(); ++w) {
        TableWriter& writer = *writers[w];
        TableDefinitionState state = writer.definitionState();
        std::size_t p = 0;
        state.usedPagesMap = pointers[w][p++];
        state.freePagesMap = pointers[w][p++];
        for (auto& index : state.realIndexes)
            index.usedPagesMap = pointers[w][p++];
        for (auto& maps : state.longValues) {
            maps.usedPagesMap = pointers[w][p++];
            maps.freePagesMap = pointers[w][p++];
        }
        const std::string definition = tableDefinitionBytes(writer.layout(), state);
        const std::vector<Page> pages = tableDefinitionPages(definition, writer.definitionPages());
        for (std::size_t k = 0; k < pages.size(); ++k)
            file_.write(writer.definitionPages()[k], pages[k]);
    }

    // The page count has to be read after the last allocation. From here on just pages that
    // already exist are written, this one and the header, so the map covers the whole file.
    DataPageBuilder global(0);
    global.add(globalUsageMapRow(file_.pageCount()));
    file_.write(kGlobalMapPage, global.finish());
}

} // namespace kelvara::jetwriter
