// Real database engines for tests: SQLite in-process, and the PostgreSQL and
// MariaDB servers that ctest's "engines" fixture starts for one run
// (tests/engines/engines.sh; a test declares ENGINES in kw_add_gtest or
// kw_add_qttest).
//
// Each test gets a fresh, empty database of its own, the target string the
// program takes for it, and direct access through the engine's own client
// library to run scripts and read rows back as text.
//
// A server that isn't running skips the test with a message; with CI or
// KELVARA_TESTDATA set it fails it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::testing {

enum class Engine { SQLite, PostgreSQL, MariaDB };

// "SQLite", "PostgreSQL", "MariaDB" (for messages and test names).
const char* engineName(Engine engine);

// One value as the client library gives it in text form (a blob as its bytes);
// NULL is nullopt.
using TextValue = std::optional<std::string>;
using TextRow = std::vector<TextValue>;

struct QueryResult {
    std::string error; // the engine's message; empty when the statement ran
    std::vector<std::string> columns;
    std::vector<TextRow> rows;
    bool ok() const { return error.empty(); }
};

// What the program's engine's own command-line client printed.
struct ClientRun {
    int status = 0; // exit status (non-zero: the script stopped at an error)
    std::string output; // standard output and standard error together
};

// A database a test works in. Server databases are dropped, and a SQLite
// database's folder removed, with the object.
class EngineDatabase {
public:
    virtual ~EngineDatabase() = default;
    EngineDatabase(const EngineDatabase&) = delete;
    EngineDatabase& operator=(const EngineDatabase&) = delete;

    virtual Engine engine() const = 0;
    // The database's name; for SQLite the file's path.
    virtual const std::string& name() const = 0;
    // The target as the program takes it:
    //   postgresql:///NAME?host=SOCKETDIR&port=5432&user=kelvara
    //   mysql://kelvara@localhost/NAME?socket=SOCKETFILE
    //   sqlite:PATH
    virtual std::string uri() const = 0;
    // The same database as the user who must give a password: with `password`
    // in the URI (the right one, or a wrong one for a refused login), or
    // without any when nullopt (to test PGPASSWORD, MYSQL_PWD, password files).
    // SQLite has no users: uri().
    virtual std::string passwordUserUri(const std::optional<std::string>& password) const = 0;

    // Runs a script of any number of statements through the client library;
    // stops at the first error and returns its message ("" when all ran).
    // PostgreSQL runs the whole script as one implicit transaction, so an
    // error undoes the statements before it too (unless the script commits).
    virtual std::string exec(const std::string& script) = 0;
    // Runs one statement (for a script: the rows of its last statement).
    virtual QueryResult query(const std::string& sql) = 0;
    // Loads the script in `scriptPath` with the engine's own command-line
    // client, stopping at the first error: psql (which takes COPY ... FROM
    // stdin), mariadb, sqlite3 -bail.
    virtual ClientRun runClient(const std::string& scriptPath) const = 0;

protected:
    EngineDatabase() = default;
};

struct FreshDatabase {
    std::unique_ptr<EngineDatabase> database; // null when the engine isn't available
    std::string message; // why not
    bool required = false; // CI or KELVARA_TESTDATA is set: not available is a failure
};

// A new, empty database on the engine, its name made from `label` (by
// default the running GoogleTest's name); SQLite: a new file, main.db, in a
// folder of its own.
FreshDatabase freshDatabase(Engine engine, const std::string& label = {});

// Opens (or makes) a SQLite file, e.g. one the program wrote; null and
// `error` set when it can't be opened. The file stays when the object goes.
std::unique_ptr<EngineDatabase> openSqliteFile(const std::string& path, std::string* error = nullptr);

// True when an engine that isn't available fails a test instead of skipping
// it: CI or KELVARA_TESTDATA is set (also when engines_start saw them).
bool enginesRequired();

// The login data of a running server (PostgreSQL or MariaDB).
struct ServerLogin {
    bool ready = false;
    std::string message; // why not ready
    std::string socket; // PostgreSQL: the socket folder; MariaDB: the socket file
    int port = 0; // PostgreSQL: names its socket file (there is no TCP listener)
    std::string user; // logs in without a password
    std::string passwordUser; // must give passwordUser's password
    std::string password;
};
const ServerLogin& serverLogin(Engine engine);

// Logs in to the server's maintenance database through its client library as
// `user` with `password` (none when nullopt) and returns the server's refusal,
// "" when it let the user in.
std::string loginError(Engine engine, const std::string& user, const std::optional<std::string>& password);

} // namespace kelvara::testing

// GoogleTest: declares `EngineDatabase& var`, a fresh database on `engine`, or
// skips / fails the test.
#define KW_ENGINE_DATABASE_GTEST(var, engine)                                             \
    ::kelvara::testing::FreshDatabase var##_fresh = ::kelvara::testing::freshDatabase(engine); \
    if (!var##_fresh.database) {                                                          \
        if (var##_fresh.required)                                                         \
            FAIL() << var##_fresh.message;                                                \
        else                                                                              \
            GTEST_SKIP() << var##_fresh.message;                                          \
    }                                                                                     \
    ::kelvara::testing::EngineDatabase& var = *var##_fresh.database

// Qt Test: the same with QFAIL / QSKIP.
#define KW_ENGINE_DATABASE_QTEST(var, engine)                                             \
    ::kelvara::testing::FreshDatabase var##_fresh =                                       \
        ::kelvara::testing::freshDatabase(engine, QTest::currentTestFunction());          \
    if (!var##_fresh.database) {                                                          \
        if (var##_fresh.required)                                                         \
            QFAIL(var##_fresh.message.c_str());                                           \
        else                                                                              \
            QSKIP(var##_fresh.message.c_str());                                           \
    }                                                                                     \
    ::kelvara::testing::EngineDatabase& var = *var##_fresh.database
