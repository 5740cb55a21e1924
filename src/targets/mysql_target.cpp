// The MySQL/MariaDB target: rows by multi-row INSERT of bounded size, each
// table's rows in a transaction of their own. The engine commits every
// CREATE as it runs, so after a failure or a cancel what this run made is
// dropped again, and the message says what that was.
#include "targets/server_target.h"
#include "targets/mysql_connection.h"
#include "targets/server_target_base.h"
#include "targets/value_literals.h"

#include "sqlgen/jet_expression.h"

#include <algorithm>
#include <optional>

namespace kelvara::targets {
namespace {

using schema::Value;
using schema::ValueKind;


// The longest INSERT statement sent (less when the server takes less).
constexpr std::size_t kInsertBytes = 1 << 20;

// Sends a plan's tables and rows to the server. begin checks that none of the names is taken;
// createStructure makes bare tables; startTable, putRows and endTable fill one table at a time;
// finish adds indexes, constraints and views. Rows gather in statement_ across calls and go out
// when it is full or the table ends. began_ and inTransaction_ tell dropWhatWasMade what there is
// to undo.
class MySqlTarget final : public ServerTarget<MySqlConnection> {
public:
    explicit MySqlTarget(const TargetAddress& address)
        : ServerTarget(sqlgen::SqlDialect::MySQL, "MySQL", "had already made"), address_(address)
    {
    }
    // Called here and not left to the base class: in a base destructor, virtual calls no longer
    // reach this class's dropWhatWasMade, and its members are gone.
    ~MySqlTarget() override { rollBack(); }

    std::string description() const override { return "the MySQL/MariaDB database " + address_.shown; }

    void begin(const MovePlan& plan) override
    {
        planScript(plan);
        db_ = std::make_unique<MySqlConnection>(address_);
        // Leaves 1024 bytes of room below the server's limit unless that is 4096 or less. A limit
        // of 65536 gives 64512; one of 16 MiB gives kInsertBytes, 1048576.
        statementLimit_ = std::min(kInsertBytes, db_->maxStatementBytes() > 4096 ? db_->maxStatementBytes() - 1024
                                                                                 : db_->maxStatementBytes());
        const std::vector<std::string> taken = existingNames();
        if (!taken.empty())
            throw TargetError("the MySQL database '" + address_.partAs<MySqlLogin>().database + "' already holds " + namesForMessage(taken, dialect_) +
                              "; nothing was written (drop " + (taken.size() == 1 ? "it" : "them") +
                              " or load into another database)");
        // Set last, after the names were found free. If it were set before the check, undoing a
        // refused move would drop tables that were in the database already.
        began_ = true;
    }

    void createStructure() override
    {
        guarded([&] { run(bare_->preamble() + bare_->createTables(), "make the tables"); });
    }

    void startTable(std::size_t t, std::int64_t) override
    {
        // Reset before the early return, so the row numbers in messages start anew with each
        // table.
        rowsPut_ = 0;
        const LoadTable& table = tables_.at(t);
        // Returning here leaves inTransaction_ false, and by that putRows and endTable pass over
        // the table.
        if (!table.made || table.columns.empty())
            return;
        guarded([&] {
            // The part each INSERT of this table starts with, such as "INSERT INTO t (a, b) VALUES
            // ", built once and copied whenever a new statement begins.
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
                // Counted before the row is built, so a message about this row gives its number
                // from 1.
                ++rowsPut_;
                rowText_.clear();
                rowText_ += '(';
                for (std::size_t c = 0; c < table.columns.size(); ++c) {
                    if (c)
                        rowText_ += ", ";
                    // The slot says where the column's value is in the source row, which need not
                    // be the column's own place in the table.
                    const Value& value = row.at(table.columns[c].slot);
                    if (value.kind == ValueKind::Single || value.kind == ValueKind::Double)
                        realLosses_.add(table.quotedName, table.columns[c].quotedName, value.real);
                    if (losesFractionDigits(value))
                        ++lostDigits_;
                    literals_.append(rowText_, value);
                }
                rowText_ += ')';
                // The 2 is the ", " between rows. With a limit of 1048576, a statement of 1048000
                // bytes and a row of 600 would make 1048602, so the statement is sent and the row
                // starts the next. An empty statement is not sent: a row longer than the limit
                // goes alone.
                if (!statement_.empty() && statement_.size() + 2 + rowText_.size() > statementLimit_)
                    sendInsert(table);
                // Measured against the server's full limit and not statementLimit_, as a single
                // row may be longer than kInsertBytes and still be accepted.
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
            // The rows left from the last putRows go out before the COMMIT. The flag is cleared
            // after both have succeeded, so a failure in either still leads to a ROLLBACK.
            sendInsert(tables_.at(t));
            run("COMMIT", "commit the rows");
            inTransaction_ = false;
        });
    }

    FinishReport finish() override
    {
        FinishReport report;
        guarded([&] {
            // Indexes come after the rows, so the load needn't keep them up to date, and before
            // the constraints, because InnoDB wants an index on the columns a foreign key refers
            // to.
            run(bare_->createIndexes(), "make the indexes");
            addConstraints(report);
            run(bare_->identityPositions(), "set the AUTO_INCREMENT positions");
            run(bare_->views(), "make the views");
        });
        report.notes = script_->notes();
        realLosses_.appendNotes(report.notes);
        report.valuesThatLostDigits += lostDigits_;
        finished_ = true;
        // Closes the connection; without it dropWhatWasMade has nothing to do, so the finished
        // tables stay when the target is destroyed.
        db_.reset();
        return report;
    }

private:
    std::string nameList(const std::vector<std::string>& names) const
    {
        std::string list;
        for (const std::string& name : names)
            list += (list.empty() ? "" : ", ") + quoteName(name);
        return list;
    }

    // The names the run makes that the database holds now.
    std::vector<std::string> existingNames()
    {
        std::vector<std::string> found;
        // An empty IN () is a syntax error in MySQL, so no query is sent without names.
        if (names_.empty())
            return found;
        // The catalog's names are utf8mb3, the literals utf8mb4: compared as
        // utf8mb4, whatever characters the names hold.
        for (const auto& row : db_->rows("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                         "DATABASE() AND CONVERT(TABLE_NAME USING utf8mb4) IN (" + madeNameLiterals() +
                                         ") ORDER BY TABLE_NAME"))
            found.push_back(row[0].value_or(""));
        return found;
    }

    // Drops what this run made (none of the names existed when it began);
    // gives the sentence for the message.
    std::string dropWhatWasMade() override
    {
        if (!began_ || !db_)
            return "";
        // Cleared first, so that a second call, for instance from the destructor, does nothing.
        began_ = false;
        if (inTransaction_) {
            inTransaction_ = false;
            // A failed ROLLBACK is passed over, since the tables holding the rows are dropped
            // below anyway.
            try {
                db_->execute("ROLLBACK");
            } catch (const ServerError&) {
            }
        }
        const std::vector<std::string> made = existingNames();
        if (made.empty())
            return "";
        std::vector<std::string> views;
        // information_schema.TABLES lists views too, and DROP TABLE doesn't drop a view, so the
        // names found are sorted into views and tables.
        for (const auto& row : db_->rows("SELECT TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA = "
                                         "DATABASE()"))
            if (std::find(made.begin(), made.end(), row[0].value_or("")) != made.end())
                views.push_back(*row[0]);
        std::vector<std::string> tables;
        for (const std::string& name : made)
            if (std::find(views.begin(), views.end(), name) == views.end())
                tables.push_back(name);
        // With the checks on, a table that another one's foreign key refers to could not be
        // dropped before it; off, the order doesn't matter.
        std::string sql = "SET FOREIGN_KEY_CHECKS = 0;";
        if (!views.empty())
            sql += " DROP VIEW IF EXISTS " + nameList(views) + ";";
        if (!tables.empty())
            sql += " DROP TABLE IF EXISTS " + nameList(tables) + ";";
        sql += " SET FOREIGN_KEY_CHECKS = 1";
        // Starts with "; " because it is appended to the message of the failure or cancel.
        const std::string madeText =
            "; MySQL had already committed what this run made (" + namesForMessage(made, dialect_) + ")";
        try {
            db_->execute(sql);
        } catch (const ServerError& error) {
            return madeText + ", and dropping it failed (" + error.what() + "): it is still there";
        }
        // The catalog is asked again, so the message tells what is really left and not what the
        // DROPs were meant to do.
        const std::vector<std::string> left = existingNames();
        if (!left.empty())
            return madeText + "; these could not be dropped and are still there: " + nameList(left);
        return madeText + ", and it was dropped again";
    }

    void sendInsert(const LoadTable& table)
    {
        // Empty for a table without rows, where endTable has nothing to send.
        if (statement_.empty())
            return;
        try {
            db_->execute(statement_);
        } catch (const ServerError& error) {
            // The server refuses the INSERT as a whole, so the message gives rowsPut_ as an upper
            // bound. When putRows sends a full statement, that number already counts the row
            // waiting for the next one.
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
            return countBreakingRows(query);
        };
        const std::vector<ConstraintStatement> statements = constraintsToAdd(*script_, countRows, report);
        // Without this, two SET statements would be sent for nothing.
        if (statements.empty())
            return;
        // Every key was counted against the rows: InnoDB need not check them
        // again, and adds them without copying the table.
        std::string sql = "SET FOREIGN_KEY_CHECKS = 0;\n";
        // The texts are joined with nothing between them, so each has to bring its own closing
        // semicolon.
        for (const ConstraintStatement& statement : statements)
            sql += statement.sql;
        sql += "SET FOREIGN_KEY_CHECKS = 1";
        run(sql, "add the constraints");
    }

    // Kept as a copy because the login happens in begin, not when the target is made.
    TargetAddress address_;
    std::size_t statementLimit_ = kInsertBytes;
    std::string insertHead_;
    std::string statement_;
    // A member and not a local, so its memory is used again from row to row.
    std::string rowText_;
    std::int64_t rowsPut_ = 0;
    std::int64_t lostDigits_ = 0; // Date/Time fractions cut to what the engine holds
    SqlLiterals literals_{sqlgen::SqlDialect::MySQL};
    RealLossTally realLosses_{sqlgen::SqlDialect::MySQL};
    bool began_ = false;
    bool inTransaction_ = false;
};

} // namespace

// Doesn't connect yet: a wrong login shows up in begin.
std::unique_ptr<Target> makeMySqlTarget(const TargetAddress& address)
{
    return std::make_unique<MySqlTarget>(address);
}

} // namespace kelvara::targets
