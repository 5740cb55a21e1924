// The connection dialog of File > Export database to > for an engine with a
// login form (targets/target_engines.h): host (or socket path), port,
// database, user, password and, for an engine that takes one, the schema to
// load into; the engine's form gives the hints and makes the address.
//
// Everything but the password is remembered in the profile, in a section of
// each engine's own; the password is used for this one export and never
// written anywhere. Left empty, the engine's own places are asked (the
// password field's hint names them).
#pragma once

#include "targets/target_address.h"
#include "targets/target_engines.h"

#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;

namespace kelvara::targets {

// What the user chose.
struct ServerChoice {
    TargetAddress address;
    std::string targetSchema; // empty for the connection's current schema
};

// "Export to <engine>", the title of an export's dialogs and result box.
QString ExportTitle(TargetEngine engine);

// The profile section of an engine's connection fields.
const char* connectionProfileSection(TargetEngine engine);

class ConnectionDialog : public QDialog {
    Q_OBJECT

public:
    // engine is one with a login form; the fields start from the profile.
    ConnectionDialog(TargetEngine engine, QWidget* parent);

    // The choice as the fields stand (the database name is required).
    ServerChoice choice() const;

    // The fields by their roles.
    QLineEdit* host = nullptr;
    QLineEdit* port = nullptr;
    QLineEdit* database = nullptr;
    QLineEdit* user = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* schema = nullptr; // only for an engine that takes a schema

public slots:
    // Remembers the fields (not the password) and closes with Accepted; a
    // missing database name keeps the dialog up with a message.
    void accept() override;

private:
    void loadFromProfile();
    void saveToProfile() const;

    const LoginForm& login_;
};

// Shows the dialog modally; nullopt after Cancel.
std::optional<ServerChoice> AskForServer(TargetEngine engine, QWidget* parent);

} // namespace kelvara::targets
