// The windows that stand beside, over or in a corner of the main window, on a
// screen whose usable area doesn't start at 0, 0 (a dock at the left, a bar
// at the top) and on the second of two screens.
#include "mainwindow/ui/mainwindow.h"
#include "own_profile.h"
#include "settings/profile.h"
#include "sqlgen/ui/sql_window.h"
#include "support/ui/help_windows.h"
#include "support/ui/window_placement.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using kelvara::mainwindow::MainWindow;
namespace settings = kelvara::settings;
namespace support = kelvara::support;

// Checks where the tutorial, the SQL window and the About box appear relative to the main window
// and its screen. Each test row gets a new profile and main window from init(), puts the main
// window at a known spot with showMainAt(), opens the other window, and compares frame geometry in
// desktop coordinates. The expected positions rest on the two-screen layout that main() selects
// and initTestCase() confirms.
class ScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<kelvara::testing::OwnProfile> profile_;
    std::unique_ptr<MainWindow> window_;

    // The main window shown with its frame's top left corner at `spot`.
    void showMainAt(QPoint spot)
    {
        // The window is shown before it is moved, so that its frame exists when the position is
        // compared. move() places the frame's corner, and the comparison is retried because the
        // move may take effect later.
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        window_->move(spot);
        QTRY_COMPARE(window_->frameGeometry().topLeft(), spot);
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

    // Returns null when no visible window has that name, so a hidden one is not mistaken for the
    // one just opened.
    QDialog* sqlWindow() const
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "MemoForm" && widget->isVisible())
                return qobject_cast<QDialog*>(widget);
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // The first usable area spans x 64 to 1279 and the second starts at 1280, so the two
        // touch. If a check here fails, Qt Test runs none of the tests.
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(screens[0]->availableGeometry(), QRect(64, 32, 1216, 768));
        QCOMPARE(screens[1]->availableGeometry(), QRect(1280, 0, 1024, 768));
    }

    void init()
    {
        profile_ = std::make_unique<kelvara::testing::OwnProfile>();
        window_ = std::make_unique<MainWindow>();
    }

    void cleanup()
    {
        // This also runs after a failed test. The secondary windows go before the main window, and
        // the profile goes last, so that the temporary profile is still in force while the windows
        // are destroyed.
        support::UnloadTutorial();
        kelvara::sqlgen::UnloadSqlWindow();
        window_.reset();
        profile_.reset();
    }

    void tutorialStandsBesideTheMainWindow_data()
    {
        QTest::addColumn<int>("screen");
        QTest::newRow("usable area from 64, 32") << 0;
        QTest::newRow("second screen") << 1;
    }

    void tutorialStandsBesideTheMainWindow()
    {
        QFETCH(int, screen);
        QScreen* target = QGuiApplication::screens()[screen];
        // Gives 104, 62 on the first screen and 1320, 30 on the second.
        showMainAt(target->availableGeometry().topLeft() + QPoint(40, 30));
        window_->findChild<QAction*>("mHelpTutorial")->trigger();
        QDialog* tutorial = support::TutorialWindow();
        QVERIFY(tutorial);
        const QRect main = window_->frameGeometry();
        QCOMPARE(tutorial->screen(), target);
        // x + width is the first column to the right of the frame; QRect::right() would be one
        // less.
        QCOMPARE(tutorial->frameGeometry().topLeft(),
                 QPoint(main.x() + main.width(), main.y() + support::TwipsToPixels(300)));
    }

    void tutorialKeepsToTheMainWindowsScreenAtItsRightEdge()
    {
        // The first screen's right edge touches the second screen: the
        // tutorial is pulled back onto the first, over the main window.
        const QRect area = QGuiApplication::screens()[0]->availableGeometry();
        // Shown here already because the frame's width is needed to work out the spot passed to
        // showMainAt().
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // With area.right() at 1279, a frame 400 wide would start at 859 and leave only about 20
        // pixels beside it, too few for the tutorial.
        showMainAt(QPoint(area.right() - window_->frameGeometry().width() - 20, area.y() + 10));
        window_->findChild<QAction*>("mHelpTutorial")->trigger();
        QDialog* tutorial = support::TutorialWindow();
        QVERIFY(tutorial);
        QCOMPARE(tutorial->screen(), QGuiApplication::screens()[0]);
        QVERIFY(qAbs(tutorial->frameGeometry().right() - area.right()) <= 1);
        // Only the horizontal position gives way; the drop below the main window's top stays as in
        // the test above.
        QCOMPARE(tutorial->frameGeometry().y(), window_->frameGeometry().y() + support::TwipsToPixels(300));
    }

    // Qt Test pairs a _data slot with its test by name, so the shared rows need this forwarder.
    void sqlWindowInTheBottomRightCornerOfTheMainWindowsScreen_data() { tutorialStandsBesideTheMainWindow_data(); }

    void sqlWindowInTheBottomRightCornerOfTheMainWindowsScreen()
    {
        QFETCH(int, screen);
        QScreen* target = QGuiApplication::screens()[screen];
        showMainAt(target->availableGeometry().topLeft() + QPoint(40, 30));
        kelvara::sqlgen::ShowSqlWindow(window_.get(), "text");
        QDialog* form = sqlWindow();
        QVERIFY(form);
        const QRect area = target->availableGeometry();
        // The corner is that of the usable area: 1279, 799 on the first screen and 2303, 767 on
        // the second, give or take a pixel.
        QVERIFY(qAbs(form->frameGeometry().right() - area.right()) <= 1);
        QVERIFY(qAbs(form->frameGeometry().bottom() - area.bottom()) <= 1);
    }

    void aboutBoxCentredOverTheMainWindow_data() { tutorialStandsBesideTheMainWindow_data(); }

    void aboutBoxCentredOverTheMainWindow()
    {
        QFETCH(int, screen);
        QScreen* target = QGuiApplication::screens()[screen];
        showMainAt(target->availableGeometry().topLeft() + QPoint(200, 150));
        // Stays at -1 if no modal box comes up, which the final check rejects, since a real
        // distance can't be negative.
        int offset = -1;
        // Queued before the trigger because the box holds up trigger() until it closes. The timer
        // fires in the box's event loop, measures, and clicks OK to let the test go on.
        QTimer::singleShot(0, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                offset = (box->frameGeometry().center() - window_->frameGeometry().center()).manhattanLength();
                box->findChild<QPushButton*>("OK")->click();
            }
        });
        window_->findChild<QAction*>("mHelpAbout")->trigger();
        // The distance is the horizontal plus the vertical offset, so one pixel of rounding each
        // way still passes and three in all fails.
        QVERIFY(offset >= 0 && offset <= 2);
    }
};

int main(int argc, char** argv)
{
    // KW_TWO_SCREENS_FILE has to be a string literal, as it is joined to the text before it at
    // compile time. The platform must be set before QApplication is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KW_TWO_SCREENS_FILE);
    QApplication application(argc, argv);
    ScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "screens_test.moc"
