// The summary line of a move: its clauses joined by "; ", without a full
// stop of its own in the middle (a note keeps its own), and counts in the
// right number.
#include "targets/move.h"

#include <gtest/gtest.h>

namespace {

using kelvara::targets::MoveSummary;

MoveSummary moved(std::size_t tables, std::int64_t rows)
{
    MoveSummary summary;
    summary.tables = tables;
    summary.rows = rows;
    summary.time = std::chrono::milliseconds(400);
    return summary;
}

TEST(SummaryLine, ClausesJoinWithoutAStopBetweenThemAndCountsAgree)
{
    struct Case {
        MoveSummary summary;
        std::string line;
    };
    std::vector<Case> cases;
    MoveSummary incomplete = moved(2, 10);
    incomplete.incomplete = {"Table 'Readings' could not be read completely: it stopped at row 4 (the page is damaged)."};
    cases.push_back({incomplete, "2 tables, 10 rows in 0.4 s; Table 'Readings' could not be read completely: it stopped "
                                 "at row 4 (the page is damaged); nothing was kept (--exclude leaves a table out)."});
    MoveSummary oneValue = moved(1, 1);
    oneValue.report.valuesThatLostDigits = 1;
    cases.push_back({oneValue, "1 table, 1 row in 0.4 s; 1 value lost digits."});
    MoveSummary twoValues = moved(1, 3);
    twoValues.report.valuesThatLostDigits = 2;
    twoValues.report.notes = {"MySQL had already committed `A`."};
    cases.push_back({twoValues, "1 table, 3 rows in 0.4 s; 2 values lost digits; MySQL had already committed `A`."});
    MoveSummary failed = moved(3, 7);
    failed.failure = kelvara::support::Failure{kelvara::support::FailureKind::NotWritten, "the disk is full."};
    failed.incomplete = {"Table 'B' could not be read completely."};
    cases.push_back({failed, "3 tables, 7 rows in 0.4 s; failed: the disk is full; Table 'B' could not be read completely."});
    MoveSummary notes = moved(1, 2);
    notes.incomplete = {"Table 'B' could not be read completely."};
    notes.report.notes = {"rule left out; its text: Not in the future.", "query \"Q\" is not a view"};
    cases.push_back({notes, "1 table, 2 rows in 0.4 s; Table 'B' could not be read completely; nothing was kept (--exclude "
                            "leaves a table out); rule left out; its text: Not in the future.; query \"Q\" is not a view."});
    MoveSummary leftOut = moved(1, 1);
    leftOut.tablesLeftOut = 1;
    leftOut.incomplete = {"Table 'Empty Table' can't be moved: The definition of table 'Empty Table' is damaged."};
    cases.push_back({leftOut, "1 of 2 tables, 1 row in 0.4 s; Table 'Empty Table' can't be moved: The definition of "
                              "table 'Empty Table' is damaged; nothing was kept (--exclude leaves a table out)."});
    MoveSummary noneRead = moved(0, 0);
    noneRead.tablesLeftOut = 1;
    noneRead.incomplete = {"Table 'A' can't be moved: The definition of table 'A' is damaged."};
    cases.push_back({noneRead, "0 of 1 table, 0 rows in 0.4 s; Table 'A' can't be moved: The definition of table 'A' "
                               "is damaged; nothing was kept (--exclude leaves a table out)."});
    for (const Case& c : cases)
        EXPECT_EQ(kelvara::targets::summaryLine(c.summary), c.line);
}

} // namespace
