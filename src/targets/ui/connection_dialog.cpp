/*
 * Asks for the server of a PostgreSQL or MySQL/MariaDB export and turns the answers into a
 * TargetAddress. One table of rows drives the building, loading and saving of the remembered
 * fields, while the password is made apart from it and so never reaches the profile. AskForServer
 * runs the dialog; accept() checks and saves the fields, and only then does choice() read them.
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

namespace kelvara::targets {
namespace {

// One remembered field: its control, its profile key, its caption and the
// hint shown while it is empty.
struct FieldRow {
    // A pointer to member lets the constructor, loadFromProfile and saveToProfile reach the
    // dialog's own field through the same row.
    QLineEdit* ConnectionDialog::*field;
    const char* key;
    const char* caption;
    const char* postgresHint;
    const char* mysqlHint;
    bool postgresOnly;
};

// The order is the order on screen. Each key is both the widget's object name and the profile key,
// so changing one also loses the value remembered under it.
const FieldRow kFieldRows[] = {
    {&ConnectionDialog::host, "Host", "&Host:", "local socket, or a host name or socket folder",
     "local socket, or a host name or socket path", false},
    {&ConnectionDialog::port, "Port", "&Port:", "5432", "3306", false},
    {&ConnectionDialog::database, "Database", "&Database:", "required", "required", false},
    {&ConnectionDialog::user, "User", "&User:", "your login name", "your login name", false},
    {&ConnectionDialog::schema, "Schema", "&Schema:", "the connection's current schema", "", true},
};

// A null field reads as empty, so a row that the engine doesn't have needs no test at the caller.
QString text(const QLineEdit* field)
{
    return field ? field->text().trimmed() : QString();
}

} // namespace

// Each engine has its own section, so a MySQL host never turns up in the PostgreSQL dialog.
const char* connectionProfileSection(TargetEngine engine)
{
    return engine == TargetEngine::PostgreSQL ? "PostgreSQL export" : "MySQL export";
}

ConnectionDialog::ConnectionDialog(TargetEngine engine, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      engine_(engine)
{
    const bool postgres = engine == TargetEngine::PostgreSQL;
    setObjectName(QStringLiteral("ConnectionDialog"));
    setWindowTitle(postgres ? QStringLiteral("Export to PostgreSQL") : QStringLiteral("Export to MySQL/MariaDB"));

    auto* top = new QVBoxLayout(this);
    top->setSizeConstraint(QLayout::SetFixedSize);
    auto* form = new QFormLayout;
    for (const FieldRow& row : kFieldRows) {
        // MySQL gets no schema field; the null tests further down stand for this skipped row.
        if (row.postgresOnly && !postgres)
            continue;
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(row.key));
        field->setPlaceholderText(QString::fromUtf8(postgres ? row.postgresHint : row.mysqlHint));
        field->setMinimumWidth(300);
        this->*row.field = field;
        form->addRow(QString::fromUtf8(row.caption), field);
    }
    port->setValidator(new QIntValidator(1, 65535, port));
    password = new QLineEdit(this);
    password->setObjectName(QStringLiteral("Password"));
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(postgres ? QStringLiteral("from PGPASSWORD or ~/.pgpass when empty")
                                          : QStringLiteral("from MYSQL_PWD or ~/.my.cnf when empty"));
    // Right below the user.
    int userRow = 0;
    QFormLayout::ItemRole userRole{};
    // The row is looked up rather than assumed: host, port, database and user take rows 0 to 3, so
    // the password goes in at 4 and a schema moves from 4 to 5.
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

    // The fields must exist before they are loaded, and the loading must come before the focus is
    // set at the end: with a remembered database the cursor starts in the password, otherwise in
    // the database.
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
    const char* section = connectionProfileSection(engine_);
    for (const FieldRow& row : kFieldRows)
        if (QLineEdit* field = this->*row.field)
            field->setText(QString::fromStdString(settings::ReadTextSetting(section, row.key, "")));
}

void ConnectionDialog::saveToProfile() const
{
    // Values are saved trimmed, and empty ones are written too, so clearing a field also replaces
    // what was remembered.
    const char* section = connectionProfileSection(engine_);
    for (const FieldRow& row : kFieldRows)
        if (const QLineEdit* field = this->*row.field)
            settings::WriteSetting(section, row.key, text(field).toStdString());
}

ServerChoice ConnectionDialog::choice() const
{
    ServerChoice choice;
    const std::string hostText = text(host).toStdString();
    // An empty port converts to 0, which postgresConninfo leaves out and MySqlLogin takes as the
    // default.
    const unsigned portNumber = text(port).toUInt();
    const std::string databaseText = text(database).toStdString();
    const std::string userText = text(user).toStdString();
    if (engine_ == TargetEngine::PostgreSQL) {
        choice.address.engine = TargetEngine::PostgreSQL;
        choice.address.conninfo = postgresConninfo(hostText, portNumber, databaseText, userText);
        // The password is not part of conninfo, so this text can be shown without masking.
        choice.address.shown = "postgresql:" + choice.address.conninfo;
        choice.targetSchema = text(schema).toStdString();
    } else {
        choice.address.engine = TargetEngine::MySQL;
        // For example, "/tmp/mysql.sock" fills socket and leaves host empty, while "db1" does the
        // opposite. PostgreSQL needs no such split, as libpq itself takes a host that begins with
        // '/' as a socket folder.
        MySqlLogin& login = choice.address.mysql;
        // A path in the host field is the server's socket.
        (hostText.rfind('/', 0) == 0 ? login.socket : login.host) = hostText;
        login.port = portNumber;
        login.database = databaseText;
        login.user = userText;
        choice.address.shown = "MySQL database '" + databaseText + "'" +
                               (hostText.empty() ? std::string() : " at " + hostText);
    }
    // The field's text exactly: a password may begin or end with a space.
    if (!password->text().isEmpty())
        choice.address.password = password->text().toStdString();
    return choice;
}

void ConnectionDialog::accept()
{
    // Only the database is required. Returning without QDialog::accept keeps the dialog open with
    // its entries, and nothing is saved until this check has passed.
    if (text(database).isEmpty()) {
        QMessageBox::warning(this, QString::fromUtf8(kelvara::kProductName), QStringLiteral("Please enter the name of the database."));
        database->setFocus();
        return;
    }
    saveToProfile();
    QDialog::accept();
}

std::optional<ServerChoice> AskForServer(TargetEngine engine, QWidget* parent)
{
    ConnectionDialog dialog(engine, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // exec() has only hidden the dialog, so its fields can still be read here; they are destroyed
    // on return, and the password lives on only in the returned choice.
    return dialog.choice();
}

} // namespace kelvara::targets
