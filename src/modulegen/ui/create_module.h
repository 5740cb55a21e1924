// The File menu's "Create Visual Basic Module..." command.
#pragma once

#include "selection/selection.h"

#include <string>

class QWidget;

namespace kelvara::modulegen {

// Asks for the file name (Save As), reads the schema afresh from
// databasePath, writes the module with the current options and reports the
// outcome in a message box.
void CreateModule(QWidget* mainWindow, const selection::SelectionState& selection, const std::string& databasePath);

} // namespace kelvara::modulegen
