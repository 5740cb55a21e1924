// The export's progress dialog with the real servers: the window stays
// responsive while the rows move (its Cancel is clicked mid-move and
// PostgreSQL keeps no schema), a whole export reports its tables and rows,
// and the result box names what went wrong.
#include "targets/make_target.h"
#include "targets/ui/export_progress.h"

#include "common/engine_servers.h"
#include "common/jet_edit.h"
#include "common/jet_builder.h"
#include "common/testdata.h"
#include "schema/schema_reader.h"

#include <QLabel>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <fstream>
#include <thread>

using namespace kelvara;
using namespace kelvara::targets;
using namespace kelvara::testing;

namespace {

// Runs exports through RunExport with its progress dialog up, and checks the summary it returns
// and the text made from it. RunExport blocks, so a test that has to watch or press something
// starts a 20 ms timer first, which finds the dialog as the active modal widget. Jobs go either to
// a real engine or file, or to a target that sleeps on each table so that the timer can catch a
// passing state. The last tests fill in a summary by hand and check its wording and layout without
// any export.
ExportJob jobFor(const std::string& path, const std::string& uri, const std::string& schema = {})
{
    ExportJob job;
    job.databasePath = path;
    // Read first: the selection and the list of kept files below are both made from the job's own
    // snapshot.
    job.snapshot = schema::readSnapshot(path);
    job.selection.entries = selection::ObjectListFromSnapshot(job.snapshot);
    job.selection.selectAllObjects();
    TargetOptions options;
    options.targetSchema = schema;
    options.filesKept = filesReadBy(job.snapshot);
    // The options must be complete by now, as the target is made from them.
    job.target = makeTarget(parseTargetAddress(uri), options);
    job.title = QStringLiteral("Export");
    return job;
}

// Takes its time over each table and keeps nothing, so that the dialog
// shows every table: three of its refreshes a table, with room for a busy
// machine's late timers.
constexpr auto kPerTable = std::chrono::milliseconds(300);

// With 300 ms a table, a 20 ms timer gets about 15 looks at each one, and the eight tables of the
// staff database take at least 2.4 s, long enough for a key press to arrive while the export still
// runs.
class SlowTarget final : public Target {
public:
    // `finishing` is how long finish() takes; a test that needs to act in that last phase passes
    // more than zero.
    explicit SlowTarget(std::chrono::milliseconds finishing) : finishing_(finishing) {}
    std::string description() const override { return "a slow target"; }
    void begin(const MovePlan&) override {}
    void createStructure() override {}
    void startTable(std::size_t, std::int64_t) override { std::this_thread::sleep_for(kPerTable); }
    void putRows(std::size_t, std::span<const schema::Row>) override {}
    FinishReport finish() override
    {
        std::this_thread::sleep_for(finishing_);
        // An empty report: nothing left out and no digits lost, so the export counts as a plain
        // success.
        return {};
    }
    // Nothing was kept, so a cancelled export has nothing to undo here.
    void rollBack() noexcept override {}

private:
    std::chrono::milliseconds finishing_;
};

// Every table of the database to the slow target.
ExportJob slowJob(const std::string& path, std::chrono::milliseconds finishing = std::chrono::milliseconds(0))
{
    ExportJob job;
    job.databasePath = path;
    job.snapshot = schema::readSnapshot(path);
    job.selection.entries = selection::ObjectListFromSnapshot(job.snapshot);
    job.selection.selectAllObjects();
    // Made directly rather than from an address, so these tests need no server and write no file.
    job.target = std::make_unique<SlowTarget>(finishing);
    job.title = QStringLiteral("Export");
    return job;
}

} // namespace

class ExportProgressTest : public QObject {
    Q_OBJECT

private slots:
    void cancelMidMoveKeepsNothing()
    {
        const BuiltDatabase path(readingsDatabase());
        KW_ENGINE_DATABASE_QTEST(db, Engine::PostgreSQL);
        ExportJob job = jobFor(path, db.uri(), "kw_gui");
        // Tells a dialog that showed no progress apart from a Cancel that had no effect.
        bool sawRows = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<ExportProgressDialog*>(QApplication::activeModalWidget());
            // Waits for a row total that starts with 200, so the click comes while the rows of the
            // big table move and not during the preparation before them.
            if (!dialog || !dialog->rowsLabel->text().contains(QStringLiteral(" of 200")))
                return;
            sawRows = true;
            // Stopped before the click, so that a later tick can't click again.
            poll.stop();
            QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
            // The button goes off within the click itself, while the export is still winding down.
            QVERIFY(!dialog->cancelButton->isEnabled());
        });
        poll.start();
        const MoveSummary summary = RunExport(job, nullptr);
        QVERIFY2(sawRows, "the dialog showed no progress while the rows moved");
        QVERIFY2(summary.cancelled, summaryLine(summary).c_str());
        // Asks PostgreSQL's own catalogue: the schema the export was to make must be gone too, not
        // just its tables.
        QCOMPARE(db.query("SELECT nspname FROM pg_namespace WHERE nspname = 'kw_gui'").rows.size(), std::size_t(0));
        QVERIFY(ExportResultText(summary).contains(QStringLiteral("cancelled")));
    }

    void cancelledSqliteExportLeavesNoFile()
    {
        const BuiltDatabase path(readingsDatabase());
        QTemporaryDir folder;
        const std::string file = folder.filePath(QStringLiteral("big.db")).toStdString();
        // No schema is given, so targetSchema stays empty.
        ExportJob job = jobFor(path, "sqlite:" + file);
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<ExportProgressDialog*>(QApplication::activeModalWidget());
            if (dialog && dialog->rowsLabel->text().contains(QStringLiteral(" of 200"))) {
                poll.stop();
                QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
            }
        });
        poll.start();
        const MoveSummary summary = RunExport(job, nullptr);
        QVERIFY2(summary.cancelled, summaryLine(summary).c_str());
        // Lists every kind of entry, not just the database by name, so a journal or a folder left
        // behind would fail as well.
        QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    void enterGoesOnAndEscapeCancels()
    {
        const BuiltDatabase path(staffDatabase());
        // A push button in a QDialog is an auto-default button unless told otherwise, so Enter
        // could press Cancel. Return must let the export run to its end, and Escape must stop it.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            // A new job, and so a new target, for each key.
            ExportJob job = slowJob(path);
            QTimer poll;
            poll.setInterval(20);
            connect(&poll, &QTimer::timeout, [&] {
                if (auto* dialog = qobject_cast<ExportProgressDialog*>(QApplication::activeModalWidget())) {
                    // One key press is enough, sent on the first look that finds the dialog.
                    poll.stop();
                    QTest::keyClick(dialog, key);
                }
            });
            poll.start();
            const MoveSummary summary = RunExport(job, nullptr);
            QCOMPARE(summary.cancelled, key == Qt::Key_Escape);
        }
    }

    void escapeWhileTheTargetFinishesChangesNothing()
    {
        const kelvara::testing::TempFolder parts;
        const std::string path = kelvara::testing::writePartsDatabase(parts, "parts.mdb");
        // 600 ms in finish() gives the timer about 30 chances to see the label it waits for.
        ExportJob job = slowJob(path, std::chrono::milliseconds(600));
        QString cancelText;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<ExportProgressDialog*>(QApplication::activeModalWidget());
            // A label starting with "Adding" marks the target's finishing phase, when the rows are
            // already over and a cancel comes too late.
            if (dialog && dialog->tableLabel->text().startsWith(QStringLiteral("Adding"))) {
                poll.stop();
                QTest::keyClick(dialog, Qt::Key_Escape);
                // Read straight after the key press, before the dialog can close and take the
                // button with it.
                cancelText = dialog->cancelButton->text();
            }
        });
        poll.start();
        const MoveSummary summary = RunExport(job, nullptr);
        // The late Escape must not turn the finished export into a cancelled one.
        QVERIFY2(summary.succeeded(), summaryLine(summary).c_str());
        QCOMPARE(cancelText, QStringLiteral("Cancel")); // not "Cancelling..." for a cancel that can't be
    }

    void aLongTableNameIsCutAndTheDialogKeepsItsSize()
    {
        // Empty tables keep the row total at zero, the case in which the bar has to count tables
        // instead.
        JetDescription tables = manyTablesDatabase(3); // no rows
        tables.tables.push_back({table("A_Very_Long_Table_Name_That_Runs_Past_Any_Terminal_Of_40_Cols", {field("N", dbLong)})});
        const BuiltDatabase path(tables);
        ExportJob job = slowJob(path);
        QSize size;
        QStringList shown;
        // Each flag stays true once set, so a single bad look at the dialog is enough to fail the
        // checks after the export.
        bool resizable = false, grew = false, busyBar = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<ExportProgressDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // The first size seen is the one all later looks are compared with.
            if (size.isEmpty())
                size = dialog->size();
            grew = grew || dialog->size() != size;
            // Equal minimum and maximum sizes are what makes a Qt window fixed in size.
            resizable = resizable || dialog->minimumSize() != dialog->maximumSize();
            // The tables hold no rows: the bar counts tables.
            busyBar = busyBar || (dialog->tableLabel->text().startsWith(QStringLiteral("Table '")) &&
                                  dialog->bar->maximum() == 0);
            const QString text = dialog->tableLabel->text();
            // Several looks fall on the same table, so a text is added only when it differs from
            // the last one.
            if (shown.isEmpty() || shown.constLast() != text)
                shown << text;
            // The text as set must already fit the label, so the cut is made in the text itself
            // and not by the label's edge.
            QVERIFY(dialog->tableLabel->fontMetrics().horizontalAdvance(text) <= dialog->tableLabel->width());
        });
        poll.start();
        const MoveSummary summary = RunExport(job, nullptr);
        QVERIFY2(summary.succeeded(), summaryLine(summary).c_str());
        QVERIFY(!resizable);
        QVERIFY(!grew);
        QVERIFY(!busyBar);
        const QStringList longName = shown.filter(QStringLiteral("Table 'A_Very_Long"));
        // One entry means the long name was seen and was cut the same way at every look; a cut
        // that changed between refreshes would add a second.
        QCOMPARE(longName.size(), 1);
        // The cut falls inside the name: the ellipsis is there, and the count at the end, such as
        // " of 4)" for four tables, is still whole.
        QVERIFY2(longName[0].contains(QChar(u'\u2026')) && longName[0].endsWith(QStringLiteral(" of %1)").arg(summary.tables)),
                 qPrintable(longName[0]));
    }

    void wholeExportReportsTablesAndRows()
    {
        const BuiltDatabase path(staffDatabase());
        KW_ENGINE_DATABASE_QTEST(db, Engine::MariaDB);
        ExportJob job = jobFor(path, db.uri());
        const MoveSummary summary = RunExport(job, nullptr);
        QVERIFY2(summary.succeeded(), summaryLine(summary).c_str());
        QCOMPARE(summary.tables, std::size_t(8));
        // The row count is taken from the summary, so this checks the wording and not a number
        // fixed here.
        QVERIFY(ExportResultText(summary).startsWith(QStringLiteral("8 tables, %1 rows in ").arg(summary.rows)));
    }

    // A column no table has (a field of a kind no documentation describes)
    // is named with its table in the result box.
    void resultBoxNamesAColumnLeftOut()
    {
        KW_TESTDATA_QTEST(shared, "datatypes.mdb");
        KW_ENGINE_DATABASE_QTEST(db, Engine::MariaDB);
        // The change is made to bytes in memory and written to a new file, so the shared test
        // database stays as it is for other tests.
        jet::JetFile file(readFileBytes(shared));
        // 0x0D is the 13 that the message below gives as the Jet type.
        file.setColumnType(file.definitionPage("Values"), "Raw", 0x0D);
        QTemporaryDir folder;
        const std::string path = folder.filePath(QStringLiteral("undocumented.mdb")).toStdString();
        {
            // The block closes the stream, and so writes out its last bytes, before the file is
            // read for the job.
            std::ofstream out(path, std::ios::binary);
            out << file.bytes();
        }
        ExportJob job = jobFor(path, db.uri());
        const MoveSummary summary = RunExport(job, nullptr);
        // A column left out is reported but is no failure: the rest of the table is still moved.
        QVERIFY2(summary.succeeded(), summaryLine(summary).c_str());
        const QString text = ExportResultText(summary);
        QVERIFY2(text.contains(QStringLiteral("column `Values`.`Raw` left out: a kind of field no documentation describes "
                                              "(Jet type 13) has no MySQL/MariaDB type")),
                 qPrintable(text));
    }

    void resultBoxNamesWhatTheScriptCouldNotCarry()
    {
        // nwind: a rule with Date() and checks on a cascaded key, which MySQL
        // can't make, as its script's comments say.
        KW_TESTDATA_QTEST(path, "nwind.mdb");
        KW_ENGINE_DATABASE_QTEST(db, Engine::MariaDB);
        ExportJob job = jobFor(path, db.uri());
        const MoveSummary summary = RunExport(job, nullptr);
        // Left-out rules and checks don't fail the export either; they appear in the text alone.
        QVERIFY2(summary.succeeded(), summaryLine(summary).c_str());
        const QString text = ExportResultText(summary);
        QVERIFY2(text.contains(QStringLiteral("validation rule of `Employees`.`BirthDate` left out: <Date()")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("the checks of `Orders`.`CustomerID` are left out")), qPrintable(text));
    }

    // Its labels wrap at a path's "/" unless they are as wide as their text.
    void resultBoxShowsEachPathOnOneLine()
    {
        MoveSummary summary;
        summary.tables = 2;
        // A failure with a long path fills the main text, and the target below fills the
        // informative text, so both labels have something that could wrap.
        summary.failure = support::Failure{support::FailureKind::NotWritten,
                                           "can't write sqlite:/tmp/some/rather/long/folder/of/exports/gui_complex.db: it is read-only"};
        const QString target = QStringLiteral("PostgreSQL host='/tmp/some/rather/long/folder/pgsock' dbname=shop");
        const std::unique_ptr<QMessageBox> box = MakeExportResultBox(nullptr, summary, target);
        // The labels get their final widths when the box is laid out, so it must be shown before
        // they are measured.
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        // These are the object names Qt gives the two text labels inside a QMessageBox.
        for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
            const auto* label = box->findChild<QLabel*>(QString::fromLatin1(name));
            QVERIFY2(label, name);
            // Line breaks in the text are meant, so each line is measured by itself; a label
            // narrower than its longest line would wrap it.
            for (const QString& line : label->text().split(QLatin1Char('\n')))
                QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(line), qPrintable(line));
        }
    }

    void resultTextNamesEveryProblem()
    {
        MoveSummary summary;
        summary.tables = 2;
        summary.rows = 1201;
        // 2500 ms must be shown as "2.5 s".
        summary.time = std::chrono::milliseconds(2500);
        summary.incomplete = {"Table 'Readings' could not be read completely: it stopped at row 1201"};
        // One constraint left out, with its table, its text and a count of 1, which the box words
        // as "on 'Values': 1 row".
        summary.report.leftOut = {{"Values", "CHECK \"Values_Name_notempty\" (\"Name\" <> '')", 1, ""}};
        const QString text = ExportResultText(summary);
        QVERIFY(text.startsWith(QStringLiteral("2 tables, ")));
        // Either form will do, with or without a comma between the thousands.
        QVERIFY(text.contains(QStringLiteral("1,201 rows")) || text.contains(QStringLiteral("1201 rows")));
        QVERIFY(text.contains(QStringLiteral("2.5 s")));
        QVERIFY(text.contains(QStringLiteral("'Readings' could not be read completely: it stopped at row 1201")));
        QVERIFY(text.contains(QStringLiteral("in the list to leave it out")));
        QVERIFY(text.contains(QStringLiteral("Values_Name_notempty")));
        QVERIFY(text.contains(QStringLiteral("on 'Values': 1 row")));
        // Counted for a Date/Time fraction the engine cuts as well.
        for (const auto& [lost, said] : {std::pair{1, "1 Currency, Decimal or Date/Time value lost digits."},
                                         std::pair{3, "3 Currency, Decimal or Date/Time values lost digits."}}) {
            // A fresh summary for each count, so that nothing from the first can satisfy the
            // second. The counts 1 and 3 cover "value" and "values".
            MoveSummary digits;
            digits.tables = 1;
            digits.report.valuesThatLostDigits = lost;
            QVERIFY2(ExportResultText(digits).contains(QString::fromUtf8(said)), said);
        }

        // A table whose definition can't be read is counted as left out.
        MoveSummary leftOut;
        // One table moved and one left out make the "1 of 2 tables" below: the total is the sum of
        // both counts.
        leftOut.tables = 1;
        leftOut.tablesLeftOut = 1;
        leftOut.incomplete = {"Table 'Empty Table' can't be moved: The definition of table 'Empty Table' is damaged."};
        QVERIFY2(ExportResultText(leftOut).startsWith(QStringLiteral("1 of 2 tables, 0 rows in ")),
                 qPrintable(ExportResultText(leftOut)));

        // Refused before the first table: no counts, only what went wrong.
        MoveSummary refused;
        // The counts keep their defaults, as nothing was moved. The whole text is compared, so a
        // stray "0 tables" line would fail.
        refused.failure = support::Failure{support::FailureKind::NotWritten,
                                           "can't log in to PostgreSQL at postgresql://me@/shop: password authentication failed"};
        QCOMPARE(ExportResultText(refused), QStringLiteral("The export failed; nothing it made was kept:\n") +
                                                QString::fromStdString(refused.failure->message));
    }
};

// Supplies a main() with the QApplication that the dialogs need. The .moc file is included below
// it because a class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(ExportProgressTest)
#include "export_progress_test.moc"
