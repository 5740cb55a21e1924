// The Settings dialog: edits the options that shape the generated module and,
// once accepted, stays loaded and hidden as the live copy of five of them.
#pragma once

#include "modulegen/module_options.h"

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kelvara::settings {

// The File menu's Settings command: shows the dialog modally over the main
// window and saves the six entries to the profile after OK.
void RunSettingsCommand(QWidget* mainWindow);

// Unloads a dialog kept hidden after OK (program exit).
void UnloadSettingsDialog();

// The options as the loaded dialog shows them; loads it hidden (from the
// profile) when no instance is loaded. Five of them are the live copy; the
// Create command takes "Private functions" from the profile instead.
modulegen::ModuleOptions SettingsDialogOptions(QWidget* mainWindow);

class SettingsDialog;

// The loaded instance, or nullptr.
SettingsDialog* LoadedSettingsDialog();

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // Builds the controls and runs the load steps: centred, values from the
    // profile.
    explicit SettingsDialog(QWidget* parent);

    // "OK" after OK, empty otherwise.
    const QString& tag() const { return tag_; }

    // The six options as the controls show them, and the controls set to
    // show options.
    modulegen::ModuleOptions options() const;
    void showOptions(const modulegen::ModuleOptions& options);
    // Writes the six entries to the profile, in their order.
    void saveToProfile() const;

    // The controls, named as on the form.
    QRadioButton* AllInOne[2] = {};
    QCheckBox* Privt = nullptr;
    QCheckBox* No_Create_Database = nullptr;
    QLineEdit* ErrMsg[3] = {};
    QPushButton* OK = nullptr;
    QPushButton* Cancel = nullptr;

public slots:
    void reject() override;

private:
    // The control that shows one option: a flag's button checked when it is
    // set (and its partner option button checked when it is not), or a
    // text's box.
    struct OptionControl {
        bool modulegen::ModuleOptions::*flag = nullptr;
        QAbstractButton* whenSet = nullptr;
        QAbstractButton* whenNotSet = nullptr;
        std::string modulegen::ModuleOptions::*text = nullptr;
        QLineEdit* box = nullptr;
    };
    std::vector<OptionControl> optionControls() const;

    void buildControls();
    void acceptWithOk();

    QString tag_;
};

} // namespace kelvara::settings
