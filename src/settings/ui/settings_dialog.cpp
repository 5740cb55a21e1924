/*
 * Keeps one modal options window alive between uses and moves its values to and from a
 * ModuleOptions. gDialog holds the instance: the command and SettingsDialogOptions both take it
 * from loadedOrNewDialog, which builds it from the profile on first need. The mapping between
 * controls and options is written once, in optionControls; showOptions and options walk it in
 * opposite directions. Closing leaves a tag behind, which RunSettingsCommand reads after exec to
 * either save and keep the hidden instance or delete it.
 */
#include "settings/ui/settings_dialog.h"

#include "settings/module_profile.h"
#include "support/ui/access_keys.h"
#include "support/ui/window_placement.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kelvara::settings {
namespace {

// The three message rows: label name and caption.
struct MessageRow {
    const char* labelName;
    const char* caption;
};

// A row's position is also its ErrMsg index, which optionControls ties to the table, querydef and
// database message in that order; moving a row here would put its caption beside the wrong text.
// The last caption marks two access letters, E and D.
constexpr MessageRow kMessageRows[3] = {
    {"Label1", "Error creating a &table:"},
    {"Label3", "Error creating a &querydef:"},
    {"Label4", "&Error creating a &database:"},
};

// A QPointer turns null by itself when the dialog is destroyed, also when its parent window
// deletes it as a child.
QPointer<SettingsDialog> gDialog;

QLabel* multifileMark(const char* name, QWidget* parent)
{
    auto* mark = new QLabel(QStringLiteral("multifile"), parent);
    mark->setObjectName(QString::fromLatin1(name));
    QFont italic = mark->font();
    italic.setItalic(true);
    mark->setFont(italic);
    return mark;
}

// A loaded instance comes back with the values it was left with; mainWindow counts only when a new
// one is built.
SettingsDialog* loadedOrNewDialog(QWidget* mainWindow)
{
    if (!gDialog)
        gDialog = new SettingsDialog(mainWindow);
    return gDialog;
}

} // namespace

SettingsDialog::SettingsDialog(QWidget* parent)
    // CustomizeWindowHint: only the title and the close box, also under an
    // X11 window manager, which otherwise adds minimise and maximise.
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Settings"));
    setWindowTitle(QStringLiteral("Settings"));
    buildControls();
    showOptions(modulegen::ModuleOptions{}); // the initial values
    // The size is settled before the window is placed. The profile's values come after both: they
    // change only check marks and the text in line edits, whose size hint does not follow their
    // text.
    adjustSize();
    // Activation is asynchronous under X11: just after another window has
    // closed (the Save As dialog of the Create command) none may be active
    // yet. The main window, the dialog's owner, stands in for it then.
    if (!QApplication::activeWindow() && parent)
        support::CenterOverForm(parent->window(), this);
    else
        support::CenterForm(this);
    showOptions(moduleOptionsFromProfile());
}

void SettingsDialog::buildControls()
{
    auto* top = new QVBoxLayout(this);
    // Ties the dialog to its layout's size hint, so the user can't resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);

    auto* frame1 = new QGroupBox(QStringLiteral("Auxiliary procedures (AddField etc.):"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* frame1Layout = new QVBoxLayout(frame1);
    // Both option buttons have frame1 as their parent, which is what makes them exclude each
    // other; the nested row layout of the second does not change that.
    AllInOne[0] = new QRadioButton(QStringLiteral("&Include all procedures in the generated file"), frame1);
    AllInOne[1] = new QRadioButton(QStringLiteral("&Use procedures in a separate module (DBCREATE.BAS)"), frame1);
    AllInOne[0]->setObjectName(QStringLiteral("AllInOne_0"));
    AllInOne[1]->setObjectName(QStringLiteral("AllInOne_1"));
    frame1Layout->addWidget(AllInOne[0]);
    auto* separateRow = new QHBoxLayout;
    separateRow->addWidget(AllInOne[1]);
    separateRow->addWidget(multifileMark("Label5", frame1));
    separateRow->addStretch();
    frame1Layout->addLayout(separateRow);
    top->addWidget(frame1);

    Privt = new QCheckBox(QStringLiteral("Create &private functions when possible"), this);
    Privt->setObjectName(QStringLiteral("Privt"));
    top->addWidget(Privt);

    No_Create_Database = new QCheckBox(QStringLiteral("Use Create_&Filename_Database() instead of Create_Database()"), this);
    No_Create_Database->setObjectName(QStringLiteral("No_Create_Database"));
    auto* entryRow = new QHBoxLayout;
    entryRow->addWidget(No_Create_Database);
    entryRow->addWidget(multifileMark("Label6", this));
    entryRow->addStretch();
    top->addLayout(entryRow);

    auto* frame2 = new QGroupBox(QStringLiteral("Error messages:"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto* grid = new QGridLayout(frame2);
    for (int i = 0; i < 3; ++i) {
        const MessageRow& row = kMessageRows[i];
        auto* label = new QLabel(QString::fromUtf8(row.caption), frame2);
        label->setObjectName(QString::fromLatin1(row.labelName));
        ErrMsg[i] = new QLineEdit(frame2);
        ErrMsg[i]->setObjectName(QStringLiteral("ErrMsg_%1").arg(i));
        ErrMsg[i]->setMinimumWidth(260);
        label->setBuddy(ErrMsg[i]);
        support::addEveryAccessKey(label);
        grid->addWidget(label, i, 0);
        grid->addWidget(ErrMsg[i], i, 1);
    }
    auto* note = new QLabel(QStringLiteral("These will be displayed on error when creating the database. "
                                           "%n will be replaced by 'TableName', 'QueryName' or 'DatabaseName'"),
                            frame2);
    note->setObjectName(QStringLiteral("Label2"));
    note->setWordWrap(true);
    grid->addWidget(note, 3, 0, 1, 2);
    top->addWidget(frame2);

    auto* bottom = new QHBoxLayout;
    auto* buttons = new QVBoxLayout;
    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    buttons->addStretch();
    auto* multifileNote = new QLabel(QStringLiteral("Options labeled 'multifile' are useful when you have many "
                                                    "databases to be created in the same program"),
                                     this);
    multifileNote->setObjectName(QStringLiteral("Label7"));
    multifileNote->setWordWrap(true);
    multifileNote->setAlignment(Qt::AlignRight | Qt::AlignTop);
    bottom->addWidget(multifileNote, 1);
    bottom->addLayout(buttons);
    top->addLayout(bottom);

    // Enter right after an option's access key must find the option set.
    for (const OptionControl& control : optionControls())
        for (QAbstractButton* button : {control.whenSet, control.whenNotSet})
            if (button)
                support::clickAtOnceOnAccessKey(button);

    connect(OK, &QPushButton::clicked, this, &SettingsDialog::acceptWithOk);
    connect(Cancel, &QPushButton::clicked, this, &SettingsDialog::reject);
}

// The one table that ties options to controls: a new option needs a row here to be both shown and
// read back. A row has either flag with whenSet or text with box, and the loops tell them apart by
// box. The control pointers are copied at the call, so the controls must exist by then.
std::vector<SettingsDialog::OptionControl> SettingsDialog::optionControls() const
{
    using modulegen::ModuleOptions;
    return {
        {.flag = &ModuleOptions::privateFunctions, .whenSet = Privt},
        {.flag = &ModuleOptions::allInOne, .whenSet = AllInOne[0], .whenNotSet = AllInOne[1]},
        {.flag = &ModuleOptions::createFnameDatabase, .whenSet = No_Create_Database},
        {.text = &ModuleOptions::tableErrorMessage, .box = ErrMsg[0]},
        {.text = &ModuleOptions::queryDefErrorMessage, .box = ErrMsg[1]},
        {.text = &ModuleOptions::databaseErrorMessage, .box = ErrMsg[2]},
    };
}

void SettingsDialog::showOptions(const modulegen::ModuleOptions& options)
{
    for (const OptionControl& control : optionControls()) {
        if (control.box) {
            control.box->setText(QString::fromStdString(options.*control.text));
        } else if (options.*control.flag || !control.whenNotSet) {
            // A check box takes the flag directly. For the option buttons Qt does not uncheck the
            // checked one of an exclusive group, so a false allInOne checks AllInOne[1] instead,
            // and that clears AllInOne[0].
            control.whenSet->setChecked(options.*control.flag);
        } else {
            control.whenNotSet->setChecked(true);
        }
    }
}

modulegen::ModuleOptions SettingsDialog::options() const
{
    modulegen::ModuleOptions options;
    for (const OptionControl& control : optionControls()) {
        // whenSet alone decides a flag: with AllInOne[1] checked, AllInOne[0] is not, and allInOne
        // reads false.
        if (control.box)
            options.*control.text = control.box->text().toStdString();
        else
            options.*control.flag = control.whenSet->isChecked();
    }
    return options;
}

void SettingsDialog::saveToProfile() const
{
    writeModuleOptionsToProfile(options());
}

void SettingsDialog::acceptWithOk()
{
    // Set before accept, which ends exec; RunSettingsCommand reads the tag right after that.
    tag_ = QStringLiteral("OK");
    accept(); // hides; the instance stays loaded with its values
}

// Clears the tag because a reused instance may still carry OK from an earlier use; left in place
// it would make a cancelled dialog save.
void SettingsDialog::reject()
{
    // Cancel, Esc and the close box.
    tag_.clear();
    QDialog::reject();
}

SettingsDialog* LoadedSettingsDialog()
{
    return gDialog;
}

modulegen::ModuleOptions SettingsDialogOptions(QWidget* mainWindow)
{
    return loadedOrNewDialog(mainWindow)->options();
}

void RunSettingsCommand(QWidget* mainWindow)
{
    const support::BusyPointer busy; // over the main window while the dialog is up
    SettingsDialog* dialog = loadedOrNewDialog(mainWindow);
    dialog->exec();
    // A cancelled dialog still holds the edits, so it can't be kept: SettingsDialogOptions would
    // hand them out.
    if (dialog->tag() == QLatin1String("OK"))
        dialog->saveToProfile();
    else
        UnloadSettingsDialog();
}

void UnloadSettingsDialog()
{
    // Deleting a null pointer does nothing, so this may be called with no dialog loaded; gDialog
    // turns null on its own afterwards.
    delete gDialog.data();
}

} // namespace kelvara::settings
