// Window helpers: the placement arithmetic applied to real windows, and the
// busy pointer.
#include "support/placement.h"
#include "support/ui/window_placement.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace kelvara::support {

namespace {

constexpr double kTwipsPerInch = 1440.0;

double logicalDpi()
{
    // Both conversions use the primary screen's DPI, whichever screen a window stands on, so a
    // size turned into twips and back keeps its pixels. 96 stands in for a missing screen or a DPI
    // of zero, which toTwips would otherwise divide by.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

// At 96 DPI a pixel is 1440 / 96 = 15 twips, so 100 pixels give 1500.
double toTwips(double pixels)
{
    return pixels * kTwipsPerInch / logicalDpi();
}

// Rounds to the nearest pixel: at 96 DPI, 1510 twips are 100.67 pixels and become 101.
int toPixels(double twips)
{
    return static_cast<int>(std::lround(twips * logicalDpi() / kTwipsPerInch));
}

// Null when there is no screen at all, so callers check the result.
QScreen* screenOf(const QWidget* window)
{
    QScreen* screen = window ? window->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The part of the screen windows may use (without panels), in pixels.
QRect screenArea(const QWidget* window)
{
    const QScreen* screen = screenOf(window);
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

TwipSize screenSize(const QWidget* window)
{
    const QRect area = screenArea(window);
    return {toTwips(area.width()), toTwips(area.height())};
}

// A window's outer rectangle (frame included) in twips, relative to its
// screen's usable area.
TwipRect windowRect(const QWidget* window)
{
    // The window must not be null here. Left and Top come out negative for a window that reaches
    // beyond the area's top left corner.
    const QRect area = screenArea(window);
    const QRect frame = window->frameGeometry();
    return {toTwips(frame.x() - area.x()), toTwips(frame.y() - area.y()), toTwips(frame.width()),
            toTwips(frame.height())};
}

void setOuterSize(QWidget* window, int width, int height)
{
    // resize() takes the size without the frame, so the frame's share is taken off first: an outer
    // width of 400 with 16 pixels of borders resizes to 384.
    const QSize frameExtra = window->frameGeometry().size() - window->geometry().size();
    window->resize(std::max(1, width - frameExtra.width()), std::max(1, height - frameExtra.height()));
}

void applyRect(QWidget* window, const TwipRect& rect, bool resize)
{
    // Read before the resize, so that the position is counted from the area the window had on
    // entry, even if the new size puts it on another screen.
    const QRect area = screenArea(window);
    if (resize)
        setOuterSize(window, toPixels(rect.width), toPixels(rect.height));
    window->move(area.x() + toPixels(rect.left), area.y() + toPixels(rect.top));
}

} // namespace

bool InNormalState(const QWidget* window)
{
    return !(window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

long PixelsToTwips(int pixels)
{
    return std::lround(toTwips(pixels));
}

int TwipsToPixels(long twips)
{
    return toPixels(static_cast<double>(twips));
}

TwipRect FormRect(const QWidget* window)
{
    return window ? windowRect(window) : TwipRect{};
}

void UseScreenOf(const QWidget* other, QWidget* window)
{
    if (!other || !window)
        return;
    QScreen* screen = screenOf(other);
    if (!screen)
        return;
    if (window->screen() != screen)
        window->setScreen(screen);
    // A window stands on the screen its position lies on, so it goes there
    // too (the caller places it next).
    if (!screen->geometry().contains(window->frameGeometry().center()))
        window->move(screen->availableGeometry().topLeft());
}

QRect OnWholeDevicePixels(const QWidget* control, const QRect& geometry)
{
    const QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent)
        return geometry;
    const double ratio = control->devicePixelRatioF();
    // Device pixels are counted from the window's corner, not the parent's: at a ratio of 1.25, a
    // control at x 3 in a parent at x 2 starts at 5 * 1.25 = 6.25 device pixels.
    const QPoint offset = parent->mapTo(parent->window(), QPoint(0, 0));
    const PixelSpan across = SpanOnWholeDevicePixels({geometry.x(), geometry.width()}, offset.x(), ratio);
    const PixelSpan down = SpanOnWholeDevicePixels({geometry.y(), geometry.height()}, offset.y(), ratio);
    return {across.start, down.start, across.length, down.length};
}

void FramesOnWholePixelsRow::setGeometry(const QRect& rect)
{
    // The layout goes first, because the frames are adjusted from the places it gives. Items
    // without a widget, such as spacers, yield null in the cast below and are passed over.
    QHBoxLayout::setGeometry(rect);
    for (int i = 0; i < count(); ++i) {
        auto* framed = qobject_cast<QFrame*>(itemAt(i)->widget());
        if (framed && framed->frameShape() != QFrame::NoFrame)
            framed->setGeometry(OnWholeDevicePixels(framed, framed->geometry()));
    }
}

void CenterOnScreen(QWidget* window)
{
    if (!window)
        return;
    applyRect(window, CenteredOnScreen(windowRect(window), screenSize(window)), false);
}

void CenterOverForm(QWidget* owner, QWidget* window)
{
    if (!owner || !window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    UseScreenOf(owner, window); // the owner's coordinates are its screen's
    // Both rectangles are measured after UseScreenOf: windowRect counts from each window's own
    // screen, so before it the two could have different origins.
    const TwipRect ownerRect = windowRect(owner);
    applyRect(window, CenteredOverOwner(ownerRect, windowRect(window), screenSize(owner)), false);
}

void CenterForm(QWidget* window)
{
    if (!window)
        return;
    QWidget* active = QApplication::activeWindow();
    // When the window is itself the active one there is nothing to centre it over, so the screen
    // is used, as when no window is active.
    if (!active || active == window->window())
        CenterOnScreen(window);
    else
        CenterOverForm(active, window);
}

void PlaceForm(QWidget* window, long left, long top, long width, long height)
{
    if (!window)
        return;
    const TwipRect current = windowRect(window);
    const TwipRect placed = PlacedOnScreen({current.width, current.height}, static_cast<double>(left),
                                           static_cast<double>(top), static_cast<double>(width),
                                           static_cast<double>(height), screenSize(window));
    // With no size asked for and none changed by PlacedOnScreen, the window is only moved, which
    // spares it a resize through rounded twips.
    applyRect(window, placed, width >= 0 || height >= 0 || placed.width != current.width ||
                                  placed.height != current.height);
}

void LimitFormSize(QWidget* window, long minWidth, long maxWidth, long minHeight, long maxHeight)
{
    // Only a window in its normal state is resized; a maximised one, for instance, keeps its size
    // even beyond the limits.
    if (!window || !InNormalState(window))
        return;
    const TwipRect current = windowRect(window);
    const TwipSize limited = LimitedSize({current.width, current.height}, static_cast<double>(minWidth),
                                         static_cast<double>(maxWidth), static_cast<double>(minHeight),
                                         static_cast<double>(maxHeight));
    if (limited.width == current.width && limited.height == current.height)
        return;
    // Only the dimension that broke a limit changes; the other keeps its
    // exact pixel size.
    const QSize frame = window->frameGeometry().size();
    const int width = limited.width == current.width ? frame.width() : toPixels(limited.width);
    const int height = limited.height == current.height ? frame.height() : toPixels(limited.height);
    setOuterSize(window, width, height);
}

BusyPointer::BusyPointer(QWidget* window)
{
    if (!window)
        window = QApplication::activeWindow();
    if (!window)
        return;
    // The attribute tells a pointer set on the window itself from one inherited from its parent;
    // release() unsets the latter rather than fixing the inherited shape on it.
    kept_.push_back({window, window->testAttribute(Qt::WA_SetCursor), window->cursor()});
    // Widgets without a pointer of their own show the window's, so they need no entry.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (!child->isWindow() && child->testAttribute(Qt::WA_SetCursor))
            kept_.push_back({child, true, child->cursor()});
    for (const Kept& k : kept_)
        k.widget->setCursor(Qt::WaitCursor);
}

void BusyPointer::release()
{
    // The QPointer is null if the widget was destroyed while the pointer was busy.
    for (const Kept& k : kept_) {
        if (!k.widget)
            continue;
        if (k.ownPointer)
            k.widget->setCursor(k.pointer);
        else
            k.widget->unsetCursor();
    }
    // The emptied list makes a second call, such as the destructor's after an early release, do
    // nothing.
    kept_.clear();
}

} // namespace kelvara::support
