// Where windows go: centred on the screen or over another window, or at a
// given spot but never outside the screen; the main window's size limits;
// the hourglass pointer while a dialog is up. Positions and sizes are in
// twips (1440 per inch), converted at the screen's logical DPI.
#pragma once

class QWidget;

namespace kelvara::support {

void CenterOnScreen(QWidget* window);
void CenterOverForm(QWidget* owner, QWidget* window);
void CenterForm(QWidget* window);
// A negative width or height keeps the current one.
void PlaceForm(QWidget* window, long left, long top, long width, long height);
// A value of 0 or less sets no limit.
void LimitFormSize(QWidget* window, long minWidth, long maxWidth, long minHeight, long maxHeight);
// Neither minimised, maximised nor full screen.
bool InNormalState(const QWidget* window);
void BusyPointerOn();
void BusyPointerOff();

// Twips and pixels at the screen's logical DPI.
long PixelsToTwips(int pixels);
int TwipsToPixels(long twips);

} // namespace kelvara::support
