// The Generate SQL commands and the SQL window.
//
// The text box shows the generated text with its CR LF line breaks as plain
// line breaks (a text document has no CR LF of its own). The window keeps the
// generated text itself, so that Copy, and the text box's own copy, give
// the exact bytes: all of them, or the selected part mapped back onto them.
#include "sqlgen/ui/sql_window.h"

#include "schema/schema_reader.h"
#include "sqlgen/sqlgen.h"
#include "support/ui/own_keys.h"
#include "support/product.h"
#include "support/ui/window_placement.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace kelvara::sqlgen {
namespace {

const char kCaption[] = "SQL Create Table Statements";
const char* const kApplicationTitle = kelvara::kProductName;

// The generated text and what the text box shows of it: every line break
// (CR LF, or a lone CR or LF taken from the database) becomes one LF, and
// sourceAt[i] is where shown character i starts in the generated text.
struct ShownText {
    QString source;
    QString shown;
    std::vector<qsizetype> sourceAt; // shown.size() + 1 entries

    explicit ShownText(QString generated = {}) : source(std::move(generated))
    {
        shown.reserve(source.size());
        sourceAt.reserve(static_cast<std::size_t>(source.size()) + 1);
        for (qsizetype i = 0; i < source.size(); ++i) {
            sourceAt.push_back(i);
            const QChar c = source.at(i);
            if (c == u'\r') {
                shown += u'\n';
                if (i + 1 < source.size() && source.at(i + 1) == u'\n')
                    ++i;
            } else {
                shown += c;
            }
        }
        sourceAt.push_back(source.size());
    }

    // The generated text behind shown positions [from, to).
    QString sourceOf(qsizetype from, qsizetype to) const
    {
        const auto last = static_cast<qsizetype>(sourceAt.size()) - 1;
        from = std::clamp<qsizetype>(from, 0, last);
        to = std::clamp<qsizetype>(to, from, last);
        const qsizetype start = sourceAt[static_cast<std::size_t>(from)];
        return source.mid(start, sourceAt[static_cast<std::size_t>(to)] - start);
    }
};

// The read-only text box. Its own copy (Ctrl+C, the context menu) gives the
// generated text of the selection too.
class MemoBox : public QPlainTextEdit {
public:
    explicit MemoBox(QWidget* parent) : QPlainTextEdit(parent) {}

    void setGenerated(const QString& generated)
    {
        text_ = ShownText(generated);
        setPlainText(text_.shown);
    }

    // The selected part of the generated text, or all of it when nothing is
    // selected.
    QString textToCopy() const
    {
        const QTextCursor cursor = textCursor();
        if (!cursor.hasSelection())
            return text_.source;
        return text_.sourceOf(cursor.selectionStart(), cursor.selectionEnd());
    }

protected:
    // Ctrl+C copies as the Copy button does: the selection, or everything
    // when nothing is selected.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(textToCopy());
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    QMimeData* createMimeDataFromSelection() const override
    {
        auto* data = new QMimeData;
        data->setText(textToCopy());
        return data;
    }

private:
    ShownText text_;
};

class MemoForm : public QDialog {
public:
    explicit MemoForm(QWidget* mainWindow)
        : QDialog(mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    {
        setObjectName("MemoForm");
        setModal(false);

        memo_ = new MemoBox(this);
        memo_->setObjectName("Memo");
        memo_->setReadOnly(true);
        memo_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        memo_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

        auto* copy = new QPushButton(tr("&Copy"), this);
        copy->setObjectName("Copy");
        copy->setDefault(true);
        auto* close = new QPushButton(tr("Close"), this);
        close->setObjectName("Close");

        auto* buttons = new QVBoxLayout;
        buttons->addWidget(copy);
        buttons->addWidget(close);
        buttons->addStretch();
        auto* layout = new support::FramesOnWholePixelsRow(this);
        layout->addWidget(memo_, 1);
        layout->addLayout(buttons);

        setTabOrder(memo_, copy);
        setTabOrder(copy, close);
        connect(copy, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(memo_->textToCopy()); });
        connect(close, &QPushButton::clicked, this, [this] { unload(); });

        // Room for about 76 columns and 22 lines of the text; the window
        // keeps that size.
        const QFontMetrics metrics(memo_->font());
        memo_->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('x')) * 76 + 24, metrics.lineSpacing() * 22 + 12);
        setFixedSize(sizeHint());
    }

    void setGenerated(const QString& text) { memo_->setGenerated(text); }

    void placeAgainWhenOnScreen()
    {
        if (QWindow* window = windowHandle())
            window->installEventFilter(this);
    }

    // The window's right and bottom edges on the screen's. Its frame is
    // known only once the window manager has framed it, which may be after
    // show() returns: the loaded window is placed again when it first
    // appears on screen, before the user can have moved it.
    void placeAtBottomRight()
    {
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        const QRect frame = frameGeometry();
        support::PlaceForm(this, support::PixelsToTwips(area.width()) - support::PixelsToTwips(frame.width()),
                           support::PixelsToTwips(area.height()) - support::PixelsToTwips(frame.height()), -1, -1);
    }

protected:
    // The main window's shortcuts don't fire here: Ctrl+C would close the
    // database, Ctrl+X end the program.
    bool event(QEvent* event) override
    {
        return support::KeepKeysFromParentWindow(this, event) || QDialog::event(event);
    }

    // Ctrl+C with the focus on a button copies as Ctrl+C in the text does.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(memo_->textToCopy());
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (window && event->type() == QEvent::Expose && window->isExposed()) {
            window->removeEventFilter(this);
            placeAtBottomRight();
        }
        return QDialog::eventFilter(watched, event);
    }

    // Close, Esc and the title bar's close button all unload the window.
    void reject() override { unload(); }

    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        unload();
    }

private:
    void unload();

    MemoBox* memo_ = nullptr;
};

// The loaded SQL window, if any; cleared as soon as it is unloaded, so that
// the next run loads (and places) a new one.
QPointer<MemoForm> gMemoForm;

void MemoForm::unload()
{
    if (gMemoForm == this)
        gMemoForm = nullptr;
    hide();
    deleteLater();
}

void reportError(QWidget* mainWindow, const std::string& description)
{
    QMessageBox::warning(mainWindow, kApplicationTitle, QString::fromStdString(description));
}

} // namespace

void GenerateSqlScript(QWidget* mainWindow, int dialect, const selection::SelectionState& selection,
                       const std::string& databasePath)
{
    // An item the list doesn't know writes the menu's first dialect.
    const SqlDialect sqlDialect = dialectByMenuIndex(dialect).value_or(allDialects().front()->dialect);
    SqlScript script;
    if (!databasePath.empty()) {
        try {
            const support::BusyPointer busy(mainWindow); // while the database is read
            const schema::Snapshot snapshot = schema::readSnapshot(databasePath);
            script = GenerateSqlScript(sqlDialect, snapshot, selection);
        } catch (const std::exception& error) {
            reportError(mainWindow, error.what());
            return;
        }
    }

    ShowSqlWindow(mainWindow, script.text);

    // Tables that could not be read stand as comments in the text; the
    // last such error is reported as well.
    if (!script.unreadObjects.empty())
        reportError(mainWindow, script.unreadObjects.back());
}

void ShowSqlWindow(QWidget* mainWindow, const std::string& text)
{
    const bool loading = !gMemoForm;
    if (loading) {
        gMemoForm = new MemoForm(mainWindow);
        support::UseScreenOf(mainWindow, gMemoForm); // the main window's screen
        gMemoForm->winId();
        gMemoForm->placeAtBottomRight();
    }
    MemoForm* form = gMemoForm;
    form->setGenerated(QString::fromStdString(text));
    form->setWindowTitle(kCaption);
    form->show();
    if (loading) {
        form->placeAtBottomRight();
        form->placeAgainWhenOnScreen();
    }
    form->raise();
    form->activateWindow();
}

void UnloadSqlWindow()
{
    delete gMemoForm.data();
    gMemoForm = nullptr;
}

} // namespace kelvara::sqlgen
