// The PostgreSQL target: one transaction from the first CREATE to the
// COMMIT, rows by COPY ... FROM STDIN in text format.
#include "targets/server_connection.h"
#include "targets/server_load.h"
#include "targets/value_literals.h"
#include "targets/server_target.h"

#include "sqlgen/engine_script.h"
#include "sqlgen/jet_expression.h"

#include <optional>

namespace kelvara::targets {
namespace {

using schema::Value;
using schema::ValueKind;

// Rows are sent to the server in pieces of about this size.
constexpr std::size_t kCopyPieceBytes = 1 << 20;

std::string quoteName(const std::string& name)
{
    return sqlgen::quoteSqlIdentifier(name, '"');
}

class PostgresTarget final : public Target {
public:
    PostgresTarget(const TargetAddress& address, std::string targetSchema)
        : address_(address), targetSchema_(std::move(targetSchema))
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
        plan_ = &plan;
        script_.emplace(sqlgen::SqlDialect::PostgreSQL, *plan.snapshot, *plan.selection);
        sqlgen::EngineScriptOptions bareOptions;
        bareOptions.leftOutConstraints = checkAndForeignKeyNames(*script_);
        bare_.emplace(sqlgen::SqlDialect::PostgreSQL, *plan.snapshot, *plan.selection, bareOptions);
        tables_ = loadTables(plan, *bare_, quoteName);

        db_ = std::make_unique<PostgresConnection>(address_);
        db_->execute("BEGIN");
        std::string schemaName = targetSchema_;
        if (schemaName.empty()) {
            const auto rows = db_->rows("SELECT current_schema()");
            if (rows.empty() || !rows[0][0])
                throw TargetError("the PostgreSQL connection has no current schema (its search_path names none that "
                                  "exists); give one with --target-schema NAME");
            schemaName = *rows[0][0];
        }
        refuseExistingNames(schemaName);
        if (!targetSchema_.empty())
            run("CREATE SCHEMA IF NOT EXISTS " + quoteName(targetSchema_), "make the schema");
        run("SET LOCAL search_path TO " + quoteName(schemaName), "use the schema");
    }

    void createStructure() override
    {
        run(bare_->preamble() + bare_->createTables(), "make the tables");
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
        try {
            db_->copyStart("COPY " + table.quotedName + " (" + columns + ") FROM STDIN");
        } catch (const ServerError& error) {
            throw TargetError("PostgreSQL refused to take the rows of '" + table.name + "': " + error.what());
        }
        buffer_.clear();
    }

    void putRows(std::size_t t, std::span<const schema::Row> rows) override
    {
        const LoadTable& table = tables_.at(t);
        if (!db_->copying())
            return;
        for (const schema::Row& row : rows) {
            ++rowsPut_;
            bool first = true;
            for (const LoadColumn& column : table.columns) {
                if (!first)
                    buffer_ += '\t';
                first = false;
                const Value& value = row.at(column.slot);
                if (value.kind == ValueKind::Text && value.text.find('\0') != std::string::npos)
                    throw TargetError("row " + std::to_string(rowsPut_) + " of '" + table.name +
                                      "' holds a text with a NUL character, which PostgreSQL can't store");
                appendCopyValue(buffer_, value);
            }
            buffer_ += '\n';
            if (buffer_.size() >= kCopyPieceBytes)
                sendBuffer(table);
        }
    }

    void endTable(std::size_t t, std::int64_t, bool) override
    {
        const LoadTable& table = tables_.at(t);
        if (!db_->copying())
            return;
        sendBuffer(table);
        try {
            db_->copyEnd();
        } catch (const ServerError& error) {
            throw TargetError("PostgreSQL refused a row of '" + table.name + "': " + error.what());
        }
    }

    FinishReport finish() override
    {
        FinishReport report;
        run(bare_->createIndexes(), "make the indexes");
        addConstraints(report);
        run(bare_->identityPositions(), "set the identity positions");
        run(bare_->views(), "make the views");
        report.notes = bare_->notViews();
        run("COMMIT", "commit");
        committed_ = true;
        db_.reset();
        return report;
    }

    void rollBack() noexcept override
    {
        if (db_ && !committed_)
            db_->rollBackQuietly();
        db_.reset();
    }

private:
    void run(const std::string& sql, const char* what)
    {
        if (sql.empty())
            return;
        try {
            db_->execute(sql);
        } catch (const ServerError& error) {
            throw TargetError(std::string("PostgreSQL could not ") + what + ": " + error.what());
        }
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

    void refuseExistingNames(const std::string& schemaName)
    {
        const std::vector<std::string> names = madeNames(*bare_, *plan_);
        if (names.empty())
            return;
        std::string list;
        for (const std::string& name : names)
            list += (list.empty() ? "" : ", ") + db_->literal(name);
        // A cast to name cuts a long name as the server would when making it.
        const auto taken = db_->rows("SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                     "ON n.oid = c.relnamespace WHERE n.nspname = " +
                                     db_->literal(schemaName) + " AND c.relname = ANY (ARRAY[" + list +
                                     "]::name[]) ORDER BY c.relname");
        if (taken.empty())
            return;
        std::vector<std::string> takenNames;
        for (const auto& row : taken)
            takenNames.push_back(row[0].value_or(""));
        throw TargetError("the PostgreSQL schema " + quoteName(schemaName) + " already holds " +
                          namesForMessage(takenNames, quoteName) +
                          "; nothing was written (drop " + (taken.size() == 1 ? "it" : "them") +
                          " or load into another schema with --target-schema)");
    }

    // Each CHECK and foreign key is counted against the rows; those no row
    // breaks are added.
    void addConstraints(FinishReport& report)
    {
        const auto countRows = [this](const std::string& query) {
            try {
                return db_->number(query);
            } catch (const ServerError& error) {
                throw TargetError("PostgreSQL could not count the rows a constraint would refuse: " + std::string(error.what()));
            }
        };
        const std::vector<std::string> statements =
            constraintsToAdd(*script_, *plan_->snapshot, quoteName, countRows, report);
        for (const std::string& statement : statements)
            run(statement, "add the constraints");
    }

    TargetAddress address_;
    std::string targetSchema_;
    const MovePlan* plan_ = nullptr;
    std::optional<sqlgen::EngineScript> script_; // with every constraint
    std::optional<sqlgen::EngineScript> bare_;   // tables without CHECKs and foreign keys
    std::vector<LoadTable> tables_;
    std::unique_ptr<PostgresConnection> db_;
    std::string buffer_;
    std::int64_t rowsPut_ = 0;
    bool committed_ = false;
};

} // namespace

std::unique_ptr<Target> makePostgresTarget(const TargetAddress& address, const std::string& targetSchema)
{
    return std::make_unique<PostgresTarget>(address, targetSchema);
}

} // namespace kelvara::targets
