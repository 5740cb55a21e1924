/*
 * Answers Qt's ShortcutOverride query for a window that has a parent: accepting it makes Qt
 * deliver the key as an ordinary key press instead of trying shortcuts.
 */
#include "support/ui/own_keys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

#include <algorithm>

namespace kelvara::support {

bool KeepKeysFromParentWindow(const QWidget* window, QEvent* event)
{
    if (!window || event->type() != QEvent::ShortcutOverride)
        return false;
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
    // Left unaccepted, so that Alt+C, say, still presses its button.
    if (std::any_of(buttons.begin(), buttons.end(),
                    [&](const QAbstractButton* button) { return button->shortcut() == pressed; }))
        return false;
    event->accept();
    return true;
}

} // namespace kelvara::support
