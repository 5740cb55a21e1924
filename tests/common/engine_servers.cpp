/*
 * Gives a test a new database on SQLite, PostgreSQL or MariaDB and wraps the open client
 * connection in an EngineDatabase, whose destructor closes it and takes the database away.
 * freshDatabase picks the maker for the engine; for the two servers the maker gets its login data
 * from serverLogin, which reads the connection file once per process, then creates a uniquely
 * named database and connects to it. Failures travel as text in FreshDatabase::message or in an
 * error string, where empty means success. Statements go through the object's own connection,
 * while runClient starts the engine's command-line program as a child process on the same
 * database.
 */
#include "common/engine_servers.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <mysql.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace kelvara::testing {

namespace {

// ------------------------------------------------------------ connection file

// The key=value lines engines.sh writes.
struct ConnectionFile {
    // True when the file could be opened. An empty file still counts as found, so readLogin can
    // tell "missing" from "not recorded".
    bool found = false;
    std::string path;
    std::map<std::string, std::string> values;

    // Gives "" both for an absent key and for a key with an empty value; callers treat the two
    // alike.
    std::string value(const std::string& key) const
    {
        const auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
};

// Parsed on the first call and kept until the process ends, so later changes to the file or to
// KELVARA_ENGINES_FILE have no effect.
const ConnectionFile& connectionFile()
{
    static const ConnectionFile file = [] {
        ConnectionFile f;
        const char* env = std::getenv("KELVARA_ENGINES_FILE");
        // An empty variable counts as unset and falls back to the path built in by the
        // KW_ENGINES_FILE macro.
        f.path = env && *env ? env : KW_ENGINES_FILE;
        std::ifstream in(f.path);
        f.found = static_cast<bool>(in);
        // When the open failed, the first getline fails too and the map stays empty.
        for (std::string line; std::getline(in, line);) {
            // Only the first '=' splits, so a password may hold more of them:
            // "mariadb.password=a=b" gives the value "a=b". Lines without '=' are ignored, and a
            // repeated key keeps its last value.
            const auto eq = line.find('=');
            if (eq != std::string::npos)
                f.values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return f;
    }();
    return file;
}

} // namespace

bool enginesRequired()
{
    // Set means present and not empty, whatever the text: CI=0 and CI=false count as set too.
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("CI") || set("KELVARA_TESTDATA") || connectionFile().value("required") == "1";
}

namespace {

// The connection file's prefix of an engine's keys.
const char* filePrefix(Engine engine)
{
    return engine == Engine::PostgreSQL ? "postgresql." : "mariadb.";
}

// Fills in the login only when the recorded status is exactly "ready"; otherwise `ready` stays
// false and `message` says why, ready to be shown as the skip or failure text.
ServerLogin readLogin(Engine engine)
{
    ServerLogin login;
    const ConnectionFile& file = connectionFile();
    const std::string prefix = filePrefix(engine);
    if (!file.found) {
        login.message = std::string("the ") + engineName(engine) + " server is not running: " + file.path +
                        " is missing (ctest starts the servers with its engines_start test; run this test "
                        "through ctest)";
        return login;
    }
    const std::string status = file.value(prefix + "status");
    if (status != "ready") {
        // Any other status is itself the explanation and goes into the message as it stands.
        login.message = std::string("the ") + engineName(engine) + " server is not running: " +
                        (status.empty() ? "not recorded in " + file.path : status);
        return login;
    }
    login.ready = true;
    // The two engines use different keys here: "postgresql.host" is read for one, "mariadb.socket"
    // for the other.
    login.socket = file.value(prefix + (engine == Engine::PostgreSQL ? "host" : "socket"));
    // atoi turns a missing or non-numeric port into 0.
    login.port = std::atoi(file.value(prefix + "port").c_str());
    login.user = file.value(prefix + "user");
    login.passwordUser = file.value(prefix + "password_user");
    login.password = file.value(prefix + "password");
    return login;
}

// --------------------------------------------------------------------- names

// kw_<test>_<pid>_<n>: lower-case letters, digits and '_', within both
// servers' identifier lengths.
std::string freshName(std::string label)
{
    // Starts at 0 in each process; together with the pid it keeps names apart when several test
    // processes share one server.
    static int counter = 0;
    if (label.empty()) {
        label = "test";
        // There is no current test outside a running GoogleTest test, for example under Qt Test,
        // and then the label stays "test".
        if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info())
            label = std::string(info->test_suite_name()) + "_" + info->name();
    }
    std::string name = "kw_";
    // The cut to 36 characters bounds the name: 3 for "kw_", 36, then two '_' with the pid and the
    // counter. With a pid of 7 digits that is 48 plus the counter's digits, below the servers'
    // limits of 63 and 64. Label "Dump.Rows" in process 4711 gives "kw_dump_rows_4711_1".
    for (const char c : label.substr(0, 36)) {
        // isalnum is undefined for negative values, which a plain char may hold, hence the
        // unsigned copy. The test for below 128 keeps a locale from letting non-ASCII letters
        // through.
        const auto u = static_cast<unsigned char>(c);
        name += std::isalnum(u) && u < 128 ? static_cast<char>(std::tolower(u)) : '_';
    }
    return name + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

// Percent-encodes everything of a URI part but unreserved characters and '/'.
std::string uriEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) && u < 128)
            out += c;
        else if (c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
            out += c;
        else {
            out += '%';
            // High half first, then low: '@' is 0x40 and becomes "%40". Text in UTF-8 is encoded
            // byte by byte, so a two-byte letter gives two such groups.
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// Wraps an identifier for SQL, doubling any quote inside so that it can't end the name early: a"b
// becomes "a""b". PostgreSQL takes '"' as the quote, MariaDB '`'.
std::string quotedName(const std::string& name, char quote)
{
    std::string out(1, quote);
    for (const char c : name) {
        out += c;
        if (c == quote)
            out += c;
    }
    return out + quote;
}

// ------------------------------------------------------------- client runs

// Runs `args` with standard input from `inputPath`, collecting its output.
ClientRun runWithInput(const std::vector<std::string>& args, const std::string& inputPath)
{
    ClientRun run;
    // Opened before the fork, so an unreadable script is reported here and no client is started.
    const int input = ::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        run.status = -1;
        run.output = "can't read " + inputPath;
        return run;
    }
    int pipeFds[2];
    // Close-on-exec keeps the original descriptors out of the client. The copies dup2 makes below
    // don't inherit the flag, so the client has just 0, 1 and 2 from here.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(input);
        run.status = -1;
        run.output = "can't make a pipe";
        return run;
    }
    // The pointers refer to the strings in `args`, which outlive the exec; execvp needs the
    // closing null. Building the array before the fork keeps allocation out of the child's normal
    // path.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(input, 0);
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::execvp(argv[0], argv.data());
        // Reached only when execvp failed. Descriptor 2 is the pipe by now, so the text ends up in
        // run.output, and _exit leaves without flushing the stdio buffers copied from the parent.
        const std::string message = std::string("can't run ") + argv[0] + "\n";
        [[maybe_unused]] const auto written = ::write(2, message.data(), message.size());
        ::_exit(127);
    }
    ::close(input);
    ::close(pipeFds[1]);
    // The parent has closed its write end above; otherwise read would never see the end of the
    // output. Reading comes before waitpid because a client that fills the pipe would block and
    // never exit.
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    // After a failed fork no process holds the write end, so the loop above ends at once and the
    // run is reported as -1.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        run.status = -1;
    else
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// ---------------------------------------------------------------- PostgreSQL

std::string pgConnectError(PGconn* conn)
{
    // PQconnectdbParams returns null only when it can't allocate the connection, and then there is
    // no message to ask for.
    std::string message = conn ? PQerrorMessage(conn) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

// Keeps NOTICE lines, such as those of DROP ... IF EXISTS, out of the test output; libpq prints
// them to standard error by default.
void silentNotices(void*, const char*) {}

// Returns an open connection the caller must PQfinish, or null with `*error` set; `error` must not
// be null.
PGconn* pgConnect(const ServerLogin& login, const std::string& database, const std::string& user,
                  const std::optional<std::string>& password, std::string* error)
{
    const std::string port = std::to_string(login.port);
    const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    // libpq ignores a key whose value is null, so without a password it goes on to PGPASSWORD and
    // the password file. The final null key ends the list.
    const char* values[] = {login.socket.c_str(), port.c_str(), database.c_str(), user.c_str(),
                            password ? password->c_str() : nullptr, nullptr};
    // The 0 makes libpq take dbname literally instead of expanding it as a connection string.
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        *error = pgConnectError(conn);
        // Needed after a failed login as well, since the connection object exists and holds the
        // message; it must come after the message is copied.
        PQfinish(conn);
        return nullptr;
    }
    PQsetNoticeProcessor(conn, silentNotices, nullptr);
    return conn;
}

// Returns "" on success. A null result has the status PGRES_FATAL_ERROR, and then the text comes
// from the connection.
std::string pgResultError(PGresult* result, PGconn* conn)
{
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
        return {};
    std::string message = result ? PQresultErrorMessage(result) : pgConnectError(conn);
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    // Some refused states have no message, such as a COPY waiting for data. The status name stands
    // in, since an empty string would read as success.
    return message.empty() ? std::string(PQresStatus(status)) : message;
}

// Owns `conn_`, which is connected to the database `name_` itself.
class PostgresDatabase final : public EngineDatabase {
public:
    PostgresDatabase(ServerLogin login, std::string name, PGconn* conn)
        : login_(std::move(login)), name_(std::move(name)), conn_(conn)
    {
    }
    ~PostgresDatabase() override
    {
        // The order matters: PostgreSQL refuses to drop a database from a session connected to it,
        // so this connection goes first and a second one, to "postgres", does the drop. FORCE ends
        // other sessions that are still open on it. Errors are dropped, as a destructor has
        // nowhere to report them.
        PQfinish(conn_);
        std::string error;
        if (PGconn* admin = pgConnect(login_, "postgres", login_.user, std::nullopt, &error)) {
            PQclear(PQexec(admin, ("DROP DATABASE IF EXISTS " + quotedName(name_, '"') + " WITH (FORCE)").c_str()));
            PQfinish(admin);
        }
    }

    Engine engine() const override { return Engine::PostgreSQL; }
    const std::string& name() const override { return name_; }
    std::string uri() const override { return uriFor(login_.user, std::nullopt); }
    std::string passwordUserUri(const std::optional<std::string>& password) const override
    {
        return uriFor(login_.passwordUser, password);
    }

    std::string exec(const std::string& script) override
    {
        // For a script PQexec hands back only the last result, or that of the statement that
        // failed, so checking this one covers the whole script.
        PGresult* result = PQexec(conn_, script.c_str());
        std::string error = pgResultError(result, conn_);
        PQclear(result);
        return error;
    }

    QueryResult query(const std::string& sql) override
    {
        QueryResult out;
        PGresult* result = PQexec(conn_, sql.c_str());
        out.error = pgResultError(result, conn_);
        if (out.ok()) {
            const int columns = PQnfields(result);
            for (int c = 0; c < columns; ++c)
                out.columns.emplace_back(PQfname(result, c));
            for (int r = 0; r < PQntuples(result); ++r) {
                TextRow row;
                for (int c = 0; c < columns; ++c) {
                    // PQgetvalue gives an empty string for NULL, so only this check tells NULL
                    // from ''.
                    if (PQgetisnull(result, r, c))
                        row.emplace_back(std::nullopt);
                    else
                        row.emplace_back(std::string(PQgetvalue(result, r, c),
                                                     static_cast<std::size_t>(PQgetlength(result, r, c))));
                }
                out.rows.push_back(std::move(row));
            }
        }
        // Frees the memory that PQfname and PQgetvalue point into, so it has to follow the
        // copying; null is accepted.
        PQclear(result);
        return out;
    }

    ClientRun runClient(const std::string& scriptPath) const override
    {
        const std::string psql = connectionFile().value("postgresql.psql");
        // -X skips the user's psqlrc, which could change the run, and ON_ERROR_STOP=1 makes psql
        // stop with a non-zero status where it would otherwise carry on.
        return runWithInput({psql.empty() ? std::string("psql") : psql, "-X", "-q", "-v", "ON_ERROR_STOP=1",
                             "-d", uri()},
                            scriptPath);
    }

private:
    std::string uriFor(const std::string& user, const std::optional<std::string>& password) const
    {
        std::string uri = "postgresql:///" + uriEncode(name_) + "?host=" + uriEncode(login_.socket) +
                          "&port=" + std::to_string(login_.port) + "&user=" + uriEncode(user);
        if (password)
            uri += "&password=" + uriEncode(*password);
        return uri;
    }

    ServerLogin login_;
    std::string name_;
    PGconn* conn_;
};

// Takes `fresh` with `required` already set and returns it with either a database or a message.
FreshDatabase freshPostgres(FreshDatabase fresh, const std::string& label)
{
    const ServerLogin& login = serverLogin(Engine::PostgreSQL);
    if (!login.ready) {
        fresh.message = login.message;
        return fresh;
    }
    std::string error;
    // CREATE DATABASE has to be sent from some existing database, so a short-lived connection to
    // "postgres" does it.
    PGconn* admin = pgConnect(login, "postgres", login.user, std::nullopt, &error);
    if (!admin) {
        fresh.message = "can't log in to the PostgreSQL server at " + login.socket + ": " + error;
        return fresh;
    }
    const std::string name = freshName(label);
    PGresult* made = PQexec(admin, ("CREATE DATABASE " + quotedName(name, '"')).c_str());
    error = pgResultError(made, admin);
    PQclear(made);
    PQfinish(admin);
    if (!error.empty()) {
        fresh.message = "can't make a PostgreSQL database " + name + ": " + error;
        return fresh;
    }
    // A PostgreSQL session can't change its database, hence a second connection for the test's own
    // work.
    PGconn* conn = pgConnect(login, name, login.user, std::nullopt, &error);
    if (!conn) {
        fresh.message = "can't open the PostgreSQL database " + name + ": " + error;
        return fresh;
    }
    fresh.database = std::make_unique<PostgresDatabase>(login, name, conn);
    return fresh;
}

// ------------------------------------------------------------------- MariaDB

MYSQL* mariaConnect(const ServerLogin& login, const std::string& user, const std::optional<std::string>& password,
                    std::string* error)
{
    // Returns a connection the caller must mysql_close, or null with `*error` set. No database is
    // selected yet.
    MYSQL* conn = mysql_init(nullptr);
    if (!conn) {
        *error = "out of memory";
        return nullptr;
    }
    // Has to be set before connecting, as the character set is agreed on during the login.
    mysql_options(conn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // "localhost" with a socket path makes the client use that Unix socket, so the port is 0.
    // CLIENT_MULTI_STATEMENTS is what lets run() send a whole script in one call; without it the
    // server rejects text after the first ';'.
    if (!mysql_real_connect(conn, "localhost", user.c_str(), password ? password->c_str() : nullptr, nullptr, 0,
                            login.socket.c_str(), CLIENT_MULTI_STATEMENTS)) {
        *error = mysql_error(conn);
        mysql_close(conn);
        return nullptr;
    }
    return conn;
}

class MariaDatabase final : public EngineDatabase {
public:
    MariaDatabase(ServerLogin login, std::string name, MYSQL* conn)
        : login_(std::move(login)), name_(std::move(name)), conn_(conn)
    {
    }
    ~MariaDatabase() override
    {
        // MariaDB allows dropping the database a session is using, so the same connection does it,
        // before it is closed. The returned error is ignored.
        exec("DROP DATABASE IF EXISTS " + quotedName(name_, '`'));
        mysql_close(conn_);
    }

    Engine engine() const override { return Engine::MariaDB; }
    const std::string& name() const override { return name_; }
    std::string uri() const override { return uriFor(login_.user, std::nullopt); }
    std::string passwordUserUri(const std::optional<std::string>& password) const override
    {
        return uriFor(login_.passwordUser, password);
    }

    std::string exec(const std::string& script) override { return run(script, nullptr); }

    QueryResult query(const std::string& sql) override
    {
        QueryResult out;
        out.error = run(sql, &out);
        return out;
    }

    ClientRun runClient(const std::string& scriptPath) const override
    {
        const std::string client = connectionFile().value("mariadb.client");
        // --no-defaults must be the first option to take effect; it keeps option files from
        // changing the login or the behaviour.
        return runWithInput({client.empty() ? std::string("mariadb") : client, "--no-defaults",
                             "--socket=" + login_.socket, "--user=" + login_.user,
                             "--default-character-set=utf8mb4", name_},
                            scriptPath);
    }

private:
    std::string uriFor(const std::string& user, const std::optional<std::string>& password) const
    {
        std::string uri = "mysql://" + uriEncode(user);
        if (password)
            uri += ":" + uriEncode(*password);
        return uri + "@localhost/" + uriEncode(name_) + "?socket=" + uriEncode(login_.socket);
    }

    // Runs every statement of `sql`; the rows of the last one that has any
    // go to `out`. Returns the first error.
    std::string run(const std::string& sql, QueryResult* out)
    {
        if (mysql_real_query(conn_, sql.data(), sql.size()) != 0)
            return mysql_error(conn_);
        // One pass per statement. Results must be read to the end, even unwanted ones, or the next
        // query on the connection fails with "commands out of sync".
        for (;;) {
            if (MYSQL_RES* result = mysql_store_result(conn_)) {
                if (out)
                    take(result, out);
                // A null result is normal for a statement without rows, such as INSERT. A non-zero
                // field count means that rows were due and couldn't be fetched.
                mysql_free_result(result);
            } else if (mysql_field_count(conn_) != 0) {
                return mysql_error(conn_);
            }
            // Above 0 the next statement failed, below 0 there are no more, and 0 means another
            // result waits. The first statement's error shows in mysql_real_query, later ones only
            // here.
            const int next = mysql_next_result(conn_);
            if (next > 0)
                return mysql_error(conn_);
            if (next < 0)
                return {};
        }
    }

    static void take(MYSQL_RES* result, QueryResult* out)
    {
        // Clearing first leaves the rows of the latest result: for "SELECT 1; SELECT 2; DELETE
        // FROM t" the 2 remains, since DELETE never gets here.
        out->columns.clear();
        out->rows.clear();
        const unsigned columns = mysql_num_fields(result);
        const MYSQL_FIELD* fields = mysql_fetch_fields(result);
        for (unsigned c = 0; c < columns; ++c)
            out->columns.emplace_back(fields[c].name);
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            // The lengths hold for the row just fetched, so they are asked for each time; they
            // keep zero bytes inside a blob, where a plain C string would stop.
            const unsigned long* lengths = mysql_fetch_lengths(result);
            TextRow values;
            for (unsigned c = 0; c < columns; ++c) {
                if (row[c])
                    values.emplace_back(std::string(row[c], lengths[c]));
                else
                    values.emplace_back(std::nullopt);
            }
            out->rows.push_back(std::move(values));
        }
    }

    ServerLogin login_;
    std::string name_;
    MYSQL* conn_;
};

FreshDatabase freshMaria(FreshDatabase fresh, const std::string& label)
{
    const ServerLogin& login = serverLogin(Engine::MariaDB);
    if (!login.ready) {
        fresh.message = login.message;
        return fresh;
    }
    std::string error;
    MYSQL* conn = mariaConnect(login, login.user, std::nullopt, &error);
    if (!conn) {
        fresh.message = "can't log in to the MariaDB server at " + login.socket + ": " + error;
        return fresh;
    }
    const std::string name = freshName(label);
    const std::string make = "CREATE DATABASE " + quotedName(name, '`') + " CHARACTER SET utf8mb4";
    // Selecting the new database makes this same connection the test's own, so unlike PostgreSQL
    // no second login is needed.
    if (mysql_query(conn, make.c_str()) != 0 || mysql_select_db(conn, name.c_str()) != 0) {
        fresh.message = "can't make a MariaDB database " + name + ": " + mysql_error(conn);
        mysql_close(conn);
        return fresh;
    }
    fresh.database = std::make_unique<MariaDatabase>(login, name, conn);
    return fresh;
}

// -------------------------------------------------------------------- SQLite

class SqliteDatabase final : public EngineDatabase {
public:
    // `folder`, when given, is the database's own and goes with it.
    SqliteDatabase(std::string path, sqlite3* db, std::string folder)
        : path_(std::move(path)), db_(db), folder_(std::move(folder))
    {
    }
    // The file is closed before its folder is removed, and the error_code overload keeps
    // remove_all from throwing out of the destructor. An empty `folder_` leaves the file in place.
    ~SqliteDatabase() override
    {
        sqlite3_close(db_);
        std::error_code ec;
        if (!folder_.empty())
            fs::remove_all(folder_, ec);
    }

    Engine engine() const override { return Engine::SQLite; }
    const std::string& name() const override { return path_; }
    std::string uri() const override { return "sqlite:" + path_; }
    std::string passwordUserUri(const std::optional<std::string>&) const override { return uri(); }

    std::string exec(const std::string& script) override
    {
        char* message = nullptr;
        // Stops at the first error. Outside a transaction each statement commits on its own, so
        // the ones before the error stay in effect.
        if (sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
            return {};
        std::string error = message ? message : sqlite3_errmsg(db_);
        // The message is allocated by SQLite and must be freed by it, after the copy; null does
        // nothing.
        sqlite3_free(message);
        return error;
    }

    QueryResult query(const std::string& sql) override
    {
        QueryResult out;
        const char* next = sql.c_str();
        // sqlite3_prepare_v2 compiles one statement and moves `next` behind it, so the loop walks
        // through the script until the terminating zero.
        while (*next) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db_, next, -1, &statement, &next) != SQLITE_OK) {
                out.error = sqlite3_errmsg(db_);
                return out;
            }
            if (!statement)
                continue; // blank or a comment
            const int columns = sqlite3_column_count(statement);
            // Only a statement with columns replaces what was collected: a SELECT without matches
            // leaves its column names and no rows, while an INSERT after a SELECT keeps the
            // SELECT's rows.
            if (columns > 0) {
                out.columns.clear();
                out.rows.clear();
                for (int c = 0; c < columns; ++c)
                    out.columns.emplace_back(sqlite3_column_name(statement, c));
            }
            int step;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW)
                out.rows.push_back(rowOf(statement, columns));
            // Finalized before the check, so the statement is released on the error path too; the
            // connection keeps the error text.
            sqlite3_finalize(statement);
            if (step != SQLITE_DONE) {
                out.error = sqlite3_errmsg(db_);
                return out;
            }
        }
        return out;
    }

    ClientRun runClient(const std::string& scriptPath) const override
    {
        // The client opens the file next to `db_`, so a write transaction left open there can make
        // it fail with a locked database.
        return runWithInput({"sqlite3", "-bail", path_}, scriptPath);
    }

private:
    static TextRow rowOf(sqlite3_stmt* statement, int columns)
    {
        TextRow row;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_NULL:
                row.emplace_back(std::nullopt);
                break;
            case SQLITE_BLOB: {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, c));
                // SQLite returns a null pointer for a blob of length 0, which must become an empty
                // value and not NULL.
                row.emplace_back(std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
                break;
            }
            default: {
                // The order counts: sqlite3_column_text converts a number to text first, and
                // sqlite3_column_bytes then gives the length of that text.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
            }
            }
        }
        return row;
    }

    std::string path_;
    sqlite3* db_;
    std::string folder_;
};

std::unique_ptr<EngineDatabase> openSqlite(const std::string& path, std::string folder, std::string* error)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // `error` may be null here, as openSqliteFile lets its caller leave it out. A failed open
        // normally still yields a handle, which carries the message and must be closed; it is null
        // only when memory ran out, and closing null does nothing.
        if (error)
            *error = "can't open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    return std::make_unique<SqliteDatabase>(path, db, std::move(folder));
}

FreshDatabase freshSqlite(FreshDatabase fresh)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kw-sqlite-XXXXXX";
    // mkdtemp replaces the six X in place, so from here on `pattern` is the path of the new
    // folder.
    if (!::mkdtemp(pattern.data())) {
        fresh.message = "can't make a folder for a SQLite database under " + pattern;
        fresh.required = true; // SQLite is in-process: nothing to skip for
        return fresh;
    }
    std::string error;
    fresh.database = openSqlite(pattern + "/main.db", pattern, &error);
    if (!fresh.database) {
        fresh.message = error;
        fresh.required = true;
    }
    return fresh;
}

} // namespace

const char* engineName(Engine engine)
{
    switch (engine) {
    case Engine::SQLite:
        return "SQLite";
    case Engine::PostgreSQL:
        return "PostgreSQL";
    case Engine::MariaDB:
        return "MariaDB";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

// The first call reads both logins, whichever engine is asked for. The references stay valid until
// the program ends.
const ServerLogin& serverLogin(Engine engine)
{
    static const ServerLogin postgres = readLogin(Engine::PostgreSQL);
    static const ServerLogin maria = readLogin(Engine::MariaDB);
    static const ServerLogin none{false, "SQLite runs in-process; it has no server", {}, 0, {}, {}, {}};
    switch (engine) {
    case Engine::PostgreSQL:
        return postgres;
    case Engine::MariaDB:
        return maria;
    case Engine::SQLite:
        break;
    }
    return none;
}

FreshDatabase freshDatabase(Engine engine, const std::string& label)
{
    FreshDatabase fresh;
    // Set before any maker runs, so every failure path carries the choice between skipping and
    // failing.
    fresh.required = enginesRequired();
    switch (engine) {
    case Engine::SQLite:
        return freshSqlite(std::move(fresh));
    case Engine::PostgreSQL:
        return freshPostgres(std::move(fresh), label);
    case Engine::MariaDB:
        return freshMaria(std::move(fresh), label);
    }
    return fresh;
}

std::unique_ptr<EngineDatabase> openSqliteFile(const std::string& path, std::string* error)
{
    // The empty folder tells the destructor to remove nothing.
    return openSqlite(path, {}, error);
}

// "" means the user was let in. For SQLite the login is never ready, so the result is the message
// that it has no server, and the branches below see just the two servers.
std::string loginError(Engine engine, const std::string& user, const std::optional<std::string>& password)
{
    const ServerLogin& login = serverLogin(engine);
    if (!login.ready)
        return login.message;
    std::string error;
    if (engine == Engine::PostgreSQL) {
        PGconn* conn = pgConnect(login, "postgres", user, password, &error);
        // Accepts the null of a refused login.
        PQfinish(conn);
    } else {
        MYSQL* conn = mariaConnect(login, user, password, &error);
        if (conn)
            mysql_close(conn);
    }
    return error;
}

} // namespace kelvara::testing
