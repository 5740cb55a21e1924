/*
 * Gives both window entry points empty bodies, so calls do nothing.
 */
#include "sqlgen/sql_window.h"

namespace kelvara::sqlgen {

void GenerateSqlScript(QWidget*, int, const mainwindow::SelectionState&, const std::string&) {}
void UnloadSqlWindow() {}

} // namespace kelvara::sqlgen
