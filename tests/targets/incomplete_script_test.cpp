// A data script whose run failed (cancelled, or a row the engine can't take)
// ends with the reason and a statement that fails: each engine's client then
// exits with an error and leaves no table made, instead of loading a
// script cut short as if it were whole.
#include "common/engine_dialect.h"
#include "common/engine_servers.h"
#include "common/jet_builder.h"
#include "common/temp_folder.h"
#include "selection/selection.h"
#include "schema/schema_reader.h"
#include "sqlgen/sqlgen.h"
#include "targets/script_target.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// Stops the run once this many rows were moved.
class CancelAfterRows : public targets::MoveObserver {
public:
    explicit CancelAfterRows(std::int64_t rows) : rows_(rows) {}
    void rowsMoved(const std::string&, std::int64_t done, std::int64_t) override { done_ = done; }
    bool cancelRequested() override { return done_ >= rows_; }

private:
    std::int64_t rows_;
    std::int64_t done_ = 0;
};

// Two tables without rules (so that the rows go straight into the script):
// "Big" of some MiB, so that a cancel comes in the middle of its rows, and
// "Small", which the run never reaches; with a NUL in a text when asked.
std::string madeDatabase(const TempFolder& folder, bool withNul)
{
    JetDescription shop;
    JetTable big{table("Big", {field("ID", dbLong), field("A", dbText, 255, 0, {.allowZeroLength = true}),
                               field("B", dbText, 255, 0, {.allowZeroLength = true})})};
    for (int i = 0; i < 8000; ++i)
        big.rows.push_back({whole(i), text(std::string(250, char('a' + i % 26))), text(std::string(250, 'z'))});
    if (withNul)
        big.rows[7000][1] = text(std::string("before\0after", 12));
    shop.tables = {big, {table("Small", {field("ID", dbLong)}), {{whole(1)}}}};
    const std::string path = folder.file("shop.mdb");
    writeJetFile(path, shop);
    return path;
}

struct Case {
    const char* name;
    bool withNul;      // PostgreSQL refuses the row: a failure of the target
    std::int64_t stop; // a cancel after so many rows (0: none)
};

class IncompleteScript : public ::testing::TestWithParam<Engine> {};

TEST_P(IncompleteScript, FailsToLoadInTheEnginesClientAndSaysWhy)
{
    const Engine engine = GetParam();
    std::vector<Case> cases = {{"cancelled in the rows", false, 5000}};
    if (engine == Engine::PostgreSQL)
        cases.push_back({"a row PostgreSQL can't take", true, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KW_ENGINE_DATABASE_GTEST(db, engine);
        const TempFolder folder;
        const std::string path = madeDatabase(folder, c.withNul);
        const schema::Snapshot snapshot = schema::readSnapshot(path);
        const selection::SelectionState selection = selection::selectionFromSnapshot(snapshot);
        const targets::MovePlan plan = targets::planMove(snapshot, selection);
        const std::string script = folder.file("script.sql");
        std::ofstream out(script, std::ios::binary);
        const targets::ScriptSink sink = [&out](std::string_view text) { out.write(text.data(), std::streamsize(text.size())); };
        CancelAfterRows cancel(c.stop);
        const targets::MoveSummary summary =
            targets::writeDataScript(dialectOf(engine), path, plan, sink, c.stop ? &cancel : nullptr);
        out.close();
        ASSERT_FALSE(summary.succeeded());

        const std::string text = readWholeFile(script);
        EXPECT_TRUE(text.find("INSERT INTO") != std::string::npos || text.find("COPY") != std::string::npos);
        EXPECT_NE(text.find("\n-- INCOMPLETE: the run that wrote this script failed, and the script ends here: " +
                            targets::summaryLine(summary)),
                  std::string::npos)
            << text.substr(text.size() > 600 ? text.size() - 600 : 0);
        const ClientRun loaded = db.runClient(script);
        EXPECT_NE(loaded.status, 0) << loaded.output.substr(0, 2000);
        EXPECT_NE(loaded.output.find("this script is incomplete"), std::string::npos) << loaded.output.substr(0, 2000);
        if (engine != Engine::MariaDB) { // MySQL commits each table's rows
            const QueryResult tables = db.query(engine == Engine::PostgreSQL
                                                    ? "SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()"
                                                    : "SELECT count(*) FROM sqlite_schema WHERE type = 'table'");
            EXPECT_EQ(tables.rows, (std::vector<TextRow>{{"0"}})) << tables.error;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, IncompleteScript,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB),
                         [](const ::testing::TestParamInfo<Engine>& info) { return engineName(info.param); });

} // namespace
