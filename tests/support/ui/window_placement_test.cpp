// The placement operations on real windows (offscreen screen).
#include "support/ui/window_placement.h"

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace kelvara::support;

// The private slots are the tests, which Qt Test finds and runs by itself. Expected positions are
// derived from the screen's available area, so they don't depend on one screen size.
class WindowPlacementTest : public QObject {
    Q_OBJECT

    static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

private slots:
    void twipsAndPixels()
    {
        // An inch is 1440 twips, so it must come out as the screen's dots per inch.
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
        QCOMPARE(TwipsToPixels(1440), qRound(dpi));
        QCOMPARE(PixelsToTwips(qRound(dpi)), 1440L);
        QCOMPARE(TwipsToPixels(PixelsToTwips(345)), 345);
    }

    void centerOnScreenHasNoCorrection()
    {
        QWidget window;
        const QRect area = screenArea();
        window.resize(200, 100);
        CenterOnScreen(&window);
        QCOMPARE(window.frameGeometry().center(), area.center());
        // The window is 400 and 200 pixels larger than the area, so half of each excess hangs over
        // the left and top edges.
        window.resize(area.width() + 400, area.height() + 200);
        CenterOnScreen(&window);
        QCOMPARE(window.pos(), area.topLeft() - QPoint(200, 100));
    }

    void placeFormKeepsInsideTheScreen()
    {
        QWidget window;
        const QRect area = screenArea();
        PlaceForm(&window, -500, -500, PixelsToTwips(area.width() + 100), PixelsToTwips(area.height() + 100));
        QCOMPARE(window.frameGeometry(), area);
        window.resize(100, 80);
        // The left edge is asked for 30 pixels before the area's right edge, so a window 100 wide
        // would hang over by 70 and must move left; -1 keeps its size.
        PlaceForm(&window, PixelsToTwips(area.width() - 30), PixelsToTwips(10), -1, -1);
        QCOMPARE(window.frameGeometry().right(), area.right());
        QCOMPARE(window.size(), QSize(100, 80));
    }

    void centerOverFormStaysOnScreen()
    {
        QWidget owner;
        owner.resize(300, 200);
        // Plain centring would put the dialog at -250 + (300 - 200) / 2 = -200 from the screen's
        // left edge. Vertically it fits, at (200 - 100) / 2 = 50 below the owner's top.
        owner.move(screenArea().x() - 250, screenArea().y() + 100);
        QWidget dialog;
        dialog.resize(200, 100);
        CenterOverForm(&owner, &dialog);
        QCOMPARE(dialog.x(), screenArea().x()); // moved right until its left edge is at 0
        QCOMPARE(dialog.y(), owner.y() + 50);
    }

    void centerFormOverTheActiveWindow()
    {
        QWidget main;
        main.resize(400, 300);
        main.move(screenArea().topLeft() + QPoint(20, 30));
        main.show();
        main.activateWindow();
        // Activation arrives through the event loop, so without this wait there might be no active
        // window to centre over.
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QDialog dialog(&main);
        dialog.resize(100, 60);
        CenterForm(&dialog);
        // manhattanLength adds the offsets of both axes, so 2 allows one pixel on each.
        QVERIFY((dialog.frameGeometry().center() - main.frameGeometry().center()).manhattanLength() <= 2);
    }

    void limitFormSizeInTheNormalStateOnly()
    {
        QWidget window;
        window.resize(100, 100);
        LimitFormSize(&window, 4050, 0, 3660, 0);
        QCOMPARE(window.size(), QSize(TwipsToPixels(4050), TwipsToPixels(3660)));
        window.resize(900, 50);
        LimitFormSize(&window, 0, 6000, 0, -1); // maximum width, no height limits
        QCOMPARE(window.size(), QSize(TwipsToPixels(6000), 50));

        window.setWindowState(Qt::WindowMaximized);
        window.show();
        // The state change can arrive late, and the size noted next must be the maximised one.
        QTRY_VERIFY(window.isMaximized());
        const QSize maximised = window.size();
        // These maxima are far below the maximised size, so applying them would show.
        LimitFormSize(&window, 0, 1000, 0, 1000);
        QCOMPARE(window.size(), maximised);
    }

    void busyPointerOverTheActiveWindowOnly()
    {
        QWidget main;
        auto* text = new QPlainTextEdit(&main); // a pointer of its own
        // Noted before the guard exists, to compare with after it ends.
        const Qt::CursorShape textPointer = text->viewport()->cursor().shape();
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        {
            // Without an argument the guard takes the window active now, so main must be active
            // first.
            BusyPointer busy;
            QCOMPARE(main.cursor().shape(), Qt::WaitCursor);
            QCOMPARE(text->viewport()->cursor().shape(), Qt::WaitCursor);
            QDialog dialog(&main);
            dialog.show();
            // A dialog is a window of its own and doesn't inherit the pointer of its parent.
            QCOMPARE(dialog.cursor().shape(), Qt::ArrowCursor);
            // Another window active by now: the pointer still comes back.
            dialog.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
        }
        QCOMPARE(main.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(text->viewport()->cursor().shape(), textPointer);
    }

    void busyPointerReleasedEarly()
    {
        QWidget main;
        main.setCursor(Qt::CrossCursor);
        {
            // Given the window, the guard works on one that is neither shown nor active.
            BusyPointer busy(&main);
            QCOMPARE(main.cursor().shape(), Qt::WaitCursor);
            busy.release();
            QCOMPARE(main.cursor().shape(), Qt::CrossCursor);
            // Set after the release, so a second restore by the guard's destructor would show as
            // the cross coming back.
            main.setCursor(Qt::PointingHandCursor);
        }
        QCOMPARE(main.cursor().shape(), Qt::PointingHandCursor); // the guard's end changed nothing
    }
};

// Creates the application object that widgets need before the first is built. The include below
// brings in the meta-object code, needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
