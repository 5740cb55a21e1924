// The main window driven as a user drives it: mouse, keyboard and menus.
#include "common/file_dialog_answer.h"
#include "common/jet_builder.h"
#include "common/office_encryption.h"
#include "common/temp_folder.h"
#include "common/testdata.h"
#include "mainwindow/window_arguments.h"
#include "mainwindow/ui/mainwindow.h"
#include "own_profile.h"
#include "schema/passwords.h"
#include "schema/schema_reader.h"
#include "settings/profile.h"
#include "sqlgen/ui/sql_window.h"
#include "targets/sqlite_compare.h"
#include "support/ui/fitted_text.h"
#include "support/ui/help_windows.h"
#include "support/ui/window_placement.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>
#include <QToolTip>

#include <functional>
#include <memory>

using kelvara::mainwindow::MainWindow;
using kelvara::schema::Snapshot;
namespace settings = kelvara::settings;
namespace support = kelvara::support;

namespace {

// Names are enough for these tests: each field becomes a Long, and each index an ascending one on
// the first field, so PrimaryKey and Name of Customers both stand on "+ID". A table given indexes
// needs at least one field, because the first one is read for each index.
kelvara::schema::TableDef table(const std::string& name, std::vector<std::string> fields,
                                std::vector<std::string> indexes)
{
    kelvara::schema::TableDef t;
    t.name = name;
    for (auto& f : fields) {
        kelvara::schema::Field field;
        field.name = f;
        field.type = kelvara::schema::dbLong;
        t.fields.push_back(field);
    }
    for (auto& i : indexes) {
        kelvara::schema::Index index;
        index.name = i;
        index.fields = "+" + t.fields.front().name;
        t.indexes.push_back(index);
    }
    return t;
}

// Customers (3 fields, 2 indexes), the querydef Big Orders, Orders (2, 1),
// and a system table that must not show.
Snapshot sampleSnapshot()
{
    // Two numberings come out of this snapshot. The window's list leaves out MSysObjects, so Big
    // Orders is row 0, Customers row 1 and Orders row 2, and the selection uses these rows. In
    // s.tables, which has no querydefs, Customers is 0 and Orders is 1.
    Snapshot s;
    s.name = "/data/sample.mdb";
    s.objects = {{"Big Orders", 5, 0}, {"Customers", 1, 0}, {"MSysObjects", 1, 0x80000002LL}, {"Orders", 1, 0}};
    s.tables = {table("Customers", {"ID", "Name", "City"}, {"PrimaryKey", "Name"}), table("Orders", {"A", "B"}, {"X"}),
                table("MSysObjects", {"Id"}, {})};
    s.queries = {{"Big Orders", "SELECT * FROM Orders WHERE A > 10;\r\n"}};
    return s;
}

// Many tables, each of many fields.
Snapshot wideSnapshot(int tables, int fields)
{
    Snapshot s;
    for (int t = 0; t < tables; ++t) {
        std::vector<std::string> names;
        for (int f = 0; f < fields; ++f)
            names.push_back(std::string("F").append(std::to_string(f)));
        // Counting from 10000 gives names of one length, T10000 to T10149 for 150 tables, so their
        // order as text is also their order as numbers.
        const std::string name = std::string("T").append(std::to_string(10000 + t));
        s.objects.push_back({name, 1, 0});
        s.tables.push_back(table(name, names, {"PrimaryKey", "Second"}));
    }
    return s;
}

// Runs `action` on the next modal window that comes up (a message box or a
// dialog), from inside its own event loop.
void onNextModal(std::function<void(QWidget*)> action)
{
    // A modal window blocks the call that opens it, so this has to be set up before that call; the
    // timer then fires in the window's own event loop. It looks again every 10 ms until a modal
    // window is active, acts on that one and stops. The action has to close the window, or the
    // blocked call never returns, and whatever it captures by reference must still exist when it
    // runs.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, poll] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            action(modal);
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

// While it lives, closes every modal window that comes up (a dialog where
// none should open), looking every 5 ms, and notes that one did.
class ModalCloser {
public:
    ModalCloser()
    {
        // The timer is a member, so the looking stops when the object goes and the lambda can't
        // run after the flag it sets is gone. A QTimer can be neither copied nor moved, which
        // keeps the captured address valid for the object's whole life.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                seen = true;
                modal->close();
            }
        });
        timer_.start(5);
    }
    bool seen = false;

private:
    QTimer timer_;
};

QStringList texts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// What the list displays, which is not the same as what SelectionState holds: an unselected table
// shows its fields unselected while its all-fields flag is still set. Tests that care about both
// compare them separately.
QList<bool> selectedStates(const QListWidget* list)
{
    QList<bool> out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->isSelected();
    return out;
}

void clickRow(QListWidget* list, int row)
{
    // The rectangle is in the viewport's coordinates, so the click goes to the viewport and not to
    // the list. A row scrolled out of sight has its rectangle outside the visible area, so a test
    // must scroll to it first. In the window's lists a click both toggles the row and makes it
    // current.
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// What the password dialogs answered by answerPasswordDialogs showed.
struct PasswordDialogsSeen {
    // Grows by one for each password dialog, together with echoes, so the same position in both
    // belongs to the same dialog. Its length before a dialog is noted is also the number of the
    // answer to give.
    QStringList questions;
    QList<QLineEdit::EchoMode> echoes; // of the password box
    QStringList otherWindows;          // modal windows that were no password dialog
};

// Answers each password dialog that comes up while the result is kept, in
// turn: types the answer and presses OK, or presses Cancel for a null one or
// when the answers have run out. Any other modal window is noted and closed.
std::shared_ptr<PasswordDialogsSeen> answerPasswordDialogs(std::vector<const char*> answers)
{
    auto seen = std::make_shared<PasswordDialogsSeen>();
    // The polling holds only a weak reference, so the caller's copy of the result decides how long
    // dialogs are answered. Once that copy is dropped or replaced, the next look finds nothing to
    // lock and schedules no further one. Without this, the polling would go on into later steps
    // and close windows that belong to them.
    const std::weak_ptr<PasswordDialogsSeen> watched = seen;
    const auto answer = [answers](QWidget* modal, PasswordDialogsSeen& noted) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        auto* box = modal->findChild<QLineEdit*>(QStringLiteral("Password"));
        auto* question = modal->findChild<QLabel*>(QStringLiteral("Question"));
        // A password dialog is known by its object name and by having both the box and the
        // question label. Anything else is noted by name and title and closed, so that an
        // unexpected message box shows up as a failed comparison rather than as a test that hangs.
        if (!dialog || !box || !question || modal->objectName() != QStringLiteral("PasswordDialog")) {
            noted.otherWindows.append(modal->objectName() + ": " + modal->windowTitle());
            modal->close();
            return;
        }
        const std::size_t turn = static_cast<std::size_t>(noted.questions.size());
        noted.questions.append(question->text());
        noted.echoes.append(box->echoMode());
        // With the answers "outer", "outer", "inner", the third dialog finds two questions noted
        // and gets answers[2], "inner". A fourth would find the list used up and be cancelled,
        // just as for a null answer. An empty string is no null: it types nothing and still
        // accepts the dialog.
        const char* typed = turn < answers.size() ? answers[turn] : nullptr;
        if (!typed) {
            dialog->reject();
            return;
        }
        QTest::keyClicks(box, QString::fromUtf8(typed));
        dialog->accept();
    };
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [watched, answer, poll] {
        const auto noted = watched.lock();
        if (!noted)
            return; // the test is done with it
        if (QWidget* modal = QApplication::activeModalWidget())
            answer(modal, *noted);
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
    return seen;
}

} // namespace

// Each test gets a fresh main window and a profile of its own. Most reach the window's controls by
// object name and send real mouse and key events, then compare what the lists show with what the
// window's selection holds. The schema source can be replaced by a function that returns a
// snapshot made in code, so no file is needed; the tests of real files leave the window's own
// reader in place. Steps that open a modal window need their answer set up beforehand.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<kelvara::testing::OwnProfile> profile_;
    std::unique_ptr<MainWindow> window_;

    template <class T>
    T* child(const char* name) const
    {
        // The search goes through all descendants and matches both type and name, so the same name
        // under another type isn't found. A missing control ends the whole run through qFatal,
        // which is why callers use the pointer without a check.
        T* found = window_->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QListWidget* list(const char* name) const { return child<QListWidget>(name); }
    QLabel* label(const char* name) const { return child<QLabel>(name); }
    QAction* action(const char* name) const { return child<QAction>(name); }
    QPlainTextEdit* sqlText() const { return child<QPlainTextEdit>("SQL"); }

    // A window over a snapshot made in code, shown and active.
    void openSample(Snapshot snapshot = sampleSnapshot())
    {
        // The source is set before the open, and it ignores the path, so "/data/sample.mdb" need
        // not exist. The snapshot is captured by value and stays usable for any later open in the
        // same test. The window has to be active first: keyboard shortcuts and the focus depend on
        // it, and isVisible is true for a control only when the window around it is shown.
        window_->setSchemaSource([snapshot](const std::string&) { return snapshot; });
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        window_->OpenDatabaseFile("/data/sample.mdb");
        QVERIFY(window_->databaseOpen());
    }

private slots:
    void init()
    {
        // Qt Test calls init before every test function. The profile comes first so that the
        // window finds it already in place when it is constructed.
        profile_ = std::make_unique<kelvara::testing::OwnProfile>();
        window_ = std::make_unique<MainWindow>();
    }

    void cleanup()
    {
        // Runs after every test function, failed ones too. The tutorial is reached through
        // functions in support and not through the window, so it is unloaded separately, or the
        // next test could find it still open. The window goes before the profile and thus never
        // outlives the settings it was made with.
        support::UnloadTutorial();
        window_.reset();
        profile_.reset();
    }

    void controlsMenusAndShortcuts()
    {
        QCOMPARE(window_->objectName(), QStringLiteral("kelvara"));
        QCOMPARE(label("Label1")->text(), QStringLiteral("&Tables and QueryDefs:"));
        QCOMPARE(label("Indexeslabel")->text(), QStringLiteral("&Indexes:"));
        QVERIFY(!label("Copyright")->text().isEmpty());
        const struct {
            const char* name;
            const char* caption;
            QKeySequence shortcut;
        } items[] = {
            {"mFileOpen", "&Open Database...", QKeySequence(Qt::CTRL | Qt::Key_O)},
            {"mFileClose", "&Close Database", QKeySequence(Qt::CTRL | Qt::Key_C)},
            {"mFileSettings", "&Settings...", {}},
            {"mFileCreate", "Create &Visual Basic Module...", QKeySequence(Qt::Key_F5)},
            {"mGenerateSQL1", "&MS Access", {}},
            {"mGenerateSQL2", "&SQL Server", {}},
            {"mGenerateSQL3", "&PostgreSQL", {}},
            {"mGenerateSQL4", "M&ySQL/MariaDB", {}},
            {"mGenerateSQL5", "SQ&Lite", {}},
            {"mExportSqlite", "&SQLite file...", {}},
            {"mExportPostgres", "&PostgreSQL...", {}},
            {"mExportMySql", "&MySQL/MariaDB...", {}},
            {"mFileExit", "E&xit", QKeySequence(Qt::CTRL | Qt::Key_X)},
            {"mHelpTutorial", "&Quick Tutorial", QKeySequence(Qt::Key_F1)},
            {"mHelpAbout", "&About Kelvara Wizard...", {}},
        };
        for (const auto& item : items) {
            QCOMPARE(action(item.name)->text(), QString::fromUtf8(item.caption));
            // An entry with {} holds an empty key sequence, so the comparison also proves that the
            // item has no shortcut, as for Settings or the five SQL items.
            QCOMPARE(action(item.name)->shortcut(), item.shortcut);
            QVERIFY(action(item.name)->isVisible());
        }
        QCOMPARE(child<QMenu>("mFile")->title(), QStringLiteral("&File"));
        QCOMPARE(child<QMenu>("mHelp")->title(), QStringLiteral("&Help"));
        QCOMPARE(child<QMenu>("mSQLGen")->title(), QStringLiteral("&Generate SQL definition"));
        QCOMPARE(action("mGenerateSQL1")->data().toInt(), 1);
        QCOMPARE(action("mGenerateSQL2")->data().toInt(), 2);
        QCOMPARE(action("mGenerateSQL5")->data().toInt(), 5);
        QVERIFY(action("mGenerateSQL2")->isEnabled());
        // Separators where the menu has them.
        const QList<QAction*> file = child<QMenu>("mFile")->actions();
        // A separator becomes "-". The two submenus are in the list as actions without an object
        // name, so their captions stand in for it. Joined with spaces, the result pins down the
        // order and the places of the separators in a single comparison.
        QStringList shape;
        for (QAction* a : file)
            shape << (a->isSeparator() ? QStringLiteral("-") : a->objectName().isEmpty() ? a->text() : a->objectName());
        QCOMPARE(shape.join(' '), QStringLiteral("mFileOpen mFileClose - mFileSettings mFileCreate - "
                                                 "&Generate SQL definition &Export database to - mFileExit"));
    }

    void openShowsEverythingSelected()
    {
        openSample();
        QListWidget* tables = list("Tables");
        QCOMPARE(texts(tables), (QStringList{"Big Orders", "Customers", "Orders"}));
        // The number stored with each row tells its kind: -1 for the querydef Big Orders, 0 for
        // the table Customers.
        QCOMPARE(tables->item(0)->data(Qt::UserRole).toInt(), -1);
        QCOMPARE(tables->item(1)->data(Qt::UserRole).toInt(), 0);
        QCOMPARE(selectedStates(tables), (QList<bool>{true, true, true}));
        QCOMPARE(tables->currentRow(), 0);
        // The first entry is a querydef: its SQL stands in the right column.
        QCOMPARE(label("TableName")->text(), QStringLiteral("QueryDef 'Big Orders':"));
        QVERIFY(sqlText()->isVisible());
        // The snapshot's SQL ends in "\r\n", but the text control counts a line break as one
        // character and gives it back as "\n".
        QCOMPARE(sqlText()->toPlainText(), QStringLiteral("SELECT * FROM Orders WHERE A > 10;\n"));
        QVERIFY(!list("Fields")->isVisible());
        QVERIFY(!list("Indexes")->isVisible());
        QVERIFY(!label("Indexeslabel")->isVisible());

        const auto& selection = window_->selection();
        QCOMPARE(selection.count(), std::size_t(3));
        for (std::size_t t = 0; t < 3; ++t) {
            QVERIFY(selection.objectIncluded(t));
            QVERIFY(selection.allFieldsFlag(t));
            QVERIFY(selection.allIndexesFlag(t));
        }
        QVERIFY(action("mFileClose")->isEnabled());
        QVERIFY(action("mFileCreate")->isEnabled());
    }

    void aTableThatCouldNotBeReadSaysWhy()
    {
        Snapshot s = sampleSnapshot();
        // The definition is emptied as a whole and then given only a name and an error, which is
        // how a table whose fields couldn't be read reaches the window. Position 1 in s.tables is
        // Orders; in the window's list it is row 2.
        s.tables[1] = {};
        s.tables[1].name = "Orders";
        s.tables[1].error = "Could not find file 'Z:\\data\\orders.mdb'.";
        openSample(s);
        clickRow(list("Tables"), 2); // leaves it out, and shows it
        QCOMPARE(label("TableName")->text(), QStringLiteral("Table 'Orders':"));
        QVERIFY(sqlText()->isVisible());
        QCOMPARE(sqlText()->toPlainText(),
                 QStringLiteral("Its fields could not be read:\nCould not find file 'Z:\\data\\orders.mdb'."));
        QVERIFY(!list("Fields")->isVisible());
        QVERIFY(!list("Indexes")->isVisible());
        QVERIFY(!window_->selection().objectIncluded(2));
        // A table that was read shows its fields again.
        clickRow(list("Tables"), 1);
        QCOMPARE(label("TableName")->text(), QStringLiteral("Fi&elds in table 'Customers':"));
        QVERIFY(list("Fields")->isVisible() && !sqlText()->isVisible());
    }

    void aPassThroughQueryShowsWithoutItsNul()
    {
        Snapshot s = sampleSnapshot();
        // The length is given because a plain literal would end at the NUL: the statement has 33
        // characters, and the 34th is the NUL itself. The window must show the first 33.
        s.queries.front().sql = std::string("ALTER TABLE Orders DROP COLUMN B;\0", 34);
        openSample(s);
        QCOMPARE(sqlText()->toPlainText(), QStringLiteral("ALTER TABLE Orders DROP COLUMN B;"));
    }

    void longSqlWordsWrapAtPunctuation()
    {
        Snapshot s = sampleSnapshot();
        const std::string sql = "SELECT DISTINCTROW Products.*, Categories.CategoryName\r\n"
                                "FROM Categories INNER JOIN Products ON Categories.CategoryID = Products.CategoryID\r\n"
                                "WHERE (((Products.Discontinued)=No) AND ([Products]![UnitPrice]>=10.25));\r\n";
        // A single querydef with the name of row 0, so the text shows as soon as the database
        // opens. It mixes names joined by dots, brackets, an exclamation mark and the number
        // 10.25, all places where a line might be broken.
        s.queries = {{"Big Orders", sql}};
        openSample(s); // the querydef is current
        QPlainTextEdit* text = sqlText();
        const QString plain = QString::fromStdString(sql).replace("\r\n", "\n");
        const auto isWordCharacter = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
        // Every width from the narrowest window up: no line ends inside a word
        // or a number.
        for (int width = window_->minimumWidth(); width < window_->minimumWidth() + 240; width += 3) {
            // The text is laid out anew only when the resize has been processed, so events are run
            // before the lines are read. The loop goes up in steps of 3 pixels over a range of
            // 240, which gives 80 widths.
            window_->resize(width, window_->height());
            QCoreApplication::processEvents();
            for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
                QTextLayout* layout = block.layout();
                QVERIFY(layout && layout->lineCount() > 0);
                const QString line = block.text();
                for (int i = 0; i + 1 < layout->lineCount(); ++i) {
                    // The end of each display line but the last, as a position in the block's
                    // text. For "Categories.CategoryID" an end after the dot is accepted, since
                    // the dot is no word character, while an end between "Catego" and "ries"
                    // fails. Zero-width spaces (U+200B) are taken out on both sides first, because
                    // they would otherwise sit at the break and hide the letters next to it.
                    const int end = layout->lineAt(i).textStart() + layout->lineAt(i).textLength();
                    QString before = line.left(end), after = line.mid(end);
                    before.remove(QChar(0x200B));
                    after.remove(QChar(0x200B));
                    QVERIFY2(before.isEmpty() || after.isEmpty() || !isWordCharacter(before.back()) ||
                                 !isWordCharacter(after.front()),
                             qPrintable(QStringLiteral("width %1: %2|%3").arg(width).arg(before.right(12), after.left(12))));
                }
            }
        }
        // Copied, the text is the querydef's own.
        QApplication::clipboard()->clear();
        // The comparison is with the SQL as the querydef has it, apart from its line ends, so any
        // zero-width space put in for wrapping must not reach the clipboard.
        text->selectAll();
        text->copy();
        QCOMPARE(QApplication::clipboard()->text(), plain);
    }

    void theFocusedListFramesItsCurrentEntry()
    {
        openSample();
        QListWidget* tables = list("Tables");
        QTest::keyClick(window_.get(), Qt::Key_T, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), tables);
        QTest::keyClick(tables, Qt::Key_Down); // Customers, selected: its fields show, all selected
        QCOMPARE(tables->currentRow(), 1);
        const QPalette palette = tables->palette();
        const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
        const QColor onHighlight = palette.color(QPalette::Active, QPalette::HighlightedText);

        // The colour just inside the top and left edges of a list's row.
        const auto edges = [](QListWidget* view, int row) {
            // One pixel inside the row's edge is where a frame would be painted. The sample at the
            // top is taken at the middle of the width, and the one at the left at the middle of
            // the height, which keeps both away from the corners.
            const QImage image = view->viewport()->grab().toImage();
            const QRect r = view->visualItemRect(view->item(row));
            return std::pair<QColor, QColor>(image.pixelColor(r.center().x(), r.top() + 1),
                                             image.pixelColor(r.left() + 1, r.center().y()));
        };
        QCOMPARE(edges(tables, 1), std::make_pair(onHighlight, onHighlight)); // framed
        QCOMPARE(edges(tables, 2).second, highlight);                          // another entry isn't
        // A list without the focus frames nothing, though it has a current entry.
        QListWidget* fields = list("Fields");
        // NoUpdate makes row 0 current without touching the selection, so the row keeps its
        // highlight colour and the only open question is whether a frame is drawn around it.
        fields->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        QCOMPARE(edges(fields, 0).second, highlight);

        // An unselected current entry is framed in the text colour; the
        // other list, once it has the focus, frames its own.
        QTest::keyClick(tables, Qt::Key_Space);
        // Space toggles the current row, so Customers now has no highlight behind it. A frame in
        // the highlighted-text colour would no longer fit, and the plain text colour is expected
        // in its place.
        QVERIFY(!tables->item(1)->isSelected());
        QCOMPARE(edges(tables, 1).second, palette.color(QPalette::Active, QPalette::Text));
        fields->setFocus();
        QCOMPARE(edges(fields, 0).second, palette.color(QPalette::Active, QPalette::Text));
        // The focus has moved to the fields, so the tables list must have lost its frame although
        // Customers is still its current row.
        QVERIFY(edges(tables, 1).second != palette.color(QPalette::Active, QPalette::Text));
    }

    void arrowKeysMoveWithoutToggling()
    {
        openSample();
        QListWidget* tables = list("Tables");
        tables->setFocus();
        QTest::keyClick(tables, Qt::Key_Down);
        QCOMPARE(tables->currentRow(), 1);
        QCOMPARE(selectedStates(tables), (QList<bool>{true, true, true}));
        QCOMPARE(label("TableName")->text(), QStringLiteral("Fi&elds in table 'Customers':"));
        QVERIFY(list("Fields")->isVisible());
        QVERIFY(list("Indexes")->isVisible());
        QVERIFY(label("Indexeslabel")->isVisible());
        QVERIFY(!sqlText()->isVisible());
        QCOMPARE(texts(list("Fields")), (QStringList{"ID", "Name", "City"}));
        QCOMPARE(texts(list("Indexes")), (QStringList{"PrimaryKey", "Name"}));
        QCOMPARE(selectedStates(list("Fields")), (QList<bool>{true, true, true}));
        QCOMPARE(selectedStates(list("Indexes")), (QList<bool>{true, true}));
        // Filling the lists is not a user's choice.
        QVERIFY(window_->selection().allFieldsFlag(1));
        // Selecting rows from code while the lists are filled must not be taken for clicks. If it
        // were, merely moving to a table would clear its all-flags and turn them into single
        // choices.
        QVERIFY(window_->selection().allIndexesFlag(1));
    }

    void clickingATableTogglesItAndShowsIt()
    {
        openSample();
        QListWidget* tables = list("Tables");
        clickRow(tables, 1); // Customers: now unselected and current
        QCOMPARE(tables->currentRow(), 1);
        QVERIFY(!tables->item(1)->isSelected());
        QVERIFY(!window_->selection().objectIncluded(1));
        QCOMPARE(texts(list("Fields")), (QStringList{"ID", "Name", "City"}));
        // An unselected table shows none of its fields as selected, yet nothing has been recorded
        // for them: the all-fields flag still stands. That is why selecting the table again brings
        // back all three fields without any stored copy of their state.
        QCOMPARE(selectedStates(list("Fields")), (QList<bool>{false, false, false}));
        QCOMPARE(selectedStates(list("Indexes")), (QList<bool>{false, false}));
        QVERIFY(window_->selection().allFieldsFlag(1)); // flags unchanged

        clickRow(tables, 1); // selected again: the fields show selected again
        QVERIFY(window_->selection().objectIncluded(1));
        QCOMPARE(selectedStates(list("Fields")), (QList<bool>{true, true, true}));

        tables->setFocus();
        QTest::keyClick(tables, Qt::Key_Space); // the space bar toggles the current entry
        QVERIFY(!window_->selection().objectIncluded(1));
        QCOMPARE(selectedStates(list("Fields")), (QList<bool>{false, false, false}));
    }

    void fieldAndIndexChoicesAreKeptPerTable()
    {
        openSample();
        QListWidget* tables = list("Tables");
        tables->setFocus();
        QTest::keyClick(tables, Qt::Key_Down); // Customers
        clickRow(list("Fields"), 1);           // unselect Name with the mouse
        const auto& selection = window_->selection();
        QVERIFY(!selection.allFieldsFlag(1));
        QVERIFY(selection.fieldIncluded(1, 0));
        QVERIFY(!selection.fieldIncluded(1, 1));
        QVERIFY(selection.fieldIncluded(1, 2));

        QListWidget* indexes = list("Indexes");
        indexes->setFocus();
        // setCurrentRow would normally select the row as well; NoUpdate leaves the selection
        // alone, so that the Space key that follows is the only change and goes through the same
        // path as a user's.
        indexes->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        QTest::keyClick(indexes, Qt::Key_Space); // unselect PrimaryKey with the keyboard
        QVERIFY(!selection.indexIncluded(1, 0));
        QVERIFY(selection.indexIncluded(1, 1));

        tables->setFocus();
        QTest::keyClick(tables, Qt::Key_Down); // Orders, then back
        QCOMPARE(selectedStates(list("Fields")), (QList<bool>{true, true}));
        QTest::keyClick(tables, Qt::Key_Up);
        // Going to Orders and back fills both lists again, so these states can come only from the
        // flags kept for table 1, not from what the lists happened to show before.
        QCOMPARE(selectedStates(list("Fields")), (QList<bool>{true, false, true}));
        QCOMPARE(selectedStates(list("Indexes")), (QList<bool>{false, true}));
        QVERIFY(selection.allFieldsFlag(2)); // Orders untouched
    }

    void aFieldClickInAnUnselectedTableIsRecorded()
    {
        openSample();
        QListWidget* tables = list("Tables");
        clickRow(tables, 1);               // Customers unselected
        clickRow(list("Fields"), 2);       // City now selected
        QCOMPARE(selectedStates(list("Fields")), (QList<bool>{false, false, true}));
        const auto& selection = window_->selection();
        // The list showed City go from unselected to selected, so the click records it as
        // included. Being the first click in this table, it also clears the all-fields flag and
        // sets the flags of the other fields. ID and Name are thus included too, though the list
        // shows them unselected while the table itself is left out.
        QVERIFY(!selection.allFieldsFlag(1));
        for (std::size_t f = 0; f < 3; ++f)
            QVERIFY(selection.fieldIncluded(1, f));
        clickRow(tables, 1); // selected again: every field shows selected
        QCOMPARE(selectedStates(list("Fields")), (QList<bool>{true, true, true}));
    }

    void closeKeepsHeadingAndSqlText()
    {
        openSample(); // the querydef is current
        // With the focus in the tables list there is no selected text to copy, so Ctrl+C acts as
        // File > Close Database.
        QTest::keyClick(list("Tables"), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(!window_->databaseOpen());
        QCOMPARE(list("Tables")->count(), 0);
        QCOMPARE(list("Fields")->count(), 0);
        QCOMPARE(list("Indexes")->count(), 0);
        QCOMPARE(label("TableName")->text(), QStringLiteral("QueryDef 'Big Orders':"));
        QVERIFY(sqlText()->isVisible());
        QCOMPARE(sqlText()->toPlainText(), QStringLiteral("SELECT * FROM Orders WHERE A > 10;\n"));
        QVERIFY(!action("mFileClose")->isEnabled());
        QVERIFY(!action("mFileCreate")->isEnabled());
        // The flags outlive the list.
        QVERIFY(window_->selection().allFieldsFlag(1));
    }

    void ctrlCCopiesSelectedSqlTextElseCloses()
    {
        openSample(); // the querydef is current
        QPlainTextEdit* sql = sqlText();
        QApplication::clipboard()->clear();
        sql->setFocus();
        // The whole text is selected with the keyboard, and then the same Ctrl+C that would close
        // the database has to copy instead.
        QTest::keyClick(sql, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(sql, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(window_->databaseOpen());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("SELECT * FROM Orders WHERE A > 10;\n"));

        // textCursor returns a copy, so clearing its selection changes nothing on screen until the
        // copy is set back. With nothing selected, the next Ctrl+C falls through to the close
        // command.
        QTextCursor none = sql->textCursor();
        none.clearSelection();
        sql->setTextCursor(none);
        QTest::keyClick(sql, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(!window_->databaseOpen());
    }

    void keysInTheSqlWindowStayThere()
    {
        openSample();
        const std::string text = "CREATE TABLE [T] (\r\n  [A] Long\r\n);\r\n";
        kelvara::sqlgen::ShowSqlWindow(window_.get(), text);
        // A failed QVERIFY returns from the test at once, so the SQL window is unloaded by a
        // guard; otherwise it would still be there for the tests that follow.
        const auto closeSqlWindow = qScopeGuard([] { kelvara::sqlgen::UnloadSqlWindow(); });
        // The window is found among the application's top-level windows by its object name, and
        // only if it is visible, so a hidden one of the same name doesn't count.
        QWidget* form = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "MemoForm" && top->isVisible())
                form = top;
        QVERIFY(form);
        QCOMPARE(form->parentWidget(), window_.get());
        QVERIFY(QTest::qWaitForWindowActive(form));
        auto* memo = form->findChild<QPlainTextEdit*>("Memo");
        memo->setFocus();

        // Any dialog a main-window command would open is closed and noted.
        const ModalCloser modal;

        QTextCursor cursor = memo->textCursor();
        // "CREATE TABLE " takes positions 0 to 12, so 13 is the opening bracket. The five
        // characters "[T] (" end at 18, the line break counts as one and the two spaces as one
        // each, which gives 21. On the clipboard the break is "\r\n" again, as in the SQL that was
        // passed in.
        cursor.setPosition(13);
        cursor.setPosition(21, QTextCursor::KeepAnchor); // "[T] (\n  "
        memo->setTextCursor(cursor);
        QApplication::clipboard()->clear();
        QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("[T] (\r\n  "));
        QVERIFY(window_->databaseOpen());

        // Nothing selected: everything, as the Copy button does; from the
        // button as well.
        cursor.clearSelection();
        memo->setTextCursor(cursor);
        QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text().toStdString(), text);
        QPushButton* copy = form->findChild<QPushButton*>("Copy");
        copy->setFocus();
        QApplication::clipboard()->clear();
        QTest::keyClick(copy, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text().toStdString(), text);
        memo->setFocus();

        // The main window's other shortcuts do nothing here.
        for (const QKeyCombination key : {Qt::CTRL | Qt::Key_X, Qt::CTRL | Qt::Key_O, QKeyCombination(Qt::Key_F5),
                                          QKeyCombination(Qt::Key_F1)})
            QTest::keyClick(memo, key.key(), key.keyboardModifiers());
        // Leaves the event loop time to bring up a dialog and the 5 ms timer several chances to
        // see it. Checked at once, the flag would prove nothing.
        QTest::qWait(20);
        QVERIFY(!modal.seen);
        QVERIFY(window_->isVisible());
        QVERIFY(window_->databaseOpen());
        QVERIFY(!support::TutorialWindow());
        QVERIFY(form->isVisible());

        // The window's own keys still work: its access key, and Esc.
        QApplication::clipboard()->clear();
        QTest::keyClick(memo, Qt::Key_C, Qt::AltModifier);
        // An access key shows the button pressed for a moment before it clicks, so the clipboard
        // is waited for instead of being read straight away.
        QTRY_COMPARE(QApplication::clipboard()->text().toStdString(), text);
        QTest::keyClick(memo, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        // And back in the main window, its shortcuts are its own again.
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QTest::keyClick(list("Tables"), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(!window_->databaseOpen());
    }

    void mainWindowShortcutsDontFireFromTheTutorial()
    {
        openSample();
        support::ShowTutorial(window_.get());
        // A QPointer turns null when the dialog is destroyed, which is how the end of the test
        // tells a tutorial that was unloaded from one that was merely hidden.
        QPointer<QDialog> tutorial = support::TutorialWindow();
        tutorial->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(tutorial));
        const ModalCloser modal;
        for (const QKeyCombination key : {Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_X, Qt::CTRL | Qt::Key_O,
                                          QKeyCombination(Qt::Key_F5)})
            QTest::keyClick(tutorial, key.key(), key.keyboardModifiers());
        QTest::qWait(20);
        QVERIFY(!modal.seen);
        QVERIFY(window_->databaseOpen());
        QVERIFY(window_->isVisible());
        // Its own keys still work: Enter hides it.
        QTest::keyClick(tutorial, Qt::Key_Return);
        QTRY_VERIFY(tutorial.isNull());
    }

    void fileMenuFollowsTheDatabase()
    {
        window_->show();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QMenu* file = child<QMenu>("mFile");
        // Emits the signal a menu sends just before it opens, so the items are brought up to date
        // without a popup that would block the test or take the keys.
        QMetaObject::invokeMethod(file, "aboutToShow");
        QVERIFY(!action("mFileClose")->isEnabled());
        QVERIFY(!action("mFileCreate")->isEnabled());
        QVERIFY(action("mFileOpen")->isEnabled());
        QVERIFY(action("mFileSettings")->isEnabled());
        QVERIFY(action("mFileExit")->isEnabled());
        // F5 and Ctrl+C with nothing open do nothing: no dialog comes up.
        const ModalCloser modal;
        QTest::keyClick(window_.get(), Qt::Key_F5);
        QTest::keyClick(window_.get(), Qt::Key_C, Qt::ControlModifier);
        // Both keys have been handled by now, but a dialog opened from a queued event would come
        // up later; 20 ms gives it time to appear and be noted.
        QTest::qWait(20);
        QVERIFY(!modal.seen);
        QVERIFY(window_->isVisible());
    }

    void openFailureShowsTheBox()
    {
        window_->setSchemaSource([](const std::string&) -> Snapshot {
            throw kelvara::schema::SchemaError("The file is not a database.");
        });
        window_->show();
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Both pointers start as the busy one, and the texts start empty, so the checks after the
        // open fail if the box never came up as well as when it came up with the hourglass still
        // showing.
        Qt::CursorShape pointer = Qt::WaitCursor, pointerOverText = Qt::WaitCursor;
        onNextModal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                // Read from inside the box's event loop, the only moment when the pointer behind
                // it can be seen. The SQL text is asked separately because its viewport has a
                // pointer of its own.
                pointer = window_->cursor().shape();
                pointerOverText = sqlText()->viewport()->cursor().shape();
                box->accept();
            }
        });
        window_->OpenDatabaseFile("/data/broken.mdb");
        QCOMPARE(title, QStringLiteral("Couldn't open database"));
        QCOMPARE(text, QStringLiteral("The file is not a database."));
        QCOMPARE(icon, QMessageBox::Warning);
        QCOMPARE(pointer, Qt::ArrowCursor); // no hourglass while the box is up
        QVERIFY(pointerOverText != Qt::WaitCursor);
        QVERIFY(!window_->databaseOpen());
        QVERIFY(window_->databasePath().empty());
        QVERIFY(!action("mFileClose")->isEnabled());
        // Still usable: the next open works.
        window_->setSchemaSource([](const std::string&) { return sampleSnapshot(); });
        // A failed open must leave nothing behind that blocks the next one, so the same window
        // gets a source that works and has to open normally.
        window_->OpenDatabaseFile("/data/sample.mdb");
        QVERIFY(window_->databaseOpen());
    }

    // A damaged file opens with what could be read, then one box says what
    // could not.
    void damagedFileOpensAndShowsOneBox()
    {
        Snapshot damaged = sampleSnapshot();
        damaged.name = "/data/cut.mdb";
        damaged.damage = {"table 'Gone': its definition page 90 lies past the end of the file",
                          "MSysObjects: its page 14 can't be read"};
        window_->setSchemaSource([&](const std::string&) { return damaged; });
        window_->show();
        int boxes = 0;
        QString title, text;
        bool openBehindTheBox = false;
        int listedBehindTheBox = 0;
        onNextModal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                ++boxes;
                title = box->windowTitle();
                text = box->text();
                // Taken while the box is still up: the database must already be open and its list
                // filled, so the message comes after the result and not in place of it.
                openBehindTheBox = window_->databaseOpen();
                listedBehindTheBox = list("Tables")->count();
                box->accept();
            }
        });
        window_->OpenDatabaseFile("/data/cut.mdb");
        QTest::qWait(30);
        QCOMPARE(boxes, 1);
        QCOMPARE(title, QStringLiteral("Kelvara Wizard"));
        QCOMPARE(text, QStringLiteral("The file '/data/cut.mdb' is damaged:\n"
                                      "\u2022 table 'Gone': its definition page 90 lies past the end of the file\n"
                                      "\u2022 MSysObjects: its page 14 can't be read"));
        QVERIFY(openBehindTheBox);
        QCOMPARE(listedBehindTheBox, int(kelvara::selection::ObjectListFromSnapshot(damaged).size()));
        QVERIFY(window_->databaseOpen());
    }

    void busyPointerWhileReading()
    {
        Qt::CursorShape during = Qt::ArrowCursor, duringOverText = Qt::ArrowCursor;
        QWidget* textArea = sqlText()->viewport();
        // Noted before the open, since the text area's own pointer has to come back afterwards and
        // not simply the arrow that the rest of the window shows.
        const Qt::CursorShape textPointer = textArea->cursor().shape();
        window_->setSchemaSource([&](const std::string&) {
            // The source runs in the middle of the open, so this is the pointer a user sees while
            // a file is being read. Both variables start as the arrow, so a source that was never
            // called would fail the checks below.
            during = window_->cursor().shape();
            duringOverText = textArea->cursor().shape();
            return sampleSnapshot();
        });
        window_->show();
        window_->OpenDatabaseFile("/data/sample.mdb");
        QCOMPARE(during, Qt::WaitCursor);
        QCOMPARE(duringOverText, Qt::WaitCursor); // the querydef text has its own pointer
        QCOMPARE(window_->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(textArea->cursor().shape(), textPointer);
    }

    void badFilesGiveTheReadersDescription()
    {
        // The real reader, on files that are no database.
        QTemporaryDir folder;
        QFile text(folder.filePath("notes.mdb"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(4096, 'x'));
        text.close();
        QFile empty(folder.filePath("empty.mdb"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        window_->show();
        // Four kinds of bad path: one that doesn't exist, a folder, a file of 4096 equal bytes,
        // and an empty file. The reader is first called directly for its message, and the window
        // must then show exactly that text. The test thus holds no wording of its own and follows
        // the reader's if it changes.
        for (const QString& path : {folder.filePath("missing.mdb"), folder.path(), text.fileName(), empty.fileName()}) {
            std::string expected;
            try {
                (void)kelvara::schema::readSnapshot(path.toStdString());
            } catch (const kelvara::schema::SchemaError& error) {
                expected = error.what();
            }
            // Guards the comparison below: if the reader accepted one of these paths there would
            // be no message, and an empty text would match a box that was never shown.
            QVERIFY2(!expected.empty(), qPrintable(path));
            QString title, shown;
            onNextModal([&](QWidget* modal) {
                if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    title = box->windowTitle();
                    shown = box->text();
                    QCOMPARE(box->icon(), QMessageBox::Warning);
                }
                modal->close();
            });
            window_->OpenDatabaseFile(path.toStdString());
            QCOMPARE(title, QStringLiteral("Couldn't open database"));
            QCOMPARE(shown, QString::fromStdString(expected));
            QVERIFY(!window_->databaseOpen());
            QCOMPARE(list("Tables")->count(), 0);
        }
    }

    void aCommandLineFileThatCantBeOpenedGivesTheBox()
    {
        // A missing file and a folder, named as the single word of the
        // command line (a bare path, or after OPEN=), as the program reads it.
        settings::WriteSetting("Tutorial", "Show", false);
        QTemporaryDir folder;
        for (const QString& word : {QStringLiteral("missing.mdb"), folder.filePath("gone/shop.accdb"), folder.path(),
                                    QStringLiteral("OPEN=") + folder.filePath("lost.mdb")}) {
            const std::string file = kelvara::mainwindow::DatabaseFromArguments(
                {word.toStdString()}, [](const std::string& path) { return QFileInfo(QString::fromStdString(path)).isFile(); });
            QCOMPARE(QString::fromStdString(file), word.startsWith(QStringLiteral("OPEN=")) ? word.mid(5) : word);
            QString title, shown;
            onNextModal([&](QWidget* modal) {
                if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    title = box->windowTitle();
                    shown = box->text();
                }
                modal->close();
            });
            window_->Startup(file);
            QCOMPARE(title, QStringLiteral("Couldn't open database"));
            // The message may word the problem in its own way but has to name the file. fileName
            // takes what follows the last slash, so for the word "OPEN=" with a path it gives
            // "lost.mdb", without the prefix.
            QVERIFY2(shown.contains(QFileInfo(word).fileName()), qPrintable(shown));
            QVERIFY(!window_->databaseOpen());
        }
    }

    void tutorialAndWindowShowBeforeTheCommandLineFileOpens()
    {
        bool windowShown = false, tutorialShown = false;
        // The source is called from within Startup at the moment the file is read, so what it
        // records is the state of the screen then. Checking after Startup has returned couldn't
        // tell which came first.
        window_->setSchemaSource([&](const std::string&) {
            windowShown = window_->isVisible();
            tutorialShown = support::TutorialWindow() && support::TutorialWindow()->isVisible();
            return sampleSnapshot();
        });
        window_->Startup("/data/sample.mdb");
        QVERIFY(windowShown);
        QVERIFY(tutorialShown);
        QVERIFY(window_->databaseOpen());
    }

    // The same order of steps with the tutorial switched off in the profile: showing the window
    // must not depend on the tutorial being shown.
    void withoutTheTutorialTheWindowShowsBeforeTheCommandLineFileOpens()
    {
        settings::WriteSetting("Tutorial", "Show", false);
        bool windowShown = false;
        window_->setSchemaSource([&](const std::string&) {
            windowShown = window_->isVisible();
            return sampleSnapshot();
        });
        window_->Startup("/data/sample.mdb");
        QVERIFY(windowShown);
        QVERIFY(window_->databaseOpen());
    }

    void accessKeysMoveTheFocus()
    {
        openSample();
        QTest::keyClick(window_.get(), Qt::Key_Down); // a table is current: the field list shows
        list("Tables")->setFocus();
        QTest::keyClick(list("Tables"), Qt::Key_Down);
        QTest::keyClick(window_.get(), Qt::Key_I, Qt::AltModifier);
        // Waited for rather than read at once, as for the two other access keys, because the focus
        // may move only when further events have been handled.
        QTRY_COMPARE(QApplication::focusWidget(), list("Indexes"));
        QTest::keyClick(window_.get(), Qt::Key_E, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), list("Fields"));
        QTest::keyClick(window_.get(), Qt::Key_T, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), list("Tables"));
        // Moving the focus changes no choice.
        QVERIFY(window_->selection().allFieldsFlag(1));
        QVERIFY(window_->selection().allIndexesFlag(1));
    }

    void openCommandCancelledLeavesNothingOpen()
    {
        openSample();
        bool messageBox = false;
        // Cancels the file dialog from inside its own event loop. Any other modal window is closed
        // too, so that the trigger below can return, and is remembered as a message that should
        // not have come.
        onNextModal([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                QCOMPARE(dialog->nameFilters().constFirst(), QStringLiteral("MS Access (*.mdb *.accdb)"));
                QCOMPARE(dialog->defaultSuffix(), QStringLiteral("mdb"));
                QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
                dialog->reject();
            } else {
                messageBox = true;
                modal->close();
            }
        });
        action("mFileOpen")->trigger();
        // The sample was open before the command, so Open closes the current database before it
        // asks for a new one, and a cancelled dialog doesn't bring the old one back.
        QVERIFY(!window_->databaseOpen());
        QCOMPARE(list("Tables")->count(), 0);
        QVERIFY(!messageBox);
    }

    // An encrypted file asks for its password in a dialog whose box shows
    // no characters; a wrong password asks again, saying so; the right one
    // opens the file; nothing of it goes into the profile.
    void anEncryptedFileAsksForItsPasswordUntilItIsRight()
    {
        KW_TESTDATA_QTEST(path, "db2007-oldenc.accdb");
        // A password that worked is remembered for its path beyond the life of the window, and a
        // later open of the same file would then ask nothing. The test of the shared encrypted
        // files opens this file again and counts on one question, so the password is dropped on
        // every way out.
        const auto forget = qScopeGuard([&] { kelvara::schema::forgetPassword(path); });
        window_->show();
        const auto seen = answerPasswordDialogs({"Test12", "Test123"});
        window_->OpenDatabaseFile(path);
        const QString file = QString::fromStdString(path);
        QCOMPARE(seen->questions, (QStringList{"The file '" + file + "' is encrypted with a password. Type its password:",
                                               "The password for '" + file + "' is not right. Type it again:"}));
        QCOMPARE(seen->echoes, (QList<QLineEdit::EchoMode>{QLineEdit::Password, QLineEdit::Password}));
        QVERIFY(seen->otherWindows.isEmpty());
        QVERIFY(window_->databaseOpen());
        QCOMPARE(texts(list("Tables")), QStringList{"Table1"});

        // The window is closed and destroyed before the profile is read, so anything it saves on
        // its way out is already in the file. If no profile was written at all there is nothing to
        // search.
        window_->close();
        window_.reset();
        QFile profile(profile_->profilePath());
        if (profile.open(QIODevice::ReadOnly))
            QVERIFY(!profile.readAll().contains("Test123"));
    }

    // Both shared encrypted files move through the window with their
    // passwords: the dialog, then File > Export database to > SQLite file,
    // every row; the password in neither the file written nor the profile.
    void theSharedEncryptedFilesExportEveryRowWithTheirPasswords()
    {
        struct Case {
            const char* file;
            const char* password;
            const char* moved; // as the result box tells it
            long rows;
        };
        // The text ends in "in " because the time that follows differs from run to run; only the
        // start of the result is compared. Between them the two rows also cover the singular and
        // the plural, "1 row" and "7 rows".
        const Case cases[] = {{"db2007-oldenc.accdb", "Test123", "1 table, 1 row in ", 1},
                              {"db2013-enc.accdb", "1234", "1 table, 7 rows in ", 7}};
        window_->show();
        for (const Case& c : cases) {
            KW_TESTDATA_QTEST(path, c.file);
            KW_TESTDATA_QTEST(reference, std::string("expected/rows/") + c.file + ".rows.jsonl");
            const auto forget = qScopeGuard([&] { kelvara::schema::forgetPassword(path); });
            {
                // The block ends the life of seen, and with it the answering of dialogs. If it
                // were still running during the export, it would take the file dialog for an
                // unexpected window and close it.
                const auto seen = answerPasswordDialogs({c.password});
                window_->OpenDatabaseFile(path);
                QCOMPARE(seen->questions.size(), 1);
                QVERIFY(seen->otherWindows.isEmpty());
            }
            QVERIFY(window_->databaseOpen());
            QTemporaryDir folder;
            const QString moved = folder.filePath(QStringLiteral("moved.db"));
            QString result;
            // An export brings up two modal windows one after the other, the file dialog and then
            // the result box, so a repeating timer is used in place of onNextModal. Between the
            // two there may be no modal window; the casts then give null and that turn does
            // nothing. The timer stops itself at the result box.
            QTimer poll;
            poll.setInterval(20);
            connect(&poll, &QTimer::timeout, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                    kelvara::testing::typeFileName(*dialog, moved);
                    // QFileDialog makes accept protected, so it is called by name through the
                    // meta-object, which reaches it all the same.
                    QMetaObject::invokeMethod(dialog, "accept");
                } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    result = box->objectName() + ": " + box->text();
                    box->accept();
                    poll.stop();
                }
            });
            poll.start();
            // Returns only when the export is over and the result box has been answered, so the
            // result text and the written file can be checked straight away.
            action("mExportSqlite")->trigger();
            QVERIFY2(result.startsWith(QStringLiteral("ExportResult: ") + QString::fromLatin1(c.moved)), qPrintable(result));
            const auto comparison = kelvara::testing::compareSqliteWithExpected(moved.toStdString(), reference);
            QCOMPARE(comparison.differences, std::vector<std::string>{});
            QCOMPARE(comparison.rows, c.rows);
            // The exported file is searched byte by byte for the password, which must not travel
            // along with the rows.
            QVERIFY(kelvara::testing::readWholeFile(moved.toStdString()).find(c.password) == std::string::npos);
            window_->CloseDatabaseFile();
        }
        window_->close();
        window_.reset();
        // Whatever was saved, the profile among it.
        for (QDirIterator saved(profile_->folder(), QDir::Files, QDirIterator::Subdirectories); saved.hasNext();) {
            // Every file below the profile's folder is read, whatever its name, and for each the
            // passwords of both cases are looked for, since one window handled both.
            QFile file(saved.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            for (const Case& c : cases)
                QVERIFY2(!bytes.contains(c.password), qPrintable(file.fileName()));
        }
    }

    // Cancel in the password dialog ends the open as a cancelled Open does:
    // nothing open, no message.
    void cancellingThePasswordDialogOpensNothing()
    {
        KW_TESTDATA_QTEST(path, "db2013-enc.accdb");
        window_->show();
        const auto seen = answerPasswordDialogs({nullptr});
        window_->OpenDatabaseFile(path);
        // Gives a late message box time to appear. The answering still runs, looking every 10 ms,
        // and would put such a box into otherWindows.
        QTest::qWait(30);
        QCOMPARE(seen->questions.size(), 1);
        QVERIFY(seen->otherWindows.isEmpty());
        QVERIFY(!window_->databaseOpen());
        QCOMPARE(list("Tables")->count(), 0);
    }

    // A linked file encrypted with a password of its own asks for it after
    // the opened file's, in a dialog that names both files, and again after
    // a wrong one; then the linked table has its fields. Cancelled, the file
    // opens all the same, and the linked table says why it has none.
    void aLinkedFileAsksForItsOwnPassword()
    {
        KW_TESTDATA_QTEST(linker, "linkerTestV2007.accdb");
        KW_TESTDATA_QTEST(linkee, "linkeeTest.accdb");
        namespace crypt = kelvara::testing::crypt;
        kelvara::testing::TempFolder folder;
        // The two files are encrypted here with different schemes and different passwords, so the
        // password of the outer file can't open the inner one by chance, and both ways of
        // encrypting are gone through in one open.
        const std::string opened = folder.write(
            "linker.accdb", crypt::encrypted(kelvara::testing::readWholeFile(linker), crypt::Scheme::Standard, "outer"));
        // The link names Z:\jackcess_test\linkeeTest.accdb; the file lies beside.
        const std::string linked = folder.write(
            "linkeeTest.accdb", crypt::encrypted(kelvara::testing::readWholeFile(linkee), crypt::Scheme::Agile, "inner"));
        // Both paths are forgotten, because the opened file and the linked file each have their
        // own remembered password.
        const auto forget = qScopeGuard([&] {
            kelvara::schema::forgetPassword(opened);
            kelvara::schema::forgetPassword(linked);
        });
        const QString openedName = QString::fromStdString(opened);
        const QString linkedName = QString::fromStdString(linked);
        const QString linkedQuestion = "Tables of '" + openedName + "' are linked to the file '" + linkedName +
                                       "', which is encrypted with a password. Type its password:";
        const auto showTable2 = [&] {
            // The row is looked up by name and then clicked, which makes Table2 current and shows
            // its fields or its error. The click also toggles it, but that doesn't matter here, as
            // an unselected table still lists its fields.
            const int row = static_cast<int>(texts(list("Tables")).indexOf(QStringLiteral("Table2")));
            QVERIFY(row >= 0);
            clickRow(list("Tables"), row);
        };
        window_->show();

        // The first "outer" opens the file itself. The second goes to the linked file, where it is
        // wrong, so the same file asks again and gets "inner". That makes three questions for two
        // files.
        auto seen = answerPasswordDialogs({"outer", "outer", "inner"});
        window_->OpenDatabaseFile(opened);
        QCOMPARE(seen->questions,
                 (QStringList{"The file '" + openedName + "' is encrypted with a password. Type its password:",
                              linkedQuestion,
                              "The password for '" + linkedName + "' is not right. Type it again:"}));
        QVERIFY(seen->otherWindows.isEmpty());
        QVERIFY(window_->databaseOpen());
        showTable2();
        QCOMPARE(texts(list("Fields")), (QStringList{"ID", "Field1"}));

        window_->CloseDatabaseFile();
        // Only the linked file's password is dropped. The one for the opened file is still
        // remembered, so reopening asks a single question, about the linked file, and the null
        // answer cancels it.
        kelvara::schema::forgetPassword(linked);
        seen = answerPasswordDialogs({nullptr});
        window_->OpenDatabaseFile(opened);
        QCOMPARE(seen->questions, QStringList{linkedQuestion});
        QTest::qWait(30);
        QVERIFY(seen->otherWindows.isEmpty());
        QVERIFY(window_->databaseOpen());
        showTable2();
        // The error gives the path as the link states it, on drive Z:, while the question gave the
        // place where the file was actually found. Only the beginning is compared, so the rest of
        // the message may change.
        QVERIFY(sqlText()->toPlainText().startsWith(
            "Its fields could not be read:\nThe linked file 'Z:\\jackcess_test\\linkeeTest.accdb' is encrypted with a "
            "password"));
    }

    void openCommandOpensTheChosenFile()
    {
        const kelvara::testing::BuiltDatabase path(kelvara::testing::partsDatabase());
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        // Set up before the key is sent: Ctrl+O opens the file dialog inside the handling of the
        // key, and keyClick doesn't return until the dialog is closed.
        onNextModal([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                kelvara::testing::typeFileName(*dialog, QString::fromStdString(path));
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                qWarning("unexpected: %s", qPrintable(modal->metaObject()->className()));
                if (auto* box = qobject_cast<QMessageBox*>(modal))
                    qWarning("text: %s", qPrintable(box->text()));
                modal->close();
            }
        });
        QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
        QVERIFY(window_->databaseOpen());
        // Both sides are brought to their canonical form, because the path from the dialog may be
        // written differently from the one that was typed, for instance when the temporary folder
        // is reached through a symbolic link.
        QCOMPARE(QFileInfo(QString::fromStdString(window_->databasePath())).canonicalFilePath(),
                 QFileInfo(QString::fromStdString(path)).canonicalFilePath());
        QCOMPARE(texts(list("Tables")), QStringList{"Parts"});
        QCOMPARE(texts(list("Fields")), (QStringList{"PartID", "Name", "Price"}));
        QCOMPARE(texts(list("Indexes")), (QStringList{"PrimaryKey", "Name"}));

        // The next Open starts in that file's folder.
        QString folder;
        onNextModal([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal))
                folder = dialog->directory().canonicalPath();
            // Only the starting folder is of interest, so whatever came up is closed without a
            // choice. It has to be closed, or the trigger below would wait for it.
            modal->close();
        });
        action("mFileOpen")->trigger();
        QCOMPARE(folder, QFileInfo(QString::fromStdString(path)).canonicalPath());
    }

    void sharedDatabaseByOpenWord()
    {
        // The linker database and a table Wide of 130 fields.
        kelvara::testing::JetDescription database = kelvara::testing::linkerDatabase();
        std::vector<kelvara::schema::Field> wideFields;
        for (int f = 1; f <= 130; ++f)
            wideFields.push_back(kelvara::testing::field(std::string("F").append(std::to_string(f)), kelvara::testing::dbLong));
        database.tables.push_back({kelvara::testing::table("Wide", wideFields)});
        const kelvara::testing::TempFolder folder;
        // Writes the linker database together with the file it links to and returns the linker's
        // path. The next step writes the same database with the table Wide added to that path,
        // while the linked file beside it stays as it was.
        const std::string path = kelvara::testing::writeLinkedPair(folder);
        kelvara::testing::writeJetFile(path, database);
        settings::WriteSetting("Tutorial", "Show", false);
        // The check for an existing file answers false for everything, and the path must come
        // through even so: an OPEN= word is taken as given.
        const std::string file = kelvara::mainwindow::DatabaseFromArguments(
            {"OPEN=" + path}, [](const std::string&) { return false; });
        window_->Startup(file);
        QVERIFY(window_->databaseOpen());
        QCOMPARE(window_->windowTitle(), QStringLiteral("Kelvara Wizard 1.1 (32-bit)"));
        QListWidget* tables = list("Tables");
        const QStringList names = texts(tables);
        QVERIFY(names.contains(QStringLiteral("Linked Parts"))); // linked tables are tables
        QVERIFY(names.contains(QString::fromUtf8("Émployés")));
        for (const QString& name : names)
            QVERIFY2(!name.startsWith(QStringLiteral("MSys")), qPrintable(name));

        // Wide: 130 fields, the last one unselected with the keyboard.
        const int wide = names.indexOf(QStringLiteral("Wide"));
        QVERIFY(wide >= 0);
        tables->setFocus();
        tables->setCurrentRow(wide, QItemSelectionModel::NoUpdate);
        QListWidget* fields = list("Fields");
        QCOMPARE(fields->count(), 130);
        fields->setFocus();
        // Rows count from 0, so 129 is the last of the 130. Field 128 is checked as well, to show
        // that the choice was recorded for the right position and didn't spill over to its
        // neighbour.
        fields->setCurrentRow(129, QItemSelectionModel::NoUpdate);
        QTest::keyClick(fields, Qt::Key_Space);
        const auto& selection = window_->selection();
        QVERIFY(!selection.fieldIncluded(static_cast<std::size_t>(wide), 129));
        QVERIFY(selection.fieldIncluded(static_cast<std::size_t>(wide), 128));
    }

    // The database `./setup.sh run` opens when none is named.
    void theSampleDatabaseOpens()
    {
        settings::WriteSetting("Tutorial", "Show", false);
        window_->Startup(KELVARA_SAMPLE_MDB);
        QVERIFY(window_->databaseOpen());
        QListWidget* tables = list("Tables");
        const QStringList names = texts(tables);
        QCOMPARE(names.size(), 13); // 4 tables, 9 queries
        QVERIFY(names.contains(QStringLiteral("Books")));
        QVERIFY(names.contains(QStringLiteral("Loans by Month")));
        tables->setFocus();
        // Makes Books current from code, without a click, so its fields and indexes are shown and
        // the table stays selected.
        tables->setCurrentRow(static_cast<int>(names.indexOf(QStringLiteral("Books"))), QItemSelectionModel::NoUpdate);
        QCOMPARE(list("Fields")->count(), 16);
        QCOMPARE(list("Indexes")->count(), 6);
    }

    void beyondAHundredTables()
    {
        openSample(wideSnapshot(150, 120));
        QListWidget* tables = list("Tables");
        QCOMPARE(tables->count(), 150);
        clickRow(tables, 0);
        // Row 149 must be in sight before it is clicked, since clickRow aims at the place where
        // the row is drawn. The same holds for field 119 further down.
        tables->scrollToBottom();
        clickRow(tables, 149); // unselected and current
        QVERIFY(!window_->selection().objectIncluded(149));
        // A second click selects the last table again, so that its fields show as selected and the
        // click on field 119 unselects it. Table 0 was clicked only once and stays left out, as
        // the checks at the end confirm.
        clickRow(tables, 149);
        list("Fields")->scrollToBottom();
        clickRow(list("Fields"), 119);
        QVERIFY(!window_->selection().fieldIncluded(149, 119));
        QVERIFY(window_->selection().fieldIncluded(149, 118));
        QVERIFY(!window_->selection().objectIncluded(0));
        QVERIFY(window_->selection().objectIncluded(148));
    }

    void longNamesAreCutAndShowWhole()
    {
        const std::string longQuery = "A saved query whose name is far longer than the column it stands in";
        const std::string longTable = "Fish & Chips orders of the whole year, by shop and by week";
        Snapshot s = sampleSnapshot();
        s.objects.insert(s.objects.begin(), {longQuery, 5, 0});
        s.queries.push_back({longQuery, "SELECT 1;"});
        s.objects.push_back({longTable, 1, 0});
        s.tables.push_back(table(longTable, {"ID"}, {}));
        openSample(s);
        // Brought to a known size first, because whether a name is cut depends on the width of the
        // column it stands in.
        window_->resize(support::TwipsToPixels(5175), support::TwipsToPixels(6165));
        QTRY_COMPARE(window_->size(), QSize(support::TwipsToPixels(5175), support::TwipsToPixels(6165)));

        auto* heading = qobject_cast<support::FittedLabel*>(label("TableName"));
        QVERIFY(heading);
        // Sends the tooltip event directly to the widget, where a real one would need the mouse to
        // rest for a while. An empty result means that no tooltip is showing, which is what a name
        // shown whole should give.
        auto tooltipOver = [](QWidget* widget, QPoint at) {
            QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
            QApplication::sendEvent(widget, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        const struct {
            int row;
            // A label reads a single "&" as the mark of an access key, so the "&" of the name has
            // to be doubled in the text. "Fish & Chips" has 12 characters, and mid(12) adds the
            // rest of the name after the doubled form. The tooltip has no access key and shows the
            // name as it is.
            QString heading;  // as text() holds it
            QString whole;    // as the tooltip reads it
            bool cut;
        } cases[] = {
            {0, "QueryDef '" + QString::fromStdString(longQuery) + "':", "QueryDef '" + QString::fromStdString(longQuery) + "':", true},
            {4, "Fi&elds in table 'Fish && Chips" + QString::fromStdString(longTable).mid(12) + "':",
             "Fields in table '" + QString::fromStdString(longTable) + "':", true},
            {3, "Fi&elds in table 'Orders':", "", false},
        };
        QListWidget* tables = list("Tables");
        for (const auto& c : cases) {
            tables->setFocus();
            tables->setCurrentRow(c.row, QItemSelectionModel::NoUpdate);
            QCOMPARE(heading->text(), c.heading);
            QCOMPARE(heading->isCut(), c.cut);
            // Measured with the mnemonic flag, so an "&" that only marks the access key takes no
            // width, just as on screen. The shown text has to fit the label whether it was cut or
            // not.
            QVERIFY(heading->fontMetrics().size(Qt::TextShowMnemonic, heading->shownText()).width() <=
                    heading->contentsRect().width());
            if (c.heading.startsWith("Fi&elds"))
                QVERIFY2(heading->shownText().startsWith("Fi&elds"), qPrintable(heading->shownText())); // the access key stays
            if (c.cut)
                QVERIFY(heading->shownText().endsWith(QChar(0x2026)));
            // Repeated until it matches, because a tooltip left from the previous case may take a
            // moment to go away; for Orders the expected text is empty.
            QTRY_COMPARE(tooltipOver(heading, heading->rect().center()), c.whole);
        }
        // A list entry too long for the list shows whole as a tooltip.
        QWidget* viewport = tables->viewport();
        QTRY_COMPARE(tooltipOver(viewport, tables->visualItemRect(tables->item(0)).center()),
                     QString::fromStdString(longQuery));
        QTRY_COMPARE(tooltipOver(viewport, tables->visualItemRect(tables->item(3)).center()), QString());
    }

    void databaseWithoutUserObjects()
    {
        Snapshot empty;
        empty.objects = {{"MSysObjects", 1, 0x80000002LL}};
        openSample(empty);
        QCOMPARE(list("Tables")->count(), 0);
        QCOMPARE(list("Fields")->count(), 0);
        QCOMPARE(list("Indexes")->count(), 0);
        // With no entry in the list there is no current object, and the heading falls back to its
        // form for tables, with an empty name between the quotes.
        QCOMPARE(label("TableName")->text(), QStringLiteral("Fi&elds in table '':"));
    }

    void firstSizeFollowsTheFont()
    {
        // A larger font, from a style sheet as much as from the desktop: the
        // window grows with it, so that its lists show as many lines.
        qApp->setStyleSheet(QStringLiteral("QWidget { font-size: 22pt; }"));
        // The style sheet applies to the whole application, so it is taken back on every way out,
        // or the windows of later tests would be built with the large font.
        const auto styleBack = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        // The window from init was made with the ordinary font. The first size is set when a
        // window is constructed, so a new one is needed to see the effect of the larger font.
        window_ = std::make_unique<MainWindow>();
        // The expected size grows in proportion to the height of a text line: 195 twips go with a
        // window of 5175 by 6165, so a line of 390 twips gives a scale of 2 and a window of 10350
        // by 12330. One pixel of difference is allowed for rounding on the way from twips to
        // pixels.
        const double scale = static_cast<double>(support::PixelsToTwips(window_->fontMetrics().height())) / 195;
        QVERIFY(scale > 2);
        QVERIFY(qAbs(window_->width() - support::TwipsToPixels(std::lround(5175 * scale))) <= 1);
        QVERIFY(qAbs(window_->height() - support::TwipsToPixels(std::lround(6165 * scale))) <= 1);
    }

    void layoutFollowsTheSize()
    {
        openSample();
        QTest::keyClick(list("Tables"), Qt::Key_Down);
        for (const QSize size : {QSize(500, 600), QSize(900, 700)}) {
            window_->resize(size);
            QTRY_COMPARE(window_->size(), size);
            QListWidget* tables = list("Tables");
            QListWidget* indexes = list("Indexes");
            QCOMPARE(indexes->geometry().bottom(), tables->geometry().bottom());
            // The SQL text takes the place of both lists and the label between them, so it has to
            // be as tall as the tables list beside it.
            QCOMPARE(sqlText()->height(), tables->height());
            QVERIFY(list("Fields")->geometry().bottom() < label("Indexeslabel")->geometry().top());
            QVERIFY(label("Copyright")->geometry().top() > tables->geometry().bottom());
            QVERIFY(label("Copyright")->geometry().bottom() <= window_->centralWidget()->height());
            QCOMPARE(tables->x(), support::TwipsToPixels(105));
            // The right margin equals the left one (a pixel of rounding aside).
            const int rightMargin = window_->centralWidget()->width() - list("Fields")->geometry().right() - 1;
            // QRect::right() is the last pixel inside the rectangle, left + width - 1, hence the
            // further 1 subtracted above. A list whose last pixel is 492 in an area 500 wide
            // leaves 500 - 492 - 1 = 7 pixels free.
            QVERIFY(qAbs(rightMargin - tables->x()) <= 1);
        }
        // Below the smallest size it snaps back.
        window_->resize(100, 100);
        // The limit holds for the outer frame, not for the area inside it. The width is waited
        // for, as the size may be put right only after the resize has been processed.
        QTRY_VERIFY(support::PixelsToTwips(window_->frameGeometry().width()) >= 4050);
        QVERIFY(support::PixelsToTwips(window_->frameGeometry().height()) >= 3660);
    }

    void tutorialFollowsTheProfile()
    {
        // No profile: the tutorial opens beside the window and records True.
        window_->Startup("");
        QDialog* tutorial = support::TutorialWindow();
        QVERIFY(tutorial);
        QVERIFY(tutorial->isVisible());
        QCOMPARE(tutorial->windowTitle(), QStringLiteral("Kelvara Wizard - Quick Tutorial"));
        QCOMPARE(tutorial->findChild<QLabel*>("Label6")->text(),
                 QStringLiteral("6. Add a function call to Create_Database(\"Filename.mdb\") "));
        QCOMPARE(tutorial->findChild<QPushButton*>("OK")->text(), QStringLiteral("Hide"));
        QVERIFY(settings::ReadBooleanSetting("Tutorial", "Show", false));
        // The setting is also looked for in the file's raw text, since its spelling counts there:
        // reading it back as a Boolean would not show whether True or some other word was stored.
        QFile ini(QString::fromStdString(settings::ProfilePath()));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("Show=True"));

        // F1 again, also with the tutorial minimised: the same window, shown
        // again, and no write.
        settings::WriteSetting("Tutorial", "Show", std::string("kept"));
        // The setting now holds "kept", which is neither of the values the tutorial records. If
        // showing it again wrote anything, the word would be gone, so finding it later proves that
        // nothing was written.
        tutorial->showMinimized();
        QTRY_VERIFY(tutorial->isMinimized());
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QTest::keyClick(window_.get(), Qt::Key_F1);
        QCOMPARE(support::TutorialWindow(), tutorial);
        QTRY_VERIFY(!tutorial->isMinimized());
        QVERIFY(tutorial->isVisible());
        QCOMPARE(settings::ReadTextSetting("Tutorial", "Show", ""), std::string("kept"));

        // Hide records False and unloads; the next start has no tutorial.
        QPointer<QDialog> gone = tutorial;
        // After this click the plain pointer tutorial must not be used any more, as the dialog is
        // about to be destroyed. The QPointer beside it turns null at that moment and is the one
        // that is watched.
        tutorial->findChild<QPushButton*>("OK")->click();
        QTRY_VERIFY(gone.isNull());
        QVERIFY(!settings::ReadBooleanSetting("Tutorial", "Show", true));
        // A new window stands for the next start of the program. The False just recorded is in the
        // same profile, so Startup must leave the tutorial closed.
        window_ = std::make_unique<MainWindow>();
        window_->Startup("");
        QVERIFY(!support::TutorialWindow());

        // F1 opens it and records True again; closing its frame writes nothing.
        action("mHelpTutorial")->trigger();
        QVERIFY(support::TutorialWindow());
        QVERIFY(settings::ReadBooleanSetting("Tutorial", "Show", false));
        gone = support::TutorialWindow();
        // Closing by the frame differs from Hide: the window goes, but the setting keeps the True
        // recorded when it was opened, so the tutorial would come again at the next start.
        gone->close();
        QTRY_VERIFY(gone.isNull());
        QVERIFY(settings::ReadBooleanSetting("Tutorial", "Show", false));

        // Esc acts as Hide.
        action("mHelpTutorial")->trigger();
        gone = support::TutorialWindow();
        QTest::keyClick(gone.data(), Qt::Key_Escape);
        QTRY_VERIFY(gone.isNull());
        QVERIFY(!settings::ReadBooleanSetting("Tutorial", "Show", true));
    }

    void tutorialStandsBesideTheWindow()
    {
        settings::WriteSetting("Tutorial", "Show", false);
        window_->Startup("");
        const QRect screen = window_->screen()->availableGeometry();
        window_->move(screen.x(), screen.y() + 20);
        QTest::qWait(10);
        action("mHelpTutorial")->trigger();
        QPointer<QDialog> tutorial = support::TutorialWindow();
        QVERIFY(tutorial);
        QRect main = window_->frameGeometry();
        // A condition for the checks that follow: the main window was moved to the left edge to
        // leave room, and if the screen were too narrow for both windows the tutorial would be
        // placed by the other rule, tested further down.
        QVERIFY(main.right() + tutorial->frameGeometry().width() < screen.right()); // room beside it
        QCOMPARE(tutorial->frameGeometry().x(), main.x() + main.width());
        QCOMPARE(tutorial->frameGeometry().y(), main.y() + support::TwipsToPixels(300));
        // The main window centred again once it has its frame: the tutorial
        // follows it, and nothing is written.
        settings::WriteSetting("Tutorial", "Show", std::string("kept"));
        window_->move(screen.x(), screen.y() + 60);
        QTest::qWait(10);
        // Places the open tutorial again from the main window's present frame. The rectangle main
        // is a copy taken earlier and doesn't follow the move, so it is read anew before the
        // comparison.
        support::PlaceTutorialBeside(window_.get());
        main = window_->frameGeometry();
        QCOMPARE(tutorial->frameGeometry().topLeft(), QPoint(main.x() + main.width(), main.y() + support::TwipsToPixels(300)));
        QCOMPARE(settings::ReadTextSetting("Tutorial", "Show", ""), std::string("kept"));
        support::UnloadTutorial();

        // Near the right edge: the tutorial's right edge sits on the screen's.
        window_->move(screen.right() - main.width() / 2, screen.y() + 20);
        // Half of the main window now reaches past the right edge of the screen, so there is no
        // room beside it. With a right edge at 1919 and a window 400 wide, its left side is at
        // 1719 and the tutorial would start at 2119. It has to be pulled back inside the screen.
        QTest::qWait(10);
        action("mHelpTutorial")->trigger();
        tutorial = support::TutorialWindow();
        QVERIFY(tutorial);
        QVERIFY(qAbs(tutorial->frameGeometry().right() - screen.right()) <= 1);
        QVERIFY(tutorial->frameGeometry().x() >= screen.x());
    }

    void exitWithTheTutorialOpen()
    {
        window_->Startup(""); // no profile: the tutorial shows
        QPointer<QDialog> tutorial = support::TutorialWindow();
        QVERIFY(tutorial);
        openSample();
        action("mFileExit")->trigger();
        // Checked without waiting: by the time Exit returns, the tutorial has been destroyed and
        // not merely scheduled for it.
        QVERIFY(tutorial.isNull());
        QVERIFY(!window_->isVisible());
        QVERIFY(!window_->databaseOpen());
    }

    void aboutBoxWithBusyPointer()
    {
        window_->move(200, 150);
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QString version, name;
        Qt::CursorShape pointer = Qt::ArrowCursor;
        // These start with values that the checks below reject: framed, an arrow pointer and an
        // offset of -1. If the box never came up, the test would fail instead of passing on
        // defaults.
        bool framed = true;
        int centreOffset = -1;
        onNextModal([&](QWidget* modal) {
            version = modal->findChild<QLabel*>("VersionName")->text();
            name = modal->findChild<QLabel*>("Label1")->text();
            framed = !(modal->windowFlags() & Qt::FramelessWindowHint);
            pointer = window_->cursor().shape();
            // The distance between the two centres, horizontal and vertical parts added. Up to 2
            // is accepted, one pixel of rounding in each direction.
            centreOffset = (modal->frameGeometry().center() - window_->frameGeometry().center()).manhattanLength();
            modal->findChild<QPushButton*>("OK")->click();
        });
        action("mHelpAbout")->trigger();
        QCOMPARE(name, QStringLiteral("Kelvara Wizard 1.1"));
        QCOMPARE(version, QStringLiteral("Version: 1.1.03"));
        QVERIFY(!framed);
        QVERIFY(centreOffset >= 0 && centreOffset <= 2); // centred over the main window
        // Here the hourglass is expected behind the open box, unlike the box for a failed open,
        // which must show the arrow. Once the About box is closed, the arrow has to be back.
        QCOMPARE(pointer, Qt::WaitCursor);
        QCOMPARE(window_->cursor().shape(), Qt::ArrowCursor);
    }
};

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
