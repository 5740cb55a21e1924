// Every saved query of the shared databases, read through the schema reader,
// against the text DAO gives for it (expected/<database>.json). Line breaks
// compare as one (CR LF or LF), and one trailing line break doesn't count.
#include "common/testdata.h"
#include "schema/schema_reader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kelvara::schema::Snapshot;

// One entry of the "queries" array in the reference file. The name is what the snapshot is
// searched by, and the sql is kept as the file has it until corrected() and comparable() work on
// it.
struct ExpectedQuery {
    std::string name;
    std::string sql;
};

// Where the reference text itself is wrong, the text it should have: the
// reference drops TOP n when DISTINCTROW is set too, and DAO gives both; it
// writes parameter names that aren't plain identifiers without the brackets
// DAO gives them (and PARAMETERS needs).
struct ReferenceCorrection {
    // The database and query together pick the text to mend. The written fragment is looked up in
    // the reference sql and the correct fragment takes its place.
    const char* database;
    const char* query;
    const char* written;
    const char* correct;
};

constexpr ReferenceCorrection kReferenceCorrections[] = {
    {"nwind.mdb", "Ten Most Expensive Products", "SELECT DISTINCTROW ", "SELECT DISTINCTROW TOP 10 "},
    {"nwind.mdb", "Employee Sales by Country", "PARAMETERS Beginning Date DateTime, Ending Date DateTime;",
     "PARAMETERS [Beginning Date] DateTime, [Ending Date] DateTime;"},
    {"nwind.mdb", "Sales by Year",
     "PARAMETERS Forms!Sales by Year Dialog!BeginningDate DateTime, Forms!Sales by Year Dialog!EndingDate DateTime;",
     "PARAMETERS [Forms]![Sales by Year Dialog]![BeginningDate] DateTime, "
     "[Forms]![Sales by Year Dialog]![EndingDate] DateTime;"},
    {"queryTestV1997.mdb", "UpdateQuery", "PARAMETERS User Name Text;", "PARAMETERS [User Name] Text;"},
    {"queryTestV2000.mdb", "UpdateQuery", "PARAMETERS User Name Text;", "PARAMETERS [User Name] Text;"},
    {"queryTestV2007.accdb", "UpdateQuery", "PARAMETERS User Name Text;", "PARAMETERS [User Name] Text;"},
};

// Works on a copy, so the reference stays as read. A query without an entry comes back unchanged,
// and several entries for one query would be applied in turn, each to the result of the one
// before.
std::string corrected(const std::string& database, const ExpectedQuery& query)
{
    std::string sql = query.sql;
    for (const ReferenceCorrection& fix : kReferenceCorrections) {
        if (database != fix.database || query.name != fix.query)
            continue;
        // An entry whose fragment is gone is reported as a failure of its own, but the text is
        // still returned, so the comparison goes on with what there is.
        const std::size_t at = sql.find(fix.written);
        if (at == std::string::npos) {
            ADD_FAILURE() << database << ": the reference text of '" << query.name << "' no longer holds "
                          << fix.written;
            continue;
        }
        // Replaces the first occurrence only. For the TOP 10 entry, the 19 characters of "SELECT
        // DISTINCTROW " give way to 26.
        sql.replace(at, std::string(fix.written).size(), fix.correct);
    }
    return sql;
}

// A file that can't be opened, JSON that can't be parsed and a missing "queries" array all end as
// an empty list. The caller has to treat empty as a failure.
std::vector<ExpectedQuery> expectedQueries(const std::string& database)
{
    const QString path = QString::fromStdString(kelvara::testing::testDataFolder() + "/expected/" + database + ".json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<ExpectedQuery> queries;
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).object().value("queries").toArray();
    for (const QJsonValue& value : array) {
        const QJsonObject query = value.toObject();
        queries.push_back({query.value("name").toString().toStdString(), query.value("sql").toString().toStdString()});
    }
    return queries;
}

// For example, "a\r\nb\r\n" becomes "a\nb". A CR without an LF after it stays, and of two trailing
// line breaks one remains, so both still show up as differences.
std::string comparable(std::string sql)
{
    std::string out;
    for (std::size_t i = 0; i < sql.size(); ++i)
        if (!(sql[i] == '\r' && i + 1 < sql.size() && sql[i + 1] == '\n'))
            out += sql[i];
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The text with its line breaks and NULs shown, for the failure message.
std::string visible(const std::string& sql)
{
    std::string out;
    for (char c : sql) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n\n        ";
        else if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

class QueryFidelity : public ::testing::TestWithParam<const char*> {};

TEST_P(QueryFidelity, EveryQueryHasTheTextDaoGives)
{
    const std::string database = GetParam();
    KW_TESTDATA_GTEST(path, database);
    const std::vector<ExpectedQuery> expected = expectedQueries(database);
    // With an empty list the loop below would compare nothing, so the test stops here.
    ASSERT_FALSE(expected.empty()) << "no reference queries for " << database;

    Snapshot snapshot;
    try {
        snapshot = kelvara::schema::readSnapshot(path);
    } catch (const std::exception& error) {
        FAIL() << "reading " << path << ": " << error.what();
    }

    std::size_t equal = 0;
    for (const ExpectedQuery& query : expected) {
        // The lookup is by name, so the order of queries plays no part, and a missing one doesn't
        // keep the rest from being checked.
        const kelvara::schema::QueryDef* ours = snapshot.findQueryDef(query.name);
        if (!ours) {
            ADD_FAILURE() << database << ": query '" << query.name << "' missing from the snapshot";
            continue;
        }
        const std::string want = corrected(database, query);
        if (comparable(ours->sql) == comparable(want)) {
            ++equal;
            continue;
        }
        // Both texts are shown before comparable() touches them, so a \r seen on one side only may
        // not be the difference that counted.
        ADD_FAILURE() << database << ": query '" << query.name << "' differs\n"
                      << "  expected: " << visible(want) << "\n"
                      << "  rebuilt:  " << visible(ours->sql);
    }
    // The loop goes through the reference names alone; this count catches queries the snapshot has
    // beyond them.
    EXPECT_EQ(snapshot.queries.size(), expected.size()) << "queries in the snapshot and in the reference";
    std::cout << database << ": " << equal << " of " << expected.size() << " query texts equal\n";
}

// Test names in GoogleTest can't hold the dot of a file name, hence the naming function.
INSTANTIATE_TEST_SUITE_P(SharedDatabases, QueryFidelity,
                         ::testing::Values("nwind.mdb", "queryTestV1997.mdb", "queryTestV2000.mdb",
                                           "queryTestV2007.accdb"),
                         [](const auto& info) { return kelvara::testing::testNameOf(info.param); });

} // namespace
