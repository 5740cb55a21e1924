// The SQL script for an engine (PostgreSQL, MySQL/MariaDB, SQLite), in
// sections a caller can write one by one.
//
// The script is planned once (EngineScriptPlan: the tables with their
// columns, keys, indexes, CHECKs and foreign keys, the names made unique,
// the views, what is left out and why) and rendered from the plan as often
// as a caller needs, each rendering with what it leaves out
// (EngineScriptOptions: the constraints a loader adds after the rows, or
// those the rows break). A loader that makes the tables bare and adds the
// constraints later plans once and renders once or twice.
//
// Use:
//     EngineScriptPlan plan(SqlDialect::PostgreSQL, snapshot, selection);
//     EngineScript script(plan, options);   or, planned and rendered at once:
//     EngineScript script(SqlDialect::PostgreSQL, snapshot, selection, options);
//     script.preamble()          SET client_encoding / SET NAMES (may be empty)
//     script.createTables()      every selected table's CREATE TABLE, list order
//     script.createIndexes()     CREATE [UNIQUE] INDEX for the selected indexes
//     script.foreignKeys()       ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY
//                                (empty when they are inside CREATE TABLE)
//     script.identityPositions() after rows were loaded with their own ids:
//                                PostgreSQL setval to MAX + 1, MySQL
//                                AUTO_INCREMENT; SQLite needs nothing
//     script.views()             CREATE VIEW for the select and union queries,
//                                each after the views it reads
//     script.wholeScript()       preamble, tables, indexes, foreign keys,
//                                views (PostgreSQL and SQLite: in one
//                                transaction): what --sql and the SQL window give
// A PostgreSQL script that makes more relations than one transaction of a
// server with default settings can lock (sqlgen/transaction_parts.h) commits
// in parts instead, each of at most scriptPartRelations of the dialect, and
// its first lines say so; partStatements() give each section statement by
// statement with what it locks, for a loader that commits in parts.
// Each section is complete statements, each line ending in LF, UTF-8, ""
// when there is nothing to write. The snapshot must outlive the object.
//
// What can't be written soundly is a comment line ("-- ...") where the
// statement would stand, and the run goes on: a column without a sound type
// (attachments, multi-valued fields), a default or validation rule that
// can't be translated, a relation that is not enforced or names a table that
// is left out, linked or unreadable, a query that is no view. A table that
// could not be read is a comment too, and its description is in unreadObjects().
//
// A calculated field is a generated column (GENERATED ALWAYS AS (...)
// STORED; in SQLite a virtual one) where its expression translates to one
// that gives the values Access stored, row for row (translateCalculation);
// else a column of the values Access computed, with a comment saying why.
// Loaders give no values to a generated column (ScriptColumn::generated).
//
// Names are every table, column, index and constraint name between the
// dialect's quotes with the quote doubled, never changed in case. Index and
// constraint names the engine keeps per database are built as Table_Index
// (Table_Field_rule, Table_Field_notempty for CHECKs; a foreign key is named
// after its relation), cut to the engine's identifier length with a hash of
// the whole name, and numbered _2, _3 when still taken: the same schema and
// selection give the same names every time. constraints() lists the CHECK
// and foreign-key constraints under the names the script gives them, so a
// loader can leave out (options.leftOutConstraints) those its rows break.
// The plan gives every name, type and constraint alike to each rendering.
#pragma once

#include "selection/selection.h"
#include "schema/snapshot.h"
#include "sqlgen/sql_dialect.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvara::sqlgen {

// SQLite's foreign keys are always inside CREATE TABLE (it has no other
// place for them); PostgreSQL's and MySQL's come after all tables, where a
// self-reference or a cycle of relations can't stop a table being made.
//
// What a rendering of the plan leaves out, and how it writes text columns.
struct EngineScriptOptions {
    // CHECK constraints and foreign keys to leave out, by the name
    // constraints() gives them; each leaves a comment line instead.
    std::vector<std::string> leftOutConstraints = {};
    // The constraints left out come after the rows (a loader adds them): their
    // comment says "added after the rows" instead of "left out on request".
    bool leftOutAddedAfterRows = false;
    // What follows a Text or Memo column's type instead of the dialect's
    // textCollation: "" for none (the SQLite file that checks a PostgreSQL
    // script's rows, since PostgreSQL compares with regard to case), or a
    // collation of the loader's own.
    std::optional<std::string> textCollation = {};
    // The bare tables: every constraint of the plan left out, as if each
    // were named in leftOutConstraints.
    bool leaveOutEveryConstraint = false;
};

// How much of the plan is worked out: all of it, for a loader, or only what
// the text needs (--sql, the SQL window): then tables() has no columns,
// constraints() no condition and definition, and createTable() nothing.
enum class PlanDetail { Full, TextOnly };

enum class ConstraintKind {
    ValidationRule, // CHECK from a field's validation rule, or the table's own (field "")
    NotEmpty,       // CHECK that a text is not "" (AllowZeroLength off)
    ForeignKey,     // from an enforced relation
    NotNull,        // a Required field's NOT NULL (Jet keeps rows written
                    // before Required was set, Nulls and all)
};

struct ScriptConstraint {
    ConstraintKind kind = ConstraintKind::ValidationRule;
    std::string name;     // as the script names it
    std::string table;    // the table it belongs to (the foreign side of a key)
    std::string field;    // ValidationRule, NotEmpty: the field
    std::string relation; // ForeignKey: the relation
    bool leftOut = false; // by the rendering's options (never in the plan)
    // ValidationRule, NotEmpty, NotNull: the condition the rows must pass
    // (NotNull: "column" IS NOT NULL).
    std::string condition;
    // The constraint as CREATE TABLE lists it and ALTER TABLE ... ADD takes
    // it (CONSTRAINT "name" CHECK (...), CONSTRAINT "name" FOREIGN KEY ...),
    // also when left out: a loader adds it after the rows. NotNull: the
    // column, as NOT NULL stands after it.
    std::string definition;
    // The action of ALTER TABLE that makes it after the rows: ADD and the
    // definition, or for NotNull the engine's way of setting NOT NULL ("" in
    // SQLite, which has it in CREATE TABLE alone).
    std::string addClause;
};

struct ScriptColumn {
    std::string name;              // the field's name
    std::size_t fieldPosition = 0; // in TableDef::fields
    int daoType = 0;
    std::string sqlType; // the type as written ("varchar(40)", "LONGTEXT")
    bool identity = false; // auto-increment: a loader gives its values
    bool generated = false; // computed by the engine (GENERATED ALWAYS AS): a loader gives no values
};

struct ScriptTable {
    std::string name;
    std::size_t listPosition = 0; // in the selection's object list
    const schema::TableDef* definition = nullptr;
    std::vector<ScriptColumn> columns; // the columns written, in order
};

// One statement of a section (or comment lines of it) and the tables and
// views whose relations it makes or reads (TransactionParts weighs them).
struct ScriptStatement {
    std::string sql;
    std::vector<std::string> objects;
};

// The sections partStatements() gives.
enum class ScriptSection { Tables, Indexes, ForeignKeys, IdentityPositions, Views };

// What the script makes of a snapshot's selection in one dialect, worked out
// once: what every rendering shares. The snapshot must outlive it (the
// selection is read while planning only).
class EngineScriptPlan {
public:
    EngineScriptPlan(SqlDialect dialect, const schema::Snapshot& snapshot, const selection::SelectionState& selection,
                     PlanDetail detail = PlanDetail::Full);
    ~EngineScriptPlan();
    EngineScriptPlan(EngineScriptPlan&&) noexcept;
    EngineScriptPlan& operator=(EngineScriptPlan&&) noexcept;

    const DialectDescription& dialect() const { return *dialect_; }
    const schema::Snapshot& snapshot() const { return *snapshot_; }

    // The sections no rendering changes (see EngineScript).
    const std::string& preamble() const { return preamble_; }
    const std::string& createIndexes() const { return indexesSql_; }
    const std::string& identityPositions() const { return identitySql_; }
    const std::string& views() const { return viewsSql_; }

    // Every written table with its columns and their SQL types, for a loader
    // that converts values (empty with PlanDetail::TextOnly).
    const std::vector<ScriptTable>& tables() const { return tables_; }
    // Every CHECK, NOT NULL and foreign key the script can make, under its
    // name, none left out.
    const std::vector<ScriptConstraint>& constraints() const { return constraints_; }
    // Why each table or query the reader could not read is left out, in the
    // order met; each also stands as a comment line.
    const std::vector<std::string>& unreadObjects() const { return unreadObjects_; }
    // The selected queries made no view, each as its comment line says:
    // query "Sales by Year" is not a view: it takes parameters (PARAMETERS).
    const std::vector<std::string>& notViews() const { return notViews_; }
    // Everything the script's comments say it could not write as the
    // database has it, each as its comment line says it: a column, table,
    // index, key, default or rule left out or written otherwise, a name
    // changed, a query that is no view (notViews() among them). Not the
    // tables that could not be read (unreadObjects()), nor what a loader left
    // out on request.
    const std::vector<std::string>& notes() const { return notes_; }
    // A table, query or column name as the script writes it: renamed where
    // the engine can't hold it (MySQL: a character beyond U+FFFF, a space at
    // the end; PostgreSQL: one whose first 63 bytes another name has), else as it
    // is. A loader names them so too.
    std::string engineName(std::string_view name) const;
    // engineName() between the dialect's quotes: how a loader's own
    // statements name a table or column of the script.
    std::string quotedName(std::string_view name) const;
    // Each name renamed so, and an index that took the name of the primary
    // key, as a sentence: table 'Fun😀' is `Fun_`: MySQL/MariaDB holds ...
    // (each also among notes()).
    const std::vector<std::string>& renamed() const { return renamed_; }

    // The relations each table and view makes in the engine (see
    // TransactionParts), by name, and their sum.
    const std::unordered_map<std::string, std::size_t>& relationsByObject() const { return relationsByObject_; }
    std::size_t relations() const { return relations_; }
    // The script is too large for one transaction: it commits in parts.
    bool inParts() const;

private:
    friend class EngineScriptPlanner;
    friend class EngineScriptRenderer;
    friend class EngineScript;
    struct Layout; // the plan of each table and foreign key, as the renderings read it

    const DialectDescription* dialect_ = nullptr;
    const schema::Snapshot* snapshot_ = nullptr;
    std::unique_ptr<Layout> layout_;
    std::string preamble_;
    std::string indexesSql_;
    std::string identitySql_;
    std::string viewsSql_;
    std::vector<ScriptTable> tables_;
    std::vector<ScriptConstraint> constraints_;
    std::vector<std::string> unreadObjects_;
    std::vector<std::string> notViews_;
    std::vector<std::string> notes_;
    std::unordered_map<std::string, std::string> heldNames_;
    std::vector<std::string> renamed_;
    // Indexes, IdentityPositions and Views statement by statement (PostgreSQL).
    std::vector<ScriptStatement> pieces_[5];
    std::unordered_map<std::string, std::size_t> relationsByObject_;
    std::size_t relations_ = 0;
};

// The script of a plan, rendered with what it leaves out. The plan it is
// given must outlive it.
class EngineScript {
public:
    EngineScript(const EngineScriptPlan& plan, EngineScriptOptions options = {});
    // Plans in full and renders; the snapshot must outlive the object.
    EngineScript(SqlDialect dialect, const schema::Snapshot& snapshot, const selection::SelectionState& selection,
                 EngineScriptOptions options = {});
    ~EngineScript();
    EngineScript(EngineScript&&) noexcept;
    EngineScript& operator=(EngineScript&&) noexcept;

    const EngineScriptPlan& plan() const { return *plan_; }

    const std::string& preamble() const { return plan_->preamble(); }
    const std::string& createTables() const { return tablesSql_; }
    const std::string& createIndexes() const { return plan_->createIndexes(); }
    const std::string& foreignKeys() const { return foreignKeysSql_; }
    const std::string& identityPositions() const { return plan_->identityPositions(); }
    const std::string& views() const { return plan_->views(); }
    std::string wholeScript() const;

    // PostgreSQL only (empty for the other dialects): a section statement by
    // statement; the pieces' texts joined are the section's text.
    const std::vector<ScriptStatement>& partStatements(ScriptSection section) const;
    const std::unordered_map<std::string, std::size_t>& relationsByObject() const { return plan_->relationsByObject(); }
    std::size_t relations() const { return plan_->relations(); }
    bool inParts() const { return plan_->inParts(); }

    const std::vector<ScriptTable>& tables() const { return plan_->tables(); }
    // The i-th of tables(): its part of createTables(), its comment lines and
    // CREATE TABLE, for a loader that makes one table at a time.
    const std::string& createTable(std::size_t i) const { return createTable_.at(i); }
    // The plan's constraints, leftOut set as the options say.
    const std::vector<ScriptConstraint>& constraints() const { return constraints_; }
    const std::vector<std::string>& unreadObjects() const { return plan_->unreadObjects(); }
    const std::vector<std::string>& notViews() const { return plan_->notViews(); }
    const std::vector<std::string>& notes() const { return plan_->notes(); }
    std::string engineName(std::string_view name) const { return plan_->engineName(name); }
    const std::vector<std::string>& renamed() const { return plan_->renamed(); }

private:
    friend class EngineScriptRenderer;

    std::unique_ptr<EngineScriptPlan> ownPlan_; // when planned here
    const EngineScriptPlan* plan_ = nullptr;
    std::string tablesSql_;
    std::string foreignKeysSql_;
    std::vector<std::string> createTable_;
    std::vector<ScriptConstraint> constraints_;
    // Tables and ForeignKeys statement by statement (PostgreSQL).
    std::vector<ScriptStatement> tablePieces_;
    std::vector<ScriptStatement> foreignKeyPieces_;
};

} // namespace kelvara::sqlgen
