// Keys of a window that stands on another: Qt lets the keys such a window
// (a tool window, a modeless dialog) doesn't use trigger its parent window's
// shortcuts, so that Ctrl+C in it would run the parent's menu command.
#pragma once

class QEvent;
class QWidget;

namespace kelvara::support {

// Called from the window's event(): claims every key but the access keys of
// the window's own buttons, so that it reaches the window's controls (and,
// unused there, the window's own key handling) instead. True when claimed.
bool KeepKeysFromParentWindow(const QWidget* window, QEvent* event);

} // namespace kelvara::support
