/*
 * A CreateModule that ignores its three arguments and does nothing.
 */
#include "modulegen/create_module.h"

namespace kelvara::modulegen {

void CreateModule(QWidget*, const mainwindow::SelectionState&, const std::string&) {}

} // namespace kelvara::modulegen
