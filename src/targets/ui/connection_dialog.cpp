/*
 * Builds a login form from the engine's LoginForm, remembers its fields in the profile and turns
 * them into a target address. One table of member pointers drives creating, loading and saving, so
 * a field the engine has no hint for stays nullptr and is passed over in all three. AskForServer
 * runs the sequence: the constructor fills the fields, accept() checks the database name and
 * saves, and choice() then reads the controls while the dialog still exists. The password has no
 * row in the table, which keeps it out of the profile.
 */
#include "targets/ui/connection_dialog.h"

#include "settings/profile.h"
#include "support/product.h"
#include "support/ui/window_placement.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace kelvara::targets {
namespace {

// One remembered field: its control, its profile key, its caption and the
// hint of the engine's form shown while it is empty (a form without the
// hint has no such field).
struct FieldRow {
    QLineEdit* ConnectionDialog::*field;
    const char* key;
    const char* caption;
    const char* LoginForm::*hint;
};

// The order here is the order of the rows on screen. The constructor uses port, database and user
// without a check, so a login form must give hints for those three; schema may be nullptr.
const FieldRow kFieldRows[] = {
    {&ConnectionDialog::host, "Host", "&Host:", &LoginForm::hostHint},
    {&ConnectionDialog::port, "Port", "&Port:", &LoginForm::portHint},
    {&ConnectionDialog::database, "Database", "&Database:", &LoginForm::databaseHint},
    {&ConnectionDialog::user, "User", "&User:", &LoginForm::userHint},
    {&ConnectionDialog::schema, "Schema", "&Schema:", &LoginForm::schemaHint},
};

// A file engine has no login form, so asking for one is a programming error and throws. The dialog
// keeps the returned reference, so the engine's row must outlive it.
const LoginForm& loginFormOf(const TargetEngineRow& engine)
{
    if (!engine.login)
        throw std::logic_error(std::string("the connection dialog for ") + engine.name + ", which takes no login");
    return *engine.login;
}

// A field that was never made reads as empty, which lets choice() ask for the schema without a
// check.
QString text(const QLineEdit* field)
{
    return field ? field->text().trimmed() : QString();
}

} // namespace

const char* connectionProfileSection(TargetEngine engine)
{
    return loginFormOf(targetEngineRow(engine)).profileSection;
}

QString ExportTitle(TargetEngine engine)
{
    return QStringLiteral("Export to %1").arg(QString::fromUtf8(targetEngineRow(engine).name));
}

ConnectionDialog::ConnectionDialog(TargetEngine engine, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      login_(loginFormOf(targetEngineRow(engine)))
{
    setObjectName(QStringLiteral("ConnectionDialog"));
    setWindowTitle(ExportTitle(engine));

    auto* top = new QVBoxLayout(this);
    top->setSizeConstraint(QLayout::SetFixedSize);
    auto* form = new QFormLayout;
    for (const FieldRow& row : kFieldRows) {
        const char* hint = login_.*row.hint;
        if (!hint)
            continue;
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(row.key));
        field->setPlaceholderText(QString::fromUtf8(hint));
        field->setMinimumWidth(300);
        this->*row.field = field;
        form->addRow(QString::fromUtf8(row.caption), field);
    }
    // The validator only limits what is typed; the field may stay empty.
    port->setValidator(new QIntValidator(1, 65535, port));
    password = new QLineEdit(this);
    password->setObjectName(QStringLiteral("Password"));
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(QString::fromUtf8(login_.passwordHint));
    // Right below the user.
    int userRow = 0;
    QFormLayout::ItemRole userRole{};
    // The row is looked up because the rows before it depend on the hints. With all five present
    // the user is row 3, the password goes in at 4 and the schema moves down to 5.
    form->getWidgetPosition(user, &userRow, &userRole);
    form->insertRow(userRow + 1, QStringLiteral("Pass&word:"), password);
    // Tab follows the rows: the password was made after the schema.
    setTabOrder(user, password);
    if (schema)
        setTabOrder(password, schema);
    top->addLayout(form);

    auto* note = new QLabel(QStringLiteral("The password is used for this export only and is never saved."), this);
    note->setObjectName(QStringLiteral("PasswordNote"));
    top->addWidget(note);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("E&xport"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ConnectionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConnectionDialog::reject);
    top->addWidget(buttons);

    // Loading needs the controls made above and must come before the focus is set: a remembered
    // database name sends the focus to the password, an empty one to the database.
    loadFromProfile();
    adjustSize();
    if (parent)
        support::CenterOverForm(parent->window(), this);
    else
        support::CenterForm(this);
    (database->text().isEmpty() ? database : password)->setFocus();
}

void ConnectionDialog::loadFromProfile()
{
    const char* section = login_.profileSection;
    for (const FieldRow& row : kFieldRows)
        if (QLineEdit* field = this->*row.field)
            field->setText(QString::fromStdString(settings::ReadTextSetting(section, row.key, "")));
}

// Texts are stored trimmed, and an emptied field is passed on as an empty text rather than
// skipped.
void ConnectionDialog::saveToProfile() const
{
    const char* section = login_.profileSection;
    for (const FieldRow& row : kFieldRows)
        if (const QLineEdit* field = this->*row.field)
            settings::WriteSetting(section, row.key, text(field).toStdString());
}

ServerChoice ConnectionDialog::choice() const
{
    LoginFields fields;
    fields.host = text(host).toStdString();
    // An empty port converts to 0, which LoginFields takes as the default.
    fields.port = text(port).toUInt();
    fields.database = text(database).toStdString();
    fields.user = text(user).toStdString();
    ServerChoice choice;
    // The engine's function never sees the password, so the shown text it makes can't contain it;
    // the password is added to the finished address below.
    choice.address = login_.address(fields);
    choice.targetSchema = text(schema).toStdString();
    // The field's text exactly: a password may begin or end with a space.
    if (!password->text().isEmpty())
        choice.address.password = password->text().toStdString();
    return choice;
}

void ConnectionDialog::accept()
{
    // The text is trimmed first, so a name of spaces alone counts as missing too.
    if (text(database).isEmpty()) {
        QMessageBox::warning(this, QString::fromUtf8(kelvara::kProductName), QStringLiteral("Please enter the name of the database."));
        database->setFocus();
        return;
    }
    // Saved on the way out only, so Cancel leaves the profile as it was; a later failure of the
    // export doesn't undo it.
    saveToProfile();
    QDialog::accept();
}

std::optional<ServerChoice> AskForServer(TargetEngine engine, QWidget* parent)
{
    ConnectionDialog dialog(engine, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

} // namespace kelvara::targets
