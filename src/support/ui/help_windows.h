// The Help menu's windows: the tutorial beside the main window and the
// About box; and the program's icon, which both show.
#pragma once

class QDialog;
class QIcon;
class QPixmap;
class QWidget;

namespace kelvara::support {

// Shows the tutorial window modeless beside mainWindow, loading it first if
// it isn't loaded (a load places it and records that it shows at start-up).
// The main window is then made active again.
void ShowTutorial(QWidget* mainWindow);
// Places the loaded tutorial beside mainWindow again, as its load did, once
// the main window has moved to where it stays; nothing is recorded.
void PlaceTutorialBeside(QWidget* mainWindow);
// Unloads the tutorial window if it is loaded (program exit).
void UnloadTutorial();
// The loaded tutorial window, or null.
QDialog* TutorialWindow();

// Shows the About box modally, centred over the active window.
void ShowAboutBox(QWidget* parent);

// The program's icon, drawn at the given size in pixels (32 is the design).
QPixmap ProgramIconPixmap(int size);
QIcon ProgramIcon();

} // namespace kelvara::support
