/*
 * Writes a database's structure and rows as one SQL script, streamed to a sink. writeDataScript()
 * makes up to two moves of the same plan: when SQLite's plan has constraints, the rows first go
 * into a scratch SQLite file, and the rules they break there become BrokenRule records.
 * ScriptTarget then writes the text without those constraints. Its calls must come in the order
 * begin, createStructure, then startTable, putRows and endTable for one table at a time, then
 * finish, because they share one buffer and the flags that tell what is open in it.
 */
#include "targets/script_target.h"

#include "sqlgen/engine_script.h"
#include "sqlgen/sqlgen.h"
#include "targets/server_load.h"
#include "targets/sqlite_target.h"
#include "targets/value_literals.h"
#include "sqlgen/transaction_parts.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace kelvara::targets {
namespace {

using sqlgen::SqlDialect;

// An INSERT statement holds rows up to about this size.
constexpr std::size_t kInsertBytes = std::size_t(256) << 10;
// The text is handed to the sink in pieces of about this size.
constexpr std::size_t kPieceBytes = std::size_t(1) << 20;

// A rule the check pass found broken, matched to the script's constraints by
// what it is: its kind, its table's definition, its field or relation.
struct BrokenRule {
    sqlgen::ConstraintKind kind;
    const schema::TableDef* table = nullptr;
    std::string field;
    std::string relation;
    std::int64_t rows = 0;
    // Goes after the row count in the script's comment and into the report; empty when the count
    // says it all.
    std::string why;
};

// Null when the script has no table of that name. The pointer itself serves as the table's
// identity in brokenRuleFor().
const schema::TableDef* definitionOf(const sqlgen::EngineScriptPlan& script, const std::string& tableName)
{
    for (const auto& table : script.tables())
        if (table.name == tableName)
            return table.definition;
    return nullptr;
}

std::string quoteIn(SqlDialect dialect, const std::string& name)
{
    return sqlgen::QuoteSqlName(dialect, name);
}

class ScriptTarget final : public Target {
public:
    // The sink is kept by reference, so it must outlive the target.
    ScriptTarget(SqlDialect dialect, const ScriptSink& sink, std::vector<BrokenRule> broken, std::string sourceName)
        : dialect_(dialect), engine_(sqlgen::describe(dialect)), sink_(sink), broken_(std::move(broken)),
          sourceName_(std::move(sourceName))
    {
    }

    std::string description() const override { return "the SQL script"; }

    // Works out what to leave out before any text is written. scriptPlan_ must exist first, as
    // brokenRuleFor() looks tables up in it, and leftOut must be full before script_ is built from
    // it. The plan is kept by pointer and read again in finish(), so it has to live that long.
    void begin(const MovePlan& plan) override
    {
        plan_ = &plan;
        scriptPlan_.emplace(dialect_, *plan.snapshot, *plan.selection);
        std::vector<std::string> leftOut;
        for (const auto& constraint : scriptPlan_->constraints()) {
            if (const BrokenRule* rule = brokenRuleFor(constraint)) {
                leftOut.push_back(constraint.name);
                report_.leftOut.push_back(
                    {constraint.table, constraintDescription(constraint, *scriptPlan_), rule->rows, rule->why});
            }
        }
        script_.emplace(*scriptPlan_, sqlgen::EngineScriptOptions{.leftOutConstraints = std::move(leftOut)});
        // createStructure() then takes its tables from this second script, which has no
        // constraints at all, while script_ still lists the ones finish() has to add.
        if (afterRows())
            tablesScript_.emplace(*scriptPlan_, sqlgen::EngineScriptOptions{.leftOutAddedAfterRows = true,
                                                                            .leaveOutEveryConstraint = true});
        tables_ = loadTables(plan, *scriptPlan_);

        write("-- " + std::string(engine().displayName) + " script of the tables and rows of " +
              sourceName_ + ", written by Kelvara Wizard.\n");
        if (engine().rowsByCopy)
            write("-- Its rows come by COPY ... FROM stdin: load it with psql.\n");
        // Too large for one transaction: parts cut between statements, as
        // EngineScript::wholeScript() cuts them.
        if (script_->inParts()) {
            parts_.emplace(engine().scriptPartRelations, script_->relationsByObject());
            write(sqlgen::partsComment(engine().scriptPartRelations));
        }
        if (afterRows())
            write("-- The CHECK constraints and foreign keys are added after the rows.\n");
        // What the script writes otherwise than the database has it (a
        // column left out, a rule, a name changed), as the summary says it.
        for (const std::string& note : script_->notes())
            write("-- Not as in the database: " + note + ".\n");
        // One line for each rule, such as: -- Not made, its rows break it: CHECK "Positive" (...)
        // on 'Orders' (3 rows: reason).
        for (const auto& rule : report_.leftOut)
            write("-- Not made, its rows break it: " + rule.description + " on '" + rule.table + "' (" +
                  std::to_string(rule.breakingRows) + (rule.breakingRows == 1 ? " row" : " rows") +
                  (rule.why.empty() ? "" : ": " + rule.why) + ")\n");
        // Opened after the comments and closed by scriptEnd in finish(); between the two,
        // enterPart() may commit and begin again.
        if (transactional())
            write(std::string(engine().scriptBegin) + "\n");
    }

    void createStructure() override
    {
        const sqlgen::EngineScript& tables = tablesScript_ ? *tablesScript_ : *script_;
        write(tables.preamble());
        if (!parts_) {
            write(tables.createTables());
            return;
        }
        writeInParts(tables.partStatements(sqlgen::ScriptSection::Tables));
    }

    // t is the table's place in the move's plan, which is also its index in tables_. A table the
    // script doesn't make writes nothing here, in putRows() or in endTable().
    void startTable(std::size_t t, std::int64_t) override
    {
        const LoadTable& table = tables_[t];
        columns_.clear();
        rowsPut_ = 0;
        if (!table.made)
            return;
        std::string list;
        // The column list and columns_ are filled in the same loop, so the c-th name in the SQL
        // always takes its value from row[columns_[c]]. Changing the order of one alone would put
        // values into the wrong columns.
        for (const LoadColumn& column : table.columns) {
            list += (list.empty() ? "" : ", ") + column.quotedName;
            columns_.push_back(column.slot);
        }
        if (engine().rowsByCopy) {
            // Has to come before the COPY line: after it, psql would read a COMMIT as a row of
            // data.
            enterPart({table.name});
            write("\nCOPY " + table.quotedName + " (" + list + ") FROM stdin;\n");
            inCopy_ = true;
        } else {
            insertStart_ = "INSERT INTO " + table.quotedName + " (" + list + ") VALUES\n";
            write("\n");
            // Paired with tableRowsEnd, which endTable() writes after the last row.
            if (!engine().tableRowsBegin.empty())
                write(std::string(engine().tableRowsBegin) + "\n");
        }
    }

    void putRows(std::size_t t, std::span<const schema::Row> rows) override
    {
        if (!tables_[t].made)
            return;
        for (const schema::Row& row : rows) {
            // Counts from 1 in each table, so the refusal below can name the row.
            ++rowsPut_;
            // Zero means that the engine has no limit to check against. Only columns that are
            // written count, and each value that loses digits adds one.
            if (engine().literals.fractionDigits != 0)
                for (const std::size_t c : columns_)
                    if (losesFractionDigits(row[c], engine().literals.fractionDigits))
                        ++report_.valuesThatLostDigits;
            if (engine().rowsByCopy) {
                for (std::size_t c = 0; c < columns_.size(); ++c) {
                    if (c)
                        buffer_ += '\t';
                    // PostgreSQL text can't hold a NUL character, so the run stops here with the
                    // row and table named, instead of leaving a script that fails when it is
                    // loaded.
                    if (textHoldsNul(row[columns_[c]]))
                        throw TargetError(nulTextRefusal(rowsPut_, tables_[t].name, engine().displayName));
                    appendCopyValue(buffer_, row[columns_[c]]);
                }
                buffer_ += '\n';
            } else {
                // The first row opens the statement and later ones join it: rows (1, 'a') and (2,
                // 'b') give "INSERT INTO ... VALUES\n(1, 'a')", then ",\n(2, 'b')", and
                // endInsert() adds the semicolon.
                if (inInsert_) {
                    buffer_ += ",\n(";
                } else {
                    // An offset into buffer_, valid only while nothing is flushed. That is why no
                    // flush happens while inInsert_ is set.
                    insertStartsAt_ = buffer_.size();
                    buffer_ += insertStart_ + "(";
                    inInsert_ = true;
                }
                for (std::size_t c = 0; c < columns_.size(); ++c) {
                    if (c)
                        buffer_ += ", ";
                    const schema::Value& value = row[columns_[c]];
                    if (value.kind == schema::ValueKind::Single || value.kind == schema::ValueKind::Double)
                        realLosses_.add(tables_[t].quotedName, tables_[t].columns[c].quotedName, value.real);
                    literals_.append(buffer_, value);
                }
                buffer_ += ')';
                // Tested after the row is in, so a statement passes 262,144 bytes by at most its
                // last row, and a single huge row still gets a statement of its own.
                if (buffer_.size() - insertStartsAt_ >= kInsertBytes)
                    endInsert();
            }
            // An open INSERT is held back until endInsert() closes it, and that flushes by itself.
            // One begun just under the 1,048,576 bytes of a piece can therefore take the buffer to
            // about 1,310,720. COPY rows have no such tie and may be cut after any row.
            if (buffer_.size() >= kPieceBytes && !inInsert_)
                flush();
        }
    }

    // A table without rows gets no INSERT, since none was opened, but in a COPY script it still
    // gets the COPY line and its end mark. The flush is made whatever the size, so the next table
    // starts with an empty buffer.
    void endTable(std::size_t t, std::int64_t, bool) override
    {
        if (!tables_[t].made)
            return;
        if (engine().rowsByCopy) {
            // The mark that ends COPY data must stand alone on its line, which holds because each
            // row before it ended with a line break.
            buffer_ += "\\.\n";
            inCopy_ = false;
        } else
            endInsert();
        if (!engine().tableRowsEnd.empty())
            buffer_ += std::string(engine().tableRowsEnd) + "\n";
        flush();
    }

    // Writes what must wait for the rows. Indexes come before the foreign keys because PostgreSQL
    // takes a foreign key only when the columns it refers to already have a unique index or key.
    FinishReport finish() override
    {
        write("\n");
        if (parts_)
            writeInParts(script_->partStatements(sqlgen::ScriptSection::Indexes));
        else
            write(script_->createIndexes());
        if (afterRows()) {
            for (const auto& constraint : script_->constraints())
                if (!constraint.leftOut && !constraint.addClause.empty()) {
                    // A foreign key touches its parent table as well, so both tables count towards
                    // the open part.
                    enterPart(constraintTables(constraint, *plan_->snapshot));
                    write("ALTER TABLE " + scriptPlan_->quotedName(constraint.table) + " " + constraint.addClause + ";\n");
                }
        } else {
            write(script_->foreignKeys());
        }
        if (parts_) {
            writeInParts(script_->partStatements(sqlgen::ScriptSection::IdentityPositions));
            writeInParts(script_->partStatements(sqlgen::ScriptSection::Views));
        } else {
            write(script_->identityPositions());
            write(script_->views());
        }
        // Values the engine can't hold as they are: only known once the rows are written.
        std::vector<std::string> losses;
        realLosses_.appendNotes(losses);
        for (const std::string& loss : losses)
            write("-- Not kept as it was: " + loss + "\n");
        if (transactional())
            write(std::string(engine().scriptEnd) + "\n");
        // The last text is usually smaller than a piece and would otherwise never reach the sink.
        flush();
        report_.notes.insert(report_.notes.end(), script_->notes().begin(), script_->notes().end());
        report_.notes.insert(report_.notes.end(), losses.begin(), losses.end());
        return report_;
    }

    // What wasn't handed on is dropped; COPY data handed on is ended, so
    // that the end written after it (endIncompleteScript) is read as
    // statements.
    void rollBack() noexcept override
    {
        // What counts is what the sink has seen: a COPY that was still only in the buffer vanishes
        // with it and needs no end mark, whereas one already handed over does.
        buffer_.clear();
        inInsert_ = false;
        if (!sinkInCopy_)
            return;
        sinkInCopy_ = false;
        // The function is noexcept, so an exception from the sink must not leave it.
        try {
            sink_("\\.\n");
        } catch (const std::exception&) {
        }
    }

private:
    const sqlgen::DialectDescription& engine() const { return engine_; }
    bool afterRows() const { return engine().constraintsAfterRows; }

    // In a script in parts: ends the open part before a statement on
    // `objects` that would take it over the limit.
    void enterPart(const std::vector<std::string>& objects)
    {
        if (parts_ && parts_->enter(objects))
            write("COMMIT;\n\nBEGIN;\n");
    }

    // Announces each statement's objects before writing it, so a cut always falls between two
    // statements.
    void writeInParts(const std::vector<sqlgen::ScriptStatement>& statements)
    {
        for (const sqlgen::ScriptStatement& statement : statements) {
            enterPart(statement.objects);
            write(statement.sql);
        }
    }
    // The whole script one transaction, as its DDL is.
    bool transactional() const { return !engine().scriptBegin.empty(); }

    // Tables are compared by address, so a rule matches only when both passes worked on the same
    // table definitions. Names of constraints play no part.
    const BrokenRule* brokenRuleFor(const sqlgen::ScriptConstraint& c) const
    {
        const schema::TableDef* table = definitionOf(*scriptPlan_, c.table);
        for (const BrokenRule& rule : broken_)
            if (rule.kind == c.kind && rule.table == table && rule.field == c.field && rule.relation == c.relation)
                return &rule;
        return nullptr;
    }

    // Does nothing when no INSERT is open, which lets endTable() call it without a test.
    void endInsert()
    {
        if (!inInsert_)
            return;
        buffer_ += ";\n";
        inInsert_ = false;
        if (buffer_.size() >= kPieceBytes)
            flush();
    }

    // For text between statements. It may flush, so it must not be called while an INSERT is open,
    // or insertStartsAt_ would point into text already gone.
    void write(const std::string& text)
    {
        buffer_ += text;
        if (buffer_.size() >= kPieceBytes)
            flush();
    }

    void flush()
    {
        // The sink is never given an empty piece. If it throws, the buffer keeps its text until
        // rollBack() drops it.
        if (!buffer_.empty())
            sink_(buffer_);
        buffer_.clear();
        sinkInCopy_ = inCopy_; // a piece ends between rows
    }

    SqlDialect dialect_;
    const sqlgen::DialectDescription& engine_;
    const ScriptSink& sink_;
    std::vector<BrokenRule> broken_;
    std::string sourceName_;
    const MovePlan* plan_ = nullptr;
    std::optional<sqlgen::EngineScriptPlan> scriptPlan_;
    std::optional<sqlgen::EngineScript> script_;       // with the constraints the rows pass
    std::optional<sqlgen::EngineScript> tablesScript_; // PostgreSQL, MySQL: the tables without them
    // In the order of the plan's tables, so that the t of each call indexes it.
    std::vector<LoadTable> tables_;
    std::optional<sqlgen::TransactionParts> parts_; // a PostgreSQL script too large for one transaction
    std::vector<std::size_t> columns_; // of the table being written: the row slot of each column
    std::string insertStart_;
    std::string buffer_;
    std::size_t insertStartsAt_ = 0;
    bool inInsert_ = false;
    bool inCopy_ = false;     // PostgreSQL: the buffer ends inside a COPY's rows
    bool sinkInCopy_ = false; // and so does what the sink was handed
    std::int64_t rowsPut_ = 0; // of the table being written
    // This and realLosses_ are built from dialect_, which must stay declared above them.
    SqlLiterals literals_{dialect_};
    RealLossTally realLosses_{dialect_};
    FinishReport report_;
};

// A folder of its own for the scratch file, removed with everything in it.
class ScratchFolder {
public:
    // Takes base if given, else TMPDIR, else /tmp; a TMPDIR that is set but empty counts as not
    // set. mkdtemp replaces the six X in place, so pattern then holds the real name. On failure
    // path_ stays empty, which the caller must test.
    explicit ScratchFolder(const std::string& base)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = (base.empty() ? std::string(tmp && *tmp ? tmp : "/tmp") : base) + "/kw-check-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ScratchFolder()
    {
        // Taking an error code keeps remove_all from throwing a filesystem error out of the
        // destructor.
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace

namespace {

// The rules the rows broke in the check.
std::vector<BrokenRule> brokenRulesOf(const SqliteTarget& check)
{
    std::vector<BrokenRule> broken;
    for (const auto& rule : check.brokenRules())
        broken.push_back({rule.constraint.kind, rule.table, rule.constraint.field, rule.constraint.relation, rule.rows,
                          rule.why});
    return broken;
}

// Writes the script; the rules are matched when the plan is known.
class CheckedScriptTarget final : public Target {
public:
    CheckedScriptTarget(SqlDialect dialect, const ScriptSink& sink, std::string sourceName, const SqliteTarget* checked)
        : dialect_(dialect), sink_(sink), sourceName_(std::move(sourceName)), checked_(checked)
    {
    }
    std::string description() const override { return "the SQL script"; }
    void begin(const MovePlan& plan) override
    {
        // Built here and not in the constructor, because the check's broken rules are read at this
        // moment; the first pass must be finished by then. Without a check no constraint is left
        // out.
        script_.emplace(dialect_, sink_, checked_ ? brokenRulesOf(*checked_) : std::vector<BrokenRule>{}, sourceName_);
        script_->begin(plan);
    }
    void createStructure() override { script_->createStructure(); }
    void startTable(std::size_t t, std::int64_t count) override { script_->startTable(t, count); }
    void putRows(std::size_t t, std::span<const schema::Row> rows) override { script_->putRows(t, rows); }
    void endTable(std::size_t t, std::int64_t read, bool complete) override { script_->endTable(t, read, complete); }
    FinishReport finish() override { return script_->finish(); }
    void rollBack() noexcept override
    {
        // A run can fail before begin(), when there is no script yet.
        if (script_)
            script_->rollBack();
    }

private:
    SqlDialect dialect_;
    const ScriptSink& sink_;
    std::string sourceName_;
    const SqliteTarget* checked_;
    std::optional<ScriptTarget> script_;
};

} // namespace

std::unique_ptr<SqliteTarget> makeRuleCheck(SqlDialect dialect, const std::string& path)
{
    auto check = std::make_unique<SqliteTarget>(path, false);
    const sqlgen::DialectDescription& engine = sqlgen::describe(dialect);
    // The check must match keys as the engine will, or it would count the wrong rows. A child key
    // 'abc' with the parent 'ABC' is broken under CaseKept but not under the other two, and 'é'
    // with 'É' matches only under EveryCaseIgnored, as NOCASE folds ASCII letters alone.
    switch (engine.keyTextMatching) {
    case sqlgen::KeyTextMatching::CaseKept: check->compareTextWithCase(std::string(engine.displayName)); break;
    case sqlgen::KeyTextMatching::EveryCaseIgnored: check->matchKeysIgnoringEveryLettersCase(); break;
    case sqlgen::KeyTextMatching::AsciiCaseIgnored: break; // the check's own NOCASE
    }
    return check;
}

// Both sink and checked are kept without being copied, so they must outlive the writer, or for
// checked at least its begin().
std::unique_ptr<Target> makeScriptWriter(SqlDialect dialect, const ScriptSink& sink, const std::string& sourceName,
                                         const SqliteTarget* checked)
{
    return std::make_unique<CheckedScriptTarget>(dialect, sink, sourceName, checked);
}

namespace {

MoveSummary writeBothPasses(SqlDialect dialect, const std::string& path, const MovePlan& plan, const ScriptSink& sink,
                            MoveObserver* observer, const DataScriptOptions& options)
{
    std::vector<BrokenRule> broken;
    std::chrono::milliseconds checking{0};
    // Without a CHECK or foreign key in SQLite's plan no row can break one.
    const sqlgen::EngineScriptPlan sqlite(SqlDialect::SQLite, *plan.snapshot, *plan.selection);
    if (!sqlite.constraints().empty()) {
        // Declared before check, so it is destroyed after it: the scratch file's owner is gone
        // before the folder is removed.
        const ScratchFolder scratch(options.scratchFolder);
        if (scratch.path().empty()) {
            MoveSummary failed;
            failed.failure = support::Failure{support::FailureKind::NotWritten,
                                              "Could not make a folder for the file that checks the rows' rules"};
            return failed;
        }
        const auto check = makeRuleCheck(dialect, scratch.path() + "/check.db");
        check->usePlan(sqlite);
        MoveSummary checked = moveDatabase(path, plan, *check, observer);
        // Returns before a ScriptTarget exists, so no part of the structure or rows has reached
        // the sink.
        if (!checked.succeeded())
            return checked;
        checking = checked.time;
        // Copied out because check ends with this block, while the script needs the rules after
        // it.
        broken = brokenRulesOf(*check);
    }
    ScriptTarget script(dialect, sink, std::move(broken), options.sourceName.empty() ? path : options.sourceName);
    MoveSummary summary = moveDatabase(path, plan, script, observer);
    // The time told covers both passes: 4 seconds of checking and 6 of writing give 10.
    summary.time += checking;
    return summary;
}

// The end of a script whose run failed: a comment with the reason, then a
// statement that fails, so that no client loads it without an error (psql
// is told to stop at it, as it isn't by default). The transaction the
// script opened is then never committed.
void endIncompleteScript(SqlDialect dialect, const ScriptSink& sink, const MoveSummary& summary)
{
    std::string reason = summaryLine(summary);
    // Each further line of the reason needs its own comment mark, or it would be run as SQL.
    // Stepping by 4 skips the inserted text: "a\nb" is found at 1, becomes "a\n-- b", and the
    // search goes on at 5, the b. Without the step it would find the same line break for ever.
    for (std::size_t at = 0; (at = reason.find('\n', at)) != std::string::npos; at += 4)
        reason.replace(at, 1, "\n-- ");
    std::string end = "\n-- INCOMPLETE: the run that wrote this script failed, and the script ends here: " + reason +
                      "\n-- Loading it fails at the next statement, on purpose.\n";
    if (const std::string_view stop = sqlgen::describe(dialect).stopOnErrorCommand; !stop.empty())
        end += std::string(stop) + "\n";
    // The client's error names the missing table, so the message shows up there too.
    end += "SELECT * FROM " + quoteIn(dialect, "kelvara-wizard: this script is incomplete") + ";\n";
    try {
        sink(end);
    } catch (const std::exception&) {
        // the output takes nothing more; the run's failure is told anyway
    }
}

} // namespace

MoveSummary writeDataScript(SqlDialect dialect, const std::string& path, const MovePlan& plan, const ScriptSink& sink,
                            MoveObserver* observer, const DataScriptOptions& options)
{
    // The ending is written for a failure in either pass and goes directly to the sink, as the
    // ScriptTarget and its buffer no longer exist by then.
    MoveSummary summary = writeBothPasses(dialect, path, plan, sink, observer, options);
    if (!summary.succeeded())
        endIncompleteScript(dialect, sink, summary);
    return summary;
}

} // namespace kelvara::targets
