// Running a file dialog to its answer.
#pragma once

#include <QString>

class QFileDialog;

namespace kelvara::support {

// Shows the dialog and returns the file it was accepted with ("" when it was
// cancelled): the one it announced on accepting, with its default suffix,
// rather than its list of selected files read after it closed.
QString chosenFile(QFileDialog& dialog);

} // namespace kelvara::support
