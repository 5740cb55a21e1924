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
// --sql postgresql|mysql|sqlite FILE --data [options]: the script with every row.
int runSqlDataCommand(const std::vector<std::string>& args);
// --to or --sql ... --data from the engines module (engines_loader.cpp).
// targetInArgv, when given, is --to's target text in the program's own argv:
// its password is overwritten once read, so that the process list no longer
// shows it.
int runEnginesCommand(const std::vector<std::string>& args, char* targetInArgv);
int runGui(int argc, char** argv);

} // namespace kelvara::app
