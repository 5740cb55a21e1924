// kelvara-wizard --to ... stopped by Ctrl-C, SIGTERM or SIGHUP while the rows
// move: what the run made is dropped (MySQL commits each CREATE, so its
// tables must be dropped again; PostgreSQL's transaction and SQLite's
// unfinished file must leave nothing either), the program says so and ends
// by the same signal.
#include "app/commands.h"
#include "common/engine_servers.h"
#include "common/jet_builder.h"
#include "common/temp_folder.h"
#include "common/testdata.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelvara::testing;

namespace {

struct Interrupted {
    int signal = 0;        // the signal that ended the program, 0 when it exited
    int exitStatus = -1;
    bool sent = false;     // the move was seen under way and the signal sent
    std::string errors;    // what it printed on standard error
};

// Runs the move in a child process, waits until `underWay` says the rows are
// moving, sends `signal` and waits for the child's end.
Interrupted interruptMove(const std::vector<std::string>& args, int signal, const std::function<bool()>& underWay,
                          const std::string& errorsFile)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int err = ::open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        const int status = kelvara::app::runMoveCommand(args);
        std::fflush(nullptr);
        ::_exit(status);
    }
    Interrupted result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(child, &status, WNOHANG) == child)
            break; // ended before the move was seen under way
        if (underWay()) {
            ::kill(child, signal);
            result.sent = true;
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    else if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    result.errors = readWholeFile(errorsFile);
    return result;
}

bool holdsATable(EngineDatabase& db)
{
    const QueryResult r =
        db.query("SELECT count(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_ROWS > 0");
    return r.ok() && !r.rows.empty() && r.rows[0][0].value_or("0") != "0";
}

std::vector<TextRow> tablesLeft(EngineDatabase& db)
{
    return db.query(db.engine() == Engine::PostgreSQL
                        ? "SELECT table_name FROM information_schema.tables WHERE table_schema NOT IN "
                          "('pg_catalog', 'information_schema')"
                        : "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()")
        .rows;
}

void expectEndedBySignal(const Interrupted& run, int signal, const char* name)
{
    ASSERT_TRUE(run.sent) << "the move ended before it was seen under way: " << run.errors;
    EXPECT_EQ(run.signal, signal) << "exit status " << run.exitStatus << ": " << run.errors;
    EXPECT_NE(run.errors.find(std::string("interrupted by ") + name), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("nothing was kept"), std::string::npos) << run.errors;
}

TEST(MoveInterrupted, MySqlDropsWhatItMadeForEachSignal)
{
    const kelvara::testing::BuiltDatabase database(kelvara::testing::readingsDatabase()); // as bigdata.mdb
    const struct {
        int signal;
        const char* name;
    } signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& s : signals) {
        SCOPED_TRACE(s.name);
        KW_ENGINE_DATABASE_GTEST(db, Engine::MariaDB);
        TempFolder folder;
        const Interrupted run = interruptMove({"--to", db.uri(), database}, s.signal, [&] { return holdsATable(db); },
                                              folder.file("errors.txt"));
        expectEndedBySignal(run, s.signal, s.name);
        EXPECT_EQ(tablesLeft(db), std::vector<TextRow>{});
    }
}

TEST(MoveInterrupted, PostgresLeavesNothing)
{
    const kelvara::testing::BuiltDatabase database(kelvara::testing::readingsDatabase()); // as bigdata.mdb
    KW_ENGINE_DATABASE_GTEST(db, Engine::PostgreSQL);
    TempFolder folder;
    // Its tables can't be seen from another session before the commit: the COPY is.
    const auto copying = [&] {
        const QueryResult r = db.query("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'kelvara-wizard' "
                                       "AND query LIKE 'COPY%'");
        return r.ok() && !r.rows.empty() && r.rows[0][0].value_or("0") != "0";
    };
    const Interrupted run =
        interruptMove({"--to", db.uri(), "--target-schema", "kw_import", database}, SIGTERM, copying, folder.file("errors.txt"));
    expectEndedBySignal(run, SIGTERM, "SIGTERM");
    EXPECT_EQ(tablesLeft(db), std::vector<TextRow>{});
    EXPECT_EQ(db.query("SELECT nspname FROM pg_namespace WHERE nspname = 'kw_import'").rows, std::vector<TextRow>{});
}

TEST(MoveInterrupted, SqliteLeavesNoFile)
{
    const kelvara::testing::BuiltDatabase database(kelvara::testing::readingsDatabase()); // as bigdata.mdb
    TempFolder folder;
    TempFolder target;
    const auto fileMade = [&] { return !std::filesystem::is_empty(target.path()); };
    const Interrupted run =
        interruptMove({"--to", "sqlite:" + target.file("moved.db"), database}, SIGINT, fileMade, folder.file("errors.txt"));
    expectEndedBySignal(run, SIGINT, "SIGINT");
    EXPECT_TRUE(std::filesystem::is_empty(target.path()));
}

} // namespace
