/*
 * Gives both Settings entry points empty bodies, needing no widgets.
 */
#include "settings/settings_dialog.h"

namespace kelvara::settings {

void RunSettingsCommand(QWidget*) {}
void UnloadSettingsDialog() {}

} // namespace kelvara::settings
