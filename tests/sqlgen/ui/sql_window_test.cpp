// The SQL window: text, caption, Copy, Close, placement and errors.
#include "common/jet_builder.h"
#include "common/testdata.h"
#include "selection/selection.h"
#include "schema/schema_reader.h"
#include "sqlgen/sql_dialect.h"
#include "sqlgen/ui/sql_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kelvara;

namespace {

// Drives the SQL window from outside, through real clicks and keys, and checks what it shows, what
// lands on the clipboard and where it stands. A test opens the window with GenerateSqlScript or
// ShowSqlWindow. The helpers then look the window, its text box and its buttons up afresh by
// object name on each call, so a closed window shows up as a null pointer. The window and the
// clipboard outlive a single test, which is why cleanup() unloads the window and tests put a known
// text on the clipboard where a stale one could mislead.
QDialog* sqlWindow()
{
    // A hidden window may still be among the top-level widgets, so only a visible one counts as
    // open.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "MemoForm" && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    return nullptr;
}

// Null when no window is open; tests check sqlWindow() before they go through this pointer.
QPlainTextEdit* memo() { return sqlWindow() ? sqlWindow()->findChild<QPlainTextEdit*>("Memo") : nullptr; }
QPushButton* button(const char* name) { return sqlWindow() ? sqlWindow()->findChild<QPushButton*>(name) : nullptr; }

// Positions count characters of the displayed text, where a line break is one character whatever
// bytes it came from. Equal positions leave nothing selected.
void select(QPlainTextEdit* box, int from, int to)
{
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the selection takes effect only once it is set back.
    box->setTextCursor(cursor);
}

// Whether the window's outer rectangle ends on the screen's right and bottom
// edges (within the rounding of twips).
bool atBottomRight(const QWidget* window)
{
    // The available area leaves out task bars and the like, and the frame includes the title bar,
    // so the two edges compare like with like.
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    return std::abs(frame.right() - area.right()) <= 1 && std::abs(frame.bottom() - area.bottom()) <= 1;
}

// Throws when the file can't be read; callers turn that into QFAIL.
selection::SelectionState everythingSelected(const std::string& path)
{
    return selection::selectionFromSnapshot(schema::readSnapshot(path));
}

// Closes the next modal message box and remembers its title and text.
struct MessageBoxCatcher {
    QString title, text;
    // Call this before the code that opens the box, since that call blocks until the box is
    // closed. The timer fires once, in the next event loop to run, which is the box's own. If no
    // message box is active by then, title and text stay empty. The catcher must outlive the
    // timer, which holds a pointer to it.
    void arm()
    {
        QTimer::singleShot(0, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                box->accept();
            }
        });
    }
};

} // namespace

class SqlWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot after each test function, also when a check failed halfway or the
    // test has closed the window itself.
    void cleanup() { sqlgen::UnloadSqlWindow(); }

    void noDatabaseShowsAnEmptyTextWithTheCaption()
    {
        QGuiApplication::clipboard()->setText("old");
        sqlgen::GenerateSqlScript(nullptr, 1, {}, "");
        QVERIFY(sqlWindow());
        QCOMPARE(sqlWindow()->windowTitle(), QString("SQL Create Table Statements"));
        QCOMPARE(memo()->toPlainText(), QString());
        QVERIFY(memo()->isReadOnly());
        QCOMPARE(button("Copy")->text(), QString("&Copy"));
        QCOMPARE(button("Close")->text(), QString("Close"));
        QVERIFY(button("Copy")->isDefault());

        // A fixed-size tool window: the text box with a vertical scroll bar
        // and wrapped lines, the buttons in a column at its right, Copy on top.
        QDialog* window = sqlWindow();
        QCOMPARE(window->windowType(), Qt::Tool);
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(memo()->geometry().right() < button("Copy")->geometry().left());
        QVERIFY(button("Copy")->geometry().bottom() < button("Close")->geometry().top());
        QVERIFY(std::abs(button("Copy")->geometry().top() - memo()->geometry().top()) <= 2);

        QTest::mouseClick(button("Copy"), Qt::LeftButton);
        // The "old" from the start is gone: Copy with no text empties the clipboard instead of
        // leaving it alone.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    }

    void copyGivesTheSelectionOrAllWithCrLf()
    {
        const std::string text = "CREATE TABLE [T] (\r\n  [Ωmega] Long\r\n);\r\nlone\rcr\nlf\r\n\r\n";
        sqlgen::ShowSqlWindow(nullptr, text);
        // CR LF, a lone CR and a lone LF each show as one line break; the seven breaks make the
        // eight blocks checked next.
        QCOMPARE(memo()->toPlainText(), QString::fromUtf8("CREATE TABLE [T] (\n  [Ωmega] Long\n);\nlone\ncr\nlf\n\n"));
        QCOMPARE(memo()->document()->blockCount(), 8);

        QTest::mouseClick(button("Copy"), Qt::LeftButton);
        // The original bytes come back, so the window has to remember which kind each break was.
        QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), text);

        struct Case {
            int from, to;
            std::string copied;
        };
        // Positions in the displayed text. The first line has 18 characters, so 18 to 19 is just
        // its break, copied as two bytes. "lone" starts at 37, so 40 to 44 takes its "e", the lone
        // CR at 41 and "cr". The whole text is 49 long.
        const std::vector<Case> cases = {
            {13, 28, "[T] (\r\n  [Ωmega]"},
            {18, 19, "\r\n"},
            {40, 44, "e\rcr"},
            {42, 45, "cr\n"},
            {0, 49, text},
        };
        for (const auto& c : cases) {
            select(memo(), c.from, c.to);
            QTest::mouseClick(button("Copy"), Qt::LeftButton);
            QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), c.copied);
            // The text box's own copy gives the same bytes.
            QGuiApplication::clipboard()->clear();
            // The clipboard was cleared just before, so the button's result can't pass for this
            // one.
            memo()->copy();
            QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), c.copied);
        }

        // A stored query text may end in a NUL character; it is kept too.
        const std::string withNul("AS SELECT 1\0\r\n\r\n", 17);
        // The explicit length keeps the NUL after the "1", where a plain literal would stop. Its
        // 17 bytes also take in the literal's own terminator, so the text ends in a NUL as well.
        sqlgen::ShowSqlWindow(nullptr, withNul);
        // Position 10 is the "1", 11 the NUL and 12 the line break: three characters, four bytes
        // copied.
        select(memo(), 10, 13);
        QTest::mouseClick(button("Copy"), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), std::string("1\0\r\n", 4));
        // Drops the selection, so Copy takes the whole text again.
        select(memo(), 0, 0);
        QTest::mouseClick(button("Copy"), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), withNul);
    }

    void enterCopiesAndEscapeCloses()
    {
        sqlgen::ShowSqlWindow(nullptr, "a\r\nb");
        QGuiApplication::clipboard()->setText("old");
        memo()->setFocus();
        // The focus is in the text box, so Return has to get from there to the default button.
        QTest::keyClick(memo(), Qt::Key_Return);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("a\r\nb"));
        QTest::keyClick(memo(), Qt::Key_Escape);
        QVERIFY(!sqlWindow());
    }

    void tabOrderAndAccessKey()
    {
        sqlgen::ShowSqlWindow(nullptr, "x\r\ny");
        QDialog* window = sqlWindow();
        // Access keys work only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(window->focusWidget(), memo());
        // Starting from the text box, three Tabs go once round and end where they began.
        const std::vector<QWidget*> order = {button("Copy"), button("Close"), memo()};
        for (QWidget* next : order) {
            QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
            QCOMPARE(window->focusWidget(), next);
        }
        QGuiApplication::clipboard()->setText("old");
        // The access key presses the button as a short animation.
        QTest::keyClick(window, Qt::Key_C, Qt::AltModifier);
        // Runs the event loop until the text arrives; a plain comparison would still see "old".
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("x\r\ny"));
        QVERIFY(sqlWindow());

        // Enter presses the button that has the focus, Copy elsewhere.
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        // Two Tabs reach Close only from the text box, so the access key has left the focus there.
        QCOMPARE(window->focusWidget(), button("Close"));
        QTest::keyClick(button("Close"), Qt::Key_Return);
        QVERIFY(!sqlWindow());
    }

    void generatedTextAndSecondRunReplacesIt()
    {
        const kelvara::testing::TempFolder parts;
        const std::string path = kelvara::testing::writePartsDatabase(parts);
        selection::SelectionState selection;
        try {
            selection = everythingSelected(path);
        } catch (const std::exception& error) {
            QFAIL(error.what());
        }
        sqlgen::GenerateSqlScript(nullptr, 1, selection, path);
        QVERIFY(sqlWindow());
        // The box shows LF breaks here, while the copied text below has CR LF.
        QVERIFY(memo()->toPlainText().startsWith("CREATE TABLE [Parts] (\n  [PartID] Counter, \n"));
        QTest::mouseClick(button("Copy"), Qt::LeftButton);
        const QString access = QGuiApplication::clipboard()->text();
        QVERIFY(access.endsWith("CREATE INDEX [Name] ON [Parts] ([Name] Asc) WITH IGNORE NULL;\r\n\r\n"));

        QDialog* first = sqlWindow();
        first->move(10, 20);
        // Read back rather than assumed, as the window system may not place the window exactly at
        // 10, 20.
        const QPoint moved = first->pos();
        sqlgen::GenerateSqlScript(nullptr, 2, selection, path);
        // The same window object is reused where the user left it; only its text changes.
        QCOMPARE(sqlWindow(), first);
        QCOMPARE(first->pos(), moved);
        QCOMPARE(sqlWindow()->windowTitle(), QString("SQL Create Table Statements"));
        QTest::mouseClick(button("Copy"), Qt::LeftButton);
        const QString sqlServer = QGuiApplication::clipboard()->text();
        QVERIFY(sqlServer.startsWith("CREATE TABLE \"Parts\" (\r\n"));
        QVERIFY(!sqlServer.contains("[Parts]"));
        // One statement only: the second script replaces the first and isn't added to it.
        QCOMPARE(sqlServer.count("CREATE TABLE"), 1);

        // An engine's script: LF line breaks, copied as they are.
        sqlgen::GenerateSqlScript(nullptr, static_cast<int>(sqlgen::SqlDialect::PostgreSQL), selection, path);
        QCOMPARE(sqlWindow(), first);
        QTest::mouseClick(button("Copy"), Qt::LeftButton);
        const QString postgres = QGuiApplication::clipboard()->text();
        QVERIFY(postgres.contains("\nCREATE TABLE \"Parts\" (\n  \"PartID\" integer GENERATED BY DEFAULT AS IDENTITY"));
        QVERIFY(!postgres.contains('\r'));
    }

    void closeUnloadsAndTheNextRunPlacesItAgain()
    {
        sqlgen::ShowSqlWindow(nullptr, "first");
        QVERIFY(atBottomRight(sqlWindow()));
        // Moved off the corner, so that the next window can be there only by being placed again.
        sqlWindow()->move(10, 20);
        QTest::mouseClick(button("Close"), Qt::LeftButton);
        QVERIFY(!sqlWindow());

        sqlgen::GenerateSqlScript(nullptr, 2, {}, "");
        QVERIFY(sqlWindow());
        QVERIFY(atBottomRight(sqlWindow()));
        QCOMPARE(memo()->toPlainText(), QString());

        // The title bar's close button unloads it as well.
        sqlWindow()->close();
        QVERIFY(!sqlWindow());
        sqlgen::ShowSqlWindow(nullptr, "again");
        QVERIFY(atBottomRight(sqlWindow()));
    }

    void unreadableDatabaseIsReportedAndShowsNothing()
    {
        MessageBoxCatcher catcher;
        catcher.arm();
        // Unlike the empty path, which gives an empty window, a path that can't be read gives a
        // message and no window.
        sqlgen::GenerateSqlScript(nullptr, 1, {}, "/nonexistent/folder/missing.mdb");
        QCOMPARE(catcher.title, QString("Kelvara Wizard"));
        QVERIFY(!catcher.text.isEmpty());
        QVERIFY(!sqlWindow());
    }

    void unreadableTableStandsAsCommentAndIsReported()
    {
        // A database away from linkee.mdb, which its table Linked Parts
        // links to.
        QTemporaryDir folder;
        const QString copy = folder.filePath("linker.mdb");
        // Only the linking file is written to the folder, so the link's target can't be found.
        kelvara::testing::writeJetFile(copy.toStdString(), kelvara::testing::linkerDatabase());
        selection::SelectionState selection;
        try {
            // Reading the schema gets by without the linked file; the failure comes only when the
            // script is generated.
            selection = everythingSelected(copy.toStdString());
        } catch (const std::exception& error) {
            QFAIL(error.what());
        }

        MessageBoxCatcher catcher;
        catcher.arm();
        sqlgen::GenerateSqlScript(nullptr, 1, selection, copy.toStdString());
        // One failed table doesn't stop the run: the box is reported and the window still opens
        // with the other tables.
        QVERIFY(sqlWindow());
        QCOMPARE(catcher.title, QString("Kelvara Wizard"));
        QCOMPARE(catcher.text, QString("Could not find file 'linkee.mdb'."));
        const QString text = memo()->toPlainText();
        // The comment stands in the failed table's place, and the next table follows after a blank
        // line.
        QVERIFY(text.contains("\n-- Table [Linked Parts] could not be read: Could not find file 'linkee.mdb'.\n\n"
                              "CREATE TABLE [Order Details] (\n"));
    }
};

QTEST_MAIN(SqlWindowTest)
#include "sql_window_test.moc"
