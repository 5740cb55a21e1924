// Text that may be wider than the control showing it: cut at the right with
// "…", the whole text as the tooltip.
#pragma once

#include <QLabel>

class QAbstractItemView;

namespace kelvara::support {

// A one-line label that cuts its text to its width. text() stays the whole
// text, access key included; the tooltip shows it whole when it is cut.
class FittedLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    // The text as painted ("&" marking the access key as in text()).
    QString shownText() const;
    bool isCut() const { return shownText() != text(); }
    // The text as the user reads it: no access-key marks.
    QString readableText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool showsAccessKey() const;
};

// Entries of the view whose text doesn't fit show it whole as a tooltip.
void ShowCutEntriesAsToolTips(QAbstractItemView* view);

} // namespace kelvara::support
