// The engines' script: a plan of what each table, index, relation and query
// becomes, made once (EngineScriptPlanner), then rendered section by section
// with what a rendering leaves out (EngineScriptRenderer), as often as a
// caller asks.
#include "sqlgen/engine_script.h"

#include "schema/object_lookup.h"
#include "sqlgen/complex_tables.h"
#include "sqlgen/jet_expression.h"
#include "sqlgen/jet_translation.h"
#include "sqlgen/sql_names.h"
#include "sqlgen/transaction_parts.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <string_view>

namespace kelvara::sqlgen {
namespace {

using schema::Field;
using schema::Index;
using schema::Relation;
using schema::TableDef;

// Either bit makes a table a linked one, so the mask is tested for a non-zero result, not for
// equality.
constexpr std::int64_t kLinkedTableAttributes = schema::dbAttachedTable | schema::dbAttachedODBC;

// DAO's complex column types (ACE): attachments and multi-valued fields.
constexpr int kFirstComplexType = schema::dbAttachment;
// The complex types are taken as one unbroken range of type numbers. planColumns() uses the range
// only to word its comment on a column left out.
constexpr int kLastComplexType = schema::dbComplexText;

// Takes the name as the engine holds it. Callers that have a name of the database go through
// quoted() or quotedName(), which map it first.
std::string quoteName(const DialectDescription& d, std::string_view name)
{
    return quoteSqlIdentifier(name, d.closeQuote);
}

std::string stringLiteral(const DialectDescription& d, std::string_view text)
{
    return quoteSqlString(text, d.literals.backslashEscapes);
}

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61 there, below 0x20,
// and would count as a control character.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// Replaces the first {} only and doesn't look at the value again, so a column name that has {} in
// it stays as it is. A pattern without {} comes back unchanged.
std::string substitute(std::string_view pattern, std::string_view value)
{
    std::string out;
    const auto at = pattern.find("{}");
    if (at == std::string_view::npos)
        return std::string(pattern);
    out.append(pattern.substr(0, at));
    out.append(value);
    out.append(pattern.substr(at + 2));
    return out;
}

bool isIdentityField(const Field& field)
{
    return field.type == schema::dbLong && (field.attributes & schema::dbAutoIncrField) != 0;
}

// A Yes/No field holds no Null in Jet: a row added without its value gets No.
// The engines' boolean columns get NOT NULL and, without a default of the
// field's own, DEFAULT false, so that they behave the same. A calculated
// Yes/No field is Null where its expression is.
bool holdsNoNull(const Field& field)
{
    return field.type == schema::dbBoolean && field.expression.empty();
}

struct IndexColumn {
    std::string name;
    bool descending = false;
};

// "+A;-B" as its columns.
std::vector<IndexColumn> indexColumns(std::string_view s)
{
    // "+A; -B" gives A ascending and B descending: the text is cut at each semicolon, spaces
    // around an element go, then the sign. An element without a sign is ascending, and an empty
    // one, as after a last semicolon, is skipped.
    std::vector<IndexColumn> columns;
    while (!s.empty()) {
        const auto semicolon = s.find(';');
        std::string_view element = s.substr(0, semicolon);
        s = semicolon == std::string_view::npos ? std::string_view() : s.substr(semicolon + 1);
        while (!element.empty() && element.front() == ' ')
            element.remove_prefix(1);
        while (!element.empty() && element.back() == ' ')
            element.remove_suffix(1);
        if (element.empty())
            continue;
        bool descending = false;
        if (element.front() == '+' || element.front() == '-') {
            descending = element.front() == '-';
            element.remove_prefix(1);
        }
        columns.push_back({std::string(element), descending});
    }
    return columns;
}

// How a column is stored, as far as key and row lengths go (MySQL).
enum class Storage { Fixed, VarText, VarBinary, LongText, LongBinary };

// What becomes of one selected field. A field without a type in the dialect has its plan too, with
// written false, so that indexes and relations can say which column they miss. position counts in
// the table's definition, not in TablePlan::columns: with fields A, B, C and B not selected, C has
// position 2 but is columns[1].
struct ColumnPlan {
    const Field* field = nullptr;
    std::size_t position = 0;
    bool written = false;
    std::string sqlType;
    Storage storage = Storage::Fixed;
    std::size_t length = 8; // bytes (Fixed, VarBinary) or characters (VarText)
    bool identity = false;
    bool notNull = false;   // by its kind: a key, an identity, a Yes/No column
    std::optional<std::size_t> required; // the NotNull constraint of a Required field
    bool inKey = false; // part of an index or relation: keeps its type
    bool cascaded = false; // in a foreign key with an ON UPDATE or ON DELETE action
    int translationType = 0; // the DAO type the translations see
    std::string defaultSql;  // the DEFAULT expression, "" for none
    std::string generatedSql; // a calculated field's GENERATED ALWAYS AS expression, "" for stored values
};

struct KeyPart {
    std::size_t column = 0; // in TablePlan::columns
    bool descending = false;
    std::size_t prefix = 0; // MySQL key prefix length, 0 for none
};

// name is the claimed one and may differ from index->name, which stays the name in the database;
// statements use the first, comments on an index left out the second.
struct IndexPlan {
    const Index* index = nullptr;
    std::string name;
    std::vector<KeyPart> parts;
    bool partial = false; // WHERE ... IS NOT NULL
};

// validationText points into the snapshot, so the snapshot has to outlive the plan.
struct CheckPlan {
    std::size_t constraint = 0; // in the constraints list, which has its name
    std::string condition;
    const std::string* validationText = nullptr; // the field's or the table's, if any
};

// The plan of one table. def and the columns' field point into the snapshot, while key parts,
// rowidColumn and autoIncrementKey are positions in columns, so no column may be removed or
// reordered once the keys are planned.
struct TablePlan {
    const TableDef* def = nullptr;
    std::string name;
    std::size_t listPosition = 0;
    bool linked = false;
    std::vector<ColumnPlan> columns;
    std::vector<std::string> comments;
    std::optional<IndexPlan> primaryKey;
    std::optional<std::size_t> rowidColumn; // SQLite INTEGER PRIMARY KEY AUTOINCREMENT
    std::optional<KeyPart> autoIncrementKey; // MySQL: a KEY the counter needs
    std::string autoIncrementKeyName;
    std::vector<IndexPlan> indexes;
    std::vector<CheckPlan> checks;
    // SQLite: its foreign keys, inside CREATE TABLE: the constraint and its text.
    std::vector<std::pair<std::size_t, std::string>> inTableForeignKeys;
    NameRegistry tableNames;

    // Keeps the primary key's reserved name from being claimed by an index or constraint of the
    // table.
    explicit TablePlan(const DialectDescription& d) : tableNames(d)
    {
        if (!d.primaryKeyIndexName.empty())
            tableNames.reserve(d.primaryKeyIndexName);
    }

    const ColumnPlan* column(std::string_view fieldName) const
    {
        const auto at = columnIndex(fieldName);
        return at ? &columns[*at] : nullptr;
    }
    // Finds columns that are not written as well, so callers that need a written one must test
    // that themselves.
    std::optional<std::size_t> columnIndex(std::string_view fieldName) const
    {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (schema::sameObjectName(columns[i].field->name, fieldName))
                return i;
        return std::nullopt;
    }
};

// Why a table named by a relation or a query is not in the script.
struct Absent {
    std::string reason;
};

// The foreign-key section, in relation order: a note on a relation that is
// no key (or a key that lost its action), or a key, which a rendering makes
// (in CREATE TABLE or by ALTER TABLE) or leaves out.
struct ForeignKeyItem {
    std::string comment;              // a note's comment line; "" for a key
    std::size_t constraint = 0;       // a key: in the constraints list
    std::string alter;                // a key made after the tables: its ALTER TABLE
    std::vector<std::string> tables;  // and the table it is on and the one it refers to
};

// What the planner and the renderers write names and comments with.
class ScriptText {
protected:
    // Keeps references only, to a plan the planner is still filling. What quoted() gives thus
    // depends on the names planHeldNames() has entered so far.
    ScriptText(const DialectDescription& d, const EngineScriptPlan& plan) : d_(d), planned_(plan) {}

    // Every name written passes here: as the engine holds it.
    std::string quoted(std::string_view name) const { return quoteName(d_, planned_.engineName(name)); }
    void appendQuoted(std::string& out, std::string_view name) const
    {
        appendSqlIdentifier(out, planned_.engineName(name), d_.closeQuote);
    }

    // Blanks control characters in what it has just added, because a line break in a rule or a
    // name would end the comment and leave the rest of the text as SQL. Text already in out is not
    // touched, and the closing line break is added after the loop.
    static void appendComment(std::string& out, std::string_view indent, std::string_view text)
    {
        const std::size_t start = out.size();
        out.append(indent);
        out.append("-- ");
        out.append(text);
        for (std::size_t i = start; i < out.size(); ++i)
            if (isControl(out[i]))
                out[i] = ' ';
        out += '\n';
    }

    std::string columnName(const TablePlan& table, std::string_view field) const
    {
        return quoted(table.name) + "." + quoted(field);
    }

    // The key's columns for a statement. A descending part with a prefix of 20 gives the name,
    // (20) and DESC in that order. Primary keys and the counter's KEY are written without the
    // order, indexes with it.
    std::string keyList(const TablePlan& table, const std::vector<KeyPart>& parts, bool withOrder) const
    {
        std::string list;
        for (const KeyPart& part : parts) {
            if (!list.empty())
                list += ", ";
            list += quoted(table.columns[part.column].field->name);
            if (part.prefix > 0) {
                list += '(';
                list += std::to_string(part.prefix);
                list += ')';
            }
            if (withOrder && part.descending)
                list += " DESC";
        }
        return list;
    }

    // Only PostgreSQL's scripts are cut into transactions: only they keep
    // each section statement by statement (partStatements()).
    void addPiece(std::vector<ScriptStatement>& pieces, std::string_view sql, std::vector<std::string> objects) const
    {
        // A scriptPartRelations of 0 means that the dialect's script is never cut, so no second
        // copy of its text is kept.
        if (d_.scriptPartRelations > 0 && !sql.empty())
            pieces.push_back({std::string(sql), std::move(objects)});
    }

    // SQLite: the foreign keys are inside CREATE TABLE, not ALTER TABLEs after the tables.
    bool foreignKeysInTable() const { return d_.foreignKeys == ForeignKeyPlacement::InCreateTable; }

    const DialectDescription& d_;
    const EngineScriptPlan& planned_; // the plan being made or rendered
};

} // namespace

// The part of the plan the renderer works from: structured tables and keys instead of finished
// text, so that constraints can be left out differently in each rendering. It points into the
// snapshot.
struct EngineScriptPlan::Layout {
    bool textOnly = false;
    std::vector<TablePlan> tables; // each written table, in list order (tables_ alike)
    // The comments before the first table: tables that could not be read or
    // have no column, and the names changed.
    std::string unreadComments;
    std::vector<ForeignKeyItem> foreignKeys;
};

// Fills a plan once, through build(). Each step leaves marks on the tables' plans that later steps
// read, so the steps can't be freely reordered.
class EngineScriptPlanner : ScriptText {
public:
    // The plan's layout_ must exist already, since it is dereferenced here. The base is
    // initialised first, which is why d_ can serve databaseNames_.
    EngineScriptPlanner(EngineScriptPlan& plan, SqlDialect dialect, const schema::Snapshot& snapshot,
                        const selection::SelectionState& selection, PlanDetail detail)
        : ScriptText(describe(dialect), plan), out_(plan), layout_(*plan.layout_), snapshot_(snapshot), objects_(snapshot),
          selection_(selection), databaseNames_(d_)
    {
        layout_.textOnly = detail == PlanDetail::TextOnly;
    }

    // Runs the steps in the order of what they need: held names before anything is quoted, tables
    // before the relations between them, relations before checks and calculations. Index,
    // constraint and view texts follow once the names are settled.
    void build()
    {
        // Tables, views and indexes share one namespace in PostgreSQL and
        // SQLite: the names of the database's own objects are taken first.
        std::size_t expected = selection_.count();
        // Only an estimate to size the containers: one name an index and one for every two fields.
        // A table with 3 indexes and 10 fields adds 8.
        for (const TableDef& table : snapshot_.tables)
            expected += table.indexes.size() + table.fields.size() / 2;
        databaseNames_.expect(expected);
        out_.constraints_.reserve(expected + snapshot_.relations.size());
        // Entries that are not selected are reserved too, so the names made for indexes and
        // constraints give way to the whole list and not just to what is written.
        for (const auto& entry : selection_.entries)
            databaseNames_.reserve(entry.name);
        if (!d_.primaryKeyIndexName.empty())
            databaseNames_.reserve(d_.primaryKeyIndexName);

        // Has to run before the first quoted(), or earlier texts would spell a name differently
        // from later ones.
        planHeldNames();
        // The replacement names are taken as well, or an index could claim one of them.
        for (const auto& [name, held] : out_.heldNames_)
            databaseNames_.reserve(held);
        planTables();
        // Before the loop below, because it marks columns as cascaded, and planDefaultsAndChecks()
        // and planCalculations() decide by that mark.
        planForeignKeys();
        for (TablePlan& table : tables_) {
            planDefaultsAndChecks(table);
            planIndexes(table);
            planCalculations(table);
        }

        if (!d_.preamble.empty()) {
            out_.preamble_ = std::string(d_.preamble);
            out_.preamble_ += '\n';
        }
        // The notes in the order the script's comments stand: the names
        // changed, each table's comments, the indexes', the views'.
        for (const std::string& renamed : out_.renamed_)
            noteComment(layout_.unreadComments, renamed);
        for (const TablePlan& table : tables_)
            out_.notes_.insert(out_.notes_.end(), table.comments.begin(), table.comments.end());
        writeIndexes();
        writeIdentityPositions();
        writeViews();
        // Comes after writeViews(), since it counts the queries that turned out to be views.
        countRelations();
        // Describes the written tables and columns for callers; a text-only plan goes without. The
        // layout's tables and these have the same order, so one position serves both.
        for (std::size_t t = 0; t < tables_.size() && !layout_.textOnly; ++t) {
            const TablePlan& table = tables_[t];
            ScriptTable written{table.name, table.listPosition, table.def, {}};
            for (const ColumnPlan& c : table.columns)
                if (c.written)
                    written.columns.push_back(
                        {c.field->name, c.position, c.field->type, c.sqlType, c.identity, !c.generatedSql.empty()});
            out_.tables_.push_back(std::move(written));
        }
    }

private:
    // ---- Text pieces ------------------------------------------------------------

    // A comment about what the script can't write as the database has it
    // (left out, changed, renamed): also one of notes().
    void noteComment(std::string& out, std::string_view text)
    {
        // The script's line gets its control characters blanked, while the note keeps the text as
        // given.
        appendComment(out, "", text);
        out_.notes_.emplace_back(text);
    }

    // Returns the position in the list rather than a reference, which the next push_back could
    // invalidate. The position also holds in the renderer's copy of the list.
    std::size_t addConstraint(ConstraintKind kind, std::string name, std::string table, std::string field,
                              std::string relation)
    {
        ScriptConstraint constraint;
        constraint.kind = kind;
        constraint.name = std::move(name);
        constraint.table = std::move(table);
        constraint.field = std::move(field);
        constraint.relation = std::move(relation);
        out_.constraints_.push_back(std::move(constraint));
        return out_.constraints_.size() - 1;
    }

    // A name in the namespace of a kind of object: per database, built from
    // the table's name; per table, the object's own name.
    std::string indexName(TablePlan& table, std::string_view name)
    {
        // For index ByDate of table Orders the wish is Orders_ByDate where index names are shared
        // by the database, and ByDate where each table has its own.
        if (d_.indexNames == NameScope::Database)
            return databaseNames_.claim(table.name + "_" + std::string(name));
        std::string claimed = table.tableNames.claim(name);
        // A clash with the reserved primary key name is reported, in whatever case the index
        // spells it. A name changed because of another clash is not.
        if (!d_.primaryKeyIndexName.empty() && sameAsciiWord(name, d_.primaryKeyIndexName))
            out_.renamed_.push_back("index " + quoted(name) + " of table " + quoted(table.name) + " is " + quoted(claimed) +
                                    ": " + std::string(d_.displayName) + " keeps the name " +
                                    std::string(d_.primaryKeyIndexName) + " for the primary key");
        return claimed;
    }

    // tolower() is undefined for a negative char, hence the casts.
    static bool sameAsciiWord(std::string_view a, std::string_view b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }

    // Names the engine can't hold as they are get one it can, the same
    // wherever the name stands (table, column, view, in the views' SQL),
    // each said in renamed():
    // - MySQL: a name with a character beyond U+FFFF or a space at the end,
    //   numbered when another name of the database already has the result;
    // - PostgreSQL, which keeps the first 63 bytes of a name: a name whose
    //   first 63 bytes another name before it has gets its start, cut at a
    //   character boundary, and _2, _3, ... within the 63 bytes.
    // Tables and queries come first in list order, then each table's
    // columns; a name is held alike wherever it stands, so the columns of
    // every table are kept apart as one namespace.
    void planHeldNames()
    {
        // A limit counted in characters doesn't start the renaming; noteLongName() still comments
        // on names over it.
        const bool cutsNames = d_.identifierLimit > 0 && d_.limitInBytes;
        if (!d_.namesOnlyInPlane0WithoutEndSpace && !cutsNames)
            return;
        // Tables and queries are collected before columns, and both functions below favour the
        // earlier name, so on a clash it is the later one that is numbered.
        std::vector<Named> names;
        for (const auto& entry : selection_.entries)
            names.push_back({entry.isTable() ? "table" : "query", entry.name, nullptr});
        // Goes through all tables of the list, selected or not, so the name a column is held by
        // doesn't change with the selection.
        for (std::size_t t = 0; t < selection_.count(); ++t)
            if (selection_.entries[t].isTable())
                if (const TableDef* def = objects_.findTableDef(selection_.entries[t].name))
                    for (const Field& field : def->fields)
                        names.push_back({"column", field.name, &def->name});
        if (d_.namesOnlyInPlane0WithoutEndSpace)
            holdNamesInPlane0(names);
        else
            holdCutNames(names);
    }

    // A name planHeldNames() looks at, read in the snapshot and selection.
    struct Named {
        // Views into the snapshot and selection, good for as long as planning lasts.
        std::string_view kind; // table, query, column
        std::string_view name;
        const std::string* table = nullptr; // a column's

        // How renamed() names it: column 'F' of table 'T'.
        std::string described() const
        {
            // Uses plain quotes around the database's own name: quoted() would show the new name
            // once it is entered.
            std::string text = std::string(kind) + " '" + std::string(name) + "'";
            if (table)
                text += " of table '" + *table + "'";
            return text;
        }
    };

    void holdNamesInPlane0(const std::vector<Named>& names)
    {
        // With nothing to change, heldNames_ stays empty and no registry is built.
        if (std::all_of(names.begin(), names.end(), [](const Named& n) { return heldInPlane0WithoutEndSpace(n.name); }))
            return;
        // All names are reserved before the first claim, so a name that can stay keeps its form
        // even when it comes later in the list: with "Total " before "Total", it is the first that
        // gets a number.
        NameRegistry used(d_);
        for (const Named& named : names)
            used.reserve(named.name);
        for (const Named& named : names) {
            const std::string held = nameInPlane0WithoutEndSpace(named.name);
            // The map has one entry a name, whatever it names: a column spelled like a table
            // handled before shares that table's new name and isn't reported again.
            if (held == named.name || out_.heldNames_.count(std::string(named.name)))
                continue;
            const std::string claimed = used.claim(held);
            out_.heldNames_.emplace(named.name, claimed);
            // A UTF-8 byte of 0xF0 or more starts a four-byte character, which is one beyond
            // U+FFFF. Without such a byte, the space at the end was the reason.
            const bool wide = std::any_of(named.name.begin(), named.name.end(),
                                          [](char c) { return static_cast<unsigned char>(c) >= 0xF0; });
            out_.renamed_.push_back(named.described() + " is " + quoteName(d_, claimed) +
                                    ": " + std::string(d_.displayName) + " holds no name " +
                                    (wide ? "with a character beyond U+FFFF" : "ending in a space"));
        }
    }

    void holdCutNames(const std::vector<Named>& names)
    {
        const auto kept = [this](std::string_view name) {
            return std::string(cutIdentifier(name, d_.identifierLimit, d_.limitInBytes));
        };
        // What the engine keeps of a name -> the name that has it: tables and
        // views share one namespace; columns (of any table) are another.
        std::unordered_map<std::string, std::string_view> objects;
        std::unordered_map<std::string, std::string_view> columns;
        for (const Named& named : names) {
            auto& keptBy = named.kind == "column" ? columns : objects;
            // The same name was renamed before, perhaps as the other kind. Its new form is entered
            // in this namespace too, so that later names here avoid it.
            if (const auto held = out_.heldNames_.find(std::string(named.name)); held != out_.heldNames_.end()) {
                keptBy.emplace(kept(held->second), named.name);
                continue;
            }
            // emplace() leaves an existing entry alone, and at then shows who has that start. The
            // same full name again, such as an ID column in many tables, is no clash.
            const auto [at, fresh] = keptBy.emplace(kept(named.name), named.name);
            if (fresh || at->second == named.name)
                continue;
            // Copied now, because the emplace() in the loop may rehash the map and leave at
            // invalid.
            const std::string sameStart(at->second);
            std::string claimed;
            // The suffix has to fit within the limit: with 63 bytes, _2 leaves at most 61 for the
            // start and _10 at most 60. A successful emplace() both finds the free name and takes
            // it.
            for (int n = 2;; ++n) {
                const std::string suffix = "_" + std::to_string(n);
                claimed = std::string(cutIdentifier(named.name, d_.identifierLimit - suffix.size(), d_.limitInBytes)) + suffix;
                if (keptBy.emplace(kept(claimed), named.name).second)
                    break;
            }
            out_.heldNames_.emplace(named.name, claimed);
            out_.renamed_.push_back(named.described() + " is " + quoteName(d_, claimed) +
                                    ": " + std::string(d_.displayName) + " keeps " + std::to_string(d_.identifierLimit) +
                                    " bytes of a name, and those of '" + sameStart + "' are the same");
        }
    }

    // The condition of a CHECK and its definition.
    void describeCheck(std::size_t c, const std::string& condition)
    {
        // A text-only plan skips the separate clauses for callers. The script itself doesn't need
        // them, since it takes the condition from CheckPlan.
        if (layout_.textOnly)
            return;
        ScriptConstraint& constraint = out_.constraints_[c];
        constraint.condition = condition;
        constraint.definition = "CONSTRAINT " + quoted(constraint.name) + " CHECK (" + condition + ")";
        constraint.addClause = "ADD " + constraint.definition;
    }

    // A Required field's NOT NULL, as a constraint a loader makes after the
    // rows (or leaves out when rows hold Nulls). Its name is no SQL name:
    // the engines don't name NOT NULL.
    void planRequired(TablePlan& table, ColumnPlan& column)
    {
        // A column that is NOT NULL by its kind gets that in CREATE TABLE for good, so it needs no
        // constraint that could be left out.
        if (!column.field->required || column.notNull || d_.nullability != Nullability::NotNullOnly)
            return;
        const std::string& field = column.field->name;
        // The list position is kept in the column, as the renderer asks there whether NOT NULL is
        // left out.
        column.required = addConstraint(ConstraintKind::NotNull, "NOT NULL " + table.name + "." + field, table.name,
                                        field, "");
        if (layout_.textOnly)
            return;
        ScriptConstraint& constraint = out_.constraints_[*column.required];
        constraint.condition = quoted(field) + " IS NOT NULL";
        constraint.definition = quoted(field);
        // A dialect without a setNotNull pattern gets a condition but no addClause.
        if (!d_.setNotNull.empty()) {
            std::string clause(d_.setNotNull);
            // Fills the first occurrence of a placeholder and passes over one the pattern lacks,
            // so a dialect names just the parts its statement needs.
            const auto put = [&clause](std::string_view placeholder, const std::string& value) {
                if (const auto at = clause.find(placeholder); at != std::string::npos)
                    clause.replace(at, placeholder.size(), value);
            };
            put("{column}", quoted(field));
            put("{type}", column.sqlType);
            // The value brings its own leading space and the word DEFAULT, so a column without a
            // default leaves no gap.
            put("{default}", column.defaultSql.empty() ? std::string() : " DEFAULT " + column.defaultSql);
            constraint.addClause = std::move(clause);
        }
    }

    // Takes names as indexName() does: Qty_rule of table Orders becomes Orders_Qty_rule where
    // constraints share one namespace in the database.
    std::string constraintName(TablePlan& table, std::string_view name)
    {
        if (d_.constraintNames == NameScope::Database)
            return databaseNames_.claim(table.name + "_" + std::string(name));
        return table.tableNames.claim(name);
    }

    // ---- Tables -----------------------------------------------------------------

    void planTables()
    {
        // Both sets hold views of the snapshot's strings and are looked up by exact name.
        std::unordered_set<std::string_view> linked;
        std::unordered_set<std::string_view> linkedThroughOdbc;
        for (const auto& object : snapshot_.objects) {
            if ((object.attributes & kLinkedTableAttributes) != 0)
                linked.insert(object.name);
            if (object.isLinkedThroughOdbc())
                linkedThroughOdbc.insert(object.name);
        }
        tables_.reserve(selection_.count());
        for (std::size_t t = 0; t < selection_.count(); ++t) {
            if (!selection_.objectIncluded(t) || !selection_.entries[t].isTable())
                continue;
            const std::string& name = selection_.entries[t].name;
            const TableDef* def = objects_.findTableDef(name);
            // Reported through unreadObjects_ and a comment in the script, but not as a note.
            // absent_ keeps the reason for relations and queries that name the table.
            if (!def || def->readFailed()) {
                const std::string error = def ? def->error : schema::itemNotFoundDescription("table", name);
                out_.unreadObjects_.push_back(error);
                appendComment(layout_.unreadComments, "", "table " + quoted(name) + " could not be read: " + error);
                absent_[name] = {"could not be read"};
                continue;
            }
            TablePlan table(d_);
            table.def = def;
            table.name = name;
            table.listPosition = t;
            table.linked = linked.contains(name);
            if (linkedThroughOdbc.contains(name))
                table.comments.push_back("table " + quoted(name) +
                                         " is linked through ODBC: its rows are on the server it links to, and it is made without them");
            else if (table.linked)
                table.comments.push_back("table " + quoted(name) + " is linked to another file; its rows stay there");
            if (def->holdsComplexValues())
                table.comments.push_back(valuesTableComment(*def));
            noteLongName(table, name, [&] { return "table " + quoted(name); });
            planColumns(table, t);
            // CREATE TABLE needs a column, so the table is dropped. Its comments, which say why
            // each column went, move to the start of the script and become notes there, because
            // build() takes notes only from tables it keeps.
            if (std::none_of(table.columns.begin(), table.columns.end(), [](const ColumnPlan& c) { return c.written; })) {
                table.comments.push_back("table " + quoted(name) + " left out: it has no column to write");
                for (const std::string& comment : table.comments)
                    noteComment(layout_.unreadComments, comment);
                absent_[name] = {"has no column to write"};
                continue;
            }
            // The order counts: the counter is judged against the primary key, and the row size
            // must know the columns of both, as it may not turn a key column into TEXT.
            planPrimaryKey(table);
            planAutoIncrement(table);
            planRowSize(table);
            // The position is read before the push_back and is the one the table is about to get.
            // Positions stay right when the vector moves; pointers would not.
            planOf_.emplace(table.def, tables_.size());
            tables_.push_back(std::move(table));
        }
    }

    // What a table made for a complex field's values holds, and why it has its
    // name when that is not <table>_<field>.
    std::string valuesTableComment(const TableDef& def) const
    {
        std::string text = "table " + quoted(def.name) + " holds the values of field " + quoted(def.valuesOfField) +
                           " of table " + quoted(def.valuesOfTable) + ", a row each, under its complex id";
        if (isNumberedValuesTable(def))
            text += " (numbered: the name " + quoted(def.valuesOfTable + "_" + def.valuesOfField) + " is taken)";
        return text;
    }

    // A table or column name the engine cuts (PostgreSQL keeps 63 bytes of
    // a name, in every statement alike); what() names it in the comment.
    template <typename What>
    void noteLongName(TablePlan& table, std::string_view name, What&& what) const
    {
        // A limit of 0 means none. what is called only after these tests, so a name within the
        // limit costs no text.
        if (d_.identifierLimit == 0 || identifierLength(name, d_.limitInBytes) <= d_.identifierLimit)
            return;
        if (out_.heldNames_.count(std::string(name)))
            return; // renamed, and said so
        table.comments.push_back(what() + " is longer than the " + std::to_string(d_.identifierLimit) +
                                 (d_.limitInBytes ? " bytes " : " characters ") + std::string(d_.displayName) +
                                 " keeps of a name: it is known by its start there");
    }

    void planColumns(TablePlan& table, std::size_t t)
    {
        const TableDef& def = *table.def;
        for (std::size_t f = 0; f < def.fields.size(); ++f) {
            // An unselected field gets no plan at all, which is why positions in table.columns and
            // in def.fields differ.
            if (!selection_.fieldIncluded(t, f))
                continue;
            const Field& field = def.fields[f];
            ColumnPlan column;
            column.field = &field;
            column.position = f;
            column.translationType = field.type;
            const SqlTypeRow& type = typeRowFor(d_, field.type, false);
            // An empty type name says that the dialect has no such type. The column is still
            // added, unwritten, so that a key on it can be refused by name.
            if (type.name.empty()) {
                const bool complex = field.type >= kFirstComplexType && field.type <= kLastComplexType;
                const std::string kind =
                    complex ? std::string(field.type == kFirstComplexType ? "an attachment column" : "a multi-valued column")
                    : schema::isUndocumentedFieldType(field.type)
                        ? "a kind of field no documentation describes (Jet type " +
                              std::to_string(field.type - schema::kUndocumentedFieldType) + ")"
                        : "type " + std::to_string(field.type);
                table.comments.push_back("column " + columnName(table, field.name) + " left out: " + kind + " has no " +
                                         std::string(d_.displayName) + " type");
                table.columns.push_back(std::move(column));
                continue;
            }
            column.written = true;
            noteLongName(table, field.name, [&] { return "column " + columnName(table, field.name); });
            column.sqlType = typeText(type, field);
            column.identity = isIdentityField(field);
            // This NOT NULL is part of the column's kind. planPrimaryKey() adds the key's columns
            // to it.
            column.notNull = column.identity || holdsNoNull(field);
            setStorage(column);
            table.columns.push_back(std::move(column));
        }
    }

    // Precision 10 and scale 2 give the type's name with (10,2), and a missing precision a name of
    // its own. A size of 0 or less gives the bare name.
    std::string typeText(const SqlTypeRow& type, const Field& field) const
    {
        std::string text(type.name);
        int size = 0;
        switch (type.sizeKind) {
        case TypeSize::None: break;
        case TypeSize::Fixed: size = type.size; break;
        // The size is read as a signed 16-bit number: 40000 becomes -25536 and so is written
        // without a size.
        case TypeSize::FieldSize: size = static_cast<std::int16_t>(field.size); break;
        case TypeSize::FieldSizeOr:
            size = static_cast<std::int16_t>(field.size) > 0 ? static_cast<std::int16_t>(field.size) : type.size;
            break;
        case TypeSize::PrecisionScale:
            if (field.precision <= 0)
                return std::string(type.unknownPrecisionName);
            return text + "(" + std::to_string(field.precision) + "," + std::to_string(field.scale) + ")";
        }
        if (size > 0)
            text += "(" + std::to_string(size) + ")";
        return text;
    }

    static void setStorage(ColumnPlan& column)
    {
        const Field& field = *column.field;
        // A negative size counts as 0, and text and binary columns then take 255 as their length.
        const auto size = static_cast<std::size_t>(std::max<std::int64_t>(static_cast<std::int16_t>(field.size), 0));
        switch (field.type) {
        case schema::dbText:
        case schema::dbChar:
            column.storage = Storage::VarText;
            column.length = size > 0 ? size : 255;
            break;
        // Long columns keep the default length of 8, which means nothing for them: the row and key
        // calculations go by the storage kind there.
        case schema::dbMemo: column.storage = Storage::LongText; break;
        case schema::dbBinary:
        case schema::dbVarBinary:
            column.storage = Storage::VarBinary;
            column.length = size > 0 ? size : 255;
            break;
        case schema::dbLongBinary: column.storage = Storage::LongBinary; break;
        // Counted as its text form of 36 characters; the row and key sums multiply it by the bytes
        // a character takes.
        case schema::dbGUID:
            column.storage = Storage::Fixed;
            column.length = 36;
            break;
        default: column.storage = Storage::Fixed; column.length = 8; break;
        }
    }

    // The columns of an index that are all written, or the name of one that
    // isn't.
    std::optional<std::vector<KeyPart>> keyParts(const TablePlan& table, std::string_view fields, std::string& missing) const
    {
        // One unwritten column refuses the whole key instead of shortening it: a unique index on A
        // and B cut down to A would refuse rows the database holds. The caller words its comment
        // with missing.
        std::vector<KeyPart> parts;
        for (const IndexColumn& c : indexColumns(fields)) {
            const auto at = table.columnIndex(c.name);
            if (!at || !table.columns[*at].written) {
                missing = c.name;
                return std::nullopt;
            }
            parts.push_back({*at, c.descending, 0});
        }
        if (parts.empty()) {
            missing = "(none)";
            return std::nullopt;
        }
        return parts;
    }

    void planPrimaryKey(TablePlan& table)
    {
        for (std::size_t k = 0; k < table.def->indexes.size(); ++k) {
            const Index& index = table.def->indexes[k];
            // The first index that is primary and not a relation's own settles the matter, since
            // each path after this test returns.
            if (!index.primary || index.foreign)
                continue;
            if (!selection_.indexIncluded(table.listPosition, k))
                return; // left out by the user, as any other index
            std::string missing;
            auto parts = keyParts(table, index.fields, missing);
            if (!parts) {
                table.comments.push_back("primary key " + quoted(index.name) + " of " + quoted(table.name) +
                                         " left out: its column " + quoted(missing) + " is not written");
                return;
            }
            IndexPlan key;
            key.index = &index;
            key.parts = std::move(*parts);
            // Where the engine names the key itself, PRIMARY is only the plan's name and isn't
            // written.
            key.name = d_.namedPrimaryKey ? constraintName(table, index.name) : std::string("PRIMARY");
            // planRequired() later skips these columns, so leaving out constraints can't take the
            // key's NOT NULL away.
            for (KeyPart& part : key.parts) {
                table.columns[part.column].notNull = true;
                table.columns[part.column].inKey = true;
            }
            table.primaryKey = std::move(key);
            return;
        }
    }

    void planAutoIncrement(TablePlan& table)
    {
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            ColumnPlan& column = table.columns[i];
            if (!column.written || !column.identity)
                continue;
            switch (d_.autoIncrement) {
            case AutoIncrementForm::TypeTable:
            case AutoIncrementForm::IdentityClause: break;
            // With a key on Region and Id and the counter in Id, Id is not the leading column, so
            // it gets a KEY of its own. A key on Id and Region needs none.
            case AutoIncrementForm::KeyedClause:
                // The counter must lead an index that exists with the table.
                if (!table.primaryKey || table.primaryKey->parts.front().column != i) {
                    table.autoIncrementKey = KeyPart{i, false, 0};
                    table.autoIncrementKeyName = table.tableNames.claim(column.field->name);
                    column.inKey = true;
                }
                break;
            case AutoIncrementForm::RowidPrimaryKey:
                // The column then carries the primary key in its own definition, and the renderer
                // writes no separate PRIMARY KEY clause.
                if (table.primaryKey && table.primaryKey->parts.size() == 1 && table.primaryKey->parts.front().column == i) {
                    table.rowidColumn = i;
                } else {
                    // From here on the column is an ordinary one for defaults and identity
                    // positions, but notNull, set in planColumns(), stays.
                    column.identity = false;
                    table.comments.push_back("column " + columnName(table, column.field->name) +
                                             " is a plain integer: an auto-increment column must be the whole primary key in " +
                                             std::string(d_.displayName));
                }
                break;
            }
        }
    }

    // InnoDB refuses a row whose columns could pass its row size: the
    // longest text columns that are no key become TEXT until it fits.
    void planRowSize(TablePlan& table)
    {
        if (d_.rowSizeLimit == 0)
            return;
        // Columns of unselected indexes count too, so whether a column turns to TEXT doesn't
        // depend on which indexes are written.
        for (const Index& index : table.def->indexes)
            for (const IndexColumn& c : indexColumns(index.fields))
                if (const auto at = table.columnIndex(c.name))
                    table.columns[*at].inKey = true;
        for (const Relation& relation : snapshot_.relations) {
            // A relation of a table to itself has both sides here, so the two tests are separate
            // and not an else.
            const bool primary = schema::sameObjectName(relation.table, table.def->name);
            const bool foreign = schema::sameObjectName(relation.foreignTable, table.def->name);
            for (const auto& pair : relation.fields) {
                if (primary)
                    if (const auto at = table.columnIndex(pair.name))
                        table.columns[*at].inKey = true;
                if (foreign)
                    if (const auto at = table.columnIndex(pair.foreignName))
                        table.columns[*at].inKey = true;
            }
        }
        // The bytes a column takes in the whole row and in its inline part.
        auto fullBytes = [&](const ColumnPlan& c) -> std::size_t {
            // A text of 50 characters at 4 bytes each counts 50 * 4 + 2 = 202 bytes, the 2 being
            // for its length. A long column counts 12 whatever it holds.
            switch (c.storage) {
            case Storage::Fixed: return c.field->type == schema::dbGUID ? 36 * d_.bytesPerCharacter : c.length;
            case Storage::VarText: return c.length * d_.bytesPerCharacter + 2;
            case Storage::VarBinary: return c.length + 2;
            case Storage::LongText:
            case Storage::LongBinary: return 12;
            }
            return 0;
        };
        auto inlineBytes = [&](const ColumnPlan& c) -> std::size_t {
            // A column whose full size is over offPageFrom counts as moved out of the row, at the
            // flat offPageCost.
            if (c.storage == Storage::LongText || c.storage == Storage::LongBinary)
                return d_.offPageCost;
            const std::size_t bytes = fullBytes(c);
            return bytes > d_.offPageFrom ? d_.offPageCost : bytes;
        };
        auto total = [&](auto measure) {
            std::size_t sum = 0;
            for (const ColumnPlan& c : table.columns)
                if (c.written)
                    sum += measure(c);
            return sum;
        };
        // Each pass turns one VarText column into LongText, so the loop ends at the latest when
        // none is left to turn.
        for (;;) {
            const bool tooLong = total(fullBytes) > d_.rowSizeLimit;
            const bool tooLongInline = d_.inlineRowLimit > 0 && total(inlineBytes) > d_.inlineRowLimit;
            if (!tooLong && !tooLongInline)
                break;
            // The longest text column whose change to TEXT makes the row shorter.
            ColumnPlan* longest = nullptr;
            for (ColumnPlan& c : table.columns) {
                if (!c.written || c.inKey || c.storage != Storage::VarText)
                    continue;
                // Measured by the limit that is exceeded, the full one first. 255 characters at 4
                // bytes count 1022 and come down to 12, while a text of 2 characters counts 10 and
                // would grow. Of equally long columns the first is taken.
                const bool helps = tooLong ? fullBytes(c) > 12 : inlineBytes(c) > d_.offPageCost;
                if (helps && (!longest || c.length > longest->length))
                    longest = &c;
            }
            // With nothing left to turn, the columns stay as they are now, even over the limit.
            if (!longest)
                break;
            // Written before the change, as it names the old type.
            table.comments.push_back("column " + columnName(table, longest->field->name) + " is TEXT, not " +
                                     longest->sqlType + ": the row would pass what InnoDB keeps in a row");
            longest->sqlType = "TEXT";
            longest->storage = Storage::LongText;
            // Defaults, rules and views are translated after this and must see the column as the
            // memo it has become.
            longest->translationType = schema::dbMemo;
        }
    }

    void planDefaultsAndChecks(TablePlan& table)
    {
        for (ColumnPlan& column : table.columns) {
            if (!column.written)
                continue;
            const Field& field = *column.field;
            // A counter gets its values from the engine, so a default of the field's own is passed
            // over without a comment.
            if (!field.defaultValue.empty() && !column.identity && !(table.rowidColumn && &table.columns[*table.rowidColumn] == &column)) {
                const JetTranslation& t = translatedDefault(field.defaultValue, column.translationType);
                if (t.ok())
                    column.defaultSql = t.sql;
                else
                    table.comments.push_back("default of " + columnName(table, field.name) + " left out: " +
                                             field.defaultValue + " (" + t.refusal + ")");
            }
            // Also reached when the field's own default was refused, so a Yes/No column, which is
            // NOT NULL, still has a value for rows that give none.
            if (column.defaultSql.empty() && holdsNoNull(field))
                if (const JetTranslation& no = translatedDefault("No", schema::dbBoolean); no.ok())
                    column.defaultSql = no.sql;
            planRequired(table, column); // after the default, which MySQL's MODIFY COLUMN repeats
            if (!d_.checkConstraints)
                continue;
            // The cascaded mark comes from planForeignKeys(). The comment is made only if the
            // column would have had a check, and it quotes the rule so that it isn't lost.
            if (column.cascaded && !d_.checksOnCascadedColumns) {
                if (!field.validationRule.empty() || (!field.allowZeroLength && (field.type == schema::dbText || field.type == schema::dbMemo)))
                    table.comments.push_back("the checks of " + columnName(table, field.name) +
                                             " are left out: it is in a foreign key with an ON UPDATE or ON DELETE action, and " +
                                             std::string(d_.displayName) + " allows no CHECK on such a column" +
                                             (field.validationRule.empty() ? "" : " (rule: " + field.validationRule + ")"));
                continue;
            }
            if (!field.validationRule.empty()) {
                const JetTranslation t =
                    translateValidationRule(field.validationRule, field.name, column.translationType, *d_.translation,
                                            &spelling_);
                if (t.ok()) {
                    // The name is claimed only after the translation has succeeded, so a refused
                    // rule uses up none.
                    const std::size_t c = addConstraint(ConstraintKind::ValidationRule, constraintName(table, field.name + "_rule"),
                                                        table.name, field.name, "");
                    describeCheck(c, t.sql);
                    table.checks.push_back({c, t.sql, field.validationText.empty() ? nullptr : &field.validationText});
                } else {
                    table.comments.push_back("validation rule of " + columnName(table, field.name) + " left out: " +
                                             field.validationRule + " (" + t.refusal + ")" +
                                             (field.validationText.empty() ? "" : "; its text: " + field.validationText));
                }
            }
            const bool text = field.type == schema::dbText || field.type == schema::dbMemo;
            // Access keeps a calculated field's value whatever it is.
            if (text && !field.allowZeroLength && field.expression.empty() && !d_.notEmptyCheck.empty()) {
                const std::size_t c = addConstraint(ConstraintKind::NotEmpty, constraintName(table, field.name + "_notempty"),
                                                    table.name, field.name, "");
                // The pattern's {} stands for the quoted column.
                std::string condition = substitute(d_.notEmptyCheck, quoted(field.name));
                describeCheck(c, condition);
                // describeCheck() has copied the condition by now, so it can be moved.
                table.checks.push_back({c, std::move(condition), nullptr});
            }
        }
        if (d_.checkConstraints)
            planTableRule(table);
    }

    // A default for a column the translations see as `daoType`, translated
    // once for all the columns that have it: a database repeats its
    // defaults (0, "", Now(), and No for every Yes/No column without one).
    const JetTranslation& translatedDefault(const std::string& text, int daoType)
    {
        // The type belongs to the key, because the same text can translate differently for a
        // number and for a Yes/No column. The reference returned stays good while further defaults
        // are added, as a std::map doesn't move its entries.
        const auto [at, fresh] = defaults_.try_emplace({text, daoType});
        if (fresh)
            at->second = translateDefault(text, daoType, *d_.translation);
        return at->second;
    }

    // The table's own validation rule, which may compare its fields: a
    // table CHECK where it translates, else a comment with the rule.
    void planTableRule(TablePlan& table)
    {
        const TableDef& def = *table.def;
        if (def.validationRule.empty())
            return;
        const auto leaveOut = [&](const std::string& why) {
            table.comments.push_back("validation rule of table " + quoted(table.name) + " left out: " +
                                     def.validationRule + " (" + why + ")" +
                                     (def.validationText.empty() ? "" : "; its text: " + def.validationText));
        };
        // Only written columns are offered, with the type each has after planRowSize().
        std::vector<JetColumn> columns;
        for (const ColumnPlan& c : table.columns)
            if (c.written)
                columns.push_back({c.field->name, jetValueTypeOfDaoType(c.translationType)});
        // Filled by the translation with the fields the rule reads, which the test for cascaded
        // columns below goes through.
        std::vector<std::string> read;
        const JetTranslation t = translateTableValidationRule(def.validationRule, columns, *d_.translation, &read, &spelling_);
        if (!t.ok()) {
            leaveOut(t.refusal);
            return;
        }
        if (!d_.checksOnCascadedColumns)
            for (const std::string& name : read)
                if (const ColumnPlan* c = table.column(name); c && c->cascaded) {
                    leaveOut("it reads " + columnName(table, name) +
                             ", which is in a foreign key with an ON UPDATE or ON DELETE action, and " +
                             std::string(d_.displayName) + " allows no CHECK on such a column");
                    return;
                }
        // The condition covers the whole table, so the constraint's field stays empty.
        const std::size_t c = addConstraint(ConstraintKind::ValidationRule, constraintName(table, "rule"), table.name, "", "");
        describeCheck(c, t.sql);
        table.checks.push_back({c, t.sql, def.validationText.empty() ? nullptr : &def.validationText});
    }

    // A calculated field is a column the engine computes when its expression
    // gives Jet's values exactly; else a column of the values Access computed.
    // A column of a key or relation keeps its values (the engines restrict
    // keys on computed columns).
    void planCalculations(TablePlan& table)
    {
        // Spares tables without a calculated column the list of fields built below.
        if (std::none_of(table.columns.begin(), table.columns.end(),
                         [](const ColumnPlan& c) { return c.written && !c.field->expression.empty(); }))
            return;
        // The columns the engine computes no column from.
        std::vector<JetTableColumn> fields;
        // Has an entry for each field of the definition, selected or not, and so is indexed by a
        // column's position, not by its place in table.columns.
        for (const Field& field : table.def->fields)
            fields.push_back({field.name, field.type, field.expression, ""});
        for (const ColumnPlan& column : table.columns) {
            // A reason entered here tells the translation that a calculation reading this field
            // can't be computed by the engine; the dialect supplies the reason, which may be
            // empty.
            std::string& why = fields[column.position].notComputedFrom;
            if (column.identity)
                why = d_.identityNotComputedFrom;
            else if (column.cascaded)
                why = d_.cascadedNotComputedFrom;
        }
        for (ColumnPlan& column : table.columns) {
            if (!column.written || column.field->expression.empty())
                continue;
            // generatedSql stays empty on each of the refusals tested first, and the renderer then
            // writes a plain column.
            const Field& field = *column.field;
            const std::string what = "column " + columnName(table, field.name) + " is calculated in Access, by " + field.expression;
            std::string refusal;
            if (!d_.translation)
                refusal = "no translation";
            else if (column.inKey || column.cascaded)
                refusal = "it is in a key or relation";
            else if (field.type == schema::dbDecimal && !d_.decimalNotComputed.empty())
                refusal = d_.decimalNotComputed;
            else {
                const JetTranslation t = translateCalculation(field.expression, field.type, fields, *d_.translation, &spelling_);
                column.generatedSql = t.sql;
                refusal = t.refusal;
            }
            // A generated column says what it is; a column of values is
            // written otherwise than Access has it, and a note says why.
            if (column.generatedSql.empty())
                table.comments.push_back(what + "; it holds the values Access computed (not computed here: " + refusal + ")");
        }
    }

    // ---- Indexes ----------------------------------------------------------------

    // MySQL: a key of text or binary columns longer than the engine keeps
    // gets prefix lengths; TEXT and BLOB columns always need one.
    bool applyKeyPrefixes(const TablePlan& table, std::vector<KeyPart>& parts) const
    {
        // Changes parts in place and says whether a part was shortened. Key columns are summed by
        // storage first, and only a key that is too long or holds a long column is changed.
        if (!d_.indexKeyPrefixes)
            return false;
        std::size_t fixedBytes = 0;
        std::size_t variable = 0;
        std::size_t fullBytes = 0;
        bool needsPrefix = false;
        for (const KeyPart& part : parts) {
            const ColumnPlan& c = table.columns[part.column];
            switch (c.storage) {
            case Storage::Fixed: fixedBytes += c.field->type == schema::dbGUID ? 36 * d_.bytesPerCharacter : c.length; break;
            case Storage::VarText: ++variable; fullBytes += c.length * d_.bytesPerCharacter; break;
            case Storage::VarBinary: ++variable; fullBytes += c.length; break;
            case Storage::LongText:
            case Storage::LongBinary: ++variable; needsPrefix = true; break;
            }
        }
        if (!needsPrefix && fixedBytes + fullBytes <= d_.keyLengthLimit)
            return false;
        // Suppose a limit of 3072 bytes, 4 bytes a character, and a key of an 8-byte number and
        // two texts of 500 characters: 8 + 4000 is too long, each text's share is (3072 - 8) / 2 =
        // 1532 bytes, and its prefix 383 characters. The tests before the division keep it from
        // dividing by zero and the unsigned subtraction from wrapping.
        const std::size_t share = variable == 0 || fixedBytes >= d_.keyLengthLimit ? 0 : (d_.keyLengthLimit - fixedBytes) / variable;
        bool prefixed = false;
        for (KeyPart& part : parts) {
            const ColumnPlan& c = table.columns[part.column];
            switch (c.storage) {
            case Storage::Fixed: break;
            case Storage::VarText:
                // A column within its share is keyed whole; what it leaves unused isn't given to
                // the others.
                if (c.length * d_.bytesPerCharacter > share) {
                    part.prefix = share / d_.bytesPerCharacter;
                    prefixed = true;
                }
                break;
            case Storage::VarBinary:
                if (c.length > share) {
                    part.prefix = share;
                    prefixed = true;
                }
                break;
            case Storage::LongText:
                // At most 255 characters even where the share allows more: with the 1532 bytes
                // above it would be 383.
                part.prefix = std::min<std::size_t>(255, share / d_.bytesPerCharacter);
                prefixed = true;
                break;
            case Storage::LongBinary:
                part.prefix = std::min<std::size_t>(255, share);
                prefixed = true;
                break;
            }
        }
        return prefixed;
    }

    void planIndexes(TablePlan& table)
    {
        // Done here because the columns have their final storage only after planRowSize().
        if (table.primaryKey && applyKeyPrefixes(table, table.primaryKey->parts))
            table.comments.push_back("the primary key of " + quoted(table.name) + " keys only the start of its long text columns");
        const std::size_t t = table.listPosition;
        for (std::size_t k = 0; k < table.def->indexes.size(); ++k) {
            const Index& index = table.def->indexes[k];
            // The primary key stands in CREATE TABLE and an index marked foreign belongs to a
            // relation, so neither is made here.
            if (index.primary || index.foreign || !selection_.indexIncluded(t, k))
                continue;
            std::string missing;
            auto parts = keyParts(table, index.fields, missing);
            if (!parts) {
                // Goes to the comments of the index section, not to the table's, which stand
                // before CREATE TABLE.
                indexComments_.push_back("index " + quoted(index.name) + " of " + quoted(table.name) +
                                         " left out: its column " + quoted(missing) + " is not written");
                continue;
            }
            IndexPlan plan;
            plan.index = &index;
            plan.parts = std::move(*parts);
            plan.name = indexName(table, index.name);
            // Nulls never collide in a unique index of these engines; an
            // index that ignores nulls leaves them out where it can.
            plan.partial = index.ignoreNulls && !index.unique && d_.partialIndexes;
            // applyKeyPrefixes() must stand first in the condition: it changes the parts, and
            // behind index.unique it would be skipped for indexes that are not unique.
            if (applyKeyPrefixes(table, plan.parts) && index.unique)
                indexComments_.push_back("index " + quoted(plan.name) + " of " + quoted(table.name) +
                                         " is unique only in the start of its long text columns");
            table.indexes.push_back(std::move(plan));
        }
    }

    // ---- Foreign keys -----------------------------------------------------------

    TablePlan* writtenTable(std::string_view name)
    {
        // Null when the table is unknown, unselected, unreadable or without a column. The pointer
        // is good because tables_ no longer grows once planTables() is done.
        const TableDef* def = objects_.findTableDef(name);
        const auto at = def ? planOf_.find(def) : planOf_.end();
        return at == planOf_.end() ? nullptr : &tables_[at->second];
    }

    // A selected table that is not written: why (it could not be read, or
    // has no column to write); null for any other table.
    const Absent* absentTable(std::string_view name) const
    {
        // Searched entry by entry, since a relation may spell the name otherwise than the map's
        // key does and sameObjectName() decides what is the same.
        for (const auto& [absentName, why] : absent_)
            if (schema::sameObjectName(absentName, name))
                return &why;
        return nullptr;
    }

    // Why a table that is not written is not in the script.
    std::string absence(std::string_view name) const
    {
        const Absent* absent = absentTable(name);
        return absent ? absent->reason : "is left out";
    }

    // Whether `columns` (of the primary table) are exactly a written unique
    // key of it that a foreign key may refer to.
    bool isUniqueKey(const TablePlan& table, const std::vector<std::size_t>& columns) const
    {
        // Compares as sets: a key on A and B serves a relation that lists B and A.
        auto sameSet = [&](const std::vector<KeyPart>& parts) {
            if (parts.size() != columns.size())
                return false;
            for (const KeyPart& part : parts)
                if (part.prefix > 0 || std::find(columns.begin(), columns.end(), part.column) == columns.end())
                    return false;
            return true;
        };
        if (table.primaryKey && sameSet(table.primaryKey->parts))
            return true;
        // The index plans don't exist yet at this point, so the definition is read with the same
        // tests planIndexes() makes; a change to the one needs the other changed too.
        for (const Index& index : table.def->indexes) {
            if (!index.unique || index.primary || index.foreign)
                continue;
            // The index's place in the vector, from its address, since the selection goes by
            // position.
            const auto k = static_cast<std::size_t>(&index - table.def->indexes.data());
            if (!selection_.indexIncluded(table.listPosition, k))
                continue;
            std::string missing;
            if (const auto parts = keyParts(table, index.fields, missing); parts && sameSet(*parts))
                return true;
        }
        return false;
    }

    void planForeignKeys()
    {
        for (const Relation& relation : snapshot_.relations) {
            TablePlan* primary = writtenTable(relation.table);
            TablePlan* foreign = writtenTable(relation.foreignTable);
            // A relation between two tables the user left out is none of the script's.
            if (!primary && !foreign && !absentTable(relation.table) && !absentTable(relation.foreignTable))
                continue;
            const std::string what = "relation " + quoted(relation.name) + " (" + quoted(relation.table) + " to " +
                                     quoted(relation.foreignTable) + ")";
            // Holds the first reason found, and each later test runs only while it is empty. Past
            // the table tests, an empty why also means that primary and foreign are not null.
            std::string why;
            if (!relation.enforced())
                why = "it is not enforced";
            else if (!primary || primary->linked)
                why = "table " + quoted(relation.table) + " " + (primary ? std::string("is linked") : absence(relation.table));
            else if (!foreign || foreign->linked)
                why = "table " + quoted(relation.foreignTable) + " " + (foreign ? std::string("is linked") : absence(relation.foreignTable));
            std::vector<std::size_t> primaryColumns;
            std::vector<std::size_t> foreignColumns;
            if (why.empty()) {
                for (const auto& pair : relation.fields) {
                    // Pairs are added to both lists together, so the same place in each belongs to
                    // one pair. The two column lists in the REFERENCES clause rely on that.
                    const auto p = primary->columnIndex(pair.name);
                    const auto f = foreign->columnIndex(pair.foreignName);
                    if (!p || !primary->columns[*p].written) {
                        why = "its column " + columnName(*primary, pair.name) + " is not written";
                        break;
                    }
                    if (!f || !foreign->columns[*f].written) {
                        why = "its column " + columnName(*foreign, pair.foreignName) + " is not written";
                        break;
                    }
                    primaryColumns.push_back(*p);
                    foreignColumns.push_back(*f);
                }
                if (why.empty() && primaryColumns.empty())
                    why = "it has no columns";
            }
            if (why.empty() && !isUniqueKey(*primary, primaryColumns))
                why = "the columns it refers to are no primary key or unique index of " + quoted(relation.table) + " in the script";
            if (!why.empty()) {
                noteForeignKeys(what + " is no foreign key: " + why);
                continue;
            }

            // The name is claimed among all names of the database or among those of the
            // referencing table, depending on the dialect.
            std::string name = d_.constraintNames == NameScope::Database ? databaseNames_.claim(relation.name)
                                                                          : foreign->tableNames.claim(relation.name);
            foreign->tableNames.reserve(name); // MySQL names the key's index after it
            const std::size_t c = addConstraint(ConstraintKind::ForeignKey, name, foreign->name, "", relation.name);
            std::string text = "CONSTRAINT " + quoted(name) + " FOREIGN KEY (";
            for (std::size_t i = 0; i < foreignColumns.size(); ++i)
                text += (i ? ", " : "") + quoted(foreign->columns[foreignColumns[i]].field->name);
            text += ") REFERENCES " + quoted(primary->name) + " (";
            for (std::size_t i = 0; i < primaryColumns.size(); ++i)
                text += (i ? ", " : "") + quoted(primary->columns[primaryColumns[i]].field->name);
            text += ")";
            bool hasAction = false; // an ON UPDATE or ON DELETE action
            if (relation.attributes & schema::dbRelationUpdateCascade) {
                text += " ON UPDATE CASCADE";
                hasAction = true;
            }
            // Cascade wins over set null when both bits are there, as a key has one ON DELETE
            // action.
            if (relation.attributes & schema::dbRelationDeleteCascade) {
                text += " ON DELETE CASCADE";
                hasAction = true;
            }
            else if (relation.attributes & schema::dbRelationDeleteSetNull) {
                // A column that may not be null can't be set to null: Jet
                // refuses such a delete, and so does a key without the action.
                const bool nullable = std::none_of(foreignColumns.begin(), foreignColumns.end(),
                                                   [&](std::size_t f) {
                                                       return foreign->columns[f].notNull || foreign->columns[f].field->required;
                                                   });
                if (nullable) {
                    text += " ON DELETE SET NULL";
                    hasAction = true;
                } else
                    noteForeignKeys("foreign key " + quoted(name) + " has no ON DELETE SET NULL: a column of it may not be null");
            }
            // Only the referencing columns are marked, since they are the ones the action changes.
            // A SET NULL that was dropped doesn't count.
            if (hasAction)
                for (const std::size_t f : foreignColumns)
                    foreign->columns[f].cascaded = true;
            if (!layout_.textOnly) {
                ScriptConstraint& constraint = out_.constraints_[c];
                constraint.definition = text;
                constraint.addClause = "ADD " + text;
            }
            // A key left out by a rendering still changes its columns when
            // made later, so the checks its action rules out stay out all the
            // same.
            ForeignKeyItem key;
            key.constraint = c;
            // With keys inside the tables, the text moves to the referencing table. The item is
            // still added without an ALTER TABLE, so that a rendering can say that the key is left
            // out.
            if (foreignKeysInTable())
                foreign->inTableForeignKeys.emplace_back(c, std::move(text));
            else {
                key.alter = "ALTER TABLE " + quoted(foreign->name) + " ADD " + text + ";\n";
                // Both tables are named, because adding a key takes a lock on the one referred to
                // as well.
                key.tables = {foreign->name, primary->name};
            }
            layout_.foreignKeys.push_back(std::move(key));
        }
    }

    void noteForeignKeys(const std::string& text)
    {
        // The note is kept as an item of its own and not written straight away, so that it stands
        // in relation order among the keys a rendering leaves out.
        ForeignKeyItem note;
        noteComment(note.comment, text);
        layout_.foreignKeys.push_back(std::move(note));
    }


    // ---- Writing ----------------------------------------------------------------

    void addPiece(ScriptSection section, std::string_view sql, std::vector<std::string> objects)
    {
        ScriptText::addPiece(out_.pieces_[static_cast<std::size_t>(section)], sql, std::move(objects));
    }

    // What each table makes in PostgreSQL: itself, a TOAST table and its
    // index (counted for every table: most have a column of variable
    // length), the primary key and each index, a sequence for each identity
    // column; a view makes one relation.
    void countRelations()
    {
        // A table with a primary key, two indexes and an identity column counts 3 + 1 + 2 + 1 = 7.
        // The sum decides in inParts(), and the counts by object tell where the script is cut.
        for (const TablePlan& table : tables_) {
            std::size_t relations = 3 + (table.primaryKey ? 1 : 0) + table.indexes.size();
            for (const ColumnPlan& column : table.columns)
                relations += column.written && column.identity ? 1 : 0;
            out_.relationsByObject_[table.name] = relations;
            out_.relations_ += relations;
        }
        for (const auto& [name, view] : views_)
            if (view.state == ViewState::State::View) {
                out_.relationsByObject_[name] = 1;
                ++out_.relations_;
            }
    }

    void writeIndexes()
    {
        std::string& sql = out_.indexesSql_;
        for (const std::string& comment : indexComments_)
            noteComment(sql, comment);
        // The comments are a piece of their own that touches no object, so they add nothing to a
        // transaction's count.
        addPiece(ScriptSection::Indexes, sql, {});
        for (const TablePlan& table : tables_) {
            // Marks where this table's statements start in the section; the text from here on is
            // copied as one piece. A table without indexes gives an empty text, which addPiece()
            // drops.
            const std::size_t pieceStart = sql.size();
            for (const IndexPlan& index : table.indexes) {
                sql += index.index->unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
                sql += quoted(index.name) + " ON " + quoted(table.name) + " (" + keyList(table, index.parts, true) + ")";
                // A row is left out of the index as soon as one of its key columns is Null, hence
                // AND between the conditions.
                if (index.partial) {
                    sql += " WHERE ";
                    for (std::size_t i = 0; i < index.parts.size(); ++i)
                        sql += (i ? " AND " : "") + quoted(table.columns[index.parts[i].column].field->name) + " IS NOT NULL";
                }
                sql += ";\n";
            }
            addPiece(ScriptSection::Indexes, std::string_view(sql).substr(pieceStart), {table.name});
        }
    }

    void writeIdentityPositions()
    {
        std::string& sql = out_.identitySql_;
        for (const TablePlan& table : tables_) {
            const std::size_t pieceStart = sql.size();
            for (const ColumnPlan& column : table.columns) {
                if (!column.written || !column.identity)
                    continue;
                const std::string name = quoted(column.field->name);
                // Meant for after the rows are in, as it goes by the highest value there.
                switch (d_.identityPositioning) {
                case IdentityPositioning::None: break;
                case IdentityPositioning::SetvalAfterMax:
                    // With 41 as the highest value the sequence is set to 42, and false makes 42
                    // itself the next value given. An empty table has no MAX, so COALESCE gives 0
                    // and the sequence starts at 1. The table is a quoted identifier inside a
                    // string, because the function reads its first argument as an identifier.
                    sql += "SELECT setval(pg_get_serial_sequence(" + stringLiteral(d_, quoted(table.name)) + ", " +
                           stringLiteral(d_, column.field->name) + "), COALESCE(MAX(" + name + "), 0) + 1, false) FROM " +
                           quoted(table.name) + ";\n";
                    break;
                case IdentityPositioning::AutoIncrementToMax:
                    // InnoDB doesn't set the counter below the rows it has: asked for 1, it takes
                    // the highest value plus one.
                    sql += "ALTER TABLE " + quoted(table.name) + " AUTO_INCREMENT = 1;\n";
                    break;
                }
            }
            addPiece(ScriptSection::IdentityPositions, std::string_view(sql).substr(pieceStart), {table.name});
        }
    }

    // ---- Views ------------------------------------------------------------------

    struct ViewState {
        // Working marks a query whose translation is still running; meeting it again means that
        // the queries read each other in a circle.
        enum class State { NotStarted, Working, View, NotView } state = State::NotStarted;
        JetQueryTranslation translation;
        std::string refusal;
    };

    void writeViews()
    {
        if (d_.views != ViewForm::Translated)
            return;
        // The list is completed before the first view is written, since a query may read one that
        // comes later in it.
        for (std::size_t t = 0; t < selection_.count(); ++t)
            if (selection_.objectIncluded(t) && !selection_.entries[t].isTable())
                selectedQueries_.push_back(selection_.entries[t].name);
        for (const std::string& name : selectedQueries_)
            writeView(name);
    }

    bool isSelectedQuery(std::string_view name) const
    {
        for (const std::string& q : selectedQueries_)
            if (schema::sameObjectName(q, name))
                return true;
        return false;
    }

    // Translates a query after the queries it reads, writing each as it is done.
    ViewState& writeView(const std::string& name)
    {
        // The reference is held while writeView() calls itself and adds entries, which a std::map
        // allows: its entries don't move.
        ViewState& view = views_[name];
        if (view.state != ViewState::State::NotStarted)
            return view;
        // Set before the translation, whose lookups may come back to this query.
        view.state = ViewState::State::Working;
        std::string& sql = out_.viewsSql_;

        const schema::QueryDef* query = objects_.findQueryDef(name);
        if (!query) {
            const std::string error = schema::itemNotFoundDescription("query", name);
            out_.unreadObjects_.push_back(error);
            const std::size_t pieceStart = sql.size();
            // As with tables, a query that can't be read goes to unreadObjects_ and a comment, not
            // to the notes.
            appendComment(sql, "", "query " + quoted(name) + " could not be read: " + error);
            addPiece(ScriptSection::Views, std::string_view(sql).substr(pieceStart), {});
            view.state = ViewState::State::NotView;
            view.refusal = "could not be read";
            return view;
        }

        // The lookup can only answer that it has no source, so it leaves the actual reason here
        // for the code after the translation.
        std::string dependencyRefusal;
        std::vector<std::string> reads{name}; // what making the view locks
        // Resolves a name in a query's SQL: a written table first, then a query, then a table that
        // is known but not written. For a name that is none of these it gives no reason, and the
        // translation's own refusal stands.
        const JetNameResolver lookup = [&](std::string_view source) -> std::optional<JetSourceInfo> {
            if (const TablePlan* table = writtenTable(source)) {
                reads.push_back(table->name);
                JetSourceInfo info{table->name, false, true, {}};
                for (const ColumnPlan& c : table->columns)
                    if (c.written)
                        info.columns.push_back({c.field->name, jetValueTypeOfDaoType(c.translationType)});
                return info;
            }
            if (const schema::QueryDef* other = objects_.findQueryDef(source)) {
                if (!isSelectedQuery(other->name)) {
                    dependencyRefusal = "it reads query " + quoted(other->name) + ", which is left out";
                    return std::nullopt;
                }
                // Writes the query read before this one, so its CREATE VIEW stands earlier in the
                // section, as the engine needs. If A reads B and B reads A, B finds A still
                // Working and is refused, and A is then refused because B is not a view.
                ViewState& read = writeView(other->name);
                if (read.state != ViewState::State::View) {
                    dependencyRefusal = read.state == ViewState::State::Working
                                            ? "it reads query " + quoted(other->name) + ", which reads it back"
                                            : "it reads query " + quoted(other->name) + ", which is not a view";
                    return std::nullopt;
                }
                reads.push_back(other->name);
                // The source's columns are those its own translation found, which may be unknown.
                return JetSourceInfo{other->name, true, read.translation.columnsKnown, read.translation.columns};
            }
            if (objects_.findTableDef(source)) {
                dependencyRefusal = "it reads table " + quoted(source) + ", which " + absence(source);
                return std::nullopt;
            }
            return std::nullopt;
        };
        // Its text may read like any statement, but it is the server's SQL.
        if (query->passThrough)
            view.translation.refusal = "a pass-through query (its SQL is for the ODBC server it connects to)";
        else
            view.translation = translateQuery(query->sql, *d_.translation, lookup, &spelling_);
        // A reason from the lookup counts even if the translation went through, and it is
        // preferred in the message because it names the table or query at fault.
        if (!view.translation.ok() || !dependencyRefusal.empty()) {
            view.state = ViewState::State::NotView;
            view.refusal = dependencyRefusal.empty() ? view.translation.refusal : dependencyRefusal;
            const std::string note = "query " + quoted(name) + " is not a view: " + view.refusal;
            const std::size_t pieceStart = sql.size();
            noteComment(sql, note);
            addPiece(ScriptSection::Views, std::string_view(sql).substr(pieceStart), {});
            out_.notViews_.push_back(note);
            return view;
        }
        view.state = ViewState::State::View;
        const std::size_t pieceStart = sql.size();
        sql += "CREATE VIEW " + quoted(name) + " AS " + view.translation.sql + ";\n";
        // reads has the view itself and each source looked up; it is given away here, after its
        // last use.
        addPiece(ScriptSection::Views, std::string_view(sql).substr(pieceStart), std::move(reads));
        return view;
    }

    EngineScriptPlan& out_;
    EngineScriptPlan::Layout& layout_;
    // References to the caller's data, which must last as long as the plan, since table plans go
    // on pointing into the snapshot.
    const schema::Snapshot& snapshot_;
    const schema::ObjectLookup objects_;
    const selection::SelectionState& selection_;

    NameRegistry databaseNames_;
    // Another name for the layout's list, so what the planner adds is in the plan at once. It must
    // be declared after layout_, which it is initialised from.
    std::vector<TablePlan>& tables_ = layout_.tables;
    std::unordered_map<const TableDef*, std::size_t> planOf_; // the plan of each written table
    std::map<std::string, Absent> absent_;
    // Lets the translations spell names inside rules, calculations and views as quoted() does. It
    // captures this, so it may not be used after the planner is gone.
    const JetNameSpelling spelling_ = [this](std::string_view name) { return out_.engineName(name); };
    std::vector<std::string> indexComments_;
    std::map<std::pair<std::string, int>, JetTranslation> defaults_;
    std::vector<std::string> selectedQueries_;
    std::map<std::string, ViewState> views_;
};

// A rendering of a plan: the tables' and foreign keys' sections with what the
// options leave out; the other sections are the plan's own.
class EngineScriptRenderer : ScriptText {
public:
    // Reads the plan without changing it, so one plan can serve any number of renderings. options
    // must last until render() is done.
    EngineScriptRenderer(EngineScript& script, const EngineScriptPlan& plan, const EngineScriptOptions& options)
        : ScriptText(plan.dialect(), plan), out_(script), layout_(*plan.layout_), options_(options)
    {
    }

    void render()
    {
        // Constraints are left out by name, the name they have in the plan's list and not the one
        // in the database.
        const std::unordered_set<std::string> leftOut(options_.leftOutConstraints.begin(),
                                                      options_.leftOutConstraints.end());
        // A copy, as leftOut belongs to this rendering alone. The order is the plan's, so the
        // positions kept in the tables and keys fit it.
        out_.constraints_ = planned_.constraints();
        for (ScriptConstraint& constraint : out_.constraints_)
            constraint.leftOut = options_.leaveOutEveryConstraint || leftOut.contains(constraint.name);
        writeTables();
        writeForeignKeys();
    }

private:
    const char* leftOutNote() const
    {
        return options_.leftOutAddedAfterRows ? " added after the rows" : " left out on request";
    }

    void writeTables()
    {
        std::string& sql = out_.tablesSql_;
        // Only a guess to save reallocations: a table with 3 columns and 1 check counts 64 + 192 +
        // 80 = 336 bytes.
        std::size_t size = layout_.unreadComments.size();
        for (const TablePlan& table : layout_.tables)
            size += 64 + 64 * table.columns.size() + 80 * table.checks.size();
        sql.reserve(size);
        sql = layout_.unreadComments;
        addPiece(out_.tablePieces_, layout_.unreadComments, {});
        for (const TablePlan& table : layout_.tables) {
            // Two marks: the piece starts with the blank line between tables, so that the pieces
            // joined give the section, while the text for createTable_ starts after it.
            const std::size_t pieceStart = sql.size();
            if (!sql.empty())
                sql += '\n';
            const std::size_t start = sql.size();
            for (const std::string& comment : table.comments)
                appendComment(sql, "", comment);
            sql += "CREATE TABLE ";
            appendQuoted(sql, table.name);
            sql += " (\n";
            // Each item (column or constraint) starts its line; the one
            // before it gets its comma then.
            bool first = true;
            auto startItem = [&](std::string_view comment) {
                if (!first)
                    sql += ",\n";
                first = false;
                if (!comment.empty())
                    appendComment(sql, "  ", comment);
                sql += "  ";
            };
            for (std::size_t i = 0; i < table.columns.size(); ++i) {
                const ColumnPlan& column = table.columns[i];
                if (!column.written)
                    continue;
                startItem({});
                appendQuoted(sql, column.field->name);
                sql += ' ';
                sql += column.sqlType;
                // A collation given by the caller replaces the dialect's, even an empty one, which
                // then writes none.
                if (column.field->type == schema::dbText || column.field->type == schema::dbMemo)
                    sql += options_.textCollation ? std::string_view(*options_.textCollation) : d_.textCollation;
                if (!column.generatedSql.empty()) {
                    sql += " GENERATED ALWAYS AS (";
                    sql += column.generatedSql;
                    sql += ')';
                    sql += d_.translation->generatedStorage;
                }
                // In the rowid form the clause belongs to the primary key and is written further
                // down.
                if (column.identity && d_.autoIncrement != AutoIncrementForm::RowidPrimaryKey) {
                    sql += ' ';
                    sql += d_.autoIncrementClause;
                }
                // NOT NULL by kind can't be left out; that of a Required field goes when its
                // constraint is left out, and a comment after the table says so.
                if ((column.notNull || (column.required && !out_.constraints_[*column.required].leftOut)) &&
                    d_.nullability == Nullability::NotNullOnly)
                    sql += " NOT NULL";
                // An empty rowidColumn equals no position, so this is false for tables without
                // one. Where it is true the table has a primary key, whose name is used here.
                if (table.rowidColumn == i) {
                    sql += " CONSTRAINT ";
                    appendQuoted(sql, table.primaryKey->name);
                    sql += ' ';
                    sql += d_.autoIncrementClause;
                }
                if (!column.defaultSql.empty()) {
                    sql += " DEFAULT ";
                    sql += column.defaultSql;
                }
            }
            if (table.primaryKey && !table.rowidColumn) {
                startItem({});
                if (d_.namedPrimaryKey) {
                    sql += "CONSTRAINT ";
                    appendQuoted(sql, table.primaryKey->name);
                    sql += ' ';
                }
                sql += "PRIMARY KEY (";
                sql += keyList(table, table.primaryKey->parts, false);
                sql += ')';
            }
            if (table.autoIncrementKey) {
                startItem({});
                sql += "KEY ";
                appendQuoted(sql, table.autoIncrementKeyName);
                sql += " (";
                sql += keyList(table, {*table.autoIncrementKey}, false);
                sql += ')';
            }
            for (const CheckPlan& check : table.checks) {
                // Skipped before startItem(), or a comma would be left with no item after it.
                if (out_.constraints_[check.constraint].leftOut)
                    continue;
                startItem(check.validationText ? "validation text: " + *check.validationText : std::string());
                sql += "CONSTRAINT ";
                appendQuoted(sql, out_.constraints_[check.constraint].name);
                sql += " CHECK (";
                sql += check.condition;
                sql += ')';
            }
            for (const auto& [constraint, foreignKey] : table.inTableForeignKeys) {
                if (out_.constraints_[constraint].leftOut)
                    continue;
                startItem({});
                sql += foreignKey;
            }
            sql += "\n)";
            sql += d_.tableOptions;
            sql += ";\n";
            if (!d_.afterCreateTable.empty()) {
                std::string statements(d_.afterCreateTable);
                // A dialect's statement must have {0} in it: without a hit, find() gives npos and
                // replace() throws. Only the first {0} is filled.
                statements.replace(statements.find("{0}"), 3, stringLiteral(d_, quoted(table.name)));
                sql += statements;
                sql += '\n';
            }
            // These comments come after the statement, outside its brackets, and so can't disturb
            // its commas.
            for (const ColumnPlan& column : table.columns)
                if (column.required && out_.constraints_[*column.required].leftOut)
                    appendComment(sql, "", "NOT NULL of " + columnName(table, column.field->name) + leftOutNote());
            for (const CheckPlan& check : table.checks)
                if (out_.constraints_[check.constraint].leftOut)
                    appendComment(sql, "", "constraint " + quoted(out_.constraints_[check.constraint].name) +
                                               leftOutNote());
            if (!layout_.textOnly)
                out_.createTable_.push_back(sql.substr(start));
            addPiece(out_.tablePieces_, std::string_view(sql).substr(pieceStart), {table.name});
        }
    }

    // The notes on relations in relation order, each key left out as a
    // comment, then (PostgreSQL, MySQL) the ALTER TABLE of each key made.
    void writeForeignKeys()
    {
        std::string& sql = out_.foreignKeysSql_;
        // A note's comment is complete with its line break; a key has no comment, so the empty
        // text tells the two apart.
        for (const ForeignKeyItem& item : layout_.foreignKeys) {
            if (!item.comment.empty())
                sql += item.comment;
            else if (out_.constraints_[item.constraint].leftOut)
                appendComment(sql, "", "foreign key " + quoted(out_.constraints_[item.constraint].name) + leftOutNote());
        }
        // The keys were written with the tables; the notes above belong in the section all the
        // same.
        if (foreignKeysInTable())
            return;
        // The comments so far are one piece that touches no table; each key after them is its own,
        // so the script can be cut between two keys.
        addPiece(out_.foreignKeyPieces_, sql, {});
        for (const ForeignKeyItem& item : layout_.foreignKeys) {
            if (!item.comment.empty() || out_.constraints_[item.constraint].leftOut)
                continue;
            sql += item.alter;
            addPiece(out_.foreignKeyPieces_, item.alter, item.tables);
        }
    }

    EngineScript& out_;
    const EngineScriptPlan::Layout& layout_;
    const EngineScriptOptions& options_;
};

// The layout is made among the initialisers because the planner dereferences it. The plan keeps a
// pointer to the snapshot and doesn't copy it, so the snapshot must outlive it.
EngineScriptPlan::EngineScriptPlan(SqlDialect dialect, const schema::Snapshot& snapshot,
                                   const selection::SelectionState& selection, PlanDetail detail)
    : dialect_(&describe(dialect)), snapshot_(&snapshot), layout_(std::make_unique<Layout>())
{
    EngineScriptPlanner(*this, dialect, snapshot, selection, detail).build();
}

// Defined here and not in the class, because destroying or moving the unique_ptr to Layout needs
// the complete type, which stands only in this file.
EngineScriptPlan::~EngineScriptPlan() = default;
EngineScriptPlan::EngineScriptPlan(EngineScriptPlan&&) noexcept = default;
EngineScriptPlan& EngineScriptPlan::operator=(EngineScriptPlan&&) noexcept = default;

std::string EngineScriptPlan::engineName(std::string_view name) const
{
    if (!heldNames_.empty()) // most plans rename nothing: no key to build
        if (const auto held = heldNames_.find(std::string(name)); held != heldNames_.end())
            return held->second;
    if (!dialect_->namesOnlyInPlane0WithoutEndSpace)
        return std::string(name);
    return nameInPlane0WithoutEndSpace(name); // a name made of others (an index's)
}

std::string EngineScriptPlan::quotedName(std::string_view name) const
{
    return quoteName(*dialect_, engineName(name));
}

bool EngineScriptPlan::inParts() const
{
    // A script exactly at the limit still goes in one transaction.
    return dialect_->scriptPartRelations > 0 && relations_ > dialect_->scriptPartRelations;
}

// Only a pointer to the plan is kept, so the caller's plan must outlive the script: the sections
// that don't depend on the options are read from it.
EngineScript::EngineScript(const EngineScriptPlan& plan, EngineScriptOptions options) : plan_(&plan)
{
    EngineScriptRenderer(*this, plan, options).render();
}

// The script owns the plan here. It is on the heap, so plan_ stays right when the script is moved.
EngineScript::EngineScript(SqlDialect dialect, const schema::Snapshot& snapshot,
                           const selection::SelectionState& selection, EngineScriptOptions options)
    : ownPlan_(std::make_unique<EngineScriptPlan>(dialect, snapshot, selection)), plan_(ownPlan_.get())
{
    EngineScriptRenderer(*this, *plan_, options).render();
}

EngineScript::~EngineScript() = default;
EngineScript::EngineScript(EngineScript&&) noexcept = default;
EngineScript& EngineScript::operator=(EngineScript&&) noexcept = default;

const std::vector<ScriptStatement>& EngineScript::partStatements(ScriptSection section) const
{
    // Tables and foreign keys differ from rendering to rendering and have their own pieces; the
    // other sections' are the plan's. In dialects whose script isn't cut, all of them are empty.
    switch (section) {
    case ScriptSection::Tables: return tablePieces_;
    case ScriptSection::ForeignKeys: return foreignKeyPieces_;
    default: return plan_->pieces_[static_cast<std::size_t>(section)];
    }
}

std::string EngineScript::wholeScript() const
{
    const DialectDescription& d = plan_->dialect();
    if (inParts()) {
        // Sections as below, and a COMMIT and BEGIN before a statement that
        // would take the open part over the dialect's limit.
        std::string script = partsComment(d.scriptPartRelations) + preamble();
        script += d.scriptBegin;
        script += '\n';
        // Keeps the count of the open part, from what each object counts in relationsByObject().
        TransactionParts parts(d.scriptPartRelations, relationsByObject());
        // Indexes come before foreign keys, because a key may refer to a unique index, and views
        // after the tables they read. The identity positions are not in the script, as they depend
        // on rows it doesn't load.
        for (const ScriptSection section :
             {ScriptSection::Tables, ScriptSection::Indexes, ScriptSection::ForeignKeys, ScriptSection::Views}) {
            if (partStatements(section).empty())
                continue;
            script += '\n';
            for (const ScriptStatement& statement : partStatements(section)) {
                // True when this statement belongs in a new part; the open transaction is then
                // closed and the next begun before the statement is written.
                if (parts.enter(statement.objects)) {
                    script += d.scriptEnd;
                    script += "\n\n";
                    script += d.scriptBegin;
                    script += '\n';
                }
                script += statement.sql;
            }
        }
        script += '\n';
        script += d.scriptEnd;
        script += '\n';
        return script;
    }
    std::string script;
    script.reserve(preamble().size() + tablesSql_.size() + createIndexes().size() + foreignKeysSql_.size() +
                   views().size() + 64);
    script = preamble();
    if (!d.scriptBegin.empty()) {
        script += d.scriptBegin;
        script += '\n';
    }
    // Addresses are taken so that the sections are not copied into the list. Empty ones are
    // skipped, so no double blank lines appear between the others.
    for (const std::string* section : {&tablesSql_, &createIndexes(), &foreignKeysSql_, &views()}) {
        if (section->empty())
            continue;
        if (!script.empty())
            script += '\n';
        script += *section;
    }
    if (!d.scriptEnd.empty()) {
        script += '\n';
        script += d.scriptEnd;
        script += '\n';
    }
    return script;
}

} // namespace kelvara::sqlgen
