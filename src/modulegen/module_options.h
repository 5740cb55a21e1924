// The six options that shape a generated module.
#pragma once

#include <string>
#include <string_view>

namespace kelvara::modulegen {

// The error messages the generated code shows until the user sets others;
// "%n" stands for the table, querydef or database name.
inline constexpr const char* kDefaultTableErrorMessage = "Could not create table '%n'";
inline constexpr const char* kDefaultQueryDefErrorMessage = "Could not create query '%n'";
inline constexpr const char* kDefaultDatabaseErrorMessage = "Could not create a new database '%n'";

struct ModuleOptions {
    // "Private " before the auxiliary procedures and every creation function.
    bool privateFunctions = true;
    // The constants and auxiliary procedures go into the module; otherwise
    // the module needs DBCREATE.BAS.
    bool allInOne = true;
    // The entry function is Create_<file>_Database instead of Create_Database.
    bool createFnameDatabase = false;
    std::string tableErrorMessage = kDefaultTableErrorMessage;
    std::string queryDefErrorMessage = kDefaultQueryDefErrorMessage;
    std::string databaseErrorMessage = kDefaultDatabaseErrorMessage;

    // What goes before the auxiliary procedures and the creation functions.
    std::string_view procedurePrefix() const { return privateFunctions ? "Private " : ""; }

    bool operator==(const ModuleOptions&) const = default;
};

} // namespace kelvara::modulegen
