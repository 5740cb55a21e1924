// The main window drawn at 150 % (QT_SCALE_FACTOR=1.5): every frame line of
// its lists shows.
#include "mainwindow/ui/mainwindow.h"
#include "settings/profile.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using kelvara::mainwindow::MainWindow;
using kelvara::schema::Snapshot;

namespace {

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

class ScaledTest : public QObject {
    Q_OBJECT

    QTemporaryDir config_;

private slots:
    void initTestCase()
    {
        kelvara::settings::SetProfilePathForTesting(config_.filePath("KELVARA.INI").toStdString());
    }

    void listFramesShowOnEveryEdge_data()
    {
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
        window.setSchemaSource([](const std::string&) { return sample(); });
        if (size.isValid())
            window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.OpenDatabaseFile("/data/sample.mdb");
        QVERIFY(window.databaseOpen());
        QTest::qWait(20);
        const double ratio = window.devicePixelRatioF();
        QCOMPARE(ratio, 1.5);
        const QImage image = window.screen()->grabWindow(window.winId()).toImage();
        const QRgb background = window.palette().color(QPalette::Window).rgb();

        for (const char* name : {"Tables", "Fields", "Indexes"}) {
            const auto* list = window.findChild<QListWidget*>(name);
            QVERIFY(list && list->isVisible());
            const QRect rect(list->mapTo(&window, QPoint(0, 0)), list->size());
            // The device pixels that a logical pixel column or row covers.
            const auto band = [ratio](int pixel) {
                return std::pair<int, int>(static_cast<int>(std::floor(pixel * ratio)),
                                           static_cast<int>(std::ceil((pixel + 1) * ratio)));
            };
            const int midX = static_cast<int>(rect.center().x() * ratio);
            const int midY = static_cast<int>(rect.center().y() * ratio);
            const struct {
                const char* edge;
                int pixel;
                bool column;
            } edges[] = {{"left", rect.left(), true},
                         {"right", rect.right(), true},
                         {"top", rect.top(), false},
                         {"bottom", rect.bottom(), false}};
            for (const auto& e : edges) {
                const auto [from, to] = band(e.pixel);
                bool drawn = false;
                for (int d = from; d < to; ++d) {
                    const QRgb pixel = e.column ? image.pixel(d, midY) : image.pixel(midX, d);
                    drawn = drawn || qGray(pixel) < qGray(background) - 24;
                }
                QVERIFY2(drawn, qPrintable(QStringLiteral("%1: no %2 frame line").arg(name, e.edge)));
            }
        }
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication application(argc, argv);
    ScaledTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "scaled_test.moc"
