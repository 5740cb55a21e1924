// The Create command end to end: Save As dialog, options from the profile
// and the Settings dialog, the file, and the message boxes.
#include "common/file_dialog_answer.h"
#include "common/memory_disk.h"
#include "common/jet_builder.h"
#include "common/testdata.h"
#include "selection/selection.h"
#include "modulegen/ui/create_module.h"
#include "modulegen/short_date.h"
#include "settings/module_profile.h"
#include "schema/schema_reader.h"
#include "settings/profile.h"
#include "settings/ui/settings_dialog.h"

#include <QAbstractButton>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <ctime>
#include <functional>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

using namespace kelvara;

namespace {

// Answers the modal windows the command opens, one step per window, in order.
class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;

    // Build the script before the call that opens the windows: that call blocks, and the timer
    // fires from the event loops the modal windows run. The lambda holds this, so the script has
    // to stay where it was built until the call returns.
    explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    // Counts the steps started, each once even if the file dialog made one run again, so a test
    // can tell that its expected windows appeared.
    std::size_t handled() const { return next_; }
    QStringList unexpected;

private:
    // Runs every 10 ms and starts one step for each window that becomes the active modal one. A
    // window that comes back after another had covered it differs from last_ and so takes the next
    // step, as when the file dialog returns after its warning.
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // At 10 ms a tick, 50 ticks make the repeat come about every half second. Message boxes
        // are not retried, and next_ > 0 keeps the index from going below the first step.
        if (modal == last_) {
            // The file dialog can let an accept pass while it is still
            // reading its folder: after a while, the same step again.
            if (++sameTicks_ % 50 == 0 && qobject_cast<QFileDialog*>(modal) && next_ > 0)
                steps_[next_ - 1](modal);
            return;
        }
        // Remembered here, so that the next tick doesn't take the window for a new one while its
        // queued accept or reject is still waiting.
        last_ = modal;
        sameTicks_ = 0;
        if (next_ >= steps_.size()) {
            unexpected << QString::fromLatin1(modal->metaObject()->className());
            // Queued, so the window closes from its own event loop once this handler has returned;
            // left open, it would block the test for good.
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            return;
        }
        steps_[next_++](modal);
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int sameTicks_ = 0;
    // Becomes null when its window is destroyed, so a later window that gets the same address is
    // still seen as new.
    QPointer<QWidget> last_;
    QTimer timer_;
};

// The step checks how the dialog was set up before it types the path. A path without an extension
// relies on the default suffix: linkee is saved as linkee.bas.
ModalScript::Step chooseFile(const QString& path)
{
    return [path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("bas"));
        QCOMPARE(dialog->nameFilters(), (QStringList{QStringLiteral("Basic module (*.bas)"), QStringLiteral("All files (*)")}));
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
        kelvara::testing::typeFileName(*dialog, path);
        // Queued because accept can open the overwrite question, which runs its own event loop;
        // called directly, it would hold poll() inside this step until that box closed.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
}

ModalScript::Step cancelFileDialog()
{
    return [](QWidget* w) {
        QVERIFY(qobject_cast<QFileDialog*>(w));
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    };
}

// Presses the button of a question box (the overwrite question).
ModalScript::Step answer(QMessageBox::StandardButton button)
{
    return [button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        QVERIFY(box->button(button));
        box->button(button)->click();
    };
}

// The starting icon matches neither Information nor Warning, so a report that never came fails the
// tests' icon check.
struct Report {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text;
};

// Copies the box's contents into the caller's Report, then closes it with OK. The step keeps a
// reference, so the Report has to outlive the script.
ModalScript::Step readReport(Report& report)
{
    return [&report](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        report.icon = box->icon();
        report.title = box->windowTitle();
        report.text = box->text();
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        box->button(QMessageBox::Ok)->click();
    };
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    // Without the Text flag, line ends come back as stored, which the checks for \r\n rely on. A
    // file that can't be opened gives the same empty result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

selection::SelectionState selectionOf(const std::string& path)
{
    selection::SelectionState selection;
    selection.entries = selection::ObjectListFromSnapshot(schema::readSnapshot(path));
    selection.selectAllObjects();
    return selection;
}

// Compiles NAME (as "en_US.UTF-8": source, then character map) into FOLDER
// with localedef, for LOCPATH. Returns why it could not, or nothing.
QString compileLocale(const QString& name, const QString& folder)
{
    const QString target = folder + QLatin1Char('/') + name;
    // A locale compiled earlier into the same folder is used again; LC_TIME is the part that holds
    // the date formats.
    if (QFile::exists(target + QStringLiteral("/LC_TIME")))
        return {};
    // For de_DE.UTF-8 the dot is at 5: -i gets de_DE and -f gets UTF-8.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    QProcess localedef;
    localedef.setProcessChannelMode(QProcess::MergedChannels);
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), name.left(dot), QStringLiteral("-f"), name.mid(dot + 1), target});
    if (!localedef.waitForStarted())
        return QStringLiteral("localedef can't be run here: ") + localedef.errorString();
    localedef.waitForFinished(60000);
    // Exit status 1 is for warnings, with the locale written all the same.
    if (localedef.exitStatus() != QProcess::NormalExit || localedef.exitCode() > 1 ||
        !QFile::exists(target + QStringLiteral("/LC_TIME")))
        return QStringLiteral("localedef could not compile %1 (its sources are in the package locales): %2")
            .arg(name, QString::fromLocal8Bit(localedef.readAll()).trimmed());
    return {};
}

void restoreEnv(const char* name, const QByteArray& saved)
{
    // A null array means the variable was not set, so it is removed again; one set to an empty
    // text is not null and is put back as empty.
    if (saved.isNull())
        qunsetenv(name);
    else
        qputenv(name, saved);
}

} // namespace

// Each test drives the command with a ModalScript made beforehand, then checks the windows seen,
// the report or the file on disk. The temporary folder lasts for the whole run, so the tests use
// different file names in it, while the profile and main window are new for each test and data
// row.
class CreateModuleTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(folder.isValid());
        // A new number each time, so options one test writes to its profile don't reach the next.
        settings::SetProfilePathForTesting(folder.filePath(QStringLiteral("KELVARA-%1.INI").arg(++run)).toStdString());
        mainWindow = new QWidget;
        mainWindow->show();
    }
    void cleanup()
    {
        // The Settings dialog stays loaded after the command, so it is dropped here, before the
        // main window and the profile path go.
        settings::UnloadSettingsDialog();
        delete mainWindow;
        settings::SetProfilePathForTesting({});
    }

    void writesTheModuleWithTheCurrentOptions()
    {
        const kelvara::testing::TempFolder parts;
        const std::string path = kelvara::testing::writePartsDatabase(parts, "linkee.mdb");
        settings::WriteSetting("Code", "Private functions", 0L);
        settings::WriteSetting("Code", "Use DBCREATE.BAS", true);
        const QString chosen = folder.filePath(QStringLiteral("linkee"));
        Report report;
        ModalScript script({chooseFile(chosen), readReport(report)});
        modulegen::CreateModule(mainWindow, selectionOf(path), path);
        QCOMPARE(script.handled(), 2u);
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(report.icon, QMessageBox::Information);
        QCOMPARE(report.title, QStringLiteral("Kelvara Wizard"));
        QCOMPARE(report.text, QStringLiteral("The VB module has been created successfully"));

        const QByteArray module = bytesOf(chosen + QStringLiteral(".bas")); // the default suffix
        QVERIFY(!module.isEmpty());
        QVERIFY(module.contains(("\r\n' Date: " + modulegen::TodayShortDate() + "\r\n").c_str()));
        QVERIFY(module.contains("\r\nFunction CTable_Parts (db as Database) As Integer\r\n"));
        QVERIFY(module.contains("\r\n' Needs DBCREATE.BAS to work\r\n"));
        // The options were read through a hidden Settings dialog.
        QVERIFY(settings::LoadedSettingsDialog());
        QVERIFY(!settings::LoadedSettingsDialog()->isVisible());
    }

    void theHeaderDateIsTheLocalesShortDate_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("expected");
        // All rows give 4 March 2026, whose day and month differ and need a leading zero, so
        // swapped or unpadded parts show. The C locale writes the year with two digits.
        QTest::newRow("C") << QByteArray("C") << QStringLiteral("03/04/26");
        QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << QStringLiteral("03/04/2026");
        QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << QStringLiteral("04.03.2026");
    }
    void theHeaderDateIsTheLocalesShortDate()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QString, expected);
        // The named locales are compiled here from the system's locale
        // sources, so the case runs whichever locales the machine has set up.
        const QByteArray savedPath = qgetenv("LOCPATH");
        // The C locale is built in and needs no compiling. A skip here leaves the test before any
        // variable is changed.
        if (locale != "C") {
            QVERIFY(locales.isValid());
            const QString why = compileLocale(QString::fromLatin1(locale), locales.path());
            if (!why.isEmpty())
                QSKIP(qPrintable(why));
            qputenv("LOCPATH", QFile::encodeName(locales.path()));
        }
        const QByteArray saved = qgetenv("LC_ALL");
        qputenv("LC_ALL", locale);
        // Loaded only to prove that the locale can be found. The result is checked after both
        // variables are restored, as a failed check returns at once and would leave them changed
        // for later tests.
        locale_t found = newlocale(LC_TIME_MASK, locale.constData(), static_cast<locale_t>(0));
        std::tm date{};
        // tm counts years from 1900 and months from 0, so this is year 126 and month 2, March.
        date.tm_year = 2026 - 1900;
        date.tm_mon = 2;
        date.tm_mday = 4;
        const std::string text = modulegen::ShortDate(date);
        restoreEnv("LC_ALL", saved);
        restoreEnv("LOCPATH", savedPath);
        QVERIFY2(found, locale.constData());
        freelocale(found);
        QCOMPARE(QString::fromStdString(text), expected);
    }

    void cancelWritesNothingAndSaysNothing()
    {
        // The database path was never created, yet no report comes: the command ends with the
        // dialog, and a second window would land in unexpected.
        ModalScript script({cancelFileDialog()});
        modulegen::CreateModule(mainWindow, {}, folder.filePath(QStringLiteral("none.mdb")).toStdString());
        QCOMPARE(script.handled(), 1u);
        QVERIFY(script.unexpected.isEmpty());
    }

    void aFolderThatDoesNotExistIsRefusedInTheDialog()
    {
        const QString chosen = folder.filePath(QStringLiteral("no such folder/x.bas"));
        Report warning;
        // Typed whole into the name box, as a user would.
        const ModalScript::Step typePath = [chosen](QWidget* w) {
            auto* name = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(chosen);
            QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
        };
        // The same dialog is answered twice: its own warning covers it, and once that is closed
        // the dialog is back and still open, so it has to be cancelled.
        ModalScript script({typePath, readReport(warning), cancelFileDialog()});
        modulegen::CreateModule(mainWindow, {}, folder.filePath(QStringLiteral("none.mdb")).toStdString());
        QCOMPARE(script.handled(), 3u);
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(warning.icon, QMessageBox::Warning);
        QVERIFY2(warning.text.contains(QStringLiteral("does not exist")), qPrintable(warning.text));
        QVERIFY(!QFile::exists(chosen));
    }

    void aReadOnlyFileIsReportedAndKept()
    {
        const kelvara::testing::TempFolder parts;
        const std::string path = kelvara::testing::writePartsDatabase(parts, "linkee.mdb");
        const QString chosen = folder.filePath(QStringLiteral("kept.bas"));
        {
            QFile file(chosen);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("precious");
        }
        QFile::setPermissions(chosen, QFile::ReadOwner);
        Report report;
        ModalScript script({chooseFile(chosen), answer(QMessageBox::Yes), readReport(report)});
        modulegen::CreateModule(mainWindow, selectionOf(path), path);
        QCOMPARE(script.handled(), 3u);
        QCOMPARE(report.icon, QMessageBox::Warning);
        QCOMPARE(report.title, QStringLiteral("Kelvara Wizard"));
        QVERIFY2(report.text.contains(QStringLiteral("read-only")), qPrintable(report.text));
        QCOMPARE(bytesOf(chosen), QByteArray("precious"));
    }

    void aDatabaseThatCantBeReadIsReported()
    {
        const std::string missing = folder.filePath(QStringLiteral("gone.mdb")).toStdString();
        const QString chosen = folder.filePath(QStringLiteral("gone.bas"));
        Report report;
        ModalScript script({chooseFile(chosen), readReport(report)});
        modulegen::CreateModule(mainWindow, {}, missing);
        QCOMPARE(report.icon, QMessageBox::Warning);
        QVERIFY2(report.text.contains(QStringLiteral("gone.mdb")), qPrintable(report.text));
        QVERIFY(!QFile::exists(chosen));
    }

    // A write that fails on the way (a full disk) is reported with the
    // system's reason, and the old module is kept. Needs a small memory
    // disk, which only a privileged user can mount: any other runs this case
    // again in a namespace of its own.
    void aFailedWriteGivesTheSystemsReasonAndKeepsTheOldModule()
    {
        const kelvara::testing::BuiltDatabase path(kelvara::testing::manyTablesDatabase()); // a module past 16k
        const QString disk = folder.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(disk));
        std::string why;
        if (!kelvara::testing::mountMemoryDisk(disk.toLocal8Bit().toStdString(), "16k", why)) {
            const kelvara::testing::RunAgain again =
                kelvara::testing::runAgainInOwnNamespace({QTest::currentTestFunction()});
            const QString output = QString::fromLocal8Bit(again.output);
            // A skip in the second run is a skip here too. It has to be tested first, as the check
            // below demands 0 skipped.
            if (!again.ran || output.contains(QStringLiteral("\nSKIP   : ")))
                QSKIP(qPrintable(QStringLiteral("no memory disk can be mounted here (%1), nor in a namespace of its own: %2")
                                     .arg(QString::fromLocal8Bit(why), output)));
            QVERIFY2(again.status == 0 && output.contains(QStringLiteral(" 0 failed, 0 skipped")), qPrintable(output));
            return;
        }
        const QString chosen = disk + QStringLiteral("/old.bas");
        {
            QFile file(chosen);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old module");
        }
        Report report;
        ModalScript script({chooseFile(chosen), answer(QMessageBox::Yes), readReport(report)});
        modulegen::CreateModule(mainWindow, selectionOf(path), path);
        // Contents and names are read while the disk is mounted, and it is unmounted before the
        // checks, because a failed check returns at once and would leave it mounted.
        const QByteArray kept = bytesOf(chosen);
        // Hidden files are listed too, so a temporary file left behind under a dotted name would
        // show.
        const QStringList names = QDir(disk).entryList(QDir::Files | QDir::Hidden);
        ::umount(disk.toLocal8Bit().constData());
        QCOMPARE(script.handled(), 3u);
        QCOMPARE(report.icon, QMessageBox::Warning);
        QCOMPARE(report.text, QStringLiteral("Could not write to '%1': ").arg(chosen) +
                                  QString::fromLocal8Bit(std::strerror(ENOSPC)));
        QCOMPARE(kept, QByteArray("old module"));
        QCOMPARE(names, QStringList{QStringLiteral("old.bas")});
    }

    // The file a linked table comes from is not replaced, even after the
    // overwrite question was answered yes: here chosen through a hard link
    // that the Save As dialog lists (copies, in case it were replaced).
    void aLinkedFileIsNotReplaced()
    {
        const QString database = folder.filePath(QStringLiteral("linker.mdb"));
        const QString linked = folder.filePath(QStringLiteral("linkee.mdb"));
        const QString chosen = folder.filePath(QStringLiteral("linked-parts.bas"));
        kelvara::testing::writeJetFile(database.toStdString(), kelvara::testing::linkerDatabase());
        kelvara::testing::writeJetFile(linked.toStdString(), kelvara::testing::partsDatabase());
        // Both names now lead to the same file, so comparing paths would not show that the chosen
        // one is the linked database.
        QCOMPARE(::link(linked.toLocal8Bit().constData(), chosen.toLocal8Bit().constData()), 0);
        const QByteArray before = bytesOf(linked);
        Report report;
        ModalScript script({chooseFile(chosen), answer(QMessageBox::Yes), readReport(report)});
        modulegen::CreateModule(mainWindow, selectionOf(database.toStdString()), database.toStdString());
        QCOMPARE(script.handled(), 3u);
        QCOMPARE(report.icon, QMessageBox::Warning);
        QCOMPARE(report.text, QStringLiteral("Could not open '%1' for writing: it is a file the database links to")
                                  .arg(chosen));
        QCOMPARE(bytesOf(linked), before);
    }

private:
    QTemporaryDir folder;
    QTemporaryDir locales;
    int run = 0;
    QWidget* mainWindow = nullptr;
};

// Makes the QApplication the dialogs need and runs the private slots as tests. The .moc file has
// to be included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(CreateModuleTest)
#include "create_module_test.moc"
