// The Settings dialog: its controls, OK / Cancel / close box, the kept
// instance and the profile entries.
#include "settings/profile.h"
#include "settings/ui/settings_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace kelvara::settings;

namespace {

// Runs the Settings command; `act` runs once the dialog is up.
void runSettings(QWidget* mainWindow, const std::function<void(SettingsDialog*)>& act)
{
    // The lambda captures this flag by reference, which holds only because the timer fires while
    // RunSettingsCommand below is still on the stack running the modal dialog's event loop. If the
    // command returned without running events, the flag would stay false and the last check would
    // fail.
    bool acted = false;
    QTimer::singleShot(0, [&] {
        SettingsDialog* dialog = LoadedSettingsDialog();
        // QVERIFY returns from the function it stands in, here just the lambda. A dialog that is
        // absent, hidden or not modal therefore leaves acted false, and the check after the
        // command fails as well. A check that fails inside act likewise ends only act, so the
        // reject below still runs.
        QVERIFY(dialog && dialog->isVisible() && dialog->isModal());
        acted = true;
        act(dialog);
        // A failed check must not leave the modal dialog up.
        if (dialog->isVisible())
            dialog->reject();
    });
    // The timer has to be queued before this call, because the call does not come back until the
    // dialog is closed.
    RunSettingsCommand(mainWindow);
    QVERIFY(acted);
}

// A key as the keyboard sends it: to the widget with the focus.
void typeKey(QWidget* dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // focusWidget() is the dialog's own record of which child has the focus, null when none has.
    // Sending the key there, not to the dialog, lets a test notice an access key that ends up as
    // typed text in the focused box.
    QWidget* focus = dialog->focusWidget();
    QTest::keyClick(focus ? focus : dialog, key, modifiers);
}

// Gives an empty string both for a file that can't be opened and for an empty one. The first-run
// test relies on this: as long as nothing has been written, there is no file to open.
QString profileBytes()
{
    QFile file(QString::fromStdString(ProfilePath()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The marker passed as the default is a text that no test expects, so an entry that was never
// written can't be mistaken for one stored as empty.
std::string raw(const char* section, const char* key)
{
    return ReadTextSetting(section, key, "<absent>");
}

// Empty when the window's centre is within a few pixels of the owner's,
// otherwise both centres.
QString centreMismatch(const QWidget* window, const QWidget* owner)
{
    const QPoint windowCentre = window->frameGeometry().center();
    const QPoint ownerCentre = owner->frameGeometry().center();
    // The distance is |dx| + |dy|, so centres 25 and 14 pixels apart pass with 39, while 20 and 20
    // give 40 and fail. The slack leaves room for window frames and rounding.
    if ((windowCentre - ownerCentre).manhattanLength() < 40)
        return {};
    return QStringLiteral("%1,%2 vs %3,%4")
        .arg(windowCentre.x())
        .arg(windowCentre.y())
        .arg(ownerCentre.x())
        .arg(ownerCentre.y());
}

} // namespace

// The dialog under test is one kept instance reached through free functions, not a member, so
// state can leak from one test to the next. init() and cleanup() run around every test function
// and every data row, and give each its own profile file, main window and freshly loaded dialog.
class SettingsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(folder.isValid());
        // The counter goes up before it is used, so the files are KELVARA-1.INI, KELVARA-2.INI and
        // so on. A new name for each run means no test reads entries that an earlier one stored.
        // The file itself appears only once something writes to it.
        SetProfilePathForTesting(folder.filePath(QStringLiteral("KELVARA-%1.INI").arg(++run)).toStdString());
        mainWindow = new QWidget;
        mainWindow->resize(400, 300);
        mainWindow->show();
        mainWindow->activateWindow();
    }
    void cleanup()
    {
        // A test that ends with OK leaves its dialog loaded, and the next test would get those
        // values instead of its own profile's. The dialog is dropped before the main window it was
        // loaded for is deleted.
        UnloadSettingsDialog();
        delete mainWindow;
        SetProfilePathForTesting({});
    }

    void controlsAndCaptions()
    {
        // Called here only for its side effect: asking for the options loads the dialog without
        // showing it, and LoadedSettingsDialog() can then hand it out.
        SettingsDialogOptions(mainWindow);
        SettingsDialog* d = LoadedSettingsDialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Settings"));
        QVERIFY(!(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // Without it a window manager shows every button whatever the other hints say.
        QVERIFY(d->windowFlags().testFlag(Qt::CustomizeWindowHint));
        const struct {
            const char* objectName;
            const char* caption;
        } captions[] = {
            {"AllInOne_0", "&Include all procedures in the generated file"},
            {"AllInOne_1", "&Use procedures in a separate module (DBCREATE.BAS)"},
            {"Privt", "Create &private functions when possible"},
            {"No_Create_Database", "Use Create_&Filename_Database() instead of Create_Database()"},
            {"Label1", "Error creating a &table:"},
            {"Label3", "Error creating a &querydef:"},
            {"Label4", "&Error creating a &database:"},
            {"Label5", "multifile"},
            {"Label6", "multifile"},
            {"Label2", "These will be displayed on error when creating the database. %n will be replaced by "
                       "'TableName', 'QueryName' or 'DatabaseName'"},
            {"Label7", "Options labeled 'multifile' are useful when you have many databases to be created in "
                       "the same program"},
            {"OK", "OK"},
            {"Cancel", "Cancel"},
        };
        // Reading the caption through the "text" property lets labels, check boxes, radio buttons
        // and push buttons share one loop without casts. A control that lacks the property yields
        // an empty string and fails the comparison.
        for (const auto& c : captions) {
            QObject* control = d->findChild<QObject*>(QString::fromLatin1(c.objectName));
            QVERIFY2(control, c.objectName);
            const QString text = control->property("text").toString();
            QCOMPARE(text, QString::fromUtf8(c.caption));
        }
        QCOMPARE(d->findChild<QWidget*>(QStringLiteral("Frame1"))->property("title").toString(),
                 QStringLiteral("Auxiliary procedures (AddField etc.):"));
        QCOMPARE(d->findChild<QWidget*>(QStringLiteral("Frame2"))->property("title").toString(),
                 QStringLiteral("Error messages:"));
        // Each message label is the access key of its text box.
        for (int i = 0; i < 3; ++i) {
            // The label numbers don't run in step with the boxes: Label1, Label3 and Label4 belong
            // to ErrMsg[0], [1] and [2], while Label2 is the explanation of %n.
            const char* label = i == 0 ? "Label1" : i == 1 ? "Label3" : "Label4";
            QCOMPARE(d->findChild<QLabel*>(QString::fromLatin1(label))->buddy(), d->ErrMsg[i]);
        }
        QVERIFY(d->OK->isDefault());
        QVERIFY(!d->isVisible()); // loaded hidden for a reader
    }

    void controlsStandInTheirFramesInOrder()
    {
        SettingsDialogOptions(mainWindow);
        SettingsDialog* d = LoadedSettingsDialog();
        QVERIFY(d);
        // Layouts place their widgets only when the window is shown and its events are handled.
        // Geometry read before that would not be the final one.
        d->show();
        QCoreApplication::processEvents();
        // This lambda returns a pointer, so QVERIFY, which expands to a plain return, can't be
        // used in it. qFatal ends the run instead and names the missing control.
        const auto widget = [d](const char* name) {
            auto* w = d->findChild<QWidget*>(QString::fromLatin1(name));
            if (!w)
                qFatal("no control %s", name);
            return w;
        };
        // A widget's own position is relative to its parent, and some of these controls sit inside
        // a frame. Mapping them to the dialog makes all the rectangles comparable.
        const auto rect = [d](const QWidget* w) { return QRect(w->mapTo(d, QPoint()), w->size()); };
        QWidget* frame1 = widget("Frame1");
        QWidget* frame2 = widget("Frame2");
        for (const char* name : {"AllInOne_0", "AllInOne_1", "Label5"})
            QCOMPARE(widget(name)->parentWidget(), frame1);
        for (const char* name : {"Label1", "ErrMsg_0", "Label3", "ErrMsg_1", "Label4", "ErrMsg_2", "Label2"})
            QCOMPARE(widget(name)->parentWidget(), frame2);
        // Top to bottom.
        const char* order[] = {"Frame1", "Privt", "No_Create_Database", "Frame2", "Label7"};
        for (std::size_t i = 1; i < std::size(order); ++i)
            QVERIFY2(rect(widget(order[i - 1])).bottom() < rect(widget(order[i])).top(), order[i]);
        // The marks to the right of their options, each label to the left of its box.
        const std::pair<const char*, const char*> leftOf[] = {
            {"AllInOne_1", "Label5"}, {"No_Create_Database", "Label6"}, {"Label1", "ErrMsg_0"},
            {"Label3", "ErrMsg_1"},   {"Label4", "ErrMsg_2"},           {"Label7", "OK"},
        };
        // The first condition puts the left control wholly before the right one; the other two
        // make their vertical ranges overlap, so they stand in the same row. A label at y 10 to 25
        // beside a box at 8 to 30 passes, since 10 < 30 and 8 < 25.
        for (const auto& [left, right] : leftOf) {
            const QRect l = rect(widget(left)), r = rect(widget(right));
            QVERIFY2(l.right() < r.left() && l.top() < r.bottom() && r.top() < l.bottom(),
                     qPrintable(QStringLiteral("%1 %2,%3 %4x%5").arg(QString::fromLatin1(right)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        }
        QVERIFY(rect(widget("Label2")).top() > rect(widget("ErrMsg_2")).bottom());
        QVERIFY(rect(widget("OK")).top() > rect(frame2).bottom());
    }

    void firstRunShowsTheInitialValues()
    {
        const kelvara::modulegen::ModuleOptions options = SettingsDialogOptions(mainWindow);
        SettingsDialog* d = LoadedSettingsDialog();
        QVERIFY(d->Privt->isChecked());
        QVERIFY(d->AllInOne[0]->isChecked());
        QVERIFY(!d->AllInOne[1]->isChecked());
        QVERIFY(!d->No_Create_Database->isChecked());
        QCOMPARE(options.allInOne, true);
        QCOMPARE(options.createFnameDatabase, false);
        QCOMPARE(options.tableErrorMessage, std::string("Could not create table '%n'"));
        QCOMPARE(options.queryDefErrorMessage, std::string("Could not create query '%n'"));
        QCOMPARE(options.databaseErrorMessage, std::string("Could not create a new database '%n'"));
        QVERIFY(profileBytes().isEmpty()); // reading wrote nothing
    }

    void okWritesTheSixEntriesAndKeepsTheDialog()
    {
        runSettings(mainWindow, [](SettingsDialog* d) { QTest::mouseClick(d->OK, Qt::LeftButton); });
        // These texts are the stored format. Two of the switches are kept as -1 or 0, but the
        // separate-module option is kept as the word True or False, so the three can't be compared
        // alike.
        QCOMPARE(raw("Code", "Private functions"), std::string("-1"));
        QCOMPARE(raw("Code", "Use DBCREATE.BAS"), std::string("False"));
        QCOMPARE(raw("Code", "Create_FNAME_Database"), std::string("0"));
        QCOMPARE(raw("Error message", "Table"), std::string("Could not create table '%n'"));
        QCOMPARE(raw("Error message", "QueryDef"), std::string("Could not create query '%n'"));
        QCOMPARE(raw("Error message", "Database"), std::string("Could not create a new database '%n'"));
        QVERIFY(LoadedSettingsDialog());
        QVERIFY(!LoadedSettingsDialog()->isVisible());
    }

    void okWithChangesAndReopenShowsTheKeptValues()
    {
        runSettings(mainWindow, [](SettingsDialog* d) {
            QTest::mouseClick(d->AllInOne[1], Qt::LeftButton);
            QTest::mouseClick(d->Privt, Qt::LeftButton);
            QTest::mouseClick(d->No_Create_Database, Qt::LeftButton);
            d->ErrMsg[0]->setText(QStringLiteral("Tabelle %n"));
            // Sent to the dialog itself, Return makes QDialog click its default button, so this
            // goes the same way as a click on OK.
            QTest::keyClick(d, Qt::Key_Return); // the default button
        });
        QCOMPARE(raw("Code", "Private functions"), std::string("0"));
        QCOMPARE(raw("Code", "Use DBCREATE.BAS"), std::string("True"));
        QCOMPARE(raw("Code", "Create_FNAME_Database"), std::string("-1"));
        QCOMPARE(raw("Error message", "Table"), std::string("Tabelle %n"));

        // The kept instance answers, not the profile.
        SettingsDialog* kept = LoadedSettingsDialog();
        // Makes the profile differ from the loaded dialog. If SettingsDialogOptions read the file
        // again, the next comparison would see this text instead of "Tabelle %n".
        WriteSetting("Error message", "Table", std::string("changed behind its back"));
        const kelvara::modulegen::ModuleOptions options = SettingsDialogOptions(mainWindow);
        QCOMPARE(options.tableErrorMessage, std::string("Tabelle %n"));
        QCOMPARE(options.allInOne, false);
        QCOMPARE(options.createFnameDatabase, true);
        runSettings(mainWindow, [&](SettingsDialog* d) {
            QCOMPARE(d, kept);
            QCOMPARE(d->ErrMsg[0]->text(), QStringLiteral("Tabelle %n"));
            QVERIFY(d->AllInOne[1]->isChecked());
            QVERIFY(!d->Privt->isChecked());
            QTest::mouseClick(d->Cancel, Qt::LeftButton);
        });
    }

    void accessKeysReachTheirControls()
    {
        runSettings(mainWindow, [](SettingsDialog* d) {
            QApplication::setActiveWindow(d);
            // Shortcuts are matched only in the active window, so without this wait the Alt keys
            // below could go nowhere.
            QVERIFY(QTest::qWaitForWindowActive(d));
            QTest::keyClick(d, Qt::Key_U, Qt::AltModifier);
            QTRY_VERIFY(d->AllInOne[1]->isChecked()); // buttons click themselves a moment later
            QTest::keyClick(d, Qt::Key_I, Qt::AltModifier);
            QTRY_VERIFY(d->AllInOne[0]->isChecked());
            QTest::keyClick(d, Qt::Key_P, Qt::AltModifier);
            QTRY_VERIFY(!d->Privt->isChecked());
            QTest::keyClick(d, Qt::Key_F, Qt::AltModifier);
            QTRY_VERIFY(d->No_Create_Database->isChecked());
            QTest::keyClick(d, Qt::Key_Q, Qt::AltModifier);
            QVERIFY(d->ErrMsg[1]->hasFocus());
            QTest::keyClick(d, Qt::Key_T, Qt::AltModifier);
            QVERIFY(d->ErrMsg[0]->hasFocus());
            QTest::keyClick(d, Qt::Key_E, Qt::AltModifier);
            QVERIFY(d->ErrMsg[2]->hasFocus());
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QVERIFY(!LoadedSettingsDialog());
    }

    // "&Error creating a &database:": Alt+E and Alt+D both move to the
    // database message; neither types into the box that has the focus.
    void bothAccessKeysOfTheDatabaseMessage()
    {
        runSettings(mainWindow, [](SettingsDialog* d) {
            QApplication::setActiveWindow(d);
            QVERIFY(QTest::qWaitForWindowActive(d));
            // The focus goes back to the first box in each round; otherwise the second key would
            // pass merely because the first had already moved the focus to the database message.
            for (const Qt::Key key : {Qt::Key_D, Qt::Key_E}) {
                d->ErrMsg[0]->setFocus();
                typeKey(d, key, Qt::AltModifier);
                QVERIFY2(d->ErrMsg[2]->hasFocus(), qPrintable(QKeySequence(key).toString()));
                QCOMPARE(d->ErrMsg[0]->text(), QStringLiteral("Could not create table '%n'"));
                QCOMPARE(d->ErrMsg[2]->text(), QStringLiteral("Could not create a new database '%n'"));
                QCOMPARE(d->ErrMsg[2]->selectedText(), d->ErrMsg[2]->text()); // as Alt+T selects its box's text
            }
            typeKey(d, Qt::Key_Escape);
        });
    }

    // Option access keys followed at once by Enter: the profile holds what
    // the dialog shows, right after OK and a while later.
    void accessKeysThenEnterAtOnceStoreWhatTheDialogShows()
    {
        runSettings(mainWindow, [](SettingsDialog* d) {
            QApplication::setActiveWindow(d);
            QVERIFY(QTest::qWaitForWindowActive(d));
            typeKey(d, Qt::Key_U, Qt::AltModifier);
            typeKey(d, Qt::Key_P, Qt::AltModifier);
            typeKey(d, Qt::Key_Return);
        });
        // A click still pending from Alt+U or Alt+P would land during this wait and change the
        // dialog after OK had stored it. The checks below would then find dialog and profile
        // apart.
        QTest::qWait(300); // longer than Qt's pressed-button moment
        SettingsDialog* d = LoadedSettingsDialog();
        QVERIFY(d && !d->isVisible());
        QVERIFY(d->AllInOne[1]->isChecked());
        QVERIFY(!d->Privt->isChecked());
        QCOMPARE(raw("Code", "Use DBCREATE.BAS"), std::string("True"));
        QCOMPARE(raw("Code", "Private functions"), std::string("0"));
    }

    void cancelDiscardsEditsAndUnloads_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel button") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("close box") << 2;
    }
    void cancelDiscardsEditsAndUnloads()
    {
        QFETCH(int, how);
        // Written before the dialog is loaded, so this is the value it starts from. It also gives
        // the file some content, which makes the later byte comparison mean more than empty
        // against empty.
        WriteSetting("Error message", "Table", std::string("stored %n"));
        const QString before = profileBytes();
        runSettings(mainWindow, [how](SettingsDialog* d) {
            QTest::mouseClick(d->AllInOne[1], Qt::LeftButton);
            QTest::mouseClick(d->Privt, Qt::LeftButton);
            QTest::mouseClick(d->No_Create_Database, Qt::LeftButton);
            for (auto* box : d->ErrMsg)
                box->setText(QStringLiteral("edited"));
            if (how == 0)
                QTest::mouseClick(d->Cancel, Qt::LeftButton);
            else if (how == 1)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
        });
        QVERIFY(!LoadedSettingsDialog());
        QCOMPARE(profileBytes(), before);
        // The dialog was unloaded, so this call loads a new one from the profile: the stored table
        // message comes back, and the entries never written fall back to their initial values.
        const kelvara::modulegen::ModuleOptions options = SettingsDialogOptions(mainWindow);
        QCOMPARE(options.tableErrorMessage, std::string("stored %n"));
        QCOMPARE(options.queryDefErrorMessage, std::string("Could not create query '%n'"));
        QCOMPARE(options.allInOne, true);
        QVERIFY(LoadedSettingsDialog()->Privt->isChecked());
    }

    void loadsTheStoredValues()
    {
        WriteSetting("Code", "Use DBCREATE.BAS", true);
        WriteSetting("Code", "Private functions", 0L);
        WriteSetting("Code", "Create_FNAME_Database", -1L);
        // Keep the explicit std::string: a bare literal converts to bool in preference to
        // std::string wherever an overload for each exists.
        WriteSetting("Error message", "Database", std::string(""));
        const kelvara::modulegen::ModuleOptions options = SettingsDialogOptions(mainWindow);
        SettingsDialog* d = LoadedSettingsDialog();
        QVERIFY(d->AllInOne[1]->isChecked());
        QVERIFY(!d->Privt->isChecked());
        QVERIFY(d->No_Create_Database->isChecked());
        QCOMPARE(options.allInOne, false);
        QCOMPARE(options.databaseErrorMessage, std::string("")); // present but empty: not the default
        QCOMPARE(options.tableErrorMessage, std::string("Could not create table '%n'"));
    }

    void comesUpCentredOverTheMainWindow()
    {
        mainWindow->setGeometry(50, 60, 900, 700);
        QApplication::setActiveWindow(mainWindow);
        runSettings(mainWindow, [this](SettingsDialog* d) {
            const QString mismatch = centreMismatch(d, mainWindow);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
            QTest::mouseClick(d->Cancel, Qt::LeftButton);
        });
    }

    void loadedHiddenWithNoActiveWindowStillCentresOverTheMainWindow()
    {
        // As just after the Create command's Save As dialog has closed.
        mainWindow->setGeometry(50, 60, 900, 700);
        // With no active window to go by, the position can come only from the main window passed
        // in. It is checked while the dialog is still hidden, so it has to be set at loading and
        // not at showing.
        QApplication::setActiveWindow(nullptr);
        SettingsDialogOptions(mainWindow);
        SettingsDialog* d = LoadedSettingsDialog();
        QVERIFY(d && !d->isVisible());
        const QString mismatch = centreMismatch(d, mainWindow);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

private:
    // Lives as long as the test object and removes its files when destroyed, so the profiles of
    // all runs lie side by side in it until the end.
    QTemporaryDir folder;
    int run = 0;
    QWidget* mainWindow = nullptr;
};

QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
