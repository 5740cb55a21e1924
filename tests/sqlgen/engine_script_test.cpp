// The engine scripts on the real engines: every shared database's script
// loads with the engine's own client and its catalog holds what the
// reference schema (expected/*.json) says: tables, columns, types,
// nullability, keys, indexes and foreign keys with their rules; every view
// runs. The same for the builder's databases against their descriptions.
// On the staff database and relations.accdb the rules and keys act as in Jet.
#include "common/schema_builders.h"
#include "common/engine_dialect.h"
#include "common/engine_servers.h"
#include "common/jet_builder.h"
#include "common/temp_folder.h"
#include "common/testdata.h"
#include "selection/selection.h"
#include "schema/schema_reader.h"
#include "schema/snapshot_json.h"
#include "sqlgen/engine_script.h"
#include "sqlgen/sqlgen.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace kelvara;
using kelvara::testing::Engine;
using kelvara::testing::EngineDatabase;

// Loads a script with the engine's own command-line client.
void loadWithClient(EngineDatabase& db, const std::string& script)
{
    // The folder object lives until the function returns, so the script file is still there while
    // the client reads it.
    const kelvara::testing::TempFolder folder;
    const std::string path = folder.path() + "/script.sql";
    // The stream is a temporary, destroyed at the end of this statement; that flushes and closes
    // the file before the client opens it. Binary mode keeps the line ends as the generator wrote
    // them.
    std::ofstream(path, std::ios::binary) << script;
    const kelvara::testing::ClientRun run = db.runClient(path);
    // A failed ASSERT returns from this helper but not from its caller. Callers therefore test
    // HasFatalFailure right after the call and stop, as the catalog of a half-loaded script would
    // only add misleading failures.
    ASSERT_EQ(run.status, 0) << run.output;
}

// The engine's whole script of a made schema of these tables, all selected.
sqlgen::SqlScript scriptOfTables(Engine engine, const std::vector<schema::TableDef>& tables)
{
    schema::Snapshot snapshot;
    for (const schema::TableDef& t : tables) {
        // Each table goes into both lists: objects, which the selection is made from, and tables,
        // which hold the definition.
        snapshot.objects.push_back({t.name, schema::kTableTypeTable, 0});
        snapshot.tables.push_back(t);
    }
    return sqlgen::GenerateSqlScript(kelvara::testing::dialectOf(engine), snapshot, selection::selectionFromSnapshot(snapshot));
}

std::vector<std::vector<std::string>> rowsOf(EngineDatabase& db, const std::string& sql)
{
    const kelvara::testing::QueryResult result = db.query(sql);
    // A failed query is recorded as a failure with its SQL, but the function goes on and returns
    // whatever rows there are. Callers that index into a row do so inside a loop over the rows, or
    // check the size first, so an empty result does no harm to them.
    EXPECT_TRUE(result.ok()) << result.error << "\n" << sql;
    std::vector<std::vector<std::string>> rows;
    for (const kelvara::testing::TextRow& row : result.rows) {
        std::vector<std::string> values;
        // SQL NULL becomes the text NULL, so a comparison of plain strings can expect it. A column
        // that really holds the word NULL would look the same.
        for (const kelvara::testing::TextValue& v : row)
            values.push_back(v.value_or("NULL"));
        rows.push_back(std::move(values));
    }
    return rows;
}

std::string sqlString(const std::string& text)
{
    std::string literal = "'";
    for (const char c : text)
        literal += c == '\'' ? std::string("''") : std::string(1, c);
    return literal + "'";
}

// ---- The catalog, the same shape for every engine ----------------------------

struct Catalog {
    // table -> columns "name type NOT NULL|NULL", in order
    std::map<std::string, std::vector<std::string>> columns;
    std::map<std::string, std::string> primaryKeys; // table -> "a,b"
    // "table: [UNIQUE ]a,b DESC[ WHERE]" for every index but the primary key's
    std::multiset<std::string> indexes;
    // "table (a,b) -> parent (x,y) ON UPDATE r ON DELETE r"
    std::multiset<std::string> foreignKeys;
    // Filled by the three readers in name order. The expected catalog leaves it empty, and the
    // views are checked by their number and by running them.
    std::vector<std::string> views;
};

// Brings the engines' spellings of a foreign key rule to one wording. PostgreSQL's catalog gives
// one letter, the other two give words: c and CASCADE both end as CASCADE, n and SET NULL as SET
// NULL. Whatever is left falls through to NO ACTION, so RESTRICT and NO ACTION compare as equal.
std::string rule(std::string r)
{
    // The lambda takes an unsigned char because toupper is undefined for negative values other
    // than EOF, which a plain char can be.
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (r == "C" || r == "CASCADE")
        return "CASCADE";
    if (r == "N" || r == "SET NULL")
        return "SET NULL";
    return "NO ACTION"; // a, r, RESTRICT, NO ACTION: nothing happens
}

// Builds the common Catalog from PostgreSQL's system tables in four queries: columns, indexes with
// the primary keys among them, foreign keys, and views. The text client shows booleans as t and f,
// which is what the comparisons below test for.
Catalog readPostgres(EngineDatabase& db)
{
    Catalog c;
    // Relation kind r keeps ordinary tables, so a view's columns stay out. Positive attribute
    // numbers leave out the system columns, and a dropped column keeps its row in the catalog,
    // hence the test for it. Ordering by attnum gives the columns in table order, which the
    // comparison relies on.
    for (const auto& r : rowsOf(db, "SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull "
                                    "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                                    "WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'r' AND a.attnum > 0 "
                                    "AND NOT a.attisdropped ORDER BY c.relname, a.attnum"))
        c.columns[r[0]].push_back(r[1] + " " + r[2] + (r[3] == "t" ? " NOT NULL" : " NULL"));
    // An SQL expression that lists the columns of index i in key order, with DESC where it
    // applies. WITH ORDINALITY counts from 1 while indoption counts from 0, hence k.ord - 1; bit 1
    // of an option means descending. An index on F100 and then F102 descending reads as F100,F102
    // DESC.
    const std::string keyColumns =
        "array_to_string(array(SELECT a.attname || CASE WHEN i.indoption[k.ord - 1] & 1 = 1 THEN ' DESC' ELSE '' END "
        "FROM unnest(i.indkey) WITH ORDINALITY k(attnum, ord) JOIN pg_attribute a ON a.attrelid = t.oid AND "
        "a.attnum = k.attnum ORDER BY k.ord), ',')";
    // The values of a row are table, primary, unique, key columns and whether the index has a
    // predicate. A primary key is itself an index here, so it is sorted out by its flag and goes
    // to primaryKeys in place of indexes.
    for (const auto& r : rowsOf(db, "SELECT t.relname, i.indisprimary, i.indisunique, " + keyColumns +
                                        ", i.indpred IS NOT NULL FROM pg_index i JOIN pg_class t ON t.oid = i.indrelid "
                                        "WHERE t.relnamespace = 'public'::regnamespace")) {
        if (r[1] == "t")
            c.primaryKeys[r[0]] = r[3];
        else
            c.indexes.insert(r[0] + ": " + (r[2] == "t" ? "UNIQUE " : "") + r[3] + (r[4] == "t" ? " WHERE" : ""));
    }
    // Builds the column list of one side of a foreign key from its array of attribute numbers. The
    // child and the parent list are both put in array order, so the columns at the same place in
    // the two lists belong together.
    const auto columnsOf = [](const char* rel, const char* keys) {
        return std::string("array_to_string(array(SELECT a.attname FROM unnest(f.") + keys +
               ") WITH ORDINALITY k(attnum, ord) JOIN pg_attribute a ON a.attrelid = f." + rel +
               " AND a.attnum = k.attnum ORDER BY k.ord), ',')";
    };
    for (const auto& r : rowsOf(db, "SELECT f.conrelid::regclass::text, " + columnsOf("conrelid", "conkey") +
                                        ", f.confrelid::regclass::text, " + columnsOf("confrelid", "confkey") +
                                        ", f.confupdtype, f.confdeltype FROM pg_constraint f WHERE f.contype = 'f'")) {
        // regclass::text quotes a name that needs it; the catalog's own name is wanted.
        auto unquote = [](std::string s) {
            // Strips the outer quotes and then halves the doubled ones inside: "a""b" becomes a"b.
            // A name that came without quotes passes unchanged.
            if (s.size() >= 2 && s.front() == '"') {
                s = s.substr(1, s.size() - 2);
                // After one quote of a pair is erased the other stands at the found position, so
                // the search goes on one place further. Starting at the same place would pair the
                // quote that is to stay with the next one.
                for (auto at = s.find("\"\""); at != std::string::npos; at = s.find("\"\"", at + 1))
                    s.erase(at, 1);
            }
            return s;
        };
        c.foreignKeys.insert(unquote(r[0]) + " (" + r[1] + ") -> " + unquote(r[2]) + " (" + r[3] + ") ON UPDATE " +
                             rule(r[4]) + " ON DELETE " + rule(r[5]));
    }
    for (const auto& r : rowsOf(db, "SELECT viewname FROM pg_views WHERE schemaname = 'public' ORDER BY viewname"))
        c.views.push_back(r[0]);
    return c;
}

// Builds the common Catalog from information_schema, limited to the current database. The foreign
// keys have to be read before the indexes, because the index loop leaves out those that carry a
// foreign key's name.
Catalog readMaria(EngineDatabase& db)
{
    Catalog c;
    for (const auto& r : rowsOf(db, "SELECT c.TABLE_NAME, c.COLUMN_NAME, c.DATA_TYPE, c.COLUMN_TYPE, "
                                    "c.CHARACTER_MAXIMUM_LENGTH, c.NUMERIC_PRECISION, c.NUMERIC_SCALE, c.IS_NULLABLE "
                                    "FROM information_schema.COLUMNS c JOIN information_schema.TABLES t ON "
                                    "t.TABLE_SCHEMA = c.TABLE_SCHEMA AND t.TABLE_NAME = c.TABLE_NAME "
                                    "WHERE c.TABLE_SCHEMA = DATABASE() AND t.TABLE_TYPE = 'BASE TABLE' "
                                    "ORDER BY c.TABLE_NAME, c.ORDINAL_POSITION")) {
        // DATA_TYPE is the bare type name, so an int comes without a display width, and lengths
        // have to be put back from their own columns: varchar with 20 becomes varchar(20), decimal
        // with 19 and 4 becomes decimal(19,4). For tinyint the full COLUMN_TYPE is needed, as the
        // bare name does not tell a Yes/No column from an unsigned byte.
        std::string type = r[2];
        if (type == "varchar" || type == "char" || type == "varbinary")
            type += "(" + r[4] + ")";
        else if (type == "decimal")
            type += "(" + r[5] + "," + r[6] + ")";
        else if (type == "tinyint")
            type = r[3].find("unsigned") != std::string::npos ? "tinyint unsigned" : r[3]; // tinyint(1): BOOLEAN
        c.columns[r[0]].push_back(r[1] + " " + type + (r[7] == "NO" ? " NOT NULL" : " NULL"));
    }
    // The indexes a foreign key made for itself are named after it.
    std::set<std::string> foreignKeyNames;
    // One row per foreign key, with its column pairs joined into two lists in the same order. The
    // table name is part of the join and of the grouping, so keys of the same name on two tables
    // are not merged into one.
    for (const auto& r : rowsOf(db, "SELECT rc.TABLE_NAME, rc.CONSTRAINT_NAME, "
                                    "GROUP_CONCAT(k.COLUMN_NAME ORDER BY k.ORDINAL_POSITION SEPARATOR ','), "
                                    "rc.REFERENCED_TABLE_NAME, "
                                    "GROUP_CONCAT(k.REFERENCED_COLUMN_NAME ORDER BY k.ORDINAL_POSITION SEPARATOR ','), "
                                    "rc.UPDATE_RULE, rc.DELETE_RULE FROM information_schema.REFERENTIAL_CONSTRAINTS rc "
                                    "JOIN information_schema.KEY_COLUMN_USAGE k ON k.CONSTRAINT_SCHEMA = "
                                    "rc.CONSTRAINT_SCHEMA AND k.CONSTRAINT_NAME = rc.CONSTRAINT_NAME AND k.TABLE_NAME = "
                                    "rc.TABLE_NAME WHERE rc.CONSTRAINT_SCHEMA = DATABASE() "
                                    "GROUP BY rc.TABLE_NAME, rc.CONSTRAINT_NAME, rc.REFERENCED_TABLE_NAME, "
                                    "rc.UPDATE_RULE, rc.DELETE_RULE")) {
        // Index names are unique within a table and not across the database, so the table is part
        // of the entry. The line feed between the two keeps pairs such as a with bc and ab with c
        // apart.
        foreignKeyNames.insert(r[0] + "\n" + r[1]);
        c.foreignKeys.insert(r[0] + " (" + r[2] + ") -> " + r[3] + " (" + r[4] + ") ON UPDATE " + rule(r[5]) +
                             " ON DELETE " + rule(r[6]));
    }
    // STATISTICS has one row for each column of an index. The rows of an index agree on
    // NON_UNIQUE, and MIN merely picks that value for the group. Collation D marks a descending
    // column.
    for (const auto& r : rowsOf(db, "SELECT TABLE_NAME, INDEX_NAME, MIN(NON_UNIQUE), GROUP_CONCAT(CONCAT(COLUMN_NAME, "
                                    "IF(COLLATION = 'D', ' DESC', '')) ORDER BY SEQ_IN_INDEX SEPARATOR ',') "
                                    "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                                    "GROUP BY TABLE_NAME, INDEX_NAME")) {
        // The primary key's index has the fixed name PRIMARY here. No WHERE is ever added to the
        // text, since the engine has no partial indexes; expectedCatalog allows for that.
        if (r[1] == "PRIMARY")
            c.primaryKeys[r[0]] = r[3];
        else if (!foreignKeyNames.contains(r[0] + "\n" + r[1]))
            c.indexes.insert(r[0] + ": " + (r[2] == "0" ? "UNIQUE " : "") + r[3]);
    }
    for (const auto& r : rowsOf(db, "SELECT TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE() "
                                    "ORDER BY TABLE_NAME"))
        c.views.push_back(r[0]);
    return c;
}

Catalog readSqlite(EngineDatabase& db)
{
    Catalog c;
    // Leaves out SQLite's own tables, such as sqlite_sequence. An underscore is a wildcard in
    // LIKE, so it is escaped; otherwise a user table named sqliteXdata would be dropped as well.
    // The text is used as a subquery in the four statements that follow.
    const std::string tables = "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
    for (const auto& r : rowsOf(db, "SELECT m.name, p.name, p.type, p.\"notnull\", p.pk FROM (" + tables +
                                        ") m, pragma_table_info(m.name) p ORDER BY m.name, p.cid")) {
        c.columns[r[0]].push_back(r[1] + " " + r[2] + (r[3] == "1" ? " NOT NULL" : " NULL"));
    }
    // The pk value is 0 for a column outside the key and otherwise its place in the key, from 1.
    // Ordering by it gives the key's own column order, which may differ from the order in the
    // table.
    for (const auto& r : rowsOf(db, "SELECT m.name, p.name FROM (" + tables +
                                        ") m, pragma_table_info(m.name) p WHERE p.pk > 0 ORDER BY m.name, p.pk")) {
        // The first column of a table creates an empty entry and the later ones are appended to
        // it, so a table without a primary key gets no entry at all.
        std::string& key = c.primaryKeys[r[0]];
        key += (key.empty() ? "" : ",") + r[1];
    }
    for (const auto& r : rowsOf(db, "SELECT m.name, l.name, l.\"unique\", l.partial, l.origin FROM (" + tables +
                                        ") m, pragma_index_list(m.name) l")) {
        // Origin pk is the index SQLite made for a primary key, which the loop above has already
        // read from the table. That loop is needed because an INTEGER PRIMARY KEY is the rowid and
        // has no index to find here.
        if (r[4] == "pk")
            continue;
        std::string columns;
        // index_xinfo also lists the rowid that SQLite appends to an index; key = 1 keeps the real
        // key columns. This form is used, and not index_info, because it has the desc value.
        for (const auto& k : rowsOf(db, "SELECT name, \"desc\" FROM pragma_index_xinfo(" + sqlString(r[1]) +
                                            ") WHERE key = 1 ORDER BY seqno"))
            columns += (columns.empty() ? "" : ",") + k[0] + (k[1] == "1" ? " DESC" : "");
        c.indexes.insert(r[0] + ": " + (r[2] == "1" ? "UNIQUE " : "") + columns + (r[3] == "1" ? " WHERE" : ""));
    }
    // One row per column pair, in order; a key is the pairs of one id.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> keys;
    // A foreign key's id counts from 0 within its table, so the map below is keyed by table and id
    // together. Ordering by seq puts the column pairs in the order in which they are appended.
    for (const auto& r : rowsOf(db, "SELECT m.name, f.id, f.\"table\", f.\"from\", f.\"to\", f.on_update, f.on_delete "
                                    "FROM (" + tables + ") m, pragma_foreign_key_list(m.name) f ORDER BY m.name, f.id, f.seq")) {
        auto& key = keys[{r[0], r[1]}];
        // The first row of a key fills six places: child table, child columns, parent table,
        // parent columns, update rule, delete rule. The two column lists start empty and grow with
        // each row, so a key of two columns gives lists such as Code,Year on both sides.
        if (key.empty())
            key = {r[0], "", r[2], "", r[5], r[6]};
        key[1] += (key[1].empty() ? "" : ",") + r[3];
        key[3] += (key[3].empty() ? "" : ",") + r[4];
    }
    for (const auto& [id, k] : keys)
        c.foreignKeys.insert(k[0] + " (" + k[1] + ") -> " + k[2] + " (" + k[3] + ") ON UPDATE " + rule(k[4]) +
                             " ON DELETE " + rule(k[5]));
    for (const auto& r : rowsOf(db, "SELECT name FROM sqlite_schema WHERE type = 'view' ORDER BY name"))
        c.views.push_back(r[0]);
    return c;
}

Catalog readCatalog(EngineDatabase& db)
{
    // SQLite leaves the switch by break, so the function ends in a return whatever the engine is,
    // and there is no default that would hide an engine added to the enum from the compiler's
    // warning.
    switch (db.engine()) {
    case Engine::PostgreSQL: return readPostgres(db);
    case Engine::MariaDB: return readMaria(db);
    case Engine::SQLite: break;
    }
    return readSqlite(db);
}

// ---- What the reference schema says the catalog holds ------------------------

// The type each engine's catalog reports for a DAO type (Text size n,
// Decimal precision p and scale s put in).
std::string catalogType(Engine engine, int daoType, int size, int precision, int scale)
{
    // One row per DAO type with the wording of each engine's catalog. N stands for the size and
    // P,S for precision and scale; they are filled in below. The texts must match what the three
    // readers produce, letter for letter and in the same case.
    struct Row {
        int dao;
        const char* postgres;
        const char* maria;
        const char* sqlite;
    };
    static const Row rows[] = {
        {1, "boolean", "tinyint(1)", "BOOLEAN"},
        {2, "smallint", "tinyint unsigned", "INTEGER"},
        {3, "smallint", "smallint", "INTEGER"},
        {4, "integer", "int", "INTEGER"},
        {5, "numeric(19,4)", "decimal(19,4)", "DECIMAL(19,4)"},
        {6, "real", "float", "REAL"},
        {7, "double precision", "double", "REAL"},
        {8, "timestamp(3) without time zone", "datetime", "DATETIME"},
        {9, "bytea", "varbinary(N)", "BLOB"},
        {10, "character varying(N)", "varchar(N)", "VARCHAR(N)"},
        {11, "bytea", "longblob", "BLOB"},
        {12, "text", "longtext", "TEXT"},
        {15, "uuid", "char(36)", "CHAR(36)"},
        {20, "numeric(P,S)", "decimal(P,S)", "NUMERIC(P,S)"},
    };
    for (const Row& row : rows) {
        if (row.dao != daoType)
            continue;
        std::string type = engine == Engine::PostgreSQL ? row.postgres : engine == Engine::MariaDB ? row.maria : row.sqlite;
        // The first capital N is replaced only if the type contains (N): VARCHAR(N) with size 20
        // becomes VARCHAR(20), while NUMERIC(P,S) keeps its first letter. In the rows that do
        // contain (N), that N is also the first capital one.
        if (const auto n = type.find('N'); n != std::string::npos && type.find("(N)") != std::string::npos)
            type.replace(n, 1, std::to_string(size));
        // The placeholder with its brackets is five characters long. With precision 18 and scale
        // 4, decimal(P,S) becomes decimal(18,4).
        if (const auto p = type.find("(P,S)"); p != std::string::npos)
            type.replace(p, 5, "(" + std::to_string(precision) + "," + std::to_string(scale) + ")");
        return type;
    }
    // A DAO type outside the table gives an empty text. The expected column then differs from that
    // of a typed column in the catalog, so the test fails and does not pass over the type.
    return "";
}

// Turns the reference's field list into the form the readers give. The text +F100;-F102 becomes
// F100,F102 DESC with order and F100,F102 without it. The order is left out for primary keys and
// for matching a relation's columns, where the direction says nothing.
std::string indexColumnText(const QString& fields, bool withOrder)
{
    std::string columns;
    for (const QString& part : fields.split(';', Qt::SkipEmptyParts)) {
        const bool descending = part.startsWith('-');
        // A sign belongs to the list's notation and not to the name. A part without a sign is
        // taken whole and counts as ascending.
        const QString name = part.startsWith('+') || part.startsWith('-') ? part.mid(1) : part;
        if (!columns.empty())
            columns += ',';
        columns += name.toStdString();
        if (withOrder && descending)
            columns += " DESC";
    }
    return columns;
}

// Splits a comma list into a set, so that two lists can be compared without regard to order:
// Code,Year equals Year,Code. An empty list gives a set with one empty name, not an empty set.
std::set<std::string> columnSet(const std::string& list)
{
    std::set<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto comma = list.find(',', start);
        names.insert(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return names;
}

// Works out from the reference what the readers should find, with the rules by which Jet's schema
// is carried over to each engine. The snapshot adds precision, scale and the linked tables, and
// the script is consulted for one thing, which text columns MariaDB got as TEXT. Views stay empty
// in the result.
Catalog expectedCatalog(Engine engine, const QJsonObject& reference, const schema::Snapshot& snapshot,
                        const std::string& script)
{
    Catalog c;
    // Tables whose object has attribute bit 0x40000000 set. Their columns and indexes are expected
    // like those of other tables, but a relation that touches one of them is not expected as a
    // foreign key.
    std::set<std::string> linked;
    for (const auto& object : snapshot.objects)
        if (object.attributes & 0x40000000)
            linked.insert(object.name);
    std::map<std::string, QJsonObject> tables;
    for (const QJsonValue& t : reference["tables"].toArray()) {
        const QJsonObject table = t.toObject();
        // A table with an error in the reference is passed over before it enters the tables map.
        // It thus has no expected columns, and the relations that name it drop out below because
        // the map does not contain it.
        const std::string name = table["name"].toString().toStdString();
        if (table.contains("error"))
            continue;
        tables[name] = table;
        // Collected before the fields are gone through, because a column of the primary key is NOT
        // NULL in the engines even where the field itself is not marked as required.
        std::set<std::string> keyColumns;
        for (const QJsonValue& i : table["indexes"].toArray())
            if (i.toObject()["primary"].toBool()) {
                c.primaryKeys[name] = indexColumnText(i.toObject()["fields"].toString(), false);
                keyColumns = columnSet(c.primaryKeys[name]);
            }
        // The snapshot's definition is searched for each field by exact name. Only precision and
        // scale are taken from it, and they stay 0 for a field that it does not hold.
        const schema::TableDef& def = snapshot.tableDef(name);
        for (const QJsonValue& f : table["fields"].toArray()) {
            const QJsonObject field = f.toObject();
            const std::string fieldName = field["name"].toString().toStdString();
            const schema::Field* read = nullptr;
            for (const auto& candidate : def.fields)
                if (candidate.name == fieldName)
                    read = &candidate;
            std::string type = catalogType(engine, field["type"].toInt(), field["size"].toInt(),
                                           read ? read->precision : 0, read ? read->scale : 0);
            // InnoDB's row limits: the script says which text columns are TEXT.
            if (engine == Engine::MariaDB &&
                script.find("-- column `" + name + "`.`" + fieldName + "` is TEXT, not VARCHAR") != std::string::npos)
                type = "text";
            // Yes/No fields hold no Null in Jet, and their columns none either.
            const bool notNull = field["required"].toBool() || keyColumns.contains(fieldName) ||
                                 (field["attributes"].toInt() & 16) != 0 || field["type"].toInt() == schema::dbBoolean;
            // A column is expected as NOT NULL for any one of four reasons: the field is required,
            // it is in the primary key, its attribute bit 16 is set, or it is a Yes/No field. The
            // last one holds without the field being marked in any way.
            c.columns[name].push_back(fieldName + " " + type + (notNull ? " NOT NULL" : " NULL"));
        }
        // The primary key is already recorded, and an index marked foreign belongs to a relation,
        // so neither is expected among the indexes.
        for (const QJsonValue& i : table["indexes"].toArray()) {
            const QJsonObject index = i.toObject();
            if (index["primary"].toBool() || index["foreign"].toBool())
                continue;
            const bool unique = index["unique"].toBool();
            // An index that ignores Nulls becomes a partial one, shown by WHERE. A unique index
            // gets no WHERE, and in MariaDB no index does, because the engine has no partial
            // indexes. An ignoreNulls index on Code thus reads Orders: Code WHERE in PostgreSQL
            // and Orders: Code in MariaDB.
            const bool partial = !unique && index["ignoreNulls"].toBool() && engine != Engine::MariaDB;
            c.indexes.insert(name + ": " + (unique ? "UNIQUE " : "") + indexColumnText(index["fields"].toString(), true) +
                             (partial ? " WHERE" : ""));
        }
        // MySQL: an auto-increment column that leads no key gets one.
        if (engine == Engine::MariaDB)
            for (const QJsonValue& f : table["fields"].toArray())
                if ((f.toObject()["attributes"].toInt() & 16) && f.toObject()["type"].toInt() == 4 &&
                    c.primaryKeys[name].rfind(f.toObject()["name"].toString().toStdString(), 0) != 0)
                    c.indexes.insert(name + ": " + f.toObject()["name"].toString().toStdString());
    }
    for (const QJsonValue& r : reference["relations"].toArray()) {
        const QJsonObject relation = r.toObject();
        const std::string parent = relation["table"].toString().toStdString();
        const std::string child = relation["foreignTable"].toString().toStdString();
        // Bits of a relation: 2 means that it is not enforced and so gives no key, 256 is
        // cascading updates, 4096 cascading deletes and 8192 deletes that set Null. A value of
        // 4352 is 4096 + 256 and gives CASCADE for both rules; 0 gives NO ACTION for both.
        const int attributes = relation["attributes"].toInt();
        // Both ends must be tables with an entry in the map and neither may be linked. The lookup
        // with tables[parent] further down relies on this test, as operator[] would otherwise add
        // an empty table.
        if ((attributes & 2) || !tables.contains(parent) || !tables.contains(child) || linked.contains(parent) ||
            linked.contains(child))
            continue;
        std::string columns, parentColumns;
        for (const QJsonValue& p : relation["fields"].toArray()) {
            // Each pair is added to both lists in one step, so the child and parent columns stay
            // matched by position as they are in the readers' output.
            columns += (columns.empty() ? "" : ",") + p.toObject()["foreignName"].toString().toStdString();
            parentColumns += (parentColumns.empty() ? "" : ",") + p.toObject()["name"].toString().toStdString();
        }
        // Only a primary key or unique index of the parent can be referred to.
        bool uniqueKey = false;
        // The columns are compared as sets, because an index over Year and Code serves a relation
        // over Code and Year just as well. An index over more or fewer columns than the relation
        // names does not count.
        for (const QJsonValue& i : tables[parent]["indexes"].toArray()) {
            const QJsonObject index = i.toObject();
            if (index["unique"].toBool() && !index["foreign"].toBool() &&
                columnSet(indexColumnText(index["fields"].toString(), false)) == columnSet(parentColumns))
                uniqueKey = true;
        }
        if (!uniqueKey)
            continue;
        c.foreignKeys.insert(child + " (" + columns + ") -> " + parent + " (" + parentColumns + ") ON UPDATE " +
                             ((attributes & 256) ? "CASCADE" : "NO ACTION") + " ON DELETE " +
                             ((attributes & 4096) ? "CASCADE" : (attributes & 8192) ? "SET NULL" : "NO ACTION"));
    }
    return c;
}

// A file that does not open is recorded as a failure, but the function still returns: the empty
// text parses to an empty object, which expects a catalog with no tables.
QJsonObject readReference(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return QJsonDocument::fromJson(file.readAll()).object();
}

const Engine kEngines[] = {Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB};

class EngineScriptLoads : public ::testing::TestWithParam<std::tuple<const char*, Engine>> {};

// GoogleTest accepts only letters, digits and underscores in the name of a parameterized test, and
// file names such as staff.mdb contain a dot, so the text goes through testNameOf. The engine
// comes first, which lets a filter pick one engine by its prefix.
std::string caseName(const ::testing::TestParamInfo<std::tuple<const char*, Engine>>& info)
{
    return kelvara::testing::testNameOf(std::string(kelvara::testing::engineName(std::get<1>(info.param))) + "_" +
                                        std::get<0>(info.param));
}

// The script of the database at path loads into the engine, whose catalog
// then holds the reference schema, and every view it made runs.
void expectCatalogOfReference(EngineDatabase& db, Engine engine, const std::string& path, const QJsonObject& reference)
{
    // The same snapshot feeds the script and the expectation, while the reference comes from
    // outside. A table the reader lost would show as a difference between them.
    const schema::Snapshot snapshot = schema::readSnapshot(path);
    const auto script = sqlgen::GenerateSqlScript(dialectOf(engine), snapshot, selection::selectionFromSnapshot(snapshot));
    EXPECT_TRUE(script.unreadObjects.empty());
    // Jet texts such as a query's SQL have CR LF line ends; the script must have plain line feeds
    // throughout.
    EXPECT_EQ(script.text.find('\r'), std::string::npos);
    loadWithClient(db, script.text);
    if (::testing::Test::HasFatalFailure())
        return;

    const Catalog actual = readCatalog(db);
    const Catalog expected = expectedCatalog(engine, reference, snapshot, script.text);
    // Columns and primary keys are maps and compare in full, column order included. Indexes and
    // foreign keys are multisets of descriptions: their order and their engine names do not
    // matter, but two identical indexes on a table must be there twice.
    EXPECT_EQ(actual.columns, expected.columns);
    EXPECT_EQ(actual.primaryKeys, expected.primaryKeys);
    EXPECT_EQ(actual.indexes, expected.indexes);
    EXPECT_EQ(actual.foreignKeys, expected.foreignKeys);

    // Every CREATE VIEW made a view, and each runs.
    std::size_t created = 0;
    // The line feed in front makes the search count statements that begin a line, so the words
    // inside a comment line or in the middle of a statement are not counted as views.
    for (auto at = script.text.find("\nCREATE VIEW "); at != std::string::npos; at = script.text.find("\nCREATE VIEW ", at + 1))
        ++created;
    EXPECT_EQ(actual.views.size(), created);
    for (const std::string& view : actual.views) {
        // Creating a view does not prove that it can be read: SQLite, for one, resolves the tables
        // and columns of a view when it is used. The name is quoted in the engine's way, as a
        // query's name may contain spaces.
        const kelvara::testing::QueryResult run = db.query("SELECT * FROM " + sqlgen::QuoteSqlName(dialectOf(engine), view));
        EXPECT_TRUE(run.ok()) << view << ": " << run.error;
    }
}

TEST_P(EngineScriptLoads, CatalogHoldsTheReferenceSchemaAndEveryViewRuns)
{
    const auto [fileName, engine] = GetParam();
    KW_TESTDATA_GTEST(path, fileName);
    KW_TESTDATA_GTEST(referencePath, std::string("expected/") + fileName + ".json");
    KW_ENGINE_DATABASE_GTEST(db, engine);
    expectCatalogOfReference(db, engine, path, readReference(referencePath));
}

// Combine gives the cross product, so each shared database is tested on each of the three engines
// as a case of its own.
INSTANTIATE_TEST_SUITE_P(SharedDatabases, EngineScriptLoads,
                         ::testing::Combine(::testing::ValuesIn(kelvara::testing::kSharedDatabases), ::testing::ValuesIn(kEngines)), caseName);

// The databases the builder writes, with their descriptions as the reference.
struct BuiltCase {
    const char* name;
    // A function and not a finished description, so the description is built when a test runs and
    // not while the program's static objects are set up.
    kelvara::testing::JetDescription (*description)();
};

// Adds the queries to the staff tables, so that the check on views has something to count and run.
kelvara::testing::JetDescription staffWithQueries()
{
    kelvara::testing::JetDescription staff = kelvara::testing::staffDatabase();
    staff.queries = kelvara::testing::staffQueries();
    return staff;
}

// The lambda captures nothing and so converts to the plain function pointer of BuiltCase; it is
// there to bind the argument 10.
const BuiltCase kBuiltDatabases[] = {
    {"staff", staffWithQueries},
    {"values", kelvara::testing::valuesDatabase},
    {"readings", [] { return kelvara::testing::readingsDatabase(10); }},
};

class BuiltScriptLoads : public ::testing::TestWithParam<std::tuple<BuiltCase, Engine>> {};

TEST_P(BuiltScriptLoads, CatalogHoldsTheDescribedSchemaAndEveryViewRuns)
{
    const auto [built, engine] = GetParam();
    const kelvara::testing::JetDescription description = built.description();
    // The description goes two ways from here. This object writes it out as a database file that
    // the reader under test has to read, and further down it is turned into the reference
    // directly, without that reader.
    const kelvara::testing::BuiltDatabase path(description);
    KW_ENGINE_DATABASE_GTEST(db, engine);
    // Only tables and relations are filled, because those are the two parts of the reference that
    // expectedCatalog reads. The trip through JSON gives them the same form as the expected files.
    schema::Snapshot described;
    described.tables = kelvara::testing::jetDatabaseOf(description).tables;
    described.relations = description.relations;
    const QByteArray reference = QByteArray::fromStdString(schema::snapshotToJson(described));
    expectCatalogOfReference(db, engine, path, QJsonDocument::fromJson(reference).object());
}

INSTANTIATE_TEST_SUITE_P(BuiltDatabases, BuiltScriptLoads,
                         ::testing::Combine(::testing::ValuesIn(kBuiltDatabases), ::testing::ValuesIn(kEngines)),
                         [](const ::testing::TestParamInfo<std::tuple<BuiltCase, Engine>>& info) {
                             // A naming function of its own, because the first parameter is a
                             // BuiltCase here and caseName takes the file name as text.
                             return std::string(kelvara::testing::engineName(std::get<1>(info.param))) + "_" +
                                    std::get<0>(info.param).name;
                         });

// ---- The rules and keys at work ------------------------------------------------

// A statement in the engine's quoting: names written as [Name] become the
// engine's quoted names.
std::string inEngine(Engine engine, std::string sql)
{
    // MariaDB quotes names with backticks, the other two engines with double quotes. Each bracket
    // in the statement is replaced, also one inside a string value, so the test statements must
    // use brackets for names alone.
    const char quote = engine == Engine::MariaDB ? '`' : '"';
    std::replace(sql.begin(), sql.end(), '[', quote);
    std::replace(sql.begin(), sql.end(), ']', quote);
    return sql;
}

class RelationsBehave : public ::testing::TestWithParam<std::tuple<const char*, Engine>> {
protected:
    // Returns the engine's error text, which is empty on success. In the test, a comparison with
    // "" for equality means that the statement must work, and one for inequality that the engine
    // must refuse it.
    std::string run(EngineDatabase& db, const std::string& sql) { return db.exec(inEngine(db.engine(), sql)); }
    // Gives the single value of a query. Any other shape gives a text that matches no expected
    // value, so the comparison fails with a readable message and no row is read out of range.
    std::string one(EngineDatabase& db, const std::string& sql)
    {
        const auto rows = rowsOf(db, inEngine(db.engine(), sql));
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "(not one value)";
    }
};

// staff.mdb: the builder's staffDatabase (the design of relations.mdb), written
// here; relations.accdb: Access's file, for the cascade to null that only an
// ACE file holds.
TEST_P(RelationsBehave, RulesDefaultsAndKeysActAsInJet)
{
    const auto [fileName, engine] = GetParam();
    // Declared outside the branch so that the built database lives until the end of the test; the
    // path is used after the branch has ended.
    std::optional<kelvara::testing::BuiltDatabase> staff;
    std::string path;
    if (std::string(fileName) == "staff.mdb") {
        staff.emplace(kelvara::testing::staffDatabase(), fileName);
        path = staff->path;
    } else {
        KW_TESTDATA_GTEST(shared, fileName);
        path = shared;
    }
    KW_ENGINE_DATABASE_GTEST(db, engine);
    const schema::Snapshot snapshot = schema::readSnapshot(path);
    const selection::SelectionState selection = selection::selectionFromSnapshot(snapshot);
    // The script object is kept, and not just its text, because identityPositions is needed near
    // the end of the test.
    const sqlgen::EngineScript script(dialectOf(engine), snapshot, selection);
    loadWithClient(db, script.wholeScript());
    if (HasFatalFailure())
        return;
    // SQLite enforces foreign keys only on a connection that asks for it, and the default is
    // normally off. Without this line the inserts that must be refused would go in, and no delete
    // would cascade.
    if (engine == Engine::SQLite) {
        ASSERT_EQ(db.exec("PRAGMA foreign_keys = ON"), "");
    }

    ASSERT_EQ(run(db, "INSERT INTO [Departments] ([Name]) VALUES ('Sales')"), "");
    // The counter's value is read back and not assumed, and the rows below are tied to it.
    const std::string dept = one(db, "SELECT [DeptID] FROM [Departments] WHERE [Name] = 'Sales'");
    EXPECT_NE(run(db, "INSERT INTO [Departments] ([Name]) VALUES ('')"), "") << "AllowZeroLength off";

    // Salary: >=0 And <1000000.
    EXPECT_NE(run(db, "INSERT INTO [Employees] ([DeptID], [Salary]) VALUES (" + dept + ", -1)"), "");
    EXPECT_NE(run(db, "INSERT INTO [Employees] ([DeptID], [Salary]) VALUES (" + dept + ", 1000000)"), "");
    EXPECT_EQ(run(db, "INSERT INTO [Employees] ([DeptID], [Salary]) VALUES (" + dept + ", 999999.99)"), "");

    // Only the required fields (there are none): Yes and today's date.
    ASSERT_EQ(run(db, engine == Engine::MariaDB ? "INSERT INTO [Employees] () VALUES ()"
                                                : "INSERT INTO [Employees] DEFAULT VALUES"), "");
    // Ids grow, so the highest one is that of the row just added. It is looked up because a
    // refused insert can use up a number, and the ids then have gaps.
    const std::string newest = "(SELECT MAX([EmpID]) FROM [Employees])";
    const std::string active = one(db, "SELECT [Active] FROM [Employees] WHERE [EmpID] = " + newest);
    EXPECT_EQ(active, engine == Engine::PostgreSQL ? "t" : "1");
    // SQLite's CURRENT_DATE is the UTC date, so the local date is asked for explicitly. Around
    // midnight UTC the two can differ by a day.
    const std::string today = one(db, engine == Engine::SQLite ? "SELECT date('now', 'localtime')" : "SELECT CURRENT_DATE");
    // The default is a date without a time, so the time part must be zero. MariaDB shows three
    // decimals of the seconds, the other two engines none.
    EXPECT_EQ(one(db, "SELECT [Hired] FROM [Employees] WHERE [EmpID] = " + newest), today + (engine == Engine::MariaDB ? " 00:00:00.000" : " 00:00:00"));

    // A department that isn't there.
    EXPECT_NE(run(db, "INSERT INTO [Employees] ([DeptID]) VALUES (987654)"), "");

    // Deleting a project deletes its assignments (two-column key).
    const std::string emp = one(db, "SELECT MIN([EmpID]) FROM [Employees]");
    ASSERT_EQ(run(db, "INSERT INTO [Projects] ([Code], [Year], [Title]) VALUES ('P1', 2024, 'Roof')"), "");
    ASSERT_EQ(run(db, "INSERT INTO [Assignments] ([EmpID], [Code], [Year]) VALUES (" + emp + ", 'P1', 2024)"), "");
    // Project P1 exists, but for 2024. The refusal shows that the foreign key compares both
    // columns and not the code alone.
    EXPECT_NE(run(db, "INSERT INTO [Assignments] ([EmpID], [Code], [Year]) VALUES (" + emp + ", 'P1', 2023)"), "");
    ASSERT_EQ(run(db, "DELETE FROM [Projects] WHERE [Code] = 'P1'"), "");
    EXPECT_EQ(one(db, "SELECT COUNT(*) FROM [Assignments] WHERE [Code] = 'P1'"), "0");

    // Employees 1-n Notes: cascade to null in the .accdb, not enforced in the .mdb.
    ASSERT_EQ(run(db, "INSERT INTO [Notes] ([EmpID], [Body]) VALUES (" + emp + ", 'call back')"), "");
    ASSERT_EQ(run(db, "DELETE FROM [Employees] WHERE [EmpID] = " + emp), "");
    // The note must outlive its employee in both databases. Where the relation cascades to null
    // its EmpID is now NULL; where it is not enforced the old id stays, although no employee has
    // it any more.
    EXPECT_EQ(one(db, "SELECT [EmpID] FROM [Notes] WHERE [Body] = 'call back'"),
              std::string(fileName) == "relations.accdb" ? "NULL" : emp);

    // Rows loaded with their ids, then the counter moved past them.
    ASSERT_EQ(run(db, "INSERT INTO [Departments] ([DeptID], [Name]) VALUES (41, 'Loaded')"), "");
    ASSERT_EQ(db.exec(script.identityPositions()), "");
    ASSERT_EQ(run(db, "INSERT INTO [Departments] ([Name]) VALUES ('Next')"), "");
    EXPECT_EQ(one(db, "SELECT [DeptID] FROM [Departments] WHERE [Name] = 'Next'"), "42");
}

const char* const kRelationDatabases[] = {"staff.mdb", "relations.accdb"};
INSTANTIATE_TEST_SUITE_P(RelationsDatabases, RelationsBehave,
                         ::testing::Combine(::testing::ValuesIn(kRelationDatabases), ::testing::ValuesIn(kEngines)),
                         caseName);

} // namespace

namespace {

// ---- Rules on a schema made for them -------------------------------------------

// Names that collide once built from table and index, or pass the engine's
// length; columns without a type; a relation to a table left out.
schema::Snapshot rulesSchema()
{
    schema::Snapshot s;
    // Adds a table to both lists. The name is copied into objects first and moved into tables
    // afterwards; in the other order objects would get a moved-from name.
    auto table = [&](std::string name, std::vector<schema::Field> fields, std::vector<schema::Index> indexes) {
        s.objects.push_back({name, schema::kTableTypeTable, 0});
        s.tables.push_back({std::move(name), std::move(fields), std::move(indexes), ""});
    };
    // With its final digit a table name has 61 characters. Joined with an underscore and ByName it
    // makes 61 + 1 + 6 = 68, more than PostgreSQL's 63 bytes, so the two index names must be
    // shortened and still differ.
    const std::string longName(60, 'L');
    const std::vector<schema::Field> idName = {kelvara::testing::field("ID", schema::dbLong, 4, schema::dbAutoIncrField),
                                               kelvara::testing::field("Name", schema::dbText, 20)};
    for (const char* end : {"1", "2"})
        table(longName + end, idName, {kelvara::testing::index("PrimaryKey", "+ID", kelvara::testing::kPrimaryKey), kelvara::testing::index("ByName", "+Name")});
    const std::vector<schema::Field> idA = {kelvara::testing::field("ID", schema::dbLong, 4), kelvara::testing::field("A", schema::dbLong, 4)};
    // Index X_Y of table T and index Y of table T_X both come out as T_X_Y when table and index
    // are joined, so the second one needs a number.
    table("T", idA, {kelvara::testing::index("PrimaryKey", "+ID", kelvara::testing::kPrimaryKey), kelvara::testing::index("X_Y", "+A")});
    table("T_X", idA, {kelvara::testing::index("Y", "+A")});
    // Has no index of its own; its name is what the primary key of T would be called. Tables and
    // indexes share one namespace in PostgreSQL, so the key has to give way.
    table("T_PrimaryKey", idA, {});
    // These two give c_D_e and C_d_E, which differ in case alone. That is a clash for SQLite and
    // none for PostgreSQL, where quoted names keep their case.
    table("c", idA, {kelvara::testing::index("D_e", "+A")});
    table("C_d", idA, {kelvara::testing::index("E", "-A")});
    // An omega takes two bytes in UTF-8, so here the length in bytes and the length in characters
    // differ, and a cut at a byte limit could fall inside a character.
    table("ΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩΩ", idA, {kelvara::testing::index("Ωmega index", "+A")});
    // Types 101, 109 and 0 have no column type in the engines. ID is there so that the table still
    // has something to be made of, and ByFiles depends on a column that is left out.
    table("Att", {kelvara::testing::field("ID", schema::dbLong, 4), kelvara::testing::field("Files", 101), kelvara::testing::field("Tags", 109), kelvara::testing::field("Odd", 0)},
          {kelvara::testing::index("PrimaryKey", "+ID", kelvara::testing::kPrimaryKey), kelvara::testing::index("ByFiles", "+Files")});
    table("Gone", idA, {kelvara::testing::index("PrimaryKey", "+ID", kelvara::testing::kPrimaryKey)});
    // The order is name, parent table, child table, pairs of parent and child column, attributes.
    // Rel therefore makes column A of T_X refer to ID of T, and attributes of 0 ask for no
    // cascade.
    s.relations.push_back({"Rel", "T", "T_X", {{"ID", "A"}}, 0});
    s.relations.push_back({"ToGone", "Gone", "T_X", {{"ID", "ID"}}, 0});
    std::sort(s.objects.begin(), s.objects.end(),
              [](const auto& a, const auto& b) { return schema::objectNameLess(a.name, b.name); });
    return s;
}

class EngineRules : public ::testing::TestWithParam<Engine> {};

TEST_P(EngineRules, NamesFitAndStayApartAndWhatHasNoTypeIsAComment)
{
    const Engine engine = GetParam();
    KW_ENGINE_DATABASE_GTEST(db, engine);
    const schema::Snapshot snapshot = rulesSchema();
    selection::SelectionState selection = selection::selectionFromSnapshot(snapshot);
    // Gone stays in the snapshot but is not selected, so the relation ToGone has a parent that the
    // script does not create.
    for (auto& entry : selection.entries)
        entry.selected = entry.name != "Gone";

    const sqlgen::EngineScript script(dialectOf(engine), snapshot, selection);
    const std::string text = script.wholeScript();
    // A second script from the same input must be identical. The numbers given to clashing names
    // depend on the order of the work, so an unstable order would show here.
    EXPECT_EQ(sqlgen::EngineScript(dialectOf(engine), snapshot, selection).wholeScript(), text) << "the same every time";
    loadWithClient(db, text);
    if (HasFatalFailure())
        return;

    // Every index is there, under a name within the engine's length.
    const Catalog catalog = readCatalog(db);
    // The seven are ByName on both long-named tables, X_Y, Y, D_e, E and the omega index. Primary
    // keys are counted elsewhere, and ByFiles went with its column.
    EXPECT_EQ(catalog.indexes.size(), 7u) << text;
    std::vector<std::string> names;
    // The names are read separately because Catalog describes an index by its columns and not by
    // its name. PostgreSQL's list includes the indexes behind primary keys; SQLite's leaves out
    // automatic indexes, which have no SQL text.
    switch (engine) {
    case Engine::PostgreSQL:
        for (const auto& r : rowsOf(db, "SELECT relname FROM pg_class WHERE relkind = 'i' AND "
                                        "relnamespace = 'public'::regnamespace ORDER BY relname"))
            names.push_back(r[0]);
        break;
    case Engine::MariaDB:
        for (const auto& r : rowsOf(db, "SELECT DISTINCT INDEX_NAME FROM information_schema.STATISTICS WHERE "
                                        "TABLE_SCHEMA = DATABASE() ORDER BY INDEX_NAME"))
            names.push_back(r[0]);
        break;
    case Engine::SQLite:
        for (const auto& r : rowsOf(db, "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"))
            names.push_back(r[0]);
        break;
    }
    // The limits are measured in different units. A std::string's size is in bytes, which suits
    // PostgreSQL, while QString counts UTF-16 units, which equal characters for the names used
    // here. SQLite's 1000 is just a generous ceiling.
    for (const std::string& name : names) // PostgreSQL: 63 bytes; MySQL: 64 characters
        EXPECT_LE(engine == Engine::MariaDB ? QString::fromStdString(name).size() : qsizetype(name.size()),
                  engine == Engine::PostgreSQL ? 63 : engine == Engine::MariaDB ? 64 : 1000)
            << name;
    auto has = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    if (engine == Engine::MariaDB) {
        // Per table: the index's own name.
        for (const char* name : {"ByName", "X_Y", "Y", "D_e", "E", "Ωmega index"})
            EXPECT_TRUE(has(name)) << name;
    } else {
        // Per database: Table_Index, numbered when taken (a table's name
        // counts; SQLite compares without case).
        for (const char* name : {"T_X_Y", "T_X_Y_2", "c_D_e"})
            EXPECT_TRUE(has(name)) << name;
        // SQLite compares C_d_E with the c_D_e made before it as the same name, so it gets the
        // number; for PostgreSQL they are two names.
        EXPECT_TRUE(has(engine == Engine::SQLite ? "C_d_E_2" : "C_d_E"));
        // The name T_PrimaryKey is already a table's, so the key of table T gets a number. Only
        // PostgreSQL is asked, since its list includes the indexes of primary keys.
        if (engine == Engine::PostgreSQL) {
            EXPECT_TRUE(has("T_PrimaryKey_2"));
        }
    }

    // Att keeps its key; the three columns without a type are comments.
    EXPECT_EQ(catalog.columns.at("Att").size(), 1u);
    for (const char* column : {"Files", "Tags", "Odd"})
        EXPECT_NE(text.find("-- column " + sqlgen::QuoteSqlName(dialectOf(engine), "Att") + "." +
                            sqlgen::QuoteSqlName(dialectOf(engine), column) + " left out"),
                  std::string::npos)
            << column;
    // An index cannot be made once its column is gone, so ByFiles must still be mentioned in the
    // script by name.
    EXPECT_NE(text.find("index " + sqlgen::QuoteSqlName(dialectOf(engine), "ByFiles")), std::string::npos);

    // Rel is a key; ToGone names a table that is left out.
    EXPECT_EQ(catalog.foreignKeys, (std::multiset<std::string>{"T_X (A) -> T (ID) ON UPDATE NO ACTION ON DELETE NO ACTION"}));
    EXPECT_NE(text.find("-- relation " + sqlgen::QuoteSqlName(dialectOf(engine), "ToGone")), std::string::npos);
}

TEST_P(EngineRules, ConstraintsLeftOutOnRequestAreCommentsAndStayListed)
{
    const Engine engine = GetParam();
    KW_ENGINE_DATABASE_GTEST(db, engine);
    const schema::Snapshot snapshot = rulesSchema();
    // Gone is selected here, in contrast to the test before, so ToGone is a real constraint as
    // well and counts among the four.
    const selection::SelectionState selection = selection::selectionFromSnapshot(snapshot);
    // One plan, rendered three times: no rendering changes what the next gets.
    const sqlgen::EngineScriptPlan plan(dialectOf(engine), snapshot, selection);
    std::vector<std::string> names;
    for (const auto& c : plan.constraints())
        names.push_back(c.name);
    ASSERT_EQ(names.size(), 4u); // Rel, ToGone and the two Name columns' CHECK (x <> '')
    // Naming each constraint of the plan leaves them all out. They must stay in the list that
    // constraints() gives, marked as left out, so that a caller can still show them.
    const sqlgen::EngineScript bare(plan, {names});
    for (const auto& c : bare.constraints())
        EXPECT_TRUE(c.leftOut) << c.name;
    // The single switch must give the same text as the complete list of names. The comparison
    // after it renders the same plan without options and expects the ordinary script, which fails
    // if an earlier rendering had altered the plan.
    EXPECT_EQ(sqlgen::EngineScript(plan, {.leaveOutEveryConstraint = true}).wholeScript(), bare.wholeScript());
    EXPECT_EQ(sqlgen::EngineScript(plan).wholeScript(),
              sqlgen::EngineScript(dialectOf(engine), snapshot, selection).wholeScript());
    loadWithClient(db, bare.wholeScript());
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(readCatalog(db).foreignKeys.empty());
    // The empty Name would be refused by the CHECK (x <> '') if it had been made, so the success
    // of this insert shows that the constraint is really absent and not merely commented on.
    EXPECT_EQ(db.exec(inEngine(engine, "INSERT INTO [" + std::string(60, 'L') + "1] ([ID], [Name]) VALUES (1, '')")), "");
    for (const auto& c : bare.constraints())
        EXPECT_NE(bare.wholeScript().find(sqlgen::QuoteSqlName(dialectOf(engine), c.name) + " left out on request"),
                  std::string::npos)
            << c.name;
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineRules, ::testing::ValuesIn(kEngines),
                         [](const ::testing::TestParamInfo<Engine>& info) { return kelvara::testing::engineName(info.param); });

} // namespace

namespace {

// A Yes/No field holds no Null in Jet: a row added without it gets No, with
// or without a default of its own, and a Null is refused.
TEST_P(EngineRules, YesNoFieldsTakeNoNull)
{
    const Engine engine = GetParam();
    KW_ENGINE_DATABASE_GTEST(db, engine);
    // Plain has no default of its own and Set has Yes, so the two columns show both the implied No
    // and a given default.
    schema::TableDef t = kelvara::testing::table("Flags", {kelvara::testing::field("ID", schema::dbLong, 4),
                                                           kelvara::testing::field("Plain", schema::dbBoolean, 1),
                                                           kelvara::testing::field("Set", schema::dbBoolean, 1, 0, {.defaultValue = "Yes"})});
    loadWithClient(db, scriptOfTables(engine, {t}).text);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(db.exec(inEngine(engine, "INSERT INTO [Flags] ([ID]) VALUES (1)")), "");
    // PostgreSQL prints a boolean as f or t; the other two engines store a number and print 0 or
    // 1.
    const std::string no = engine == Engine::PostgreSQL ? "f" : "0";
    const std::string yes = engine == Engine::PostgreSQL ? "t" : "1";
    const kelvara::testing::QueryResult flags = db.query(inEngine(engine, "SELECT [Plain], [Set] FROM [Flags]"));
    ASSERT_TRUE(flags.ok()) << flags.error;
    EXPECT_EQ(flags.rows, (std::vector<kelvara::testing::TextRow>{{std::optional(no), std::optional(yes)}}));
    EXPECT_NE(db.exec(inEngine(engine, "INSERT INTO [Flags] ([ID], [Plain]) VALUES (2, NULL)")), "");
}

// A primary key the user left out is made by no engine, as any other
// index: a composite one, and one on a counter (which then is no rowid or
// keyed counter of its own).
TEST_P(EngineRules, APrimaryKeyLeftOutIsNotMade)
{
    const Engine engine = GetParam();
    KW_ENGINE_DATABASE_GTEST(db, engine);
    using kelvara::testing::field;
    using kelvara::testing::index;
    schema::Snapshot snapshot;
    // Two kinds of key are tried: one over two columns with a further index beside it, and one on
    // a counter, for which an engine may want a key in the column's own definition.
    snapshot.tables.push_back(kelvara::testing::table(
        "Order Details", {field("OrderID", schema::dbLong, 4), field("ProductID", schema::dbLong, 4)},
        {index("PrimaryKey", "+OrderID;+ProductID", kelvara::testing::kPrimaryKey), index("ByProduct", "+ProductID")}));
    snapshot.tables.push_back(kelvara::testing::table("Parts", {field("ID", schema::dbLong, 4, schema::dbAutoIncrField)},
                                                      {index("PrimaryKey", "+ID", kelvara::testing::kPrimaryKey)}));
    for (const auto& t : snapshot.tables)
        snapshot.objects.push_back({t.name, schema::kTableTypeTable, 0});
    selection::Exclusions exclusions;
    // An exclusion is written as table, dot, index name; the space in the table name is no
    // obstacle.
    exclusions.indexes = {"Order Details.PrimaryKey", "Parts.PrimaryKey"};
    const std::string text =
        sqlgen::GenerateSqlScript(dialectOf(engine), snapshot, selection::selectionFromSnapshot(snapshot, exclusions)).text;
    loadWithClient(db, text);
    if (HasFatalFailure())
        return;
    const Catalog catalog = readCatalog(db);
    EXPECT_TRUE(catalog.primaryKeys.empty()) << text;
    // The index beside the key was not excluded and must be there once, which shows that the
    // exclusion took nothing else along.
    EXPECT_EQ(catalog.indexes.count("Order Details: ProductID"), 1u) << text;
    // The same pair of values goes in twice. A primary key or a unique index over the two columns
    // would refuse the second row, so this tests the absence by its effect and not just in the
    // catalog.
    for (int copy = 0; copy < 2; ++copy)
        EXPECT_EQ(db.exec(inEngine(engine, "INSERT INTO [Order Details] ([OrderID], [ProductID]) VALUES (1, 2)")), "");
}

// SQLite's CHECK knows only the UTC clock, Jet's rule and the default the
// local one: east of UTC a row taking Now() would break "<=Now()". The rule
// is left out, with its reason.
TEST(EngineScriptSqlite, AClockRuleIsLeftOutAndARowTakingTheClockDefaultLoadsEastOfUtc)
{
    const char* before = std::getenv("TZ");
    // The value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid after the environment changes. Afterwards the pointer itself only serves to tell an
    // unset variable from an empty one.
    const std::string saved = before ? before : "";
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    {
        KW_ENGINE_DATABASE_GTEST(db, Engine::SQLite);
        schema::Snapshot snapshot;
        schema::TableDef t = kelvara::testing::table(
            "People", {kelvara::testing::field("ID", schema::dbLong, 4),
                       kelvara::testing::field("Born", schema::dbDate, 8, 0, {.defaultValue = "Now()", .validationRule = "<=Now()"}),
                       kelvara::testing::field("Met", schema::dbDate, 8, 0, {.validationRule = ">=Date()"})});
        snapshot.objects.push_back({t.name, schema::kTableTypeTable, 0});
        snapshot.tables.push_back(t);
        const std::string text =
            sqlgen::GenerateSqlScript(sqlgen::SqlDialect::SQLite, snapshot, selection::selectionFromSnapshot(snapshot)).text;
        loadWithClient(db, text);
        // The test does not return on a failed load as the others do: the lines at its end have to
        // put the time zone back, or later tests in the same process would run on Tokyo time.
        if (!HasFatalFailure()) {
            // Born is not given and so takes its default, the local time, which in Tokyo is nine
            // hours ahead of UTC. A CHECK against SQLite's UTC clock would call that a future time
            // and refuse the row.
            EXPECT_EQ(db.exec("INSERT INTO \"People\" (\"ID\", \"Met\") VALUES (1, datetime('now', 'localtime'))"), "")
                << text;
            // A rule that is left out has to say why, and the reason names the function used:
            // Now() for Born, Date() for Met.
            for (const char* reason : {"Now() in a CHECK: SQLite has only the UTC clock there, and Jet compares with local time",
                                       "Date() in a CHECK: SQLite has only the UTC clock there, and Jet compares with local time"})
                EXPECT_NE(text.find(reason), std::string::npos) << text;
        }
    }
    if (before)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// 100 Text(255) columns pass InnoDB's row limits; an index on a Memo and a
// unique index on four Text(255) columns pass its key length.
TEST_P(EngineRules, LongRowsAndLongKeysLoad)
{
    const Engine engine = GetParam();
    KW_ENGINE_DATABASE_GTEST(db, engine);
    schema::Snapshot snapshot;
    schema::TableDef wide = kelvara::testing::table("Wide Text", {kelvara::testing::field("ID", schema::dbLong, 4, schema::dbAutoIncrField)});
    std::string columns, values;
    for (int i = 0; i < 100; ++i) {
        // The names run from F100 to F199. Starting at 100 keeps them at the same length, so no
        // name is the beginning of another one.
        const std::string name = 'F' + std::to_string(100 + i);
        wide.fields.push_back(kelvara::testing::field(name, schema::dbText, 255));
        // A text field without this setting gets a CHECK against the empty string, as the Name
        // columns of rulesSchema do; here the columns should carry nothing but their length.
        wide.fields.back().allowZeroLength = true;
        columns += ", [" + name + "]";
        // Each value fills its column to the full 255 characters, with a letter that depends on
        // the column: F100 holds a, F125 holds z, and F126 starts again with a.
        values += ", '" + std::string(255, static_cast<char>('a' + i % 26)) + "'";
    }
    wide.fields.push_back(kelvara::testing::field("Notes", schema::dbMemo));
    wide.indexes = {kelvara::testing::index("PrimaryKey", "+ID", kelvara::testing::kPrimaryKey), kelvara::testing::index("ByNotes", "+Notes"),
                    kelvara::testing::index("Four", "+F100;+F101;-F102;+F103")};
    // Makes the index Four unique, the last one in the list. At four bytes a character its columns
    // come to 4 x 255 x 4 = 4080 bytes, above the 3072 that InnoDB allows for a key.
    wide.indexes.back().unique = true;
    snapshot.objects.push_back({wide.name, schema::kTableTypeTable, 0});
    snapshot.tables.push_back(wide);

    const std::string text = sqlgen::GenerateSqlScript(dialectOf(engine), snapshot, selection::selectionFromSnapshot(snapshot)).text;
    loadWithClient(db, text);
    if (HasFatalFailure())
        return;
    const Catalog catalog = readCatalog(db);
    // ByNotes and Four must both exist in some form; the primary key is not among the indexes.
    EXPECT_EQ(catalog.indexes.size(), 2u) << text;
    // Creating the table is not enough, as a row can still be too large when it is stored. This
    // one has 100 x 255 = 25500 characters in its text columns and another 5000 in the memo.
    EXPECT_EQ(db.exec(inEngine(engine, "INSERT INTO [Wide Text] ([Notes]" + columns + ") VALUES ('" +
                                           std::string(5000, 'n') + "'" + values + ")")),
              "");
    if (engine == Engine::MariaDB) {
        // The key columns keep VARCHAR; some others became TEXT, each said so.
        std::size_t asText = 0;
        // The spaces around the word matter: Notes is a longtext column from the start and must
        // not be counted as one that was changed to TEXT.
        for (const std::string& column : catalog.columns.at("Wide Text"))
            asText += column.find(" text ") != std::string::npos;
        EXPECT_GT(asText, 0u);
        // Each changed column needs one note in the script, so the number of notes must equal the
        // number of text columns found in the catalog. A column changed without a note, or a note
        // without a change, breaks the equality.
        std::size_t said = 0;
        for (auto at = text.find("is TEXT, not VARCHAR(255)"); at != std::string::npos; at = text.find("is TEXT, not", at + 1))
            ++said;
        EXPECT_EQ(said, asText);
        // The first and the last column of the index Four are checked, as an index over TEXT
        // columns would need prefix lengths.
        for (const char* key : {"F100 varchar(255)", "F103 varchar(255)"})
            EXPECT_NE(std::find(catalog.columns.at("Wide Text").begin(), catalog.columns.at("Wide Text").end(),
                                std::string(key) + " NULL"),
                      catalog.columns.at("Wide Text").end())
                << key;
    }
}

} // namespace

namespace {

// A table or query that could not be read is a comment with its reason and
// in unreadObjects; the rest loads.
TEST_P(EngineRules, UnreadableObjectsAreCommentsAndTheRestLoads)
{
    const Engine engine = GetParam();
    KW_ENGINE_DATABASE_GTEST(db, engine);
    schema::Snapshot snapshot;
    // The last value of a table definition is the reader's error text. Gone has one and no fields,
    // and its text spans two lines, which matters for the comment it turns into.
    snapshot.tables = {{"Gone", {}, {}, "Could not find file 'Z:\\x\\linkee.mdb'.\r\nCheck the path."},
                       {"Parts", {kelvara::testing::field("PartID", schema::dbLong, 4, schema::dbAutoIncrField)},
                        {kelvara::testing::index("PrimaryKey", "+PartID", kelvara::testing::kPrimaryKey)}, ""}};
    selection::SelectionState selection;
    // The selection is written by hand because it has to name things that the snapshot does not
    // hold: Vanished has no table definition and No Query has no query.
    selection.entries = {{"Gone", selection::kItemTable, true},
                         {"Parts", selection::kItemTable, true},
                         {"Vanished", selection::kItemTable, true},
                         {"No Query", selection::kItemQueryDef, true}};
    selection.selectAllObjects();
    const auto script = sqlgen::GenerateSqlScript(dialectOf(engine), snapshot, selection);
    // The reasons come in the order of the entries and keep their original text, line break
    // included. Parts was read properly and is not mentioned.
    EXPECT_EQ(script.unreadObjects,
              (std::vector<std::string>{"Could not find file 'Z:\\x\\linkee.mdb'.\r\nCheck the path.",
                                        "Item not found in this collection: table 'Vanished'.",
                                        "Item not found in this collection: query 'No Query'."}));
    const auto q = [&](const char* name) { return sqlgen::QuoteSqlName(dialectOf(engine), name); };
    // In the script the carriage return and the line feed each become a space, hence the two
    // spaces before Check. If the line break stayed, the second line would fall outside the
    // comment and reach the engine as SQL.
    EXPECT_NE(script.text.find("-- table " + q("Gone") +
                               " could not be read: Could not find file 'Z:\\x\\linkee.mdb'.  Check the path.\n"),
              std::string::npos);
    EXPECT_NE(script.text.find("-- query " + q("No Query") + " could not be read"), std::string::npos);
    loadWithClient(db, script.text);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(readCatalog(db).primaryKeys, (std::map<std::string, std::string>{{"Parts", "PartID"}}));
}

} // namespace

namespace {

// A pass-through query whose text reads as Jet's own ALTER TABLE is named as
// what it is, beside a data-definition query of the same text; both stay
// comments, and the table loads whole.
TEST_P(EngineRules, APassThroughQueryIsNotCalledADataDefinitionQuery)
{
    const Engine engine = GetParam();
    KW_ENGINE_DATABASE_GTEST(db, engine);
    kelvara::testing::JetDescription shop;
    shop.tables = {{kelvara::testing::table("Parts", {kelvara::testing::field("PartID", schema::dbLong),
                                                      kelvara::testing::field("Size", schema::dbLong)})}};
    // The two queries share one SQL text and differ in the last value, which marks the first as
    // pass-through. The text alone therefore cannot decide which reason the script has to give.
    shop.queries = {{"Ask Server", "ALTER TABLE Parts DROP COLUMN Size;", true},
                    {"Drop Size", "ALTER TABLE Parts DROP COLUMN Size;", false}};
    const kelvara::testing::BuiltDatabase path(shop);
    const schema::Snapshot snapshot = schema::readSnapshot(path);
    const auto script = sqlgen::GenerateSqlScript(dialectOf(engine), snapshot, selection::selectionFromSnapshot(snapshot));
    const auto q = [&](const char* name) { return sqlgen::QuoteSqlName(dialectOf(engine), name); };
    EXPECT_NE(script.text.find("-- query " + q("Ask Server") + " is not a view: a pass-through query (its SQL is for "
                               "the ODBC server it connects to)\n"),
              std::string::npos)
        << script.text;
    EXPECT_NE(script.text.find("-- query " + q("Drop Size") + " is not a view: a data-definition query (ALTER)\n"),
              std::string::npos)
        << script.text;
    loadWithClient(db, script.text);
    if (HasFatalFailure())
        return;
    // Two values without a column list fit only if the table still has both columns, so this would
    // fail if either query's DROP COLUMN had been run.
    EXPECT_EQ(db.exec("INSERT INTO " + q("Parts") + " VALUES (1, 2)"), "");
}

// A table's own validation rule is a table CHECK in the script; one without
// a translation is a comment with its rule and text.
TEST_P(EngineRules, ATablesOwnRuleIsATableCheck)
{
    const Engine engine = GetParam();
    KW_ENGINE_DATABASE_GTEST(db, engine);
    schema::TableDef orders = kelvara::testing::table("Orders", {kelvara::testing::field("Ordered", schema::dbLong, 4),
                                                                kelvara::testing::field("Shipped", schema::dbLong, 4)});
    // The rule compares two columns of the row, so it cannot be written as the check of a single
    // column.
    orders.validationRule = "[Shipped]>=[Ordered]";
    schema::TableDef notes = kelvara::testing::table("Notes", {kelvara::testing::field("N", schema::dbLong, 4)});
    // Gone is no column of Notes, so the rule has no translation. The quotes in its message test
    // that the text reaches the comment unchanged.
    notes.validationRule = "[Gone]>0";
    notes.validationText = "Must be \"positive\"";
    const auto script = scriptOfTables(engine, {orders, notes});
    loadWithClient(db, script.text);
    if (HasFatalFailure())
        return;
    EXPECT_NE(db.exec(inEngine(engine, "INSERT INTO [Orders] ([Ordered], [Shipped]) VALUES (2, 1)")), "");
    // With Shipped NULL the comparison is neither true nor false, and a CHECK refuses a row only
    // when its condition is false. The insert before it breaks the rule with 1 >= 2, and the one
    // after it sits on the edge with 2 >= 2.
    EXPECT_EQ(db.exec(inEngine(engine, "INSERT INTO [Orders] ([Ordered], [Shipped]) VALUES (2, NULL)")), "");
    EXPECT_EQ(db.exec(inEngine(engine, "INSERT INTO [Orders] ([Ordered], [Shipped]) VALUES (2, 2)")), "");
    EXPECT_NE(script.text.find("-- validation rule of table " + sqlgen::QuoteSqlName(dialectOf(engine), "Notes") +
                               " left out: [Gone]>0 (it reads [Gone], which is no column of the table that is "
                               "written); its text: Must be \"positive\""),
              std::string::npos)
        << script.text;
}

// A calculated field is a column the engine computes, except where it reads
// a column the engine computes nothing from (MySQL/MariaDB: an
// AUTO_INCREMENT one): there it holds the values Access computed, a comment
// says why, and the script loads.
TEST_P(EngineRules, ACalculatedFieldIsComputedUnlessTheEngineComputesNothingFromWhatItReads)
{
    const Engine engine = GetParam();
    KW_ENGINE_DATABASE_GTEST(db, engine);
    using kelvara::testing::field;
    schema::Field next = field("Next", schema::dbLong, 4);
    // The expression is what makes a field calculated. Next reads the counter and Twice an
    // ordinary column, so that one table shows both outcomes in MariaDB.
    next.expression = "[ID]+1";
    schema::Field twice = field("Twice", schema::dbLong, 4);
    twice.expression = "[Qty]*2";
    const schema::TableDef t = kelvara::testing::table(
        "Orders", {field("ID", schema::dbLong, 4, schema::dbAutoIncrField), field("Qty", schema::dbLong, 4), next, twice},
        {kelvara::testing::index("PrimaryKey", "+ID", kelvara::testing::kPrimaryKey)});
    const auto script = scriptOfTables(engine, {t});
    loadWithClient(db, script.text);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(db.exec(inEngine(engine, "INSERT INTO [Orders] ([Qty]) VALUES (5)")), "");
    const bool nextStored = engine == Engine::MariaDB;
    // The first row gets ID 1, so a computed Next is 1 + 1 = 2 and Twice is 5 x 2 = 10. In MariaDB
    // Next is a plain column that holds loaded values, and an insert that does not mention it
    // leaves NULL.
    EXPECT_EQ(rowsOf(db, inEngine(engine, "SELECT [ID], [Next], [Twice] FROM [Orders]")),
              (std::vector<std::vector<std::string>>{{"1", nextStored ? "NULL" : "2", "10"}}));
    // Checks both directions at once: the explanation must be in the script for MariaDB and must
    // not be there for the engines that do compute the column.
    EXPECT_EQ(script.text.find("it reads [ID], an AUTO_INCREMENT column, which MySQL/MariaDB compute no column from") !=
                  std::string::npos,
              nextStored)
        << script.text;
}

// PostgreSQL keeps 63 bytes of a name: of two tables (or columns) whose
// names are the same that far, the second gets its start, cut at a character
// boundary, and a number; each is said in a comment.
TEST_P(EngineRules, NamesTheEngineCutsToTheSameStartStayApart)
{
    const Engine engine = GetParam();
    KW_ENGINE_DATABASE_GTEST(db, engine);
    const auto omegas = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "Ω";
        return text;
    };
    const std::string long40 = omegas(40); // 80 bytes, 40 characters
    schema::Snapshot snapshot;
    // Each table name has 41 characters and 81 bytes. That is within MariaDB's 64 characters and
    // beyond PostgreSQL's 63 bytes, so only PostgreSQL has to cut, and the letter that tells the
    // names apart lies behind the cut.
    for (const char* end : {"A", "B"}) {
        snapshot.objects.push_back({long40 + end, schema::kTableTypeTable, 0});
        snapshot.tables.push_back(kelvara::testing::table(long40 + end, {kelvara::testing::field(long40 + "x", schema::dbLong, 4),
                                                   kelvara::testing::field(long40 + "y", schema::dbLong, 4)}));
    }
    const auto script =
        sqlgen::GenerateSqlScript(dialectOf(engine), snapshot, selection::selectionFromSnapshot(snapshot));
    loadWithClient(db, script.text);
    if (HasFatalFailure())
        return;
    const Catalog catalog = readCatalog(db);
    // If both tables were cut to the same name, the second CREATE TABLE would clash with the
    // first, so two entries show that they stayed apart. The loop after this checks the same for
    // the two columns of each table.
    ASSERT_EQ(catalog.columns.size(), 2u) << script.text;
    for (const auto& [table, columns] : catalog.columns)
        EXPECT_EQ(columns.size(), 2u) << table;
    if (engine == Engine::PostgreSQL) {
        // 31 omegas take 62 bytes and a 32nd would need 64, so the cut falls one byte short of the
        // limit. For the second name the two bytes of _2 leave room for 30 omegas: 60 + 2 = 62,
        // while 31 would again come to 64.
        const std::string kept = omegas(31);            // 62 bytes: PostgreSQL's own cut
        const std::string second = omegas(30) + "_2";   // 62 bytes
        EXPECT_TRUE(catalog.columns.count(kept)) << script.text;
        EXPECT_TRUE(catalog.columns.count(second)) << script.text;
        EXPECT_NE(script.text.find("-- table '" + long40 + "B' is \"" + second +
                                   "\": PostgreSQL keeps 63 bytes of a name, and those of '" + long40 + "A' are the same"),
                  std::string::npos)
            << script.text;
        // Column names need to differ within their table alone, so the renamed column gets the
        // same text as the renamed table without a clash.
        EXPECT_NE(script.text.find("-- column '" + long40 + "y' of table '" + long40 + "A' is \"" + second + "\""),
                  std::string::npos)
            << script.text;
        // A long name that is not renamed is known by its start, and said so;
        // a renamed one is said once, by its renaming.
        const std::string knownByItsStart = " is longer than the 63 bytes PostgreSQL keeps of a name: it is known by its start there\n";
        EXPECT_NE(script.text.find("-- table \"" + long40 + "A\"" + knownByItsStart), std::string::npos) << script.text;
        EXPECT_NE(script.text.find("-- column \"" + long40 + "A\".\"" + long40 + "x\"" + knownByItsStart), std::string::npos)
            << script.text;
        // The renamed table and column are already explained by the notes above; a second note
        // about their length would speak of a name that is in fact short enough.
        EXPECT_EQ(script.text.find("-- table \"" + second + "\" is longer"), std::string::npos) << script.text;
        EXPECT_EQ(script.text.find("\"" + second + "\"" + knownByItsStart), std::string::npos) << script.text;
    }
}

} // namespace

namespace {

// PostgreSQL keeps every relation a transaction makes locked until it ends:
// 320 tables, each with a memo (a TOAST table and its index), an identity
// column, a primary key and 32 indexes, make some 11,800 relations, more
// than the test server's lock table holds (max_locks_per_transaction 64, as
// by default, with 80 connections: it ran out at about 10,900). The script
// commits in parts, and says so at its top.
TEST(EngineScriptInParts, ASchemaTooLargeForOneTransactionLoadsThroughPsql)
{
    KW_ENGINE_DATABASE_GTEST(db, Engine::PostgreSQL);
    // A table brings itself, its TOAST table with an index, the sequence of its identity column,
    // the primary key's index and 32 more: 37 relations. 320 x 37 = 11840.
    constexpr int kTables = 320;
    constexpr int kIndexes = 32;
    schema::Snapshot snapshot;
    for (int t = 0; t < kTables; ++t) {
        // The names run from T1000 to T1319, all of the same length.
        schema::TableDef table = kelvara::testing::table(
            std::string("T").append(std::to_string(1000 + t)), {kelvara::testing::field("ID", schema::dbLong, 4, schema::dbAutoIncrField),
                                             kelvara::testing::field("Code", schema::dbLong, 4),
                                             kelvara::testing::field("Notes", schema::dbMemo)});
        table.indexes.push_back(kelvara::testing::index("PrimaryKey", "+ID", kelvara::testing::kPrimaryKey));
        // The indexes on Code alternate between descending and ascending and differ in name; their
        // number is what matters here.
        for (int i = 0; i < kIndexes; ++i)
            table.indexes.push_back(kelvara::testing::index(std::string("I").append(std::to_string(i)), i % 2 ? "+Code" : "-Code"));
        snapshot.objects.push_back({table.name, schema::kTableTypeTable, 0});
        snapshot.tables.push_back(std::move(table));
    }
    const std::string text =
        sqlgen::GenerateSqlScript(sqlgen::SqlDialect::PostgreSQL, snapshot, selection::selectionFromSnapshot(snapshot)).text;
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // script begins with the line, without scanning a text of this size.
    EXPECT_EQ(text.rfind("-- This script commits in parts, each making or reading at most 2000 relations\n", 0), 0u)
        << text.substr(0, 400);
    loadWithClient(db, text);
    if (HasFatalFailure())
        return;
    // Each table has 32 indexes and its key's, so 320 x 33 = 10560 are expected. The indexes of
    // the TOAST tables are in a schema of their own and do not count. A part that was rolled back
    // would lower the number.
    EXPECT_EQ(rowsOf(db, "SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema()"),
              (std::vector<std::vector<std::string>>{{std::to_string(kTables * (kIndexes + 1))}}));
    // T1319 is the last table made. Its first row must get ID 1, which shows that the identity
    // column of a table from the late parts works.
    EXPECT_EQ(db.exec("INSERT INTO \"T1319\" (\"Code\") VALUES (7)"), "");
    EXPECT_EQ(rowsOf(db, "SELECT \"ID\" FROM \"T1319\""), (std::vector<std::vector<std::string>>{{"1"}}));
}

} // namespace

namespace {

// --sql and the SQL window plan only what the text needs; their text is the
// one a loader's full plan gives, section for section, with the same notes.
TEST(EngineScriptPlan, TheTextOnlyPlanGivesTheFullPlansText)
{
    const kelvara::testing::BuiltDatabase staff(staffWithQueries());
    // The staff database brings queries, relations and rules as read from a file; the made schema
    // brings name clashes, columns without a type and a composite of left-out items. Together they
    // reach most kinds of notes.
    const schema::Snapshot snapshots[] = {schema::readSnapshot(staff), rulesSchema()};
    for (const schema::Snapshot& snapshot : snapshots) {
        const selection::SelectionState selection = selection::selectionFromSnapshot(snapshot);
        for (const Engine engine : kEngines) {
            const std::string engineName(kelvara::testing::engineName(engine));
            const sqlgen::EngineScriptPlan full(dialectOf(engine), snapshot, selection);
            const sqlgen::EngineScriptPlan textOnly(dialectOf(engine), snapshot, selection, sqlgen::PlanDetail::TextOnly);
            const sqlgen::EngineScript fromFull(full);
            const sqlgen::EngineScript fromTextOnly(textOnly);
            // The script is compared as a whole and then in two of its sections, so a difference
            // in one of these can be told from one elsewhere.
            EXPECT_EQ(fromTextOnly.wholeScript(), fromFull.wholeScript()) << engineName;
            EXPECT_EQ(fromTextOnly.createTables(), fromFull.createTables()) << engineName;
            EXPECT_EQ(fromTextOnly.foreignKeys(), fromFull.foreignKeys()) << engineName;
            EXPECT_EQ(textOnly.notes(), full.notes()) << engineName;
            EXPECT_EQ(textOnly.constraints().size(), full.constraints().size()) << engineName;
            // Shows that the short plan really skips work: its tables list is empty where the full
            // plan has entries, although the notes and the number of constraints are the same.
            EXPECT_TRUE(textOnly.tables().empty()) << engineName;
            EXPECT_FALSE(full.tables().empty()) << engineName;
        }
    }
}

// A relation is the script's when a side is selected: one that names a
// selected table the reader could not read says so (whatever the case its
// name is written in); one between two tables left out is no note at all.
TEST(EngineScriptPlan, ARelationOfTablesLeftOutIsNoteOnlyWhereOneWasSelected)
{
    schema::Snapshot snapshot;
    for (const char* name : {"Kept", "Lost", "Out1", "Out2"}) {
        snapshot.objects.push_back({name, schema::kTableTypeTable, 0});
        snapshot.tables.push_back(kelvara::testing::table(name, {kelvara::testing::field("ID", schema::dbLong, 4)}));
    }
    // Index 1 is Lost, following the order of the names above. The error makes it a table that is
    // selected but could not be read.
    snapshot.tables[1].error = "damaged";
    // The parent is written LOST while the table is called Lost, so the plan has to match names
    // without regard to case. Its other side, Out1, is not selected.
    snapshot.relations.push_back({"FromLost", "LOST", "Out1", {{"ID", "ID"}}, 0});
    snapshot.relations.push_back({"Between", "Out1", "Out2", {{"ID", "ID"}}, 0});
    selection::SelectionState selection = selection::selectionFromSnapshot(snapshot);
    for (auto& entry : selection.entries)
        entry.selected = entry.name == "Kept" || entry.name == "Lost";
    for (const Engine engine : kEngines) {
        const sqlgen::EngineScriptPlan plan(dialectOf(engine), snapshot, selection, sqlgen::PlanDetail::TextOnly);
        const auto q = [&](const char* name) { return sqlgen::QuoteSqlName(dialectOf(engine), name); };
        std::vector<std::string> relationNotes;
        // The plan has notes on other matters too, such as the unreadable table itself; only those
        // that begin with the word relation are compared.
        for (const std::string& note : plan.notes())
            if (note.rfind("relation ", 0) == 0)
                relationNotes.push_back(note);
        // Exactly one note is expected, for FromLost, and it keeps the spelling LOST from the
        // relation. Between joins two tables that were not selected and must leave no trace.
        EXPECT_EQ(relationNotes, (std::vector<std::string>{"relation " + q("FromLost") + " (" + q("LOST") + " to " + q("Out1") +
                                                           ") is no foreign key: table " + q("LOST") + " could not be read"}))
            << kelvara::testing::engineName(engine);
    }
}

} // namespace
