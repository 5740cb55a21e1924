// File > Export database to > one item per target engine
// (targets/target_engines.h): the whole selected part of the open database
// (tables, their selected fields, indexes and the selected queries as views)
// into a new file or a server database, with the progress dialog and the
// result box.
#pragma once

#include "selection/selection.h"
#include "schema/snapshot.h"

#include <functional>
#include <optional>
#include <string>

class QMenu;
class QWidget;

namespace kelvara::targets {

// The open database as the window holds it.
struct ExportSource {
    const schema::Snapshot* snapshot = nullptr;
    const selection::SelectionState* selection = nullptr;
    std::string databasePath;
};

// Adds the submenu at the end of `file`; its items are enabled while
// `current` gives a database.
QMenu* AddExportMenu(QMenu* file, QWidget* window, std::function<std::optional<ExportSource>()> current);

} // namespace kelvara::targets
