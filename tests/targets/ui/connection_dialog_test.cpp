// The connection dialog: what it gives for each engine, what it remembers
// (everything but the password) and what Cancel and a missing database do.
#include "settings/profile.h"
#include "targets/mysql_connection.h"
#include "targets/postgresql_connection.h"
#include "targets/ui/connection_dialog.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kelvara::targets;
using namespace kelvara::settings;

namespace {

// Drives the modal connection dialog from inside its own event loop and checks the choice it
// returns and the profile it leaves behind. `ask` queues a callback, then blocks in AskForServer;
// the callback fills the line edits and accepts or rejects, and the test compares the returned
// choice afterwards. The profile is read as raw bytes, so a password written under any key would
// be found. The profile path is set, and an earlier file removed, before each test, so one test's
// remembered fields don't reach the next.
QByteArray profileBytes()
{
    // A profile that can't be opened, such as one not written yet, gives empty bytes rather than a
    // failure.
    QFile file(QString::fromStdString(ProfilePath()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs AskForServer; `act` runs once the dialog is up.
std::optional<ServerChoice> ask(TargetEngine engine, const std::function<void(ConnectionDialog*)>& act)
{
    // Queued before the call below, which returns only once the dialog is closed; the timer then
    // fires in the dialog's own event loop.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<ConnectionDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        act(dialog);
        // A failed check inside `act` returns from `act` alone, and some callbacks just look at
        // the fields. Rejecting a dialog that is still up ends AskForServer, which would otherwise
        // wait for a user.
        if (dialog->isVisible())
            dialog->reject();
    });
    return AskForServer(engine, nullptr);
}

} // namespace

class ConnectionDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(profileFolder_.isValid());
        // Set before the remove below, which asks ProfilePath() for the file to delete.
        SetProfilePathForTesting(profileFolder_.filePath(QStringLiteral("KELVARA.INI")).toStdString());
        QFile::remove(QString::fromStdString(ProfilePath()));
    }

    void cleanup() { SetProfilePathForTesting({}); }

    void fieldsAreRememberedWithoutThePassword()
    {
        const auto first = ask(TargetEngine::PostgreSQL, [](ConnectionDialog* d) {
            // The space here and the quote in the database name both need quoting in a conninfo
            // string.
            d->host->setText(QStringLiteral("/run/my pg"));
            d->port->setText(QStringLiteral("6543"));
            d->database->setText(QStringLiteral("shop's"));
            d->user->setText(QStringLiteral("ann"));
            d->password->setText(QStringLiteral("Sekr1t-Pw"));
            d->schema->setText(QStringLiteral("imported"));
            d->accept();
        });
        QVERIFY(first);
        QCOMPARE(first->address.engine, TargetEngine::PostgreSQL);
        // The expected string comes from the same builder, so this checks that each field reaches
        // it, the port as the number 6543.
        QCOMPARE(first->address.partAs<PostgresAddress>().conninfo, postgresConninfo("/run/my pg", 6543, "shop's", "ann"));
        QCOMPARE(first->address.password, std::optional<std::string>("Sekr1t-Pw"));
        QCOMPARE(first->targetSchema, std::string("imported"));
        QVERIFY(first->address.shown.find("Sekr1t") == std::string::npos);

        const QByteArray profile = profileBytes();
        QVERIFY(profile.contains("[PostgreSQL export]"));
        QVERIFY(profile.contains("shop's"));
        QVERIFY(!profile.contains("Sekr1t"));

        // The next export starts from the remembered fields, password empty.
        ask(TargetEngine::PostgreSQL, [](ConnectionDialog* d) {
            // No init runs between the two calls, so this dialog reads what the first one saved.
            QCOMPARE(d->host->text(), QStringLiteral("/run/my pg"));
            QCOMPARE(d->port->text(), QStringLiteral("6543"));
            QCOMPARE(d->database->text(), QStringLiteral("shop's"));
            QCOMPARE(d->user->text(), QStringLiteral("ann"));
            QCOMPARE(d->schema->text(), QStringLiteral("imported"));
            QCOMPARE(d->password->text(), QString());
            QCOMPARE(d->password->echoMode(), QLineEdit::Password);
            QCOMPARE(d->focusWidget(), d->password);
        });
    }

    void mysqlHostPathIsTheSocketAndAnEmptyPasswordIsLeftToTheEngine()
    {
        const auto choice = ask(TargetEngine::MySQL, [](ConnectionDialog* d) {
            QVERIFY(!d->schema);
            // A path in the host field has to arrive as `socket`, with `host` left empty.
            d->host->setText(QStringLiteral("/run/mysqld/mysqld.sock"));
            d->database->setText(QStringLiteral("shop"));
            d->accept();
        });
        QVERIFY(choice);
        QCOMPARE(choice->address.engine, TargetEngine::MySQL);
        QCOMPARE(choice->address.partAs<MySqlLogin>().socket, std::string("/run/mysqld/mysqld.sock"));
        QCOMPARE(choice->address.partAs<MySqlLogin>().host, std::string());
        QCOMPARE(choice->address.partAs<MySqlLogin>().database, std::string("shop"));
        QCOMPARE(choice->address.partAs<MySqlLogin>().port, 0u);
        // No password at all, which differs from a password that is an empty string.
        QVERIFY(!choice->address.password);
        QVERIFY(profileBytes().contains("[MySQL export]"));
    }

    void tabGoesDownTheRows()
    {
        for (const TargetEngine engine : {TargetEngine::PostgreSQL, TargetEngine::MySQL}) {
            ask(engine, [](ConnectionDialog* d) {
                QList<QLineEdit*> rows{d->host, d->port, d->database, d->user, d->password};
                if (d->schema)
                    rows << d->schema;
                for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
                    QWidget* next = rows[i]->nextInFocusChain();
                    // The focus chain holds every widget, labels too, so those that Tab passes
                    // over are skipped.
                    while (next && !(next->focusPolicy() & Qt::TabFocus))
                        next = next->nextInFocusChain();
                    QCOMPARE(next, rows[i + 1]);
                }
            });
        }
    }

    void cancelRemembersNothing()
    {
        const auto choice = ask(TargetEngine::MySQL, [](ConnectionDialog* d) {
            d->database->setText(QStringLiteral("shop"));
            d->reject();
        });
        QVERIFY(!choice);
        QVERIFY(!profileBytes().contains("shop"));
    }

    void missingDatabaseKeepsTheDialogUp()
    {
        bool warned = false;
        const auto choice = ask(TargetEngine::PostgreSQL, [&warned](ConnectionDialog* d) {
            // accept() blocks in the warning box, so its answer must be queued first.
            QTimer::singleShot(0, [&warned] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                warned = box->text().contains(QStringLiteral("database")) &&
                         box->windowTitle() == QStringLiteral("Kelvara Wizard");
                box->accept();
            });
            d->accept();
            // Reached once the box is closed; `ask` then rejects the dialog, hence the empty
            // choice.
            QVERIFY(d->isVisible());
        });
        QVERIFY(warned);
        QVERIFY(!choice);
    }

private:
    QTemporaryDir profileFolder_;
};

QTEST_MAIN(ConnectionDialogTest)
#include "connection_dialog_test.moc"
