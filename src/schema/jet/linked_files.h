// Where the file of a linked table is.
#pragma once

#include <optional>
#include <string>

namespace kelvara::schema::jet {

// Where the linked file is: at the stored path (a relative one taken from
// the database's folder), else a file of that name beside the database.
std::optional<std::string> locateLinkedFile(const std::string& stored, const std::string& databasePath);

} // namespace kelvara::schema::jet
