/*
 * Adds a menu item for each target engine and carries a click through to the result box. The
 * engine's row decides how the target is asked for: a file form opens a save dialog, otherwise the
 * connection dialog comes up. A Cancel there ends quietly and an error from making the target ends
 * with a warning, so the progress dialog opens only after makeTarget has returned.
 */
#include "targets/ui/export_menu.h"

#include "targets/make_target.h"
#include "targets/target_engines.h"
#include "targets/ui/connection_dialog.h"
#include "targets/ui/export_progress.h"
#include "support/product.h"
#include "support/ui/file_dialog.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

namespace kelvara::targets {
namespace {

// Where the rows go, as the user chooses it; nullopt after Cancel.
struct TargetRequest {
    TargetAddress address;
    TargetOptions options;
};

std::optional<TargetRequest> askForTarget(const TargetEngineRow& engine, QWidget* window, const ExportSource& source)
{
    TargetRequest request;
    if (const FileTargetForm* file = engine.file) {
        const QFileInfo database(QString::fromStdString(source.databasePath));
        // Only the last extension is cut: for "orders.old.mdb" the suggestion is "orders.old" and
        // the engine's ending, in the database's own folder.
        const QString suggested = database.absoluteDir().filePath(database.completeBaseName() +
                                                                  QString::fromUtf8(file->suggestedEnding));
        // The dialog asks before an existing file is chosen; a name typed
        // without an extension gets the target's, as the Create command's gets ".bas".
        QFileDialog dialog(window, ExportTitle(engine.engine));
        dialog.setObjectName(QStringLiteral("ExportFileDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters({QString::fromUtf8(file->filter), QStringLiteral("All files (*)")});
        dialog.setDefaultSuffix(QString::fromUtf8(file->suffix));
        dialog.setDirectory(database.absolutePath());
        dialog.selectFile(suggested);
        const QString path = support::chosenFile(dialog);
        if (path.isEmpty())
            return std::nullopt;
        // The path is turned into a target text and parsed, so the engine's prefix in its row is
        // all this code needs to know of the address.
        request.address = parseTargetAddress(file->prefix + path.toStdString());
        // The file dialog has already asked about an existing file, so the target may replace it.
        request.options.replace = true;
        return request;
    }
    // An engine without a file form must have a login form; the connection dialog throws
    // otherwise.
    const auto choice = AskForServer(engine.engine, window);
    if (!choice)
        return std::nullopt;
    request.address = choice->address;
    request.options.targetSchema = choice->targetSchema;
    return request;
}

void runExport(const TargetEngineRow& engine, QWidget* window, const ExportSource& source)
{
    const auto request = askForTarget(engine, window, source);
    if (!request)
        return;
    ExportJob job;
    job.databasePath = source.databasePath;
    // Both pointers must be set. The job gets its own values, which the worker thread reads during
    // the move.
    job.snapshot = *source.snapshot;
    job.selection = *source.selection;
    job.title = ExportTitle(engine.engine);
    try {
        TargetOptions options = request->options;
        // These are the files a file target must never write over, which matters here because a
        // choice in the file dialog sets replace.
        options.filesKept = filesReadBy(job.snapshot);
        options.howToNameASchema = kSchemaByDialogField;
        job.target = makeTarget(request->address, options);
    } catch (const std::exception& error) {
        QMessageBox::warning(window, QString::fromUtf8(kelvara::kProductName), QString::fromStdString(error.what()));
        return;
    }
    // Returns once the progress dialog has closed, whether the move succeeded, failed or was
    // cancelled.
    const MoveSummary summary = RunExport(job, window);
    QString target = QString::fromStdString(request->address.shown);
    if (!request->options.targetSchema.empty())
        target += QStringLiteral(", schema \"%1\"").arg(QString::fromStdString(request->options.targetSchema));
    ShowExportResult(window, summary, target);
}

} // namespace

QMenu* AddExportMenu(QMenu* file, QWidget* window, std::function<std::optional<ExportSource>()> current)
{
    QMenu* menu = file->addMenu(QStringLiteral("&Export database to"));
    menu->setObjectName(QStringLiteral("mExport"));
    for (const TargetEngineRow* engine : targetEngines()) {
        QAction* action = menu->addAction(QString::fromUtf8(engine->menuCaption));
        action->setObjectName(QString::fromLatin1(engine->menuObjectName));
        // The row is captured by pointer and must outlive the menu. The source is asked for again
        // at the click, since the database may have changed after the menu was last refreshed.
        QObject::connect(action, &QAction::triggered, window, [engine, window, current] {
            if (const auto source = current())
                runExport(*engine, window, *source);
        });
    }
    // The submenu is seen only inside the File menu, so its state is brought up to date each time
    // that menu is about to open, and once now for the start.
    const auto refresh = [menu, current] { menu->setEnabled(current().has_value()); };
    QObject::connect(file, &QMenu::aboutToShow, menu, refresh);
    refresh();
    return menu;
}

} // namespace kelvara::targets
