// The main window.
#include "mainwindow/ui/mainwindow.h"
#include "mainwindow/ui/password_dialog.h"

#include "mainwindow/layout.h"
#include "modulegen/ui/create_module.h"
#include "schema/schema_reader.h"
#include "settings/profile.h"
#include "settings/ui/settings_dialog.h"
#include "sqlgen/sql_dialect.h"
#include "sqlgen/ui/sql_window.h"
#include "targets/ui/export_menu.h"
#include "support/ui/file_dialog.h"
#include "support/ui/fitted_text.h"
#include "support/ui/help_windows.h"
#include "support/ui/window_placement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMoveEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <set>

namespace kelvara::mainwindow {

namespace {

// Every message box is titled with the product's name, but the one of a
// failed open.
QString boxTitle()
{
    return QString::fromUtf8(kelvara::kProductName);
}

QString openFailureTitle()
{
    return QStringLiteral("Couldn't open database");
}

QString copyrightNotice()
{
    return QStringLiteral("Copyright \u00A9 the %1 developers").arg(QString::fromUtf8(kelvara::kProductName));
}

// The design geometry the layout builds on, in twips.
constexpr long kTablesLeft = 105;
constexpr long kTablesTop = 270;
constexpr long kCopyrightHeight = 240;
constexpr long kLabelHeight = 195;
// Between a heading's bottom and its list's top at design size.
constexpr long kHeadingGap = 30;

constexpr int kItemDataRole = Qt::UserRole;

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A name shown in a label with an access key: its own "&" stay visible.
QString withVisibleAmpersands(const std::string& text)
{
    return fromUtf8(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Where a querydef's long words may wrap besides spaces: after punctuation
// that ends a part of a name or an expression, and before an opening
// parenthesis or bracket that follows punctuation, so that (((Products.Discontinued)=No)) breaks
// at "." or ")" rather than inside "No". The marks are zero-width spaces,
// taken out again when the text is copied.
constexpr char16_t kWrapMark = u'\u200B';

bool mayWrapBetween(QChar before, QChar after)
{
    static const QString breakAfter = QStringLiteral(".,;:)]!=<>&+*/");
    static const QString breakBefore = QStringLiteral("([");
    static const QString neverLineStart = QStringLiteral(")].,;:!=<>");
    static const QString neverLineEnd = QStringLiteral("([");
    if (before.isSpace() || after.isSpace() || before == kWrapMark || after == kWrapMark)
        return false;
    if ((before == u'.' || before == u',') && after.isDigit())
        return false; // a number
    if (breakAfter.contains(before) && !neverLineStart.contains(after))
        return true;
    // A function's name stays with its parenthesis: Sum([Quantity]).
    return breakBefore.contains(after) && !neverLineEnd.contains(before) && !before.isLetterOrNumber();
}

QString withWrapMarks(const QString& text)
{
    QString marked;
    marked.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0 && mayWrapBetween(text.at(i - 1), text.at(i)))
            marked += QChar(kWrapMark);
        marked += text.at(i);
    }
    return marked;
}

// A querydef's text as the SQL area shows it: CR LF as one line break, the
// NUL that ends the stored text of pass-through and data-definition queries
// left out (it would show as a box), and places to wrap marked.
QString readableQueryText(const std::string& sql)
{
    return withWrapMarks(fromUtf8(sql).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).remove(QChar(u'\0')));
}

// The querydef's SQL text: copies without the wrap marks.
class QueryTextView : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override
    {
        auto* data = new QMimeData;
        data->setText(textCursor().selection().toPlainText().remove(QChar(kWrapMark)));
        return data;
    }
};

// The current entry of the list that has the focus, framed by a line in the
// entry's text colour just inside its edges: plain to see on a selected
// entry too, where the style's own faint frame vanishes in the highlight. The
// list with the focus is the one that shows it.
class CurrentEntryFrame : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem entry = option;
        entry.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, entry, index);
        if (!(option.state & QStyle::State_HasFocus))
            return;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        const QColor line = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        // Whole-pixel bands rather than a pen, which may fall between
        // device pixels at fractional scale factors.
        const QRect r = option.rect.adjusted(1, 1, -1, -1);
        painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), line);
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), line);
        painter->fillRect(QRect(r.left(), r.top(), 1, r.height()), line);
        painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), line);
    }
};

QListWidget* makeList(QWidget* parent, const char* name)
{
    auto* list = new QListWidget(parent);
    list->setItemDelegate(new CurrentEntryFrame(list));
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->setSortingEnabled(false);
    list->setUniformItemSizes(true);
    support::ShowCutEntriesAsToolTips(list); // a long name shows whole on hover
    return list;
}

// One-line headings: a text wider than the column is cut with "…" and shows
// whole as the tooltip.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new support::FittedLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Selects the given rows of a list in one step (contiguous runs as ranges).
void selectRows(QListWidget* list, const std::vector<int>& rows)
{
    QItemSelection selection;
    QAbstractItemModel* model = list->model();
    std::size_t i = 0;
    while (i < rows.size()) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.select(model->index(rows[i], 0), model->index(rows[j], 0));
        i = j + 1;
    }
    if (!selection.isEmpty())
        list->selectionModel()->select(selection, QItemSelectionModel::Select);
}

// The damage notes one to a bullet, so that a note the box wraps doesn't run
// into the next one.
QString damageBoxText(const std::string& message)
{
    QStringList lines = fromUtf8(message).split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].startsWith(QLatin1Char('(')))
            lines[i].prepend(QStringLiteral("\u2022 "));
    return lines.join(QLatin1Char('\n'));
}

QRect pixelRect(const ControlRect& r)
{
    using support::TwipsToPixels;
    return {TwipsToPixels(r.left), TwipsToPixels(r.top), TwipsToPixels(r.width), TwipsToPixels(r.height)};
}

long twipsOf(int pixels)
{
    return support::PixelsToTwips(pixels);
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("kelvara"));
    setAttribute(Qt::WA_QuitOnClose);
    schemaSource_ = [](const std::string& path) { return schema::readSnapshot(path); };
    createControls();
    createMenus();
    ensurePolished(); // the font as it will show, style sheets included
    // The design size suits a font 195 twips high; a taller font gets a
    // window grown by as much, so that the lists show as much as designed.
    const double scale = std::max(1.0, static_cast<double>(twipsOf(fontMetrics().height())) / kLabelHeight);
    resize(support::TwipsToPixels(std::lround(kDesignWidth * scale)),
           support::TwipsToPixels(std::lround(kDesignHeight * scale)));
}

MainWindow::~MainWindow()
{
    // The lists go while the state they report to is still here, and
    // nothing they report now is the user's.
    filling_ = true;
    delete takeCentralWidget();
}

void MainWindow::createControls()
{
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("form"));
    setCentralWidget(form);
    form->installEventFilter(this);

    // Tab order is creation order.
    Label1 = makeLabel(form, "Label1", QStringLiteral("&Tables and QueryDefs:"));
    Tables = makeList(form, "Tables");
    TableName = makeLabel(form, "TableName", QString());
    Fields = makeList(form, "Fields");
    Indexeslabel = makeLabel(form, "Indexeslabel", QStringLiteral("&Indexes:"));
    Indexes = makeList(form, "Indexes");
    Copyright = makeLabel(form, "Copyright", copyrightNotice());
    // The querydef's SQL text reads like a label, but wraps long lines and
    // scrolls when the text is longer than the column.
    SQL = new QueryTextView(form);
    SQL->setObjectName(QStringLiteral("SQL"));
    SQL->setReadOnly(true);
    SQL->setFrameShape(QFrame::NoFrame);
    SQL->setFocusPolicy(Qt::ClickFocus);
    SQL->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    SQL->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    SQL->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // every line wraps
    SQL->document()->setDocumentMargin(0);
    QPalette plain = SQL->palette();
    plain.setColor(QPalette::Base, plain.color(QPalette::Window));
    SQL->setPalette(plain);
    SQL->installEventFilter(this);
    SQL->hide();

    Label1->setBuddy(Tables);
    TableName->setBuddy(Fields);
    Indexeslabel->setBuddy(Indexes);
    setTabOrder(Tables, Fields);
    setTabOrder(Fields, Indexes);

    // Tables: a click, the space bar or an arrow key shows the current
    // entry's fields and indexes; the selected states follow the list.
    connect(Tables->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!filling_)
            tablesClicked();
    });
    connect(Tables->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tablesSelectionChanged(); });

    // Fields and Indexes: only the user's own changes, made while the list is
    // the window's focus control, are recorded.
    recordUserChanges(Fields, &MainWindow::FieldClicked);
    recordUserChanges(Indexes, &MainWindow::IndexClicked);
}

void MainWindow::recordUserChanges(QListWidget* list, void (MainWindow::*record)(int, bool))
{
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, list, record](const QItemSelection& selected, const QItemSelection& deselected) {
                if (filling_ || focusWidget() != list)
                    return;
                for (const QModelIndex& index : selected.indexes())
                    (this->*record)(index.row(), true);
                for (const QModelIndex& index : deselected.indexes())
                    (this->*record)(index.row(), false);
            });
}

void MainWindow::createMenus()
{
    auto addItem = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        if (!shortcut.isEmpty()) {
            action->setShortcut(shortcut);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        addAction(action); // shortcuts work with the menu closed
        return action;
    };

    mFile = menuBar()->addMenu(QStringLiteral("&File"));
    mFile->setObjectName(QStringLiteral("mFile"));
    mFileOpen = addItem(mFile, "mFileOpen", QStringLiteral("&Open Database..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    mFileClose = addItem(mFile, "mFileClose", QStringLiteral("&Close Database"), QKeySequence(Qt::CTRL | Qt::Key_C));
    mFile->addSeparator()->setObjectName(QStringLiteral("mFileSep1"));
    mFileSettings = addItem(mFile, "mFileSettings", QStringLiteral("&Settings..."), {});
    mFileCreate = addItem(mFile, "mFileCreate", QStringLiteral("Create &Visual Basic Module..."), QKeySequence(Qt::Key_F5));
    mFile->addSeparator()->setObjectName(QStringLiteral("mFileSep3"));
    mSQLGen = mFile->addMenu(QStringLiteral("&Generate SQL definition"));
    mSQLGen->setObjectName(QStringLiteral("mSQLGen"));
    for (const sqlgen::DialectDescription* dialectRow : sqlgen::allDialects()) {
        const sqlgen::DialectDescription& dialect = *dialectRow;
        const int index = static_cast<int>(dialect.dialect);
        const std::string name = "mGenerateSQL" + std::to_string(index);
        QAction* item = addItem(mSQLGen, name.c_str(), QString::fromUtf8(dialect.menuCaption.data(),
                                                                         static_cast<qsizetype>(dialect.menuCaption.size())), {});
        item->setData(index);
        mGenerateSQL.append(item);
    }
    targets::AddExportMenu(mFile, this, [this]() -> std::optional<targets::ExportSource> {
        if (!databaseOpen_ || !snapshot_)
            return std::nullopt;
        return targets::ExportSource{snapshot_.get(), &selection_, databasePath_};
    });
    mFile->addSeparator()->setObjectName(QStringLiteral("mFileSep2"));
    mFileExit = addItem(mFile, "mFileExit", QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_X));

    mHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mHelp->setObjectName(QStringLiteral("mHelp"));
    mHelpTutorial = addItem(mHelp, "mHelpTutorial", QStringLiteral("&Quick Tutorial"), QKeySequence(Qt::Key_F1));
    mHelpAbout = addItem(mHelp, "mHelpAbout", QStringLiteral("&About %1...").arg(QString::fromUtf8(kelvara::kProductName)), {});

    // One handler for the dialects, told apart by the item's Index.
    for (QAction* item : mGenerateSQL)
        connect(item, &QAction::triggered, this, [this, item] { generateSqlCommand(item->data().toInt()); });

    connect(mFile, &QMenu::aboutToShow, this, [this] { refreshFileMenu(); });
    connect(mFileOpen, &QAction::triggered, this, [this] { openCommand(); });
    connect(mFileClose, &QAction::triggered, this, [this] { CloseDatabaseFile(); });
    connect(mFileSettings, &QAction::triggered, this, [this] { settings::RunSettingsCommand(this); });
    connect(mFileCreate, &QAction::triggered, this, [this] {
        if (databaseOpen_)
            modulegen::CreateModule(this, selection_, databasePath_);
    });
    connect(mFileExit, &QAction::triggered, this, [this] { exitCommand(); });
    connect(mHelpTutorial, &QAction::triggered, this, [this] { tutorialCommand(); });
    connect(mHelpAbout, &QAction::triggered, this, [this] { aboutCommand(); });
    refreshFileMenu();
}

void MainWindow::refreshFileMenu()
{
    mFileClose->setEnabled(databaseOpen_);
    mFileCreate->setEnabled(databaseOpen_);
}

void MainWindow::setDatabaseOpen(bool open)
{
    databaseOpen_ = open;
    refreshFileMenu();
}

// --- Start-up and the end ---------------------------------------------------

void MainWindow::Startup(const std::string& fileFromCommandLine)
{
    support::CenterOnScreen(this);
    centreWhenFramed_ = true;
    setWindowTitle(QString::fromUtf8(kCaption));
    if (settings::ReadBooleanSetting(settings::kTutorialSection, settings::kTutorialShowKey, true)) {
        support::ShowTutorial(this); // shows this window too, active
    }
    // Shown before the command line's file opens, tutorial or not: a box
    // about the file then stands over the window, and after a damaged file's
    // box what could be read is there to see behind it.
    show();
    if (!fileFromCommandLine.empty())
        OpenDatabaseFile(fileFromCommandLine);
}

void MainWindow::unloadOtherWindows()
{
    support::UnloadTutorial();
    sqlgen::UnloadSqlWindow();
    settings::UnloadSettingsDialog();
    // Whatever else is loaded, newest first.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QWidget* window = *it;
        if (window != this && window->isVisible() && !window->inherits("QMenu"))
            window->close();
    }
}

void MainWindow::exitCommand()
{
    unloadOtherWindows();
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // However the window is closed, the program ends with it.
    CloseDatabaseFile();
    unloadOtherWindows();
    event->accept();
    QCoreApplication::quit();
}

// --- Layout ----------------------------------------------------------------

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    support::LimitFormSize(this, kMinimumWidth, 0, kMinimumHeight, 0);
    setSmallestSizeHint();
}

void MainWindow::setSmallestSizeHint()
{
    // The size limit as a size hint too, so that a window manager stops a
    // drag there rather than the window snapping back afterwards. The hint
    // is for the window without its frame.
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    setMinimumSize(support::TwipsToPixels(kMinimumWidth) - frameExtra.width(),
                   support::TwipsToPixels(kMinimumHeight) - frameExtra.height());
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // The window was centred before the window manager gave it its frame:
    // once the frame is there, centre it again, and the tutorial beside it.
    if (centreWhenFramed_ && frameGeometry().size() != size()) {
        centreWhenFramed_ = false;
        setSmallestSizeHint();
        if (support::InNormalState(this)) {
            support::CenterOnScreen(this);
            support::PlaceTutorialBeside(this);
        }
    }
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::FontChange)
        LayoutMainWindow();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == centralWidget() && event->type() == QEvent::Resize)
        LayoutMainWindow();
    // Text selected in the querydef's SQL is copied by Ctrl+C, as anywhere
    // else; without a selection Ctrl+C closes the database.
    if (watched == SQL && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) && SQL->textCursor().hasSelection()) {
        event->accept();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::LayoutMainWindow()
{
    if (isMinimized() || !centralWidget())
        return;
    support::LimitFormSize(this, kMinimumWidth, 0, kMinimumHeight, 0);

    // The design heights, grown where this platform's font is taller.
    const long textHeight = twipsOf(fontMetrics().height());
    const long headingHeight = std::max(kLabelHeight, textHeight);

    LayoutInput in;
    in.innerWidth = static_cast<double>(twipsOf(centralWidget()->width()));
    in.innerHeight = static_cast<double>(twipsOf(centralWidget()->height()));
    in.tablesLeft = kTablesLeft;
    in.tablesTop = std::max(kTablesTop, kHeadingTop + headingHeight + kHeadingGap);
    in.copyrightLeft = kTablesLeft;
    in.copyrightHeight = std::max(kCopyrightHeight, textHeight + 45);
    in.indexesLabelHeight = headingHeight;
    in.textHeight = textHeight;
    const MainLayout out = ComputeMainLayout(in, headingHeight);

    // The lists' frames on whole device pixels, where they stay visible at
    // any scale factor.
    const auto placeList = [](QListWidget* list, const ControlRect& rect) {
        list->setGeometry(support::OnWholeDevicePixels(list, pixelRect(rect)));
    };
    Label1->setGeometry(pixelRect({kTablesLeft, kHeadingTop, out.columnWidth, headingHeight}));
    Copyright->setGeometry(pixelRect(out.copyright));
    placeList(Tables, out.tables);
    placeList(Fields, out.fields);
    TableName->setGeometry(pixelRect(out.tableName));
    // SQL takes the height of Tables as it now stands.
    ControlRect sql = out.sql;
    sql.height = twipsOf(Tables->height());
    SQL->setGeometry(pixelRect(sql));
    // Indexes ends on the line where Tables ends; its heading stands above.
    ControlRect indexes = out.indexes;
    placeList(Indexes, indexes);
    indexes.height = twipsOf(Indexes->height());
    indexes.top = twipsOf(Tables->y()) + twipsOf(Tables->height()) - indexes.height;
    placeList(Indexes, indexes);
    ControlRect label = out.indexesLabel;
    label.top = indexes.top - in.indexesLabelHeight - 15;
    Indexeslabel->setGeometry(pixelRect(label));
}

// --- Opening and closing ---------------------------------------------------

QString MainWindow::askForDatabaseFile()
{
    QFileDialog dialog(this, QStringLiteral("Open Database"));
    dialog.setObjectName(QStringLiteral("CMDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile); // the file must exist
    dialog.setOption(QFileDialog::ReadOnly);        // the database is only read
    dialog.setNameFilters({QStringLiteral("MS Access (*.mdb *.accdb)"), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("mdb"));
    // The next time the dialog opens in the folder of the file chosen last.
    if (!lastOpenFolder_.isEmpty())
        dialog.setDirectory(lastOpenFolder_);
    const QString chosen = support::chosenFile(dialog);
    if (chosen.isEmpty())
        return {};
    lastOpenFolder_ = QFileInfo(chosen).absolutePath();
    return chosen;
}

void MainWindow::OpenDatabaseFile(const std::string& requestedName)
{
    std::string fileName = requestedName;
    if (fileName.empty()) {
        fileName = askForDatabaseFile().toStdString();
        if (fileName.empty()) {
            setDatabaseOpen(false); // cancelled: reported nowhere
            return;
        }
    }

    // The hourglass over this window while the schema is read, over the SQL
    // text too, which has a pointer of its own.
    std::optional<support::BusyPointer> busy(std::in_place, this);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    QString failure;
    std::set<std::string> declined; // linked files whose password dialog was cancelled
    for (bool read = false; !read;) {
        read = true;
        try {
            snapshot_ = std::make_unique<schema::Snapshot>(schemaSource_(fileName));
            // A linked file with a password of its own: asked for, then all
            // read again; cancelled, the file opens without its tables.
            for (const schema::PasswordError& wanted : schema::linkedFilePasswordErrors(*snapshot_)) {
                if (declined.contains(wanted.path()))
                    continue;
                busy.reset();
                if (askForPassword(this, wanted))
                    read = false;
                else
                    declined.insert(wanted.path());
            }
            if (!busy)
                busy.emplace(this);
        } catch (const schema::PasswordError& wanted) {
            // An encrypted file: its password, asked again while it is
            // wrong; Cancel ends the open as a cancelled Open does.
            busy.reset();
            if (!askForPassword(this, wanted)) {
                snapshot_.reset();
                databasePath_.clear();
                setDatabaseOpen(false);
                return;
            }
            busy.emplace(this);
            read = false;
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failure = QStringLiteral("The database could not be read.");
        }
    }
    if (!snapshot_ || !failure.isEmpty()) {
        snapshot_.reset();
        databasePath_.clear();
        setDatabaseOpen(false);
        busy.reset(); // not over the message box
        QMessageBox box(QMessageBox::Warning, openFailureTitle(), failure, QMessageBox::Ok, this);
        box.exec();
        return;
    }

    databasePath_ = fileName;
    setDatabaseOpen(true);
    FillTableList();
    SelectAllObjects();
    ShowFields();
    ShowIndexes();
    emit databaseShown();
    if (snapshot_->isDamaged()) {
        // What could be read is open; the box says what could not.
        busy.reset();
        QMessageBox box(QMessageBox::Warning, boxTitle(), damageBoxText(schema::damageMessage(*snapshot_)),
                        QMessageBox::Ok, this);
        box.exec();
    }
}

void MainWindow::CloseDatabaseFile()
{
    {
        const QScopedValueRollback<bool> quiet(filling_, true);
        Tables->clear();
        Fields->clear();
        Indexes->clear();
    }
    selection_.clearEntries();
    snapshot_.reset();
    databasePath_.clear();
    setDatabaseOpen(false);
}

// --- The lists -------------------------------------------------------------

void MainWindow::FillTableList()
{
    const QScopedValueRollback<bool> quiet(filling_, true);
    Tables->clear();
    selection_.entries = selection::ObjectListFromSnapshot(*snapshot_);
    QStringList names;
    names.reserve(static_cast<qsizetype>(selection_.entries.size()));
    for (const selection::ObjectListEntry& entry : selection_.entries)
        names.append(fromUtf8(entry.name));
    Tables->addItems(names);
    for (int i = 0; i < Tables->count(); ++i)
        Tables->item(i)->setData(kItemDataRole, selection_.entries[static_cast<std::size_t>(i)].itemData);
    if (Tables->count() > 0)
        Tables->selectionModel()->setCurrentIndex(Tables->model()->index(0, 0), QItemSelectionModel::NoUpdate);
}

void MainWindow::SelectAllObjects()
{
    const QScopedValueRollback<bool> quiet(filling_, true);
    selection_.selectAllObjects();
    if (Tables->count() > 0) {
        const QItemSelection all(Tables->model()->index(0, 0), Tables->model()->index(Tables->count() - 1, 0));
        Tables->selectionModel()->select(all, QItemSelectionModel::Select);
    }
}

int MainWindow::currentTable() const
{
    return Tables->currentRow();
}

void MainWindow::ShowFields()
{
    const int t = currentTable();
    const std::string name = t >= 0 ? Tables->item(t)->text().toStdString() : std::string();
    const int itemData = t >= 0 ? Tables->item(t)->data(kItemDataRole).toInt() : selection::kItemTable;

    const QScopedValueRollback<bool> quiet(filling_, true);
    Fields->clear();
    if (itemData != selection::kItemTable) {
        TableName->setText(QStringLiteral("QueryDef '") + withVisibleAmpersands(name) + QStringLiteral("':"));
        SQL->setVisible(true);
        if (const schema::QueryDef* query = snapshot_ ? snapshot_->findQueryDef(name) : nullptr)
            SQL->setPlainText(readableQueryText(query->sql));
        Fields->setVisible(false);
        return;
    }

    const schema::TableDef* table = t >= 0 && snapshot_ ? snapshot_->findTableDef(name) : nullptr;
    if (table && table->readFailed()) {
        // No fields to show: why stands in their place (a linked file that
        // isn't there, a damaged definition).
        TableName->setText(QStringLiteral("Table '") + withVisibleAmpersands(name) + QStringLiteral("':"));
        SQL->setVisible(true);
        SQL->setPlainText(QStringLiteral("Its fields could not be read:\n") + fromUtf8(table->error));
        Fields->setVisible(false);
        return;
    }
    Fields->setVisible(true);
    SQL->setVisible(false);
    TableName->setText(QStringLiteral("Fi&elds in table '") + withVisibleAmpersands(name) + QStringLiteral("':"));
    if (!table)
        return;
    fillMembers(Fields, table->fields, t,
                [this, t](std::size_t j) { return selection_.fieldIncluded(static_cast<std::size_t>(t), j); });
}

void MainWindow::ShowIndexes()
{
    const int t = currentTable();
    const QScopedValueRollback<bool> quiet(filling_, true);
    Indexes->clear();
    if (t < 0)
        return; // nothing listed: the index list stays as it was
    const std::string name = Tables->item(t)->text().toStdString();
    const schema::TableDef* table = snapshot_ ? snapshot_->findTableDef(name) : nullptr;
    if (Tables->item(t)->data(kItemDataRole).toInt() != selection::kItemTable || (table && table->readFailed())) {
        Indexeslabel->setVisible(false);
        Indexes->setVisible(false);
        return;
    }
    Indexeslabel->setVisible(true);
    Indexes->setVisible(true);
    if (!table)
        return;
    fillMembers(Indexes, table->indexes, t,
                [this, t](std::size_t k) { return selection_.indexIncluded(static_cast<std::size_t>(t), k); });
}

template <class Member>
void MainWindow::fillMembers(QListWidget* list, const std::vector<Member>& members, int t,
                             const std::function<bool(std::size_t)>& included)
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(members.size()));
    for (const Member& member : members)
        names.append(fromUtf8(member.name));
    list->addItems(names);
    if (!selection_.objectIncluded(static_cast<std::size_t>(t)))
        return; // an unselected table shows its members unselected
    std::vector<int> selected;
    for (std::size_t j = 0; j < members.size(); ++j)
        if (included(j))
            selected.push_back(static_cast<int>(j));
    selectRows(list, selected);
}

void MainWindow::FieldClicked(int field, bool nowSelected)
{
    const int t = currentTable();
    if (t < 0 || field < 0)
        return;
    selection_.fieldClicked(static_cast<std::size_t>(t), static_cast<std::size_t>(field), nowSelected);
}

void MainWindow::IndexClicked(int index, bool nowSelected)
{
    const int t = currentTable();
    if (t < 0 || index < 0)
        return;
    selection_.indexClicked(static_cast<std::size_t>(t), static_cast<std::size_t>(index), nowSelected);
}

void MainWindow::tablesClicked()
{
    ShowFields();
    ShowIndexes();
}

void MainWindow::tablesSelectionChanged()
{
    // The object list's selected states are the list's own.
    const int count = std::min<int>(Tables->count(), static_cast<int>(selection_.entries.size()));
    for (int i = 0; i < count; ++i)
        selection_.entries[static_cast<std::size_t>(i)].selected = Tables->item(i)->isSelected();
    if (!filling_)
        tablesClicked();
}

// --- Commands --------------------------------------------------------------

void MainWindow::openCommand()
{
    CloseDatabaseFile();
    OpenDatabaseFile("");
}

void MainWindow::generateSqlCommand(int dialect)
{
    sqlgen::GenerateSqlScript(this, dialect, selection_, databaseOpen_ ? databasePath_ : std::string());
}

void MainWindow::tutorialCommand()
{
    support::ShowTutorial(this);
}

void MainWindow::aboutCommand()
{
    const support::BusyPointer busy;
    support::ShowAboutBox(this);
}

} // namespace kelvara::mainwindow
