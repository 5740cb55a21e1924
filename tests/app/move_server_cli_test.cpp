// kelvara-wizard --to postgresql://... and mysql://...: the whole database
// into the test servers with a summary line and status 0 (PostgreSQL into
// --target-schema); a refused login and a target that holds the tables are
// told with status 1, and the password is not in what was printed.
#include "app/commands.h"
#include "common/command_capture.h"
#include "common/engine_servers.h"
#include "common/testdata.h"

#include <gtest/gtest.h>

#include <regex>

using namespace kelvara::testing;

namespace {

// Moves a whole database into a PostgreSQL and a MariaDB server through the --to command and then
// provokes two refusals. The one test body runs once for each engine, and GetParam picks the
// server. run returns the status with the captured streams, while tableCount asks the server
// itself what arrived. The order of the moves matters: the second is refused because the first has
// already filled the target.
CommandResult run(const std::vector<std::string>& args)
{
    return runCapturingOutput(kelvara::app::runMoveCommand, args);
}

class MoveServerCommand : public ::testing::TestWithParam<Engine> {};

// Counts base tables only, so views do not change the number. PostgreSQL is asked about the given
// schema; the other engine ignores that argument and looks in the connected database. A failed
// query returns its error text, which then shows in the failed comparison with "9".
std::string tableCount(EngineDatabase& db, const std::string& schema)
{
    const QueryResult r = db.query(
        db.engine() == Engine::PostgreSQL
            ? "SELECT count(*) FROM information_schema.tables WHERE table_type = 'BASE TABLE' AND table_schema = '" +
                  schema + "'"
            : "SELECT count(*) FROM information_schema.TABLES WHERE TABLE_TYPE = 'BASE TABLE' AND TABLE_SCHEMA = "
              "DATABASE()");
    return r.ok() && !r.rows.empty() ? r.rows[0][0].value_or("") : r.error;
}

TEST_P(MoveServerCommand, WholeDatabaseThenRefusalsWithStatusOne)
{
    KW_TESTDATA_GTEST(database, "nwind.mdb");
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const bool postgres = GetParam() == Engine::PostgreSQL;
    std::vector<std::string> args{"--to", db.uri(), database};
    if (postgres)
        args.insert(args.end(), {"--target-schema", "nw"});
    const CommandResult moved = run(args);
    EXPECT_EQ(moved.status, 0) << moved.err;
    // What MySQL can't carry as the file has it, named as the script's comments name it.
    const std::string mysqlNotes =
        postgres ? ""
                 : "; validation rule of `Employees`.`BirthDate` left out: <Date\\(\\) \\(Date\\(\\) in a CHECK: "
                   "MySQL/MariaDB refuses the clock there\\); its text: Birth date can't be in the future\\."
                   "; the checks of `Orders`.`CustomerID` are left out: it is in a foreign key with an ON UPDATE or "
                   "ON DELETE action, and MySQL/MariaDB allows no CHECK on such a column";
    EXPECT_TRUE(std::regex_match(moved.err, std::regex("kelvara-wizard: 9 tables, 4032 rows in \\d+\\.\\d s" + mysqlNotes +
                                          // the queries that are no view, named in the engine's quotes
                                          "; query [\"`]Employee Sales by Country[\"`] is not a view: it takes parameters \\(PARAMETERS\\)"
                                          "; query [\"`]Invoices Filter[\"`] is not a view: it takes the parameter \\[Forms\\]!\\[Orders\\]!\\[OrderID\\]"
                                          "; query [\"`]Quarterly Orders by Product[\"`] is not a view: a crosstab query \\(TRANSFORM\\)"
                                          "; query [\"`]Sales by Year[\"`] is not a view: it takes parameters \\(PARAMETERS\\)\\.\n")))
        << moved.err;
    EXPECT_EQ(tableCount(db, "nw"), "9");

    const CommandResult again = run(args);
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already holds"), std::string::npos) << again.err;

    const CommandResult refused = run({"--to", db.passwordUserUri("Zz9-not-it"), database});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("can't log in"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("Zz9"), std::string::npos) << refused.err;
}

INSTANTIATE_TEST_SUITE_P(Servers, MoveServerCommand, ::testing::Values(Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(engineName(info.param)); });

} // namespace
