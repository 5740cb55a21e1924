// What the server targets (targets/server_target.h) share, over their
// engine's connection: the script planned once and rendered bare (the
// tables without their CHECKs, NOT NULLs and foreign keys, which are counted
// against the rows and added after them), the rows' columns, the names the
// move makes, and the guarded run of each step: when a step fails, what the
// move had made and committed is dropped again, and the message says what
// that was.
//
// An engine's target keeps its own: how it sends rows, how it finds and
// drops the names it made, when it commits.
#pragma once

#include "sqlgen/engine_script.h"
#include "sqlgen/sqlgen.h"
#include "targets/server_connection_parts.h"
#include "targets/server_load.h"
#include "targets/target.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::targets {

template <typename Connection>
class ServerTarget : public Target {
public:
    // After a failure or a cancel: what was made is dropped (where the
    // engine kept it), the open transaction rolled back.
    void rollBack() noexcept override
    {
        if (db_ && !finished_) {
            if (dropsWhatItMade()) {
                try {
                    dropWhatWasMade();
                } catch (...) {
                }
            }
            abandonTransaction();
        }
        db_.reset();
    }

protected:
    // engine names it in messages ("PostgreSQL could not make the tables");
    // keptWhat says what it keeps of a failed run ("had already made").
    ServerTarget(sqlgen::SqlDialect dialect, const char* engine, const char* keptWhat)
        : dialect_(dialect), engine_(engine), keptWhat_(keptWhat)
    {
    }

    // The script of the move, the bare tables' rendering, the rows' columns
    // and the names the move makes.
    void planScript(const MovePlan& plan)
    {
        plan_ = &plan;
        script_.emplace(dialect_, *plan.snapshot, *plan.selection);
        bare_.emplace(*script_, sqlgen::EngineScriptOptions{.leaveOutEveryConstraint = true});
        tables_ = loadTables(plan, *script_);
        names_ = madeNames(*script_, plan);
    }

    // Runs a step; when it fails and the engine kept what the run made,
    // that is dropped again and the message says what it was.
    template <typename Step>
    void guarded(Step step)
    {
        try {
            step();
        } catch (const std::exception& error) {
            if (!dropsWhatItMade())
                throw;
            std::string message = error.what();
            try {
                message += dropWhatWasMade();
            } catch (const std::exception& dropError) {
                message += std::string("; what ") + engine_ + " " + keptWhat_ + " could not be listed: " + dropError.what();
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
            throw TargetError(std::string(engine_) + " could not " + what + ": " + error.what());
        }
    }

    // The rows a breakingRowsQuery counts.
    std::int64_t countBreakingRows(const std::string& query)
    {
        try {
            return db_->number(query);
        } catch (const ServerError& error) {
            throw TargetError(std::string(engine_) + " could not count the rows a constraint would refuse: " +
                              error.what());
        }
    }

    std::string quoteName(const std::string& name) const { return sqlgen::QuoteSqlName(dialect_, name); }

    // The names the move makes as string literals of the connection, comma
    // separated: what a query of the catalog looks them up by.
    std::string madeNameLiterals() const
    {
        std::string list;
        for (const std::string& name : names_)
            list += (list.empty() ? "" : ", ") + db_->literal(name);
        return list;
    }

    // Whether a failed step leaves what the run made in the database (the
    // engine committed it), so that it must be dropped.
    virtual bool dropsWhatItMade() const { return true; }
    // Drops what this run made (none of the names existed when it began);
    // gives the sentence for the message ("" when nothing was there).
    virtual std::string dropWhatWasMade() = 0;
    // Ends an open transaction without its changes; never throws.
    virtual void abandonTransaction() noexcept {}

    const sqlgen::SqlDialect dialect_;
    const char* const engine_;
    const char* const keptWhat_;
    const MovePlan* plan_ = nullptr;
    std::optional<sqlgen::EngineScriptPlan> script_;
    std::optional<sqlgen::EngineScript> bare_; // the tables without constraints
    std::vector<LoadTable> tables_;
    std::vector<std::string> names_; // every table and view the move makes, as the engine names them
    std::unique_ptr<Connection> db_;
    bool finished_ = false; // committed: nothing to drop any more
};

} // namespace kelvara::targets
