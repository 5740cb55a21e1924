// The Generate SQL commands and the SQL window that shows their text.
#pragma once

#include "selection/selection.h"

#include <string>

class QWidget;

namespace kelvara::sqlgen {

// Runs one generation for the current selection (databasePath empty when no
// database is open: the text is empty) and shows it in the SQL window.
// dialect: the Index of the menu item (sqlgen::SqlDialect).
void GenerateSqlScript(QWidget* mainWindow, int dialect, const selection::SelectionState& selection,
                       const std::string& databasePath);

// Hands a finished text to the SQL window: loads it (placing it at the
// screen's bottom right) unless it is loaded, replaces its text, sets its
// caption and shows it modeless.
void ShowSqlWindow(QWidget* mainWindow, const std::string& text);

// Unloads the SQL window if it is loaded (program exit).
void UnloadSqlWindow();

} // namespace kelvara::sqlgen
