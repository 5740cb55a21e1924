/*
 * Runs a database move on a worker thread behind a modal progress dialog and puts its outcome into
 * words. The constructor plans the move and starts the thread; the Observer takes the move's
 * callbacks there, and a timer copies its state into the labels and the bar on the GUI thread.
 * Cancelling only raises a flag the move asks for, so the dialog stays up until the worker has
 * stored its summary and reported itself finished. refresh() then joins the thread and closes the
 * dialog, after which RunExport reads the summary for the result box.
 */
#include "targets/ui/export_progress.h"

#include "support/product.h"
#include "support/ui/window_placement.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kelvara::targets {

// Hears the move on its thread; the dialog reads it on the GUI thread.
class ExportProgressDialog::Observer final : public MoveObserver {
public:
    // Copied out as a whole under the lock, so the numbers of one refresh belong together.
    struct State {
        std::string table;
        std::size_t tableNumber = 0;
        std::int64_t rowsDone = 0;
        std::int64_t rowCount = 0;
        std::int64_t rowsBefore = 0; // of the tables before this one
        std::size_t tablesEnded = 0;
    };

    void tableStarted(const std::string& table, std::int64_t storedRowCount) override
    {
        const std::lock_guard lock(mutex_);
        // The previous table's rows must be added before rowsDone is cleared. After a table of 100
        // rows the next starts with rowsBefore 100 and rowsDone 0; 20 rows later the sum is 120.
        // For the first table this adds 0.
        state_.rowsBefore += state_.rowsDone;
        state_.table = table;
        ++state_.tableNumber;
        state_.rowsDone = 0;
        state_.rowCount = storedRowCount;
    }
    void tableEnded(const std::string&, const schema::TableReadResult&) override
    {
        const std::lock_guard lock(mutex_);
        ++state_.tablesEnded;
    }
    void rowsMoved(const std::string&, std::int64_t rowsDone, std::int64_t) override
    {
        const std::lock_guard lock(mutex_);
        // The move reports a running count for the table, so it is assigned and not added.
        state_.rowsDone = rowsDone;
    }
    // Asked by the move and set from the GUI thread; the flag is atomic, so it needs no mutex.
    // Nothing sets it back to false.
    bool cancelRequested() override { return cancel.load(); }

    State state() const
    {
        const std::lock_guard lock(mutex_);
        return state_;
    }

    std::atomic<bool> cancel{false};
    // Set only after the summary is stored, so whoever sees true may join the thread without a
    // long wait.
    std::atomic<bool> finished{false};

private:
    mutable std::mutex mutex_;
    State state_;
};

// The job is kept by reference and its target is used by the worker, so the job must outlive the
// dialog and have a target.
ExportProgressDialog::ExportProgressDialog(ExportJob& job, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      job_(job), observer_(std::make_unique<Observer>())
{
    setObjectName(QStringLiteral("ExportProgress"));
    setWindowTitle(job.title);
    setModal(true);

    // The dialog keeps its size: a long table name is cut to the label's
    // width rather than widening the dialog from table to table.
    auto* top = new QVBoxLayout(this);
    top->setSizeConstraint(QLayout::SetFixedSize);
    tableLabel = new QLabel(QStringLiteral("Starting..."), this);
    tableLabel->setObjectName(QStringLiteral("TableLabel"));
    tableLabel->setTextFormat(Qt::PlainText);
    // Room for 60 letters "x", but at least 380 pixels: at 7 pixels a letter the label is 420
    // wide, at 6 it is 380.
    tableLabel->setFixedWidth(std::max(380, tableLabel->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 60));
    rowsLabel = new QLabel(this);
    rowsLabel->setObjectName(QStringLiteral("RowsLabel"));
    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("Progress"));
    // A range of 0 to 0 makes the bar a busy indicator, as there is no row count before the first
    // table starts.
    bar->setRange(0, 0);
    top->addWidget(tableLabel);
    top->addWidget(rowsLabel);
    top->addWidget(bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("Cancel"));
    // Not the default button: the Enter that chose the file, pressed twice
    // or held, must not cancel the export it started. Esc cancels.
    cancelButton->setAutoDefault(false);
    buttons->addWidget(cancelButton);
    top->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &ExportProgressDialog::reject);

    adjustSize();
    if (parent)
        support::CenterOverForm(parent->window(), this);
    else
        support::CenterForm(this);

    // The plan must be complete before the thread starts: from then on the worker and refresh()
    // both read it without a lock, and nothing here changes it again.
    plan_ = planMove(job_.snapshot, job_.selection);
    started_ = std::chrono::steady_clock::now();
    worker_ = std::thread([this] {
        // The summary is written before the flag is raised; the other way round refresh() could
        // act on a move whose summary isn't there yet.
        summary_ = moveDatabase(job_.databasePath, plan_, *job_.target, observer_.get());
        observer_->finished.store(true);
    });
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &ExportProgressDialog::refresh);
    timer_->start();
}

// Destroying a joinable std::thread ends the program, and the worker still uses the plan, the
// summary and the observer. So a dialog that goes before the move is done asks it to stop and
// waits. After a normal end refresh() has already joined.
ExportProgressDialog::~ExportProgressDialog()
{
    observer_->cancel.store(true);
    if (worker_.joinable())
        worker_.join();
}

void ExportProgressDialog::refresh()
{
    if (observer_->finished.load()) {
        timer_->stop();
        worker_.join();
        // Every ending closes with Accepted, a cancelled or failed move too; the summary tells
        // them apart.
        QDialog::accept();
        return;
    }
    const Observer::State state = observer_->state();
    // No table has started yet, so the label keeps "Starting...". A plan without tables also stops
    // here until the move finishes.
    if (state.table.empty())
        return;
    const QLocale locale;
    const std::size_t tables = plan_.tables.size();
    if (state.tablesEnded == tables) {
        // The rows are in; the target makes what comes after them.
        tableLabel->setText(QStringLiteral("Adding the indexes, constraints and views..."));
        tableLabel->setToolTip(QString());
        // The target finishes in one go now; a Cancel could no longer stop it.
        finishing_ = true;
        cancelButton->setEnabled(false);
        // No further table starts, so the last table's rows are still in rowsDone and must be
        // added to those before it.
        rowsLabel->setText(QStringLiteral("%1 rows moved").arg(locale.toString(static_cast<qlonglong>(state.rowsBefore + state.rowsDone))));
        bar->setRange(0, 0);
        return;
    }
    const QString name = QString::fromStdString(state.table);
    const QString counts = QStringLiteral(" (%1 of %2)").arg(state.tableNumber).arg(tables);
    const QFontMetrics metrics = tableLabel->fontMetrics();
    // What the fixed words and the counts leave for the name: in a label 420 wide with 120 taken
    // by them, 300. A longer name is cut in the middle, which keeps its start and end readable;
    // the tooltip has it whole.
    const int room = tableLabel->contentsRect().width() - metrics.horizontalAdvance(QStringLiteral("Table ''") + counts);
    tableLabel->setText(QStringLiteral("Table '%1'%2").arg(metrics.elidedText(name, Qt::ElideMiddle, room), counts));
    tableLabel->setToolTip(name);
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // The average over the whole export, not the current table: 1200 rows after 4 seconds give 300
    // rows/s. The check avoids dividing by zero.
    const double rate = elapsed > 0 ? static_cast<double>(state.rowsBefore + state.rowsDone) / elapsed : 0;
    const QString rateText = locale.toString(static_cast<qlonglong>(rate));
    if (state.rowCount > 0) {
        rowsLabel->setText(QStringLiteral("%1 of %2 rows, %3 rows/s")
                               .arg(locale.toString(static_cast<qlonglong>(state.rowsDone)),
                                    locale.toString(static_cast<qlonglong>(state.rowCount)), rateText));
        bar->setRange(0, 1000);
        // The bar counts in thousandths: 250 of 2000 rows give 125. A table can hold more rows
        // than its stored count says, and QProgressBar ignores a value beyond its range, so the
        // result is capped at 1000.
        bar->setValue(static_cast<int>(std::min<std::int64_t>(1000, state.rowsDone * 1000 / state.rowCount)));
    } else if (state.rowsDone > 0) {
        // Rows the table's stored count doesn't know of.
        rowsLabel->setText(
            QStringLiteral("%1 rows, %2 rows/s").arg(locale.toString(static_cast<qlonglong>(state.rowsDone)), rateText));
        bar->setRange(0, 0);
    } else {
        // A table without rows: the bar shows the tables done, which is
        // what moves in a database of many empty tables.
        rowsLabel->setText(QStringLiteral("No rows"));
        bar->setRange(0, static_cast<int>(tables));
        bar->setValue(static_cast<int>(state.tablesEnded));
    }
}

// Doesn't close the dialog: the worker is still running, and refresh() closes it once the move has
// ended. The exchange returns the flag's former value, so only the first request gets past the
// check and changes the button.
void ExportProgressDialog::reject()
{
    // Esc and the close box, like the disabled Cancel, can't stop the end.
    if (finishing_ || observer_->cancel.exchange(true))
        return;
    cancelButton->setEnabled(false);
    cancelButton->setText(QStringLiteral("Cancelling..."));
}

MoveSummary RunExport(ExportJob& job, QWidget* parent)
{
    ExportProgressDialog dialog(job, parent);
    // The result of exec() isn't needed. It returns after refresh() has joined the worker, so the
    // summary is no longer being written.
    dialog.exec();
    return dialog.summary();
}

// Each part is added on its own condition, so a summary can give several of them, for example a
// failure along with the constraints left out.
QString ExportResultText(const MoveSummary& summary)
{
    const QLocale locale;
    QStringList lines;
    // The time is counted in milliseconds and shown in seconds with one decimal: 2340 becomes 2.3.
    if (!movedNothingBeforeFailing(summary))
        lines << QStringLiteral("%1, %2 %3 in %4 s.")
                     .arg(QString::fromStdString(tablesText(summary)))
                     .arg(locale.toString(static_cast<qlonglong>(summary.rows)))
                     .arg(summary.rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"))
                     .arg(locale.toString(static_cast<double>(summary.time.count()) / 1000.0, 'f', 1));
    if (summary.cancelled)
        lines << QStringLiteral("The export was cancelled; nothing it made was kept.");
    if (summary.failure)
        lines << QStringLiteral("The export failed; nothing it made was kept:")
              << QString::fromStdString(summary.failure->message);
    // The advice to leave a table out is added only when unreadable tables alone stopped the
    // export; after a cancel or a failure, leaving them out wouldn't settle the matter.
    if (!summary.incomplete.empty()) {
        lines << QStringLiteral("Not every table could be read completely, so nothing was kept:");
        for (const std::string& table : summary.incomplete)
            lines << QStringLiteral("  ") + QString::fromStdString(table);
        // What the command line's --exclude does here.
        if (!summary.cancelled && !summary.failure)
            lines << QStringLiteral("Click such a table in the list to leave it out, and export the others again.");
    }
    // The count of breaking rows is shown for each constraint, and the reason in brackets only
    // when there is one.
    if (!summary.report.leftOut.empty()) {
        lines << QStringLiteral("Not made, because rows break them:");
        for (const LeftOutConstraint& c : summary.report.leftOut)
            lines << QStringLiteral("  %1 on '%2': %3 %4")
                         .arg(QString::fromStdString(c.description), QString::fromStdString(c.table))
                         .arg(locale.toString(static_cast<qlonglong>(c.breakingRows)))
                         .arg(c.breakingRows == 1 ? QStringLiteral("row") : QStringLiteral("rows")) +
                         (c.why.empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromStdString(c.why)));
    }
    if (summary.report.valuesThatLostDigits > 0)
        lines << (summary.report.valuesThatLostDigits == 1 ? QStringLiteral("%1 Currency, Decimal or Date/Time value lost digits.")
                                                           : QStringLiteral("%1 Currency, Decimal or Date/Time values lost digits."))
                     .arg(locale.toString(static_cast<qlonglong>(summary.report.valuesThatLostDigits)));
    // These notes get a full stop added here while the report's notes below are shown as they are,
    // so a note has to be worded for the list it goes into.
    for (const std::string& note : summary.notes)
        lines << QString::fromStdString(note) + QLatin1Char('.');
    for (const std::string& note : summary.report.notes)
        lines << QString::fromStdString(note);
    return lines.join(QLatin1Char('\n'));
}

namespace {

// The box's labels wrap at any "/" of a path; one at least as wide as its
// longest line never breaks one, up to most of the screen's width.
void WidenToLongestLine(QLabel* label)
{
    if (!label)
        return;
    const QFontMetrics metrics = label->fontMetrics();
    int longest = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n')))
        longest = std::max(longest, metrics.horizontalAdvance(line));
    const QScreen* screen = label->screen();
    // Three quarters of the usable width, 1440 on a screen of 1920; without a screen, 110 average
    // letters. A longer line still wraps.
    const int widest = screen ? screen->availableGeometry().width() * 3 / 4 : metrics.averageCharWidth() * 110;
    label->setMinimumWidth(std::min(longest + metrics.averageCharWidth(), widest));
}

} // namespace

std::unique_ptr<QMessageBox> MakeExportResultBox(QWidget* parent, const MoveSummary& summary, const QString& target)
{
    auto box = std::make_unique<QMessageBox>(summary.succeeded() ? QMessageBox::Information : QMessageBox::Warning,
                                             QString::fromUtf8(kelvara::kProductName), ExportResultText(summary),
                                             QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("ExportResult"));
    if (!target.isEmpty())
        box->setInformativeText(QStringLiteral("Target: %1").arg(target));
    // These are the names Qt itself gives the labels inside a message box. The lookup must follow
    // setInformativeText, which creates the second label; without a target that label is missing,
    // findChild gives nullptr and the call does nothing.
    WidenToLongestLine(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
    WidenToLongestLine(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")));
    return box;
}

void ShowExportResult(QWidget* parent, const MoveSummary& summary, const QString& target)
{
    // The box lives until the end of this statement, so it lasts for as long as exec() shows it.
    MakeExportResultBox(parent, summary, target)->exec();
}

} // namespace kelvara::targets
