#include "modulegen/ui/create_module.h"
#include "support/product.h"

#include "modulegen/module_writer.h"
#include "modulegen/short_date.h"
#include "settings/module_profile.h"
#include "schema/schema_reader.h"
#include "settings/ui/settings_dialog.h"
#include "support/ui/file_dialog.h"
#include "support/ui/window_placement.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace kelvara::modulegen {
namespace {

// A Save As dialog that keeps itself open, with a warning, while the chosen
// file's folder does not exist.
class ModuleFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo chosen(files.constFirst());
            if (!chosen.isDir() && !chosen.absoluteDir().exists()) {
                QMessageBox::warning(this, windowTitle(),
                                     QStringLiteral("%1\nThe folder does not exist. Check the path and try again.")
                                         .arg(QDir::toNativeSeparators(chosen.absolutePath())));
                return;
            }
        }
        QFileDialog::accept();
    }
};

// The Save As dialog: asks before overwriting, the folder must exist.
QString askForModuleFile(QWidget* mainWindow)
{
    ModuleFileDialog dialog(mainWindow);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Basic module (*.bas)"), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("bas"));
    return support::chosenFile(dialog);
}

// The five options the Settings dialog holds, and "Private functions" from
// the profile.
ModuleOptions currentOptions(QWidget* mainWindow)
{
    ModuleOptions options = settings::SettingsDialogOptions(mainWindow);
    options.privateFunctions = settings::moduleOptionsFromProfile().privateFunctions;
    return options;
}

// Reads the schema afresh and writes the module; the most recent failure,
// nullopt on success.
support::Outcome writeModuleFile(const std::string& fileName,
                                           const selection::SelectionState& selection,
                                           const std::string& databasePath, const ModuleOptions& options)
{
    schema::Snapshot snapshot;
    try {
        snapshot = schema::readSnapshot(databasePath);
    } catch (const std::exception& error) {
        return support::Failure{support::FailureKind::Unread, error.what()}; // nothing written, an existing file untouched
    }
    // The Save As dialog asked before an existing file was chosen.
    return WriteModule(fileName, snapshot, selection, options, TodayShortDate(), ExistingReplaced::Yes);
}

} // namespace

void CreateModule(QWidget* mainWindow, const selection::SelectionState& selection, const std::string& databasePath)
{
    const QString fileName = askForModuleFile(mainWindow);
    if (fileName.isEmpty())
        return;
    const ModuleOptions options = currentOptions(mainWindow);

    support::Outcome failure;
    {
        const support::BusyPointer busy;
        failure = writeModuleFile(fileName.toStdString(), selection, databasePath, options);
    }

    const QString title = QString::fromUtf8(kelvara::kProductName);
    if (failure)
        QMessageBox::warning(mainWindow, title, QString::fromStdString(failure->message), QMessageBox::Ok);
    else
        QMessageBox::information(mainWindow, title, QString::fromUtf8(kModuleCreatedMessage), QMessageBox::Ok);
}

} // namespace kelvara::modulegen
