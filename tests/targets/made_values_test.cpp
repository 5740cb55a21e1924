// Structures and values made here (no shared file has them) handed to the
// targets and the data scripts of the three engines: a script loads under a
// server whose session defaults would read its text otherwise, a memo of any
// number of line breaks loads, a NUL in a text is kept where the engine can
// hold it and refused with the same message by the move and the script where
// it can't.
#include "common/engine_dialect.h"
#include "common/engine_servers.h"
#include "common/handed_rows.h"
#include "common/temp_folder.h"
#include "targets/make_target.h"
#include "targets/script_target.h"
#include "targets/server_target.h"
#include "sqlgen/sqlgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// The script of the made database, after `before` (what a server's own
// defaults would be), written to a file; gives the writer's failure ("" when
// it finished).
std::string writeScript(Engine engine, const MadeDatabase& db, const std::string& path, const std::string& before,
                        HandedRows* handed = nullptr)
{
    std::ofstream out(path, std::ios::binary);
    out << before;
    const targets::ScriptSink sink = [&out](std::string_view text) { out.write(text.data(), std::streamsize(text.size())); };
    auto writer = targets::makeScriptWriter(dialectOf(engine), sink, "made.mdb");
    HandedRows result = handRows(*writer, db);
    if (handed)
        *handed = result;
    return result.failure;
}

// What a server's session may have been set to before the script starts.
std::string hostileSession(Engine engine)
{
    switch (engine) {
    case Engine::PostgreSQL: return "SET standard_conforming_strings = off;\nSET client_encoding = 'LATIN1';\n";
    case Engine::MariaDB: return "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES,ANSI_QUOTES';\nSET NAMES latin1;\n";
    case Engine::SQLite: break;
    }
    return "";
}

// A table of texts that a script's quoting must keep apart, with a default
// holding a backslash and a rule (a CHECK added after the rows).
MadeDatabase textsDatabase(bool withNul)
{
    MadeDatabase db;
    std::string manyLines;
    for (int i = 0; i < 600; ++i)
        manyLines += "line " + std::to_string(i) + "\r\n";
    std::vector<schema::Row> rows = {
        {schema::Value::whole(1), text(manyLines)},
        {schema::Value::whole(2), text("C:\\temp\\new 'quoted' \\\\ \\n \\0 end\\")},
        {schema::Value::whole(3), text("only\rreturns\r\r")},
        {schema::Value::whole(4), text("résumé ✓ 😀")},
    };
    if (withNul)
        rows.push_back({schema::Value::whole(5), text(std::string("before\0after", 12))});
    db.add(table("Notes",
                 {field("ID", schema::dbLong, 4, 0, {.validationRule = ">0"}),
                  field("Body", schema::dbMemo, 0, 0, {.allowZeroLength = true}),
                  field("Path", schema::dbText, 40, 0, {.allowZeroLength = true, .defaultValue = "\"C:\\dir\\\""})},
                 {index("PrimaryKey", "+ID", kPrimaryKey)}),
           [&] {
               for (schema::Row& row : rows)
                   row.push_back(schema::Value::null());
               return rows;
           }());
    db.select();
    return db;
}

class MadeValues : public ::testing::TestWithParam<Engine> {};

TEST_P(MadeValues, DataScriptLoadsEveryTextUnderAnySessionDefaults)
{
    const Engine engine = GetParam();
    KW_ENGINE_DATABASE_GTEST(target, engine);
    const MadeDatabase db = textsDatabase(engine != Engine::PostgreSQL);
    TempFolder folder;
    const std::string script = folder.file("script.sql");
    ASSERT_EQ(writeScript(engine, db, script, hostileSession(engine)), "");
    const ClientRun loaded = target.runClient(script);
    ASSERT_EQ(loaded.status, 0) << loaded.output.substr(0, 2000);

    const QueryResult result = target.query("SELECT " + quoted(engine, "Body") + " FROM " + quoted(engine, "Notes") +
                                            " ORDER BY " + quoted(engine, "ID"));
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.rows.size(), db.rows[0].size());
    for (std::size_t r = 0; r < result.rows.size(); ++r) {
        const std::string got = result.rows[r].at(0).value_or("NULL");
        EXPECT_TRUE(got == db.rows[0][r].at(1).text) << "row " << r + 1 << ": " << got.substr(0, 80);
    }

    // The default keeps its backslashes; the rule came after the rows.
    ASSERT_EQ(target.exec("INSERT INTO " + quoted(engine, "Notes") + " (" + quoted(engine, "ID") + ") VALUES (9)"), "");
    EXPECT_EQ(target.query("SELECT " + quoted(engine, "Path") + " FROM " + quoted(engine, "Notes") + " WHERE " +
                           quoted(engine, "ID") + " = 9")
                  .rows,
              (std::vector<TextRow>{{"C:\\dir\\"}}));
    EXPECT_NE(target.exec("INSERT INTO " + quoted(engine, "Notes") + " (" + quoted(engine, "ID") + ") VALUES (-1)"), "")
        << "the validation rule holds";
    if (engine != Engine::SQLite) {
        const std::string text = readWholeFile(script);
        EXPECT_NE(text.find("added after the rows"), std::string::npos);
        EXPECT_EQ(text.find("left out on request"), std::string::npos);
    }
}

// PostgreSQL's text can't hold a NUL: the move and the script both refuse
// the row with one message, and the move leaves nothing.
TEST(MadeValuesPostgres, ANulInATextIsRefusedAlikeByTheMoveAndTheScript)
{
    KW_ENGINE_DATABASE_GTEST(target, Engine::PostgreSQL);
    const MadeDatabase db = textsDatabase(true);
    const std::string expected = "row 5 of 'Notes' holds a text with a NUL character, which PostgreSQL can't store";
    TempFolder folder;
    EXPECT_NE(writeScript(Engine::PostgreSQL, db, folder.file("script.sql"), "").find(expected), std::string::npos);
    auto move = targets::makePostgresTarget(targets::parseTargetAddress(target.uri()), "");
    const HandedRows moved = handRows(*move, db);
    EXPECT_NE(moved.failure.find(expected), std::string::npos) << moved.failure;
    EXPECT_EQ(target.query("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()").rows,
              (std::vector<TextRow>{{"0"}}));
}

// An error PostgreSQL gives on several lines is one line: the error first,
// then where it happened.
TEST(MadeValuesPostgres, AnErrorOfSeveralLinesKeepsItsFirstLineAndItsContext)
{
    KW_ENGINE_DATABASE_GTEST(target, Engine::PostgreSQL);
    MadeDatabase db;
    db.add(table("Codes", {field("Code", schema::dbText, 3)}), {{text("abcd")}});
    db.select();
    auto move = targets::makePostgresTarget(targets::parseTargetAddress(target.uri()), "");
    const HandedRows moved = handRows(*move, db);
    EXPECT_NE(moved.failure.find("ERROR:  value too long for type character varying(3); CONTEXT:  COPY Codes, line 1"),
              std::string::npos)
        << moved.failure;
    EXPECT_EQ(moved.failure.find('\n'), std::string::npos) << moved.failure;
}

// Keys Jet keeps apart (it ignores case, not accents, and tells every two
// characters apart) stay apart in MySQL, moved or loaded from the script, and
// text still compares without regard to case.
TEST(MadeValuesMySql, KeysJetKeepsApartStayApartAndCaseIsStillIgnored)
{
    const std::vector<std::string> keys = {"résumé", "resume", "é", "e", "😀", "😁", "Straße", "Strasse"};
    MadeDatabase db;
    std::vector<schema::Row> rows;
    for (const std::string& key : keys)
        rows.push_back({text(key), text(key)});
    db.add(table("Words", {field("Word", schema::dbText, 20), field("Also", schema::dbText, 20)},
                 {index("PrimaryKey", "+Word", kPrimaryKey), index("Also", "+Also", {.unique = true})}),
           rows);
    db.select();
    for (const bool script : {false, true}) {
        SCOPED_TRACE(script ? "script" : "move");
        KW_ENGINE_DATABASE_GTEST(target, Engine::MariaDB);
        if (script) {
            TempFolder folder;
            ASSERT_EQ(writeScript(Engine::MariaDB, db, folder.file("script.sql"), ""), "");
            const ClientRun loaded = target.runClient(folder.file("script.sql"));
            ASSERT_EQ(loaded.status, 0) << loaded.output.substr(0, 2000);
        } else {
            auto move = targets::makeMySqlTarget(targets::parseTargetAddress(target.uri()));
            const HandedRows moved = handRows(*move, db);
            ASSERT_EQ(moved.failure, "");
        }
        EXPECT_EQ(target.query("SELECT count(*) FROM `Words`").rows, (std::vector<TextRow>{{std::to_string(keys.size())}}));
        EXPECT_EQ(target.query("SELECT `Word` FROM `Words` WHERE `Also` = 'RÉSUMÉ'").rows,
                  (std::vector<TextRow>{{"résumé"}}));
    }
}

// Names MySQL can't hold: a table name with an emoji, a column name ending
// in a space (beside one without it, so the new name is numbered), an index
// named PRIMARY. Each gets a name MySQL holds, the same in the tables, the
// keys, the rows and a view reading them, by the move and the script alike,
// and the summary says so.
TEST(MadeValuesMySql, NamesMySqlCantHoldAreRenamedAndSaidSo)
{
    MadeDatabase db;
    db.add(table("Fun😀", {field("ID", schema::dbLong, 4), field("Name", schema::dbText, 20), field("Name ", schema::dbText, 20)},
                 {index("PrimaryKey", "+ID", kPrimaryKey), index("PRIMARY", "+Name")}),
           {{schema::Value::whole(1), text("a"), text("b")}});
    db.add(table("Child", {field("ID", schema::dbLong, 4), field("FunID", schema::dbLong, 4)},
                 {index("PrimaryKey", "+ID", kPrimaryKey), index("FunID", "+FunID")}),
           {{schema::Value::whole(7), schema::Value::whole(1)}});
    db.snapshot.relations.push_back({"Fun😀Child", "Fun😀", "Child", {{"ID", "FunID"}}, 0});
    db.snapshot.objects.push_back({"Spaced", schema::kTableTypeQueryDef, 0});
    db.snapshot.queries.push_back({"Spaced", "SELECT [Fun😀].[Name ], [Name] FROM [Fun😀] INNER JOIN Child ON [Fun😀].ID = Child.FunID;"});
    db.select();
    const std::vector<std::string> renamed = {
        "table 'Fun😀' is `Fun_`: MySQL/MariaDB holds no name with a character beyond U+FFFF",
        "column 'Name ' of table 'Fun😀' is `Name_2`: MySQL/MariaDB holds no name ending in a space",
        "index `PRIMARY` of table `Fun_` is `PRIMARY_2`: MySQL/MariaDB keeps the name PRIMARY for the primary key"};
    for (const bool script : {false, true}) {
        SCOPED_TRACE(script ? "script" : "move");
        KW_ENGINE_DATABASE_GTEST(target, Engine::MariaDB);
        HandedRows handed;
        if (script) {
            TempFolder folder;
            ASSERT_EQ(writeScript(Engine::MariaDB, db, folder.file("script.sql"), "", &handed), "");
            const ClientRun loaded = target.runClient(folder.file("script.sql"));
            ASSERT_EQ(loaded.status, 0) << loaded.output.substr(0, 2000);
        } else {
            auto move = targets::makeMySqlTarget(targets::parseTargetAddress(target.uri()));
            handed = handRows(*move, db);
            ASSERT_EQ(handed.failure, "");
        }
        for (const std::string& sentence : renamed)
            EXPECT_NE(std::find(handed.report.notes.begin(), handed.report.notes.end(), sentence), handed.report.notes.end())
                << sentence;
        EXPECT_EQ(target.query("SELECT `ID`, `Name`, `Name_2` FROM `Fun_`").rows, (std::vector<TextRow>{{"1", "a", "b"}}));
        EXPECT_EQ(target.query("SELECT * FROM `Spaced`").rows, (std::vector<TextRow>{{"b", "a"}}));
        EXPECT_EQ(target.query("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                               "TABLE_NAME = 'Fun_' AND INDEX_NAME = 'PRIMARY_2' AND COLUMN_NAME = 'Name'").rows,
                  (std::vector<TextRow>{{"1"}}));
        EXPECT_NE(target.exec("INSERT INTO `Child` VALUES (8, 2)"), "") << "the foreign key holds";
    }
}

// Jet matches a relation's text without regard to case: the child "abc" has
// its parent "ABC", "été" has "ÉTÉ". The key holds where the engine compares
// so, with its cascade: MySQL's collation for every letter, SQLite's NOCASE
// for ASCII's. Elsewhere (PostgreSQL, SQLite's "été") the move and the script
// both leave the key out and say why.
TEST_P(MadeValues, ACaseBlindForeignKeyHoldsWhereTheEngineComparesSoAndIsLeftOutAlikeElsewhere)
{
    const Engine engine = GetParam();
    const struct {
        std::string parent, child;
        bool holds;
        std::string why;
    } cases[] = {
        {"ABC", "abc", engine != Engine::PostgreSQL,
         "1 of them has its parent but for case, as Jet matches keys; PostgreSQL compares text with regard to case"},
        {"ÉTÉ", "été", engine == Engine::MariaDB,
         engine == Engine::SQLite
             ? "1 of them has its parent but for case, as Jet matches keys; SQLite compares text without regard to the "
               "case of ASCII letters alone"
             : "1 of them has its parent but for case, as Jet matches keys; PostgreSQL compares text with regard to case"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.child);
        MadeDatabase db;
        db.add(table("Parent", {field("Code", schema::dbText, 10)}, {index("PrimaryKey", "+Code", kPrimaryKey)}),
               {{text(c.parent)}, {text("XY")}});
        db.add(table("Child", {field("ID", schema::dbLong, 4), field("Code", schema::dbText, 10)},
                     {index("PrimaryKey", "+ID", kPrimaryKey), index("Code", "+Code")}),
               {{schema::Value::whole(1), text(c.child)}, {schema::Value::whole(2), text("XY")}});
        db.snapshot.relations.push_back({"ParentChild", "Parent", "Child", {{"Code", "Code"}}, schema::dbRelationDeleteCascade});
        db.select();
        for (const bool script : {false, true}) {
            SCOPED_TRACE(script ? "script" : "move");
            KW_ENGINE_DATABASE_GTEST(target, engine);
            targets::FinishReport report;
            TempFolder folder;
            if (script) {
                const std::string path = folder.file("script.sql");
                std::ofstream out(path, std::ios::binary);
                const targets::ScriptSink sink = [&out](std::string_view t) { out.write(t.data(), std::streamsize(t.size())); };
                const auto check = targets::makeRuleCheck(dialectOf(engine), folder.file("check.db"));
                ASSERT_EQ(handRows(*check, db).failure, "");
                auto writer = targets::makeScriptWriter(dialectOf(engine), sink, "made.mdb", check.get());
                const HandedRows written = handRows(*writer, db);
                ASSERT_EQ(written.failure, "");
                report = written.report;
                out.close();
                const ClientRun loaded = target.runClient(path);
                ASSERT_EQ(loaded.status, 0) << loaded.output.substr(0, 2000);
            } else {
                if (engine == Engine::SQLite)
                    std::filesystem::remove(target.name()); // the target makes the file
                targets::TargetOptions options;
                auto move = targets::makeTarget(targets::parseTargetAddress(target.uri()), options);
                const HandedRows moved = handRows(*move, db);
                ASSERT_EQ(moved.failure, "");
                report = moved.report;
            }
            ASSERT_EQ(report.leftOut.size(), c.holds ? 0u : 1u);
            if (!c.holds) {
                EXPECT_NE(report.leftOut[0].description.find("FOREIGN KEY"), std::string::npos)
                    << report.leftOut[0].description;
                EXPECT_EQ(report.leftOut[0].why, c.why);
            }
            const std::string deleteParent =
                "DELETE FROM " + quoted(engine, "Parent") + " WHERE " + quoted(engine, "Code") + " = '" + c.parent + "'";
            const std::string children = "SELECT count(*) FROM " + quoted(engine, "Child");
            const std::vector<TextRow> left{{c.holds ? "1" : "2"}}; // the cascade took the child
            if (engine == Engine::SQLite) {
                const auto file = openSqliteFile(target.name());
                ASSERT_TRUE(file);
                ASSERT_EQ(file->exec("PRAGMA foreign_keys = ON; " + deleteParent), "");
                EXPECT_EQ(file->query(children).rows, left);
            } else {
                ASSERT_EQ(target.exec(deleteParent), "");
                EXPECT_EQ(target.query(children).rows, left);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, MadeValues, ::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(engineName(info.param)); });

} // namespace
