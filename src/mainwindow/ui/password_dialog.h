// The password dialog: when a file turns out to be encrypted with a
// password, the window asks for it before the file is read.
#pragma once

#include "schema/schema_reader.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace kelvara::mainwindow {

// The question and a box that shows no characters, OK and Cancel.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    PasswordDialog(const schema::PasswordError& wanted, QWidget* parent = nullptr);
    ~PasswordDialog() override;

    // What was typed; the box is emptied.
    QString takePassword();

private:
    QLabel* question_ = nullptr;
    QLineEdit* password_ = nullptr;
};

// Asks for the password the error wants (for the file it names: the opened
// one or a linked one) and remembers it for this session, in memory only
// (schema/passwords.h). After a wrong one the question starts with its
// message. False when the user cancels.
bool askForPassword(QWidget* parent, const schema::PasswordError& wanted);

} // namespace kelvara::mainwindow
