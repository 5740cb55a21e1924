/*
 * Cuts label text to the width at hand and offers the whole text as a tooltip, for a label and for
 * the entries of an item view. The label computes the cut text afresh from text() and the current
 * width for painting and for the tooltip test, so the two agree and nothing is stored. For a view,
 * an event filter on its viewport answers tooltip requests by comparing the entry's text width
 * with its visible part.
 */
#include "support/ui/fitted_text.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

namespace kelvara::support {

namespace {

// "&&" stands for "&"; a single "&" marks the access key and is not read.
QString withoutAccessKeyMarks(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "R&&D &x" gives "R&D x"; a lone "&" at the very end is dropped too.
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
                plain += text[++i];
            continue;
        }
        plain += text[i];
    }
    return plain;
}

// Shows an entry's whole text when the view cuts it.
class CutEntryTips : public QObject {
public:
    explicit CutEntryTips(QAbstractItemView* view) : QObject(view), view_(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || watched != view_->viewport())
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view_->indexAt(help->pos());
        // Leaving the event unhandled lets the view show the entry's own tooltip.
        if (!index.isValid() || index.data(Qt::ToolTipRole).isValid())
            return false; // the entry's own tooltip, if any
        const QString text = index.data(Qt::DisplayRole).toString();
        // The margin counts on both sides: with a style's 2 pixels it is 3, so a text 100 wide
        // needs 106.
        const int margin = view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1;
        const int needed = view_->fontMetrics().horizontalAdvance(text) + 2 * margin;
        const QRect shown = view_->visualRect(index).intersected(view_->viewport()->rect());
        if (needed > shown.width())
            QToolTip::showText(help->globalPos(), text, view_->viewport(), shown);
        else
            QToolTip::hideText();
        return true;
    }

private:
    QAbstractItemView* view_;
};

} // namespace

bool FittedLabel::showsAccessKey() const
{
    return buddy() != nullptr && textFormat() != Qt::RichText;
}

QString FittedLabel::shownText() const
{
    const int flags = showsAccessKey() ? Qt::TextShowMnemonic : 0;
    // With the mnemonic flag the "&" marks stay in the result but take no width, so a caption
    // isn't cut on their account.
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width(), flags);
}

QString FittedLabel::readableText() const
{
    return showsAccessKey() ? withoutAccessKeyMarks(text()) : text();
}

void FittedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    int flags = static_cast<int>(alignment()) | Qt::TextSingleLine;
    if (showsAccessKey()) {
        QStyleOption option;
        option.initFrom(this);
        flags |= Qt::TextShowMnemonic;
        // Where the style hides underlines for now, the mark is still swallowed, not painted as
        // "&".
        if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
            flags |= Qt::TextHideMnemonic;
    }
    style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), shownText(), foregroundRole());
}

bool FittedLabel::event(QEvent* event)
{
    // A tooltip set on the label itself wins and goes to QLabel.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (isCut())
            QToolTip::showText(help->globalPos(), readableText(), this, rect());
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void ShowCutEntriesAsToolTips(QAbstractItemView* view)
{
    if (view)
        view->viewport()->installEventFilter(new CutEntryTips(view));
}

} // namespace kelvara::support
