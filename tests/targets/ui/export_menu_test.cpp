// File > Export database to: enabled only with a database open, and the
// MySQL/MariaDB item taken from the connection dialog through the progress
// dialog to the result box, into the test server.
#include "settings/profile.h"
#include "targets/ui/connection_dialog.h"
#include "targets/ui/export_menu.h"

#include "common/engine_servers.h"
#include "common/file_dialog_answer.h"
#include "common/jet_builder.h"
#include "common/testdata.h"
#include "schema/schema_reader.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kelvara;
using namespace kelvara::targets;
using namespace kelvara::testing;

// Triggers the export menu's items and answers the dialogs that follow, as a user would.
// Triggering an item blocks until its export is over, so the export tests first start a timer that
// looks at the active modal widget every 20 ms, fills in the file or connection dialog, and later
// copies the result box's texts and closes it. The checks after the trigger compare those copies
// with the files or tables the export made. The menu gets its database through a callback that
// points at the test's own snapshot and selection, which must outlive the export.
class ExportMenuTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(profileFolder_.isValid());
        settings::SetProfilePathForTesting(profileFolder_.filePath(QStringLiteral("KELVARA.INI")).toStdString());
    }
    void cleanup() { settings::SetProfilePathForTesting({}); }

    void enabledOnlyWithADatabase()
    {
        QMainWindow window;
        QMenu file;
        // Captured by reference, so changing it later changes the callback's answer without
        // building the menu again.
        bool open = false;
        schema::Snapshot snapshot;
        selection::SelectionState selection;
        QMenu* menu = AddExportMenu(&file, &window, [&]() -> std::optional<ExportSource> {
            if (!open)
                return std::nullopt;
            return ExportSource{&snapshot, &selection, "x.mdb"};
        });
        QCOMPARE(menu->actions().size(), 4);
        // Holds straight after the menu is added, before any signal has been sent.
        QVERIFY(!menu->isEnabled());
        open = true;
        // The parent menu is not opened here, so the signal Qt sends before showing it is emitted
        // by hand; the submenu must have asked the callback again by the time this returns.
        emit file.aboutToShow();
        QVERIFY(menu->isEnabled());
    }

    // QtTest runs this first, then the test of the same name once for each row.
    void aFileNamedWithoutAnExtensionGetsTheTargets_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("SQLite") << "mExportSqlite" << "staff.db" << "moved.db" << "sqlite:";
        // Never the database's own name.
        QTest::newRow("Jet 4") << "mExportJet" << "staff copy.mdb" << "moved.mdb" << "mdb:";
    }

    void aFileNamedWithoutAnExtensionGetsTheTargets()
    {
        QFETCH(QString, action);
        QFETCH(QString, suggested);
        QFETCH(QString, written);
        QFETCH(QString, prefix);
        // The name matters, as the suggestion is made from it: "staff.mdb" gives "staff.db" for
        // SQLite and "staff copy.mdb" for Jet 4.
        const kelvara::testing::BuiltDatabase path(kelvara::testing::staffDatabase(), "staff.mdb");
        const schema::Snapshot snapshot = schema::readSnapshot(path);
        selection::SelectionState selection;
        // The entries must be there before selectAllObjects() has anything to select.
        selection.entries = selection::ObjectListFromSnapshot(snapshot);
        selection.selectAllObjects();
        QTemporaryDir folder;
        QMainWindow window;
        QMenu file;
        AddExportMenu(&file, &window, [&]() -> std::optional<ExportSource> {
            return ExportSource{&snapshot, &selection, path};
        });
        QString suggestedName, result, target;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                // Read before the typed name replaces the suggestion; value(0) gives an empty
                // string if nothing is selected.
                suggestedName = QFileInfo(dialog->selectedFiles().value(0)).fileName();
                kelvara::testing::typeFileName(*dialog, folder.filePath(QStringLiteral("moved")));
                // Called by name because QFileDialog::accept() is protected.
                QMetaObject::invokeMethod(dialog, "accept"); // the dialog's own, which adds the suffix
            } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->objectName() == "ExportResult") {
                // Copied while the box is still up, since the checks run after it has closed.
                result = box->text();
                target = box->informativeText();
                box->accept();
                poll.stop();
            }
        });
        poll.start();
        // Returns after the result box is closed, so the timer must already be running.
        file.findChild<QAction*>(action)->trigger();
        QCOMPARE(suggestedName, suggested);
        QVERIFY2(result.startsWith(QStringLiteral("8 tables, ")), qPrintable(result));
        // Compares the whole folder: typing "moved" must leave exactly one file, "moved.db" or
        // "moved.mdb", with no working file beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});
        // The box says where the rows went.
        QCOMPARE(target, QStringLiteral("Target: ") + prefix + folder.filePath(written));
    }

    void mysqlExportRunsFromTheDialogToTheResultBox()
    {
        const kelvara::testing::BuiltDatabase path(kelvara::testing::staffDatabase());
        KW_ENGINE_DATABASE_QTEST(db, Engine::MariaDB);
        const ServerLogin& login = serverLogin(Engine::MariaDB);
        const schema::Snapshot snapshot = schema::readSnapshot(path);
        selection::SelectionState selection;
        selection.entries = selection::ObjectListFromSnapshot(snapshot);
        selection.selectAllObjects();

        QMainWindow window;
        QMenu file;
        AddExportMenu(&file, &window, [&]() -> std::optional<ExportSource> {
            return ExportSource{&snapshot, &selection, path};
        });
        QString result, title, target;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<ConnectionDialog*>(modal)) {
                // The host field takes the socket's path, which the dialog turns into a socket
                // login.
                dialog->host->setText(QString::fromStdString(login.socket));
                dialog->database->setText(QString::fromStdString(db.name()));
                dialog->user->setText(QString::fromStdString(login.user));
                dialog->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->objectName() == "ExportResult") {
                result = box->text();
                title = box->windowTitle();
                target = box->informativeText();
                box->accept();
                // The box is the last dialog of the export, so there is nothing more to answer.
                poll.stop();
            }
        });
        poll.start();
        QAction* item = file.findChild<QAction*>(QStringLiteral("mExportMySql"));
        // A null item would crash at the trigger below; this fails the test with a message
        // instead.
        QVERIFY(item);
        item->trigger();
        QVERIFY2(result.startsWith(QStringLiteral("8 tables, ")), qPrintable(result));
        QCOMPARE(title, QStringLiteral("Kelvara Wizard"));
        // Compares only the start, up to the database name; whatever follows it is shown if the
        // check fails.
        QVERIFY2(target.startsWith(QStringLiteral("Target: MySQL database '%1'").arg(QString::fromStdString(db.name()))),
                 qPrintable(target));
        // Asks the server itself rather than trusting the result box. BASE TABLE keeps views out
        // of the count, and the answer comes back as text, hence "8" in quotes.
        const QueryResult tables = db.query("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                            "DATABASE() AND TABLE_TYPE = 'BASE TABLE'");
        QCOMPARE(tables.rows, (std::vector<TextRow>{{"8"}}));
    }

private:
    // Shared by all the tests of this object and removed with it.
    QTemporaryDir profileFolder_;
};

QTEST_MAIN(ExportMenuTest)
#include "export_menu_test.moc"
