// The main window, the form `kelvara`: the lists of tables and querydefs,
// fields and indexes, the menu bar, and the open database.
#pragma once

#include "selection/selection.h"
#include "support/product.h"
#include "schema/snapshot.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;

namespace kelvara::mainwindow {

// The main window's caption.
inline constexpr const char* kCaption = kelvara::kMainWindowCaption;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Reads a database's schema; throws schema::SchemaError whose what() is
    // the description for the user.
    using SchemaSource = std::function<schema::Snapshot(const std::string& path)>;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The load steps: centre, caption, tutorial, show, then the command
    // line's database.
    void Startup(const std::string& fileFromCommandLine);

    // An empty name asks for a file first. Success shows in databaseOpen().
    void OpenDatabaseFile(const std::string& fileName);
    void CloseDatabaseFile();
    void LayoutMainWindow();

    bool databaseOpen() const { return databaseOpen_; }
    const std::string& databasePath() const { return databasePath_; }
    const selection::SelectionState& selection() const { return selection_; }

    // Tests and measurements read schemas their own way.
    void setSchemaSource(SchemaSource source) { schemaSource_ = std::move(source); }

signals:
    // A database has been opened and its lists filled.
    void databaseShown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void createMenus();
    void refreshFileMenu();
    void setSmallestSizeHint();
    void setDatabaseOpen(bool open);

    // The lists.
    void FillTableList();
    void SelectAllObjects();
    void ShowFields();
    void ShowIndexes();
    void FieldClicked(int field, bool nowSelected);
    void IndexClicked(int index, bool nowSelected);
    void recordUserChanges(QListWidget* list, void (MainWindow::*record)(int, bool));
    // Lists the names of a table's fields or indexes, selecting the included
    // ones when the table is selected.
    template <class Member>
    void fillMembers(QListWidget* list, const std::vector<Member>& members, int t,
                     const std::function<bool(std::size_t)>& included);
    void tablesClicked();
    void tablesSelectionChanged();
    int currentTable() const;

    // Commands.
    void openCommand();
    void exitCommand();
    void tutorialCommand();
    void aboutCommand();
    void generateSqlCommand(int dialect);
    void unloadOtherWindows();

    QString askForDatabaseFile();
    QString lastOpenFolder_; // of the file last chosen in the Open dialog

    // Controls, named as the form names them.
    QLabel* Label1 = nullptr;
    QListWidget* Tables = nullptr;
    QLabel* TableName = nullptr;
    QListWidget* Fields = nullptr;
    QLabel* Indexeslabel = nullptr;
    QListWidget* Indexes = nullptr;
    QLabel* Copyright = nullptr;
    QPlainTextEdit* SQL = nullptr;

    QMenu* mFile = nullptr;
    QAction* mFileOpen = nullptr;
    QAction* mFileClose = nullptr;
    QAction* mFileSettings = nullptr;
    QAction* mFileCreate = nullptr;
    QMenu* mSQLGen = nullptr;
    QList<QAction*> mGenerateSQL; // the control array: item i has Index (dialect) i + 1
    QAction* mFileExit = nullptr;
    QMenu* mHelp = nullptr;
    QAction* mHelpTutorial = nullptr;
    QAction* mHelpAbout = nullptr;

    // The open database: its path and the schema read when it was opened.
    bool databaseOpen_ = false;
    std::string databasePath_;
    std::unique_ptr<schema::Snapshot> snapshot_;
    selection::SelectionState selection_;
    SchemaSource schemaSource_;
    // Set while program code fills or selects list entries, so that those
    // changes are not taken for the user's.
    bool filling_ = false;
    // Set by the start-up centring, which can't know the frame yet.
    bool centreWhenFramed_ = false;
};

} // namespace kelvara::mainwindow
