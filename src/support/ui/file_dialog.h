// Running a file dialog to its answer.
#pragma once

#include <QString>

class QFileDialog;

namespace kelvara::support {

// Shows the dialog and returns the file it was accepted with ("" when it was
// cancelled): the one it announced on accepting, with its default suffix,
// rather than its list of selected files read after it closed.
// Sizes and dates are cut to fit, so before it shows, Qt's own dialog's Size
// and Date Modified columns get the room of their widest text.
QString chosenFile(QFileDialog& dialog);

// The column widths chosenFile gives (nothing for a native dialog).
void FitDetailColumns(QFileDialog& dialog);

} // namespace kelvara::support
