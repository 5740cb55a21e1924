// Running a file dialog to its answer.
#pragma once

#include <QString>

class QFileDialog;

namespace kelvara::support {

// Shows the dialog and returns the file it was accepted with ("" when it was
// cancelled): the one it announced on accepting, since its list of selected
// files can still change after that, when its listing of the first folder
// ends late and puts the first name back.
QString chosenFile(QFileDialog& dialog);

} // namespace kelvara::support
