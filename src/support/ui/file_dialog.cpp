/*
 * Runs the dialog modally and keeps the name its fileSelected signal delivers, handing it back
 * only when exec() ends in Accepted.
 */
#include "support/ui/file_dialog.h"

#include <QFileDialog>

namespace kelvara::support {

QString chosenFile(QFileDialog& dialog)
{
    QString chosen;
    const QMetaObject::Connection watch =
        QObject::connect(&dialog, &QFileDialog::fileSelected, [&chosen](const QString& file) { chosen = file; });
    const bool accepted = dialog.exec() == QDialog::Accepted;
    QObject::disconnect(watch);
    return accepted ? chosen : QString();
}

} // namespace kelvara::support
