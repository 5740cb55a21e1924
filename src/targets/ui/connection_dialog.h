// The connection dialog of File > Export database to > PostgreSQL... and
// MySQL/MariaDB...: host (or socket path), port, database, user, password
// and, for PostgreSQL, the schema to load into.
//
// Everything but the password is remembered in the profile, in a section of
// each engine's own; the password is used for this one export and never
// written anywhere. Left empty, the engine's own places are asked
// (PGPASSWORD, ~/.pgpass; MYSQL_PWD, ~/.my.cnf).
#pragma once

#include "targets/target_address.h"

#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;

namespace kelvara::targets {

// What the user chose.
struct ServerChoice {
    TargetAddress address;
    std::string targetSchema; // PostgreSQL: empty for the connection's current schema
};

// The profile section of an engine's connection fields.
const char* connectionProfileSection(TargetEngine engine);

class ConnectionDialog : public QDialog {
    Q_OBJECT

public:
    // engine is PostgreSQL or MySQL; the fields start from the profile.
    ConnectionDialog(TargetEngine engine, QWidget* parent);

    // The choice as the fields stand (the database name is required).
    ServerChoice choice() const;

    // The fields by their roles.
    QLineEdit* host = nullptr;
    QLineEdit* port = nullptr;
    QLineEdit* database = nullptr;
    QLineEdit* user = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* schema = nullptr; // PostgreSQL only

public slots:
    // Remembers the fields (not the password) and closes with Accepted; a
    // missing database name keeps the dialog up with a message.
    void accept() override;

private:
    void loadFromProfile();
    void saveToProfile() const;

    TargetEngine engine_;
};

// Shows the dialog modally; nullopt after Cancel.
std::optional<ServerChoice> AskForServer(TargetEngine engine, QWidget* parent);

} // namespace kelvara::targets
