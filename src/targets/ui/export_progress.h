// The progress dialog of an export: the move runs on a thread of its own
// (the rows are read by the reader process and written by the target there)
// while the dialog shows the table, its rows done of its row count and the
// rate, and offers Cancel. Cancel (or closing the dialog) stops the move
// between two chunks of rows; the target then rolls back what it can and
// removes an unfinished SQLite file.
#pragma once

#include "selection/selection.h"
#include "schema/snapshot.h"
#include "targets/move.h"
#include "targets/target.h"

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kelvara::targets {

// What one export moves, and where to.
struct ExportJob {
    std::string databasePath;
    schema::Snapshot snapshot;
    selection::SelectionState selection;
    std::unique_ptr<Target> target;
    QString title; // "Export to PostgreSQL"
};

class ExportProgressDialog : public QDialog {
    Q_OBJECT

public:
    // Starts the move at once.
    ExportProgressDialog(ExportJob& job, QWidget* parent);
    ~ExportProgressDialog() override;

    // After the dialog has closed: how the move went.
    const MoveSummary& summary() const { return summary_; }

    QLabel* tableLabel = nullptr;
    QLabel* rowsLabel = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* cancelButton = nullptr;

public slots:
    // Cancel, Esc and the close box: ask the move to stop; the dialog closes
    // when it has.
    void reject() override;

private:
    class Observer;

    void refresh();

    ExportJob& job_;
    MovePlan plan_;
    std::unique_ptr<Observer> observer_;
    std::thread worker_;
    QTimer* timer_ = nullptr;
    std::chrono::steady_clock::time_point started_;
    bool finishing_ = false; // the target adds what comes after the rows, in one go
    MoveSummary summary_;
};

// Runs the job with the progress dialog (modal) and gives its summary.
MoveSummary RunExport(ExportJob& job, QWidget* parent);

// The result box's text: tables, rows, time; every incomplete table, every
// constraint left out, every note; what a failure or a cancel means.
QString ExportResultText(const MoveSummary& summary);

// Shows the result box, titled with the product's name; below the summary it
// names the target (as the target text shows it, never with a password).
void ShowExportResult(QWidget* parent, const MoveSummary& summary, const QString& target);
// The box ShowExportResult shows, not yet shown: each line of it, the
// target's path among them, fits on one line.
std::unique_ptr<QMessageBox> MakeExportResultBox(QWidget* parent, const MoveSummary& summary, const QString& target);

} // namespace kelvara::targets
