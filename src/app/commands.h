// The program's commands: the GUI, and the command-line forms that run the
// same code as the menus.
#pragma once

#include <string>
#include <vector>

namespace kelvara::app {

// Each takes the arguments after the program name and returns the exit status.
int runSchemaCommand(const std::vector<std::string>& args); // --schema FILE
int runModuleCommand(const std::vector<std::string>& args); // --module OUT.bas FILE [options]
int runSqlCommand(const std::vector<std::string>& args);    // --sql DIALECT FILE [options]
int runMoveCommand(const std::vector<std::string>& args);   // --to TARGET FILE [options]
int runGui(int argc, char** argv);

} // namespace kelvara::app
