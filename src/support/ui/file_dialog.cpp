#include "support/ui/file_dialog.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>

#include <algorithm>

namespace kelvara::support {

namespace {

// The columns of the dialog's detail view, as Qt's own dialog has them.
enum DetailColumn { NameColumn = 0, SizeColumn = 1, TypeColumn = 2, DateColumn = 3 };

} // namespace

void FitDetailColumns(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view) // a native dialog sizes its own columns
        return;
    // Each as wide as the widest text its model can show: a size in the
    // thousands of MiB, a date and time of two-digit day and month.
    const QLocale locale = QLocale::system();
    const QFontMetrics metrics = view->fontMetrics();
    const int padding = metrics.averageCharWidth() * 3;
    const QString widestSize = locale.formattedDataSize(qint64(1023) * 1024 * 1024 * 1024 - 1);
    const QString widestDate = locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat);
    QHeaderView* header = view->header();
    const struct {
        int column;
        int width;
    } widths[] = {
        {SizeColumn, metrics.horizontalAdvance(widestSize) + padding},
        {DateColumn, metrics.horizontalAdvance(widestDate) + padding},
    };
    int added = 0;
    for (const auto& [column, width] : widths) {
        added += std::max(0, width - header->sectionSize(column));
        header->resizeSection(column, std::max(width, header->sectionSize(column)));
    }
    // The name keeps its room: the dialog grows by what the others took.
    dialog.resize(dialog.width() + added, dialog.height());
}

QString chosenFile(QFileDialog& dialog)
{
    FitDetailColumns(dialog);
    QString chosen;
    const QMetaObject::Connection watch =
        QObject::connect(&dialog, &QFileDialog::fileSelected, [&chosen](const QString& file) { chosen = file; });
    const bool accepted = dialog.exec() == QDialog::Accepted;
    QObject::disconnect(watch);
    return accepted ? chosen : QString();
}

} // namespace kelvara::support
