// The engines the SQL tests load into: each takes a table and reads its rows
// back through its client library and its command-line client, and each
// server refuses a wrong password.
#include "common/engine_servers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace kelvara::testing;

namespace {

class EngineSmokeTest : public ::testing::TestWithParam<Engine> {};

// Ends each test's name with its engine's name, where GoogleTest would otherwise put the
// parameter's index.
std::string printEngine(const ::testing::TestParamInfo<Engine>& info)
{
    return engineName(info.param);
}

// The statements carry no closing semicolon; the test adds it when it joins them into one script.
struct QuotedScript {
    Engine engine;
    const char* create;
    const char* insert;
};

// The same table in each engine's quoting, with a name that needs it.
const QuotedScript scripts[] = {
    {Engine::SQLite, R"(CREATE TABLE "Order Lines" (id INTEGER PRIMARY KEY, "Näme" TEXT, note TEXT))",
     R"(INSERT INTO "Order Lines" VALUES (1, 'Grüße ''quoted''', NULL), (2, '', 'x'))"},
    {Engine::PostgreSQL, R"(CREATE TABLE "Order Lines" (id integer PRIMARY KEY, "Näme" text, note text))",
     R"(INSERT INTO "Order Lines" VALUES (1, 'Grüße ''quoted''', NULL), (2, '', 'x'))"},
    {Engine::MariaDB, "CREATE TABLE `Order Lines` (id int PRIMARY KEY, `Näme` varchar(50), note text)",
     "INSERT INTO `Order Lines` VALUES (1, 'Grüße ''quoted''', NULL), (2, '', 'x')"},
};

// The reference points into the static array, so it stays valid. An engine without an entry
// throws, which fails its test.
const QuotedScript& scriptFor(Engine engine)
{
    for (const QuotedScript& s : scripts)
        if (s.engine == engine)
            return s;
    throw std::logic_error("no script for the engine");
}

// Only the start of the URI, up to where the database's own name or path goes on.
const char* uriPrefix(Engine engine)
{
    switch (engine) {
    case Engine::SQLite:
        return "sqlite:/";
    case Engine::PostgreSQL:
        return "postgresql:///kw_";
    case Engine::MariaDB:
        return "mysql://kelvara@localhost/kw_";
    }
    // An empty prefix matches every URI, so a new engine needs a case of its own above.
    return "";
}

} // namespace

TEST_P(EngineSmokeTest, TableTakesRowsAndGivesThemBack)
{
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    // rfind from position 0 can match only at the very start, so this tests for a prefix without
    // searching the rest.
    EXPECT_EQ(db.uri().rfind(uriPrefix(GetParam()), 0), 0u) << db.uri();
    const QuotedScript& script = scriptFor(GetParam());
    // Both statements go in one call, so this also covers exec with a script of several
    // statements.
    ASSERT_EQ(db.exec(std::string(script.create) + ";\n" + script.insert + ";"), "");

    const QueryResult result = db.query("SELECT id, note FROM t0 ORDER BY id");
    EXPECT_FALSE(result.ok()); // no such table: the error comes back, not an exception
    const QueryResult rows = db.query(GetParam() == Engine::MariaDB
                                          ? "SELECT id, `Näme`, note FROM `Order Lines` ORDER BY id"
                                          : R"(SELECT id, "Näme", note FROM "Order Lines" ORDER BY id)");
    ASSERT_TRUE(rows.ok()) << rows.error;
    EXPECT_EQ(rows.columns, (std::vector<std::string>{"id", "Näme", "note"}));
    // nullopt stands for NULL and "" for an empty string: row 1 has a NULL note, row 2 an empty
    // name, and the two must not be mixed up. The doubled quotes of the insert come back as single
    // ones.
    const std::vector<TextRow> expected{{"1", "Grüße 'quoted'", std::nullopt}, {"2", "", "x"}};
    EXPECT_EQ(rows.rows, expected);
}

TEST_P(EngineSmokeTest, ClientLoadsScriptAndStopsAtFirstError)
{
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    // The process id keeps test programs running at the same time out of each other's folder.
    const std::string folder = std::filesystem::temp_directory_path() / ("kw-smoke-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/script.sql";
    // The third statement fails on purpose. Table a before it and table b after it show how far
    // the client got.
    std::ofstream(path) << "CREATE TABLE a (x int);\nINSERT INTO a VALUES (7);\nSELECT * FROM missing;\n"
                           "CREATE TABLE b (x int);\n";
    const ClientRun run = db.runClient(path);
    // Removed before the checks, because a failing ASSERT leaves the test at once and would skip
    // the cleanup.
    std::filesystem::remove_all(folder);

    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("missing"), std::string::npos) << run.output;
    // The row inserted before the error must still be there, so a client run that rolls the whole
    // script back would fail here.
    const QueryResult a = db.query("SELECT x FROM a");
    ASSERT_TRUE(a.ok()) << a.error;
    EXPECT_EQ(a.rows, (std::vector<TextRow>{{"7"}}));
    // Table b exists only if the client went on after the error.
    EXPECT_FALSE(db.query("SELECT x FROM b").ok());
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineSmokeTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB), printEngine);

// Run for the two server engines only; SQLite opens a file and has no login.
class ServerLoginTest : public ::testing::TestWithParam<Engine> {};

// Later tests rely on this: the password user is let in with its password only.
TEST_P(ServerLoginTest, WrongPasswordIsRefused)
{
    const ServerLogin& login = serverLogin(GetParam());
    if (!login.ready) {
        // FAIL returns from the test, so the skip below is reached only when the engines aren't
        // required.
        if (enginesRequired())
            FAIL() << login.message;
        GTEST_SKIP() << login.message;
    }
    // The right password must work first, or the refusals below would prove nothing about the
    // password. An empty string means the login succeeded.
    EXPECT_EQ(loginError(GetParam(), login.passwordUser, login.password), "");
    EXPECT_EQ(loginError(GetParam(), login.user, std::nullopt), "");

    // Adding a letter makes a password that differs from the right one, whatever that is.
    const std::string refused = loginError(GetParam(), login.passwordUser, login.password + "x");
    const std::string noPassword = loginError(GetParam(), login.passwordUser, std::nullopt);
    // Each server words its refusal differently. Checking the text tells a refused password from,
    // say, a server that can't be reached.
    const char* expected = GetParam() == Engine::PostgreSQL ? "password authentication failed" : "Access denied";
    EXPECT_NE(refused.find(expected), std::string::npos) << refused;
    // Without a password any error will do, as its wording isn't compared.
    EXPECT_NE(noPassword, "");
    EXPECT_NE(loginError(GetParam(), "nobody_such", std::nullopt), "");
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerLoginTest, ::testing::Values(Engine::PostgreSQL, Engine::MariaDB),
                         printEngine);
