// Answering a file dialog in a Qt test as a user does.
#pragma once

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace kelvara::testing {

// Puts `path` into the open dialog: its folder, and the name typed into the
// name box. selectFile() alone leaves the box as it is once the box has the
// focus (on a busy machine the dialog is often active by the time a test
// answers it), so the name is typed into the box too.
inline void typeFileName(QFileDialog& dialog, const QString& path)
{
    dialog.selectFile(path);
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(QFileInfo(path).fileName());
}

} // namespace kelvara::testing
