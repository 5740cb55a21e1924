// Where windows go: centred on the screen or over another window, or at a
// given spot but never outside the screen; the main window's size limits;
// the hourglass pointer while the program is busy or a dialog is up.
// Positions and sizes are in twips (1440 per inch), converted at the
// screen's logical DPI.
#pragma once

#include "support/placement.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QPointer>
#include <QWidget>

#include <vector>

class QRect;

namespace kelvara::support {

void CenterOnScreen(QWidget* window);
void CenterOverForm(QWidget* owner, QWidget* window);
void CenterForm(QWidget* window);
// A negative width or height keeps the current one.
void PlaceForm(QWidget* window, long left, long top, long width, long height);
// A window's Left, Top, Width and Height, frame included, with Left and Top
// counted from the top left corner of its screen's usable area: the
// coordinates PlaceForm takes.
TwipRect FormRect(const QWidget* window);
// Makes `window` use the screen `other` stands on, so that coordinates taken
// from `other` mean the same for it (a window not yet shown would otherwise
// go by the first screen). A window standing elsewhere is moved onto it, to
// be placed there next.
void UseScreenOf(const QWidget* other, QWidget* window);
// A value of 0 or less sets no limit.
void LimitFormSize(QWidget* window, long minWidth, long maxWidth, long minHeight, long maxHeight);
// Neither minimised, maximised nor full screen.
bool InNormalState(const QWidget* window);

// The geometry a framed control is about to get in its parent, moved inwards
// so that its frame lines fall on whole device pixels of its window (see
// SpanOnWholeDevicePixels); unchanged at whole scale factors.
QRect OnWholeDevicePixels(const QWidget* control, const QRect& geometry);

// A row of controls whose framed ones (list and text boxes) get their frames
// on whole device pixels, where the layout alone may put them between two.
class FramesOnWholePixelsRow : public QHBoxLayout {
public:
    using QHBoxLayout::QHBoxLayout;
    void setGeometry(const QRect& rect) override;
};

// Twips and pixels at the screen's logical DPI.
long PixelsToTwips(int pixels);
int TwipsToPixels(long twips);

// The hourglass over a window for the guard's life (BusyPointerOn when it
// is made, BusyPointerOff when it ends): over the window and over those of
// its widgets that have a pointer of their own (a text box's I-beam). The
// window is the active one unless one is named; with none, nothing changes.
class BusyPointer {
public:
    explicit BusyPointer(QWidget* window = nullptr);
    ~BusyPointer() { release(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

    // The pointers back as they were, before the guard ends (say, before a
    // message box); the guard then does nothing more.
    void release();

private:
    struct Kept {
        QPointer<QWidget> widget;
        bool ownPointer; // it had a pointer set, restored; otherwise unset again
        QCursor pointer;
    };
    std::vector<Kept> kept_;
};

} // namespace kelvara::support
