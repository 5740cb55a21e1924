// The PostgreSQL target: one transaction from the first CREATE to the
// COMMIT, rows by COPY ... FROM STDIN in text format.
//
// Every relation a transaction makes or reads stays locked until it ends,
// and the server's lock table is shared by all sessions
// (sqlgen/transaction_parts.h). A move whose relations (counted per table
// with its TOAST table, indexes and sequences) pass half the table's size,
// max_locks_per_transaction x (max_connections + max_prepared_transactions),
// can't be one transaction: it commits in parts instead, cut between
// statements so that no part locks more than that half (the other half is
// left to the other sessions and to what the count leaves out, the
// catalogs). The steps stay as they are (tables, rows, indexes, constraints
// counted and added, identity positions, views). After a failure or a
// cancel such a move drops what it had committed, as the MySQL target does:
// none of its names existed when it began, so each that exists is its own;
// the drops too go in parts, and a schema the move made is dropped with
// them. The message says what was committed and dropped.
#include "targets/server_target.h"
#include "targets/postgresql_connection.h"
#include "targets/server_target_base.h"
#include "targets/value_literals.h"

#include "sqlgen/jet_expression.h"
#include "sqlgen/sql_names.h"
#include "sqlgen/transaction_parts.h"

#include <algorithm>
#include <optional>

namespace kelvara::targets {
namespace {

using schema::Value;
using schema::ValueKind;

// Rows are sent to the server in pieces of about this size.
constexpr std::size_t kCopyPieceBytes = 1 << 20;

class PostgresTarget final : public ServerTarget<PostgresConnection> {
public:
    PostgresTarget(const TargetAddress& address, std::string targetSchema, std::string howToNameASchema)
        : ServerTarget(sqlgen::SqlDialect::PostgreSQL, "PostgreSQL", "had already committed"), address_(address),
          targetSchema_(std::move(targetSchema)), howToNameASchema_(std::move(howToNameASchema))
    {
    }
    ~PostgresTarget() override { rollBack(); }

    std::string description() const override
    {
        return "the PostgreSQL database " + address_.shown +
               (targetSchema_.empty() ? std::string() : ", schema " + quoteName(targetSchema_));
    }

    void begin(const MovePlan& plan) override
    {
        // The server would cut a longer name, and load into another schema
        // than the one asked for.
        const sqlgen::DialectDescription& dialect = sqlgen::describe(sqlgen::SqlDialect::PostgreSQL);
        if (sqlgen::identifierLength(targetSchema_, dialect.limitInBytes) > dialect.identifierLimit)
            throw TargetError("the schema name " + quoteName(targetSchema_) + " is " +
                              std::to_string(sqlgen::identifierLength(targetSchema_, dialect.limitInBytes)) +
                              " bytes long, and PostgreSQL keeps only the first " +
                              std::to_string(dialect.identifierLimit) +
                              " of a name; nothing was written (give a shorter one with --target-schema)");
        planScript(plan);
        db_ = std::make_unique<PostgresConnection>(address_);
        schemaName_ = targetSchema_;
        if (schemaName_.empty()) {
            const auto rows = db_->rows("SELECT current_schema()");
            if (rows.empty() || !rows[0][0])
                throw TargetError("the PostgreSQL connection has no current schema (its search_path names none that "
                                  "exists); give one " + howToNameASchema_);
            schemaName_ = *rows[0][0];
        }
        refuseExistingNames();
        readLockTable();
        if (bare_->relations() > partRelations_)
            parts_.emplace(partRelations_, bare_->relationsByObject());
        if (!targetSchema_.empty())
            schemaMade_ = db_->number("SELECT count(*) FROM pg_catalog.pg_namespace WHERE nspname = " +
                                      db_->literal(targetSchema_)) == 0;
        run("BEGIN", "start a transaction");
        if (!targetSchema_.empty())
            run("CREATE SCHEMA IF NOT EXISTS " + quoteName(targetSchema_), "make the schema");
        // For the whole session: a move in parts commits it with its first part.
        run("SET search_path TO " + quoteName(schemaName_), "use the schema");
    }

    void createStructure() override
    {
        guarded([&] {
            if (!parts_) {
                run(bare_->preamble() + bare_->createTables(), "make the tables");
                return;
            }
            run(bare_->preamble(), "set the client encoding");
            runInParts(sqlgen::ScriptSection::Tables, "make the tables");
        });
    }

    void startTable(std::size_t t, std::int64_t) override
    {
        const LoadTable& table = tables_.at(t);
        rowsPut_ = 0;
        if (!table.made || table.columns.empty())
            return;
        std::string columns;
        for (const LoadColumn& column : table.columns)
            columns += (columns.empty() ? "" : ", ") + column.quotedName;
        guarded([&] {
            enter({table.name});
            try {
                db_->copyStart("COPY " + table.quotedName + " (" + columns + ") FROM STDIN");
            } catch (const ServerError& error) {
                throw TargetError("PostgreSQL refused to take the rows of '" + table.name + "': " + error.what());
            }
        });
        buffer_.clear();
    }

    void putRows(std::size_t t, std::span<const schema::Row> rows) override
    {
        const LoadTable& table = tables_.at(t);
        if (!db_->copying())
            return;
        guarded([&] {
            for (const schema::Row& row : rows) {
                ++rowsPut_;
                bool first = true;
                for (const LoadColumn& column : table.columns) {
                    if (!first)
                        buffer_ += '\t';
                    first = false;
                    const Value& value = row.at(column.slot);
                    if (textHoldsNul(value))
                        throw TargetError(nulTextRefusal(rowsPut_, table.name, engine_));
                    if (losesFractionDigits(value))
                        ++lostDigits_;
                    appendCopyValue(buffer_, value);
                }
                buffer_ += '\n';
                if (buffer_.size() >= kCopyPieceBytes)
                    sendBuffer(table);
            }
        });
    }

    void endTable(std::size_t t, std::int64_t, bool) override
    {
        const LoadTable& table = tables_.at(t);
        if (!db_->copying())
            return;
        guarded([&] {
            sendBuffer(table);
            try {
                db_->copyEnd();
            } catch (const ServerError& error) {
                throw TargetError("PostgreSQL refused a row of '" + table.name + "': " + error.what());
            }
        });
    }

    FinishReport finish() override
    {
        FinishReport report;
        guarded([&] {
            if (!parts_) {
                run(bare_->createIndexes(), "make the indexes");
                addConstraints(report);
                run(bare_->identityPositions(), "set the identity positions");
                run(bare_->views(), "make the views");
            } else {
                runInParts(sqlgen::ScriptSection::Indexes, "make the indexes");
                addConstraints(report);
                runInParts(sqlgen::ScriptSection::IdentityPositions, "set the identity positions");
                runInParts(sqlgen::ScriptSection::Views, "make the views");
            }
            run("COMMIT", "commit");
        });
        finished_ = true;
        report.notes = script_->notes();
        report.valuesThatLostDigits += lostDigits_;
        if (parts_)
            report.notes.push_back("PostgreSQL: committed in " + std::to_string(parts_->parts()) + " parts of at most " +
                                   std::to_string(partRelations_) + " relations: its " +
                                   std::to_string(bare_->relations()) + " relations " + lockTableText());
        db_.reset();
        return report;
    }

private:
    // Only a move in parts has committed anything before its end.
    bool dropsWhatItMade() const override { return parts_.has_value(); }
    void abandonTransaction() noexcept override { db_->rollBackQuietly(); }

    // Before a statement on `objects` of a move in parts: commits the open
    // part when they would take it over the limit.
    void enter(const std::vector<std::string>& objects)
    {
        if (parts_ && parts_->enter(objects)) {
            run("COMMIT", "commit a part");
            run("BEGIN", "start a transaction");
        }
    }

    void runInParts(sqlgen::ScriptSection section, const char* what)
    {
        for (const sqlgen::ScriptStatement& statement : bare_->partStatements(section)) {
            enter(statement.objects);
            run(statement.sql, what);
        }
    }

    // The lock table's documented size, and half of it for one transaction.
    void readLockTable()
    {
        try {
            lockTable_ = db_->number("SELECT current_setting('max_locks_per_transaction')::bigint * "
                                     "(current_setting('max_connections')::bigint + "
                                     "current_setting('max_prepared_transactions')::bigint)");
        } catch (const ServerError& error) {
            throw TargetError(std::string("PostgreSQL could not tell the size of its lock table: ") + error.what());
        }
        partRelations_ = std::max<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(lockTable_, 0)) / 2, 64);
    }

    std::string lockTableText() const
    {
        return "need more locks than one transaction may take of the server's lock table (" +
               std::to_string(lockTable_) + " = max_locks_per_transaction x (max_connections + max_prepared_transactions))";
    }

    void sendBuffer(const LoadTable& table)
    {
        if (buffer_.empty())
            return;
        try {
            db_->copySend(buffer_);
        } catch (const ServerError& error) {
            throw TargetError("the rows of '" + table.name + "' could not be sent to PostgreSQL: " + error.what());
        }
        buffer_.clear();
    }

    // The names of the move that the schema holds now, each with its kind:
    // of any relation (an index or sequence of the name would stop the
    // CREATE as well), or only tables ('r') and views ('v').
    std::vector<std::pair<std::string, std::string>> existingNames(bool anyKind = false)
    {
        std::vector<std::pair<std::string, std::string>> found;
        if (names_.empty())
            return found;
        // A cast to name cuts a long name as the server would when making it.
        for (const auto& row : db_->rows("SELECT c.relname, c.relkind FROM pg_catalog.pg_class c JOIN "
                                         "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = " +
                                         db_->literal(schemaName_) + " AND c.relname = ANY (ARRAY[" + madeNameLiterals() +
                                         "]::name[])" + (anyKind ? "" : " AND c.relkind IN ('r', 'v')") +
                                         " ORDER BY c.relname"))
            found.emplace_back(row[0].value_or(""), row[1].value_or(""));
        return found;
    }

    void refuseExistingNames()
    {
        const auto taken = existingNames(true);
        if (taken.empty())
            return;
        std::vector<std::string> takenNames;
        for (const auto& [name, kind] : taken)
            takenNames.push_back(name);
        throw TargetError("the PostgreSQL schema " + quoteName(schemaName_) + " already holds " +
                          namesForMessage(takenNames, dialect_) +
                          "; nothing was written (drop " + (taken.size() == 1 ? "it" : "them") +
                          " or load into another schema, named " + howToNameASchema_ + ")");
    }

    // The tables whose foreign keys a DROP ... CASCADE of `table` takes away
    // (and so locks), and the table itself.
    std::vector<std::string> dropLocks(const std::string& table) const
    {
        std::vector<std::string> objects{table};
        for (const schema::Relation& relation : plan_->snapshot->relations) {
            if (relation.table == table)
                objects.push_back(relation.foreignTable);
            if (relation.foreignTable == table)
                objects.push_back(relation.table);
        }
        return objects;
    }

    // Drops what a move in parts made, in parts as well; gives the sentence
    // for the message.
    std::string dropWhatWasMade() override
    {
        if (!parts_ || !db_ || dropping_)
            return "";
        dropping_ = true;
        db_->rollBackQuietly();
        const auto made = existingNames();
        const bool schemaThere = schemaMade_ && db_->number("SELECT count(*) FROM pg_catalog.pg_namespace WHERE "
                                                            "nspname = " + db_->literal(targetSchema_)) > 0;
        if (made.empty() && !schemaThere)
            return "";
        std::vector<std::string> madeNames;
        for (const auto& [name, kind] : made)
            madeNames.push_back(name);
        std::string madeText = "; the move commits in parts, since its " + std::to_string(bare_->relations()) +
                               " relations " + lockTableText() + ", and PostgreSQL had committed " +
                               (made.empty() ? std::string("the schema ") + quoteName(targetSchema_)
                                             : namesForMessage(madeNames, dialect_) +
                                                   (schemaThere ? " and the schema " + quoteName(targetSchema_) : ""));
        const std::string prefix = quoteName(schemaName_) + ".";
        try {
            // The views first: they are few, and a table's CASCADE would
            // drop them one by one.
            std::string views;
            for (const auto& [name, kind] : made)
                if (kind == "v")
                    views += (views.empty() ? "" : ", ") + prefix + quoteName(name);
            if (!views.empty())
                db_->execute("DROP VIEW IF EXISTS " + views + " CASCADE");
            sqlgen::TransactionParts drops(partRelations_, bare_->relationsByObject());
            db_->execute("BEGIN");
            for (const auto& [name, kind] : made) {
                if (kind == "v")
                    continue;
                if (drops.enter(dropLocks(name)))
                    db_->execute("COMMIT; BEGIN");
                db_->execute("DROP TABLE IF EXISTS " + prefix + quoteName(name) + " CASCADE");
            }
            db_->execute("COMMIT");
            if (schemaThere)
                db_->execute("DROP SCHEMA IF EXISTS " + quoteName(targetSchema_) + " CASCADE");
        } catch (const ServerError& error) {
            db_->rollBackQuietly();
            return madeText + ", and dropping it failed (" + error.what() + "): it is still there";
        }
        const auto left = existingNames();
        if (!left.empty()) {
            std::vector<std::string> leftNames;
            for (const auto& [name, kind] : left)
                leftNames.push_back(name);
            return madeText + "; these could not be dropped and are still there: " + namesForMessage(leftNames, dialect_);
        }
        return madeText + ", and it was dropped again";
    }

    // Each CHECK and foreign key is counted against the rows; those no row
    // breaks are added.
    void addConstraints(FinishReport& report)
    {
        const auto countRows = [this](const sqlgen::ScriptConstraint& constraint, const std::string& query) {
            enter(constraintTables(constraint, *plan_->snapshot));
            return countBreakingRows(query);
        };
        const std::vector<ConstraintStatement> statements = constraintsToAdd(*script_, countRows, report, "PostgreSQL");
        for (const ConstraintStatement& statement : statements) {
            enter(statement.tables);
            run(statement.sql, "add the constraints");
        }
    }

    TargetAddress address_;
    std::string targetSchema_;
    std::string howToNameASchema_;
    std::string schemaName_; // the schema loaded into: targetSchema_ or the current one
    std::string buffer_;
    std::int64_t rowsPut_ = 0;
    std::int64_t lostDigits_ = 0; // Date/Time fractions cut to what the engine holds
    std::int64_t lockTable_ = 0;
    std::size_t partRelations_ = 0;
    std::optional<sqlgen::TransactionParts> parts_; // a move too large for one transaction
    bool schemaMade_ = false; // --target-schema named a schema that was not there
    bool dropping_ = false;
};

} // namespace

std::unique_ptr<Target> makePostgresTarget(const TargetAddress& address, const std::string& targetSchema,
                                           const std::string& howToNameASchema)
{
    return std::make_unique<PostgresTarget>(address, targetSchema, howToNameASchema);
}

} // namespace kelvara::targets
