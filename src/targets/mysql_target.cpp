// The MySQL/MariaDB target: rows by multi-row INSERT of bounded size, each
// table's rows in a transaction of their own. The engine commits every
// CREATE as it runs, so after a failure or a cancel what this run made is
// dropped again, and the message says what that was.
#include "targets/server_connection.h"
#include "targets/server_load.h"
#include "targets/server_target.h"
#include "targets/value_literals.h"

#include "sqlgen/engine_script.h"
#include "sqlgen/jet_expression.h"
#include "sqlgen/sqlgen.h"

#include <algorithm>
#include <optional>

namespace kelvara::targets {
namespace {

using schema::Value;
using schema::ValueKind;


// The longest INSERT statement sent (less when the server takes less).
constexpr std::size_t kInsertBytes = 1 << 20;

std::string quoteName(const std::string& name)
{
    return sqlgen::QuoteSqlName(sqlgen::SqlDialect::MySQL, name);
}

std::string nameList(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + quoteName(name);
    return list;
}

class MySqlTarget final : public Target {
public:
    explicit MySqlTarget(const TargetAddress& address) : address_(address) {}
    ~MySqlTarget() override { rollBack(); }

    std::string description() const override { return "the MySQL/MariaDB database " + address_.shown; }

    void begin(const MovePlan& plan) override
    {
        plan_ = &plan;
        script_.emplace(sqlgen::SqlDialect::MySQL, *plan.snapshot, *plan.selection);
        sqlgen::EngineScriptOptions bareOptions;
        bareOptions.leftOutConstraints = checkAndForeignKeyNames(*script_);
        bare_.emplace(sqlgen::SqlDialect::MySQL, *plan.snapshot, *plan.selection, bareOptions);
        tables_ = loadTables(plan, *bare_, quoted_);
        for (const std::string& name : madeNames(*bare_, plan))
            names_.push_back(bare_->engineName(name));

        db_ = std::make_unique<MySqlConnection>(address_);
        statementLimit_ = std::min(kInsertBytes, db_->maxStatementBytes() > 4096 ? db_->maxStatementBytes() - 1024
                                                                                 : db_->maxStatementBytes());
        const std::vector<std::string> taken = existingNames();
        if (!taken.empty())
            throw TargetError("the MySQL database '" + address_.mysql.database + "' already holds " + namesForMessage(taken, quoteName) +
                              "; nothing was written (drop " + (taken.size() == 1 ? "it" : "them") +
                              " or load into another database)");
        began_ = true;
    }

    void createStructure() override
    {
        guarded([&] { run(bare_->preamble() + bare_->createTables(), "make the tables"); });
    }

    void startTable(std::size_t t, std::int64_t) override
    {
        rowsPut_ = 0;
        const LoadTable& table = tables_.at(t);
        if (!table.made || table.columns.empty())
            return;
        guarded([&] {
            insertHead_ = "INSERT INTO " + table.quotedName + " (";
            for (std::size_t c = 0; c < table.columns.size(); ++c)
                insertHead_ += (c ? ", " : "") + table.columns[c].quotedName;
            insertHead_ += ") VALUES ";
            statement_.clear();
            run("START TRANSACTION", "start a transaction");
            inTransaction_ = true;
        });
    }

    void putRows(std::size_t t, std::span<const schema::Row> rows) override
    {
        const LoadTable& table = tables_.at(t);
        if (!inTransaction_)
            return;
        guarded([&] {
            for (const schema::Row& row : rows) {
                ++rowsPut_;
                rowText_.clear();
                rowText_ += '(';
                for (std::size_t c = 0; c < table.columns.size(); ++c) {
                    if (c)
                        rowText_ += ", ";
                    const Value& value = row.at(table.columns[c].slot);
                    if (value.kind == ValueKind::Single || value.kind == ValueKind::Double)
                        realLosses_.add(table.quotedName, table.columns[c].quotedName, value.real);
                    if (losesFractionDigits(value))
                        ++lostDigits_;
                    appendSqlLiteral(rowText_, sqlgen::SqlDialect::MySQL, value);
                }
                rowText_ += ')';
                if (!statement_.empty() && statement_.size() + 2 + rowText_.size() > statementLimit_)
                    sendInsert(table);
                if (insertHead_.size() + rowText_.size() > db_->maxStatementBytes())
                    throw TargetError("row " + std::to_string(rowsPut_) + " of '" + table.name + "' needs " +
                                      std::to_string(insertHead_.size() + rowText_.size()) +
                                      " bytes of SQL, more than the server takes (max_allowed_packet " +
                                      std::to_string(db_->maxStatementBytes()) + ")");
                if (statement_.empty())
                    statement_ = insertHead_;
                else
                    statement_ += ", ";
                statement_ += rowText_;
            }
        });
    }

    void endTable(std::size_t t, std::int64_t, bool) override
    {
        if (!inTransaction_)
            return;
        guarded([&] {
            sendInsert(tables_.at(t));
            run("COMMIT", "commit the rows");
            inTransaction_ = false;
        });
    }

    FinishReport finish() override
    {
        FinishReport report;
        guarded([&] {
            run(bare_->createIndexes(), "make the indexes");
            addConstraints(report);
            run(bare_->identityPositions(), "set the AUTO_INCREMENT positions");
            run(bare_->views(), "make the views");
        });
        report.notes = script_->notes();
        realLosses_.appendNotes(report.notes);
        report.valuesThatLostDigits += lostDigits_;
        finished_ = true;
        db_.reset();
        return report;
    }

    void rollBack() noexcept override
    {
        if (!db_ || finished_)
            return;
        try {
            dropWhatWasMade();
        } catch (...) {
        }
        db_.reset();
    }

private:
    // Runs a step; when it fails, what the run made is dropped again and the
    // message says what that was.
    template <typename Step>
    void guarded(Step step)
    {
        try {
            step();
        } catch (const std::exception& error) {
            std::string message = error.what();
            try {
                message += dropWhatWasMade();
            } catch (const std::exception& dropError) {
                message += std::string("; what MySQL had already made could not be listed: ") + dropError.what();
            }
            db_.reset();
            throw TargetError(message);
        }
    }

    void run(const std::string& sql, const char* what)
    {
        if (sql.empty())
            return;
        try {
            db_->execute(sql);
        } catch (const ServerError& error) {
            throw TargetError(std::string("MySQL could not ") + what + ": " + error.what());
        }
    }

    // The names the run makes that the database holds now.
    std::vector<std::string> existingNames()
    {
        std::vector<std::string> found;
        if (names_.empty())
            return found;
        std::string list;
        for (const std::string& name : names_)
            list += (list.empty() ? "" : ", ") + db_->literal(name);
        // The catalog's names are utf8mb3, the literals utf8mb4: compared as
        // utf8mb4, whatever characters the names hold.
        for (const auto& row : db_->rows("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                         "DATABASE() AND CONVERT(TABLE_NAME USING utf8mb4) IN (" + list +
                                         ") ORDER BY TABLE_NAME"))
            found.push_back(row[0].value_or(""));
        return found;
    }

    // Drops what this run made (none of the names existed when it began);
    // gives the sentence for the message.
    std::string dropWhatWasMade()
    {
        if (!began_ || !db_)
            return "";
        began_ = false;
        if (inTransaction_) {
            inTransaction_ = false;
            try {
                db_->execute("ROLLBACK");
            } catch (const ServerError&) {
            }
        }
        const std::vector<std::string> made = existingNames();
        if (made.empty())
            return "";
        std::vector<std::string> views;
        for (const auto& row : db_->rows("SELECT TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA = "
                                         "DATABASE()"))
            if (std::find(made.begin(), made.end(), row[0].value_or("")) != made.end())
                views.push_back(*row[0]);
        std::vector<std::string> tables;
        for (const std::string& name : made)
            if (std::find(views.begin(), views.end(), name) == views.end())
                tables.push_back(name);
        std::string sql = "SET FOREIGN_KEY_CHECKS = 0;";
        if (!views.empty())
            sql += " DROP VIEW IF EXISTS " + nameList(views) + ";";
        if (!tables.empty())
            sql += " DROP TABLE IF EXISTS " + nameList(tables) + ";";
        sql += " SET FOREIGN_KEY_CHECKS = 1";
        const std::string madeText =
            "; MySQL had already committed what this run made (" + namesForMessage(made, quoteName) + ")";
        try {
            db_->execute(sql);
        } catch (const ServerError& error) {
            return madeText + ", and dropping it failed (" + error.what() + "): it is still there";
        }
        const std::vector<std::string> left = existingNames();
        if (!left.empty())
            return madeText + "; these could not be dropped and are still there: " + nameList(left);
        return madeText + ", and it was dropped again";
    }

    void sendInsert(const LoadTable& table)
    {
        if (statement_.empty())
            return;
        try {
            db_->execute(statement_);
        } catch (const ServerError& error) {
            throw TargetError("MySQL refused a row of '" + table.name + "' (in the rows up to row " +
                              std::to_string(rowsPut_) + "): " + error.what());
        }
        statement_.clear();
    }

    // Each CHECK and foreign key is counted against the rows; those no row
    // breaks are added.
    void addConstraints(FinishReport& report)
    {
        const auto countRows = [this](const sqlgen::ScriptConstraint&, const std::string& query) {
            try {
                return db_->number(query);
            } catch (const ServerError& error) {
                throw TargetError("MySQL could not count the rows a constraint would refuse: " + std::string(error.what()));
            }
        };
        const std::vector<ConstraintStatement> statements =
            constraintsToAdd(*script_, *plan_->snapshot, quoted_, countRows, report);
        if (statements.empty())
            return;
        // Every key was counted against the rows: InnoDB need not check them
        // again, and adds them without copying the table.
        std::string sql = "SET FOREIGN_KEY_CHECKS = 0;\n";
        for (const ConstraintStatement& statement : statements)
            sql += statement.sql;
        sql += "SET FOREIGN_KEY_CHECKS = 1";
        run(sql, "add the constraints");
    }

    TargetAddress address_;
    // A name of the move as the script made it (renamed where MySQL can't hold it), quoted.
    const std::function<std::string(const std::string&)> quoted_ = [this](const std::string& name) {
        return quoteName(bare_ ? bare_->engineName(name) : name);
    };
    const MovePlan* plan_ = nullptr;
    std::optional<sqlgen::EngineScript> script_;
    std::optional<sqlgen::EngineScript> bare_;
    std::vector<LoadTable> tables_;
    std::vector<std::string> names_;
    std::unique_ptr<MySqlConnection> db_;
    std::size_t statementLimit_ = kInsertBytes;
    std::string insertHead_;
    std::string statement_;
    std::string rowText_;
    std::int64_t rowsPut_ = 0;
    std::int64_t lostDigits_ = 0; // Date/Time fractions cut to what the engine holds
    RealLossTally realLosses_{sqlgen::SqlDialect::MySQL};
    bool began_ = false;
    bool inTransaction_ = false;
    bool finished_ = false;
};

} // namespace

std::unique_ptr<Target> makeMySqlTarget(const TargetAddress& address)
{
    return std::make_unique<MySqlTarget>(address);
}

} // namespace kelvara::targets
