// The Settings dialog: edits the options that shape the generated module and,
// once accepted, stays loaded and hidden as the live copy of five of them.
#pragma once

class QWidget;

namespace kelvara::settings {

// The File menu's Settings command: shows the dialog modally over the main
// window and saves the six entries to the profile after OK.
void RunSettingsCommand(QWidget* mainWindow);

// Unloads a dialog kept hidden after OK (program exit).
void UnloadSettingsDialog();

} // namespace kelvara::settings
