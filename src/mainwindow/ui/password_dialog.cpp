#include "mainwindow/ui/password_dialog.h"

#include "schema/file_paths.h"
#include "schema/passwords.h"
#include "support/product.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvara::mainwindow {
namespace {

QString questionFor(const schema::PasswordError& wanted)
{
    if (wanted.kind() == schema::PasswordError::Kind::Wrong)
        return QString::fromUtf8(wanted.what()) + QStringLiteral(". Type it again:");
    const QString file = QString::fromStdString(schema::quoted(wanted.path()));
    if (!wanted.linkedFrom().empty())
        return QStringLiteral("Tables of %1 are linked to the file %2, which is encrypted with a password. "
                              "Type its password:")
            .arg(QString::fromStdString(schema::quoted(wanted.linkedFrom())), file);
    return QStringLiteral("The file %1 is encrypted with a password. Type its password:").arg(file);
}

} // namespace

PasswordDialog::PasswordDialog(const schema::PasswordError& wanted, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(QString::fromUtf8(kelvara::kProductName) + QStringLiteral(" - Password"));
    setModal(true);
    question_ = new QLabel(questionFor(wanted), this);
    question_->setObjectName(QStringLiteral("Question"));
    question_->setWordWrap(true);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("Password"));
    password_->setEchoMode(QLineEdit::Password);
    question_->setBuddy(password_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(question_);
    layout->addWidget(password_);
    layout->addWidget(buttons);
    // Wide enough for the file's name on one line with the words before
    // it, within reason: a long path would otherwise break anywhere.
    const QFontMetrics metrics = fontMetrics();
    const int nameWidth =
        metrics.horizontalAdvance(QStringLiteral("The password for ") + QString::fromStdString(schema::quoted(wanted.path())));
    // (On the label, not the dialog: its height then follows the width.)
    question_->setMinimumWidth(std::clamp(nameWidth, metrics.averageCharWidth() * 60, metrics.averageCharWidth() * 110));
    password_->setFocus();
}

PasswordDialog::~PasswordDialog()
{
    (void)takePassword();
}

QString PasswordDialog::takePassword()
{
    const QString text = password_->text();
    password_->clear();
    return text;
}

bool askForPassword(QWidget* parent, const schema::PasswordError& wanted)
{
    PasswordDialog dialog(wanted, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QString typed = dialog.takePassword();
    std::string password = typed.toStdString();
    typed.fill(QChar(0));
    schema::rememberPassword(wanted.path(), password);
    schema::wipeText(password);
    return true;
}

} // namespace kelvara::mainwindow
