#include "support/product.h"
#include "mainwindow/window_arguments.h"
#include "mainwindow/ui/mainwindow.h"
#include "schema/schema_reader.h"
#include "support/ui/help_windows.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kelvara::app {

namespace {

// KELVARA_BENCH_OPEN=FILE: measures opening FILE in the window until its
// lists are painted against reading its schema alone, prints both and ends.
int benchmarkOpen(mainwindow::MainWindow& window, const std::string& path)
{
    window.setWindowTitle(QString::fromUtf8(mainwindow::kCaption));
    // The window's own read, watched for the hourglass over the window.
    bool busyEveryTime = true;
    window.setSchemaSource([&](const std::string& file) {
        busyEveryTime = busyEveryTime && window.cursor().shape() == Qt::WaitCursor;
        return schema::readSnapshot(file);
    });
    window.show();
    QApplication::processEvents();
    try {
        (void)schema::readSnapshot(path); // warm the file cache
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvara-wizard: %s\n", error.what());
        return 1;
    }
    const char* runsText = std::getenv("KELVARA_BENCH_RUNS");
    const int runs = std::max(1, runsText ? std::atoi(runsText) : 3);
    std::vector<double> reads, opens;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        (void)schema::readSnapshot(path);
        reads.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);

        window.CloseDatabaseFile();
        QApplication::processEvents();
        timer.restart();
        window.OpenDatabaseFile(path);
        window.repaint();
        QApplication::processEvents();
        opens.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (!window.databaseOpen())
            return 1;
    }
    std::sort(reads.begin(), reads.end());
    std::sort(opens.begin(), opens.end());
    std::printf("read_ms=%.1f open_ms=%.1f busy_pointer=%s\n", reads[reads.size() / 2], opens[opens.size() / 2],
                busyEveryTime ? "yes" : "no");
    return 0;
}

} // namespace

int runWindow(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvara-wizard"));
    QApplication::setApplicationVersion(QString::fromLatin1(kelvara::kDisplayVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("kelvara-wizard"));
    // Every window of the program, the main window included, shows it.
    QApplication::setWindowIcon(support::ProgramIcon());

    // Qt has taken its own options out of argc and argv by now. The rest are
    // used as the bytes they are, so that a file name that isn't UTF-8
    // reaches the reader unchanged.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string database = mainwindow::DatabaseFromArguments(arguments, [](const std::string& path) {
        std::error_code error;
        return std::filesystem::is_regular_file(path, error);
    });

    mainwindow::MainWindow window;
    if (const char* bench = std::getenv("KELVARA_BENCH_OPEN"); bench && *bench)
        return benchmarkOpen(window, bench);
    window.Startup(database);
    return QApplication::exec();
}

} // namespace kelvara::app

// The entry the program looks up after loading this module.
extern "C" __attribute__((visibility("default"))) int kelvara_run_gui(int argc, char** argv)
{
    return kelvara::app::runWindow(argc, argv);
}
