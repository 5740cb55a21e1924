// The Settings dialog: edits the options that shape the generated module and,
// once accepted, stays loaded and hidden as the live copy of five of them.
#pragma once

#include <QDialog>
#include <QString>

#include <string>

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

// The five options the dialog holds (the sixth, private functions, the
// Create command reads from the profile).
struct DialogOptions {
    bool allInOne = true;            // AllInOne(0) selected
    bool createFnameDatabase = false; // No_Create_Database ticked
    std::string tableErrorMessage;
    std::string queryDefErrorMessage;
    std::string databaseErrorMessage;
};

// The options from the loaded dialog; loads it hidden (from the profile)
// when no instance is loaded.
DialogOptions SettingsDialogOptions(QWidget* mainWindow);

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

    DialogOptions options() const;
    // Writes the six entries to the profile, in their order.
    void saveToProfile() const;

    // The controls, by their roles.
    QRadioButton* AllInOne[2] = {};
    QCheckBox* Privt = nullptr;
    QCheckBox* No_Create_Database = nullptr;
    QLineEdit* ErrMsg[3] = {};
    QPushButton* OK = nullptr;
    QPushButton* Cancel = nullptr;

public slots:
    void reject() override;

private:
    void buildControls();
    void loadFromProfile();
    void acceptWithOk();

    QString tag_;
};

} // namespace kelvara::settings
