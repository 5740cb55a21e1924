#include "support/ui/access_keys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>

namespace kelvara::support {
namespace {

// Takes a button's access-key events and clicks it there and then. An
// ambiguous key (two controls with the same letter) is left to Qt, which
// moves the focus between them.
class ClickAtOnce : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || static_cast<QShortcutEvent*>(event)->isAmbiguous())
            return false;
        if (button->isEnabled()) {
            if (button->isCheckable() && (button->focusPolicy() & Qt::ClickFocus))
                button->setFocus(Qt::ShortcutFocusReason);
            button->click();
        }
        return true;
    }
};

} // namespace

void addEveryAccessKey(QLabel* label)
{
    const QString caption = label->text();
    bool first = true;
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] == QLatin1Char('&')) { // "&&" is an ampersand
            ++i;
            continue;
        }
        if (first) { // Qt's own
            first = false;
            continue;
        }
        const auto letter = static_cast<Qt::Key>(caption[i + 1].toUpper().unicode());
        auto* shortcut = new QShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, letter)), label);
        auto toBuddy = [label] {
            if (QWidget* buddy = label->buddy())
                buddy->setFocus(Qt::ShortcutFocusReason);
        };
        QObject::connect(shortcut, &QShortcut::activated, label, toBuddy);
        QObject::connect(shortcut, &QShortcut::activatedAmbiguously, label, toBuddy);
    }
}

void clickAtOnceOnAccessKey(QAbstractButton* button)
{
    button->installEventFilter(new ClickAtOnce(button));
}

} // namespace kelvara::support
