// The windows drawn at 150 % (QT_SCALE_FACTOR=1.5): every frame line of the
// main window's lists and of the SQL window's text box shows.
#include "mainwindow/ui/mainwindow.h"
#include "own_profile.h"
#include "settings/profile.h"
#include "sqlgen/ui/sql_window.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <cmath>

using kelvara::mainwindow::MainWindow;
using kelvara::schema::Snapshot;

namespace {

// The schema that the list test hands to its window: one table with three fields and one index, so
// the Tables, Fields and Indexes lists each have something to show.
Snapshot sample()
{
    Snapshot s;
    s.objects = {{"Customers", 1, 0}};
    kelvara::schema::TableDef table;
    table.name = "Customers";
    for (const char* name : {"ID", "Name", "City"}) {
        kelvara::schema::Field field;
        field.name = name;
        field.type = kelvara::schema::dbLong;
        table.fields.push_back(field);
    }
    kelvara::schema::Index index;
    index.name = "PrimaryKey";
    index.fields = "+ID";
    table.indexes.push_back(index);
    s.tables = {table};
    return s;
}

} // namespace

// Every edge of a framed control shows a frame line, darker than the window,
// on the device pixels its outermost logical pixels cover.
void verifyFramesShow(const QWidget* control)
{
    // A failed check returns from this function only. The caller goes on, so a bad list doesn't
    // keep the next ones from being checked, and a null from findChild ends here.
    QVERIFY(control && control->isVisible());
    const QWidget* window = control->window();
    const double ratio = window->devicePixelRatioF();
    // The grabbed image is indexed in device pixels, while widget geometry is in logical ones.
    // Positions are therefore multiplied by the ratio before a pixel is read.
    const QImage image = window->screen()->grabWindow(window->winId()).toImage();
    const QRgb background = window->palette().color(QPalette::Window).rgb();
    const QRect rect(control->mapTo(window, QPoint(0, 0)), control->size());
    const int midX = static_cast<int>(rect.center().x() * ratio);
    const int midY = static_cast<int>(rect.center().y() * ratio);
    // QRect's right() and bottom() are the last column and row inside the control, not the ones
    // after it, so all four values name a pixel the frame should cover.
    const struct {
        const char* edge;
        int pixel;
        bool column;
    } edges[] = {{"left", rect.left(), true},
                 {"right", rect.right(), true},
                 {"top", rect.top(), false},
                 {"bottom", rect.bottom(), false}};
    for (const auto& e : edges) {
        bool drawn = false;
        // At a ratio of 1.5, logical pixel 10 gives 15 up to but not including 17, and pixel 11
        // gives 16 up to 18. Rounding outwards takes in device pixels that are only partly
        // covered.
        const int from = static_cast<int>(std::floor(e.pixel * ratio));
        const int to = static_cast<int>(std::ceil((e.pixel + 1) * ratio));
        for (int d = from; d < to; ++d) {
            const QRgb pixel = e.column ? image.pixel(d, midY) : image.pixel(midX, d);
            // One dark device pixel in the span is enough. With a background grey of 240, a pixel
            // must be below 216 to count.
            drawn = drawn || qGray(pixel) < qGray(background) - 24;
        }
        QVERIFY2(drawn, qPrintable(QStringLiteral("%1: no %2 frame line").arg(control->objectName(), e.edge)));
    }
}

// One profile serves all the tests: it is made before the first window and lasts until the test
// object is destroyed, after the last one.
class ScaledTest : public QObject {
    Q_OBJECT

    std::unique_ptr<kelvara::testing::OwnProfile> profile_;

private slots:
    void initTestCase() { profile_ = std::make_unique<kelvara::testing::OwnProfile>(); }

    void listFramesShowOnEveryEdge_data()
    {
        // An invalid QSize() leaves the window at the size it gives itself. At 1.5, 451 x 527
        // becomes 676.5 x 790.5 device pixels, and 500 x 600 a whole 750 x 900.
        QTest::addColumn<QSize>("size");
        // Sizes that put the lists' edges between device pixels before they
        // were moved onto whole ones.
        QTest::newRow("design size") << QSize();
        QTest::newRow("odd size") << QSize(451, 527);
        QTest::newRow("even size") << QSize(500, 600);
    }

    void listFramesShowOnEveryEdge()
    {
        QFETCH(QSize, size);
        MainWindow window;
        // The source has to be in place before OpenDatabaseFile. It ignores the path and returns
        // the sample.
        window.setSchemaSource([](const std::string&) { return sample(); });
        if (size.isValid())
            window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.OpenDatabaseFile("/data/sample.mdb");
        QVERIFY(window.databaseOpen());
        QTest::qWait(20);
        // Proves that the scale factor took effect; at a ratio of 1 the frame checks would say
        // nothing about fractional edges.
        QCOMPARE(window.devicePixelRatioF(), 1.5);
        for (const char* name : {"Tables", "Fields", "Indexes"})
            verifyFramesShow(window.findChild<QListWidget*>(name));
    }

    void sqlWindowsTextBoxFrameShows()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        kelvara::sqlgen::ShowSqlWindow(&window, "CREATE TABLE [T] (\r\n  [A] Long\r\n);\r\n");
        QWidget* memo = nullptr;
        // The text box is reached through the visible top-level window named MemoForm, and memo
        // stays null if there is none.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "MemoForm" && top->isVisible())
                memo = top->findChild<QPlainTextEdit*>("Memo");
        QVERIFY(memo);
        QVERIFY(QTest::qWaitForWindowExposed(memo->window()));
        QTest::qWait(20);
        verifyFramesShow(memo);
        kelvara::sqlgen::UnloadSqlWindow();
    }
};

int main(int argc, char** argv)
{
    // Both variables must be set before QApplication is constructed, which is when Qt reads them.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication application(argc, argv);
    ScaledTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "scaled_test.moc"
